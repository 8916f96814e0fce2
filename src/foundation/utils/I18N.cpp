#include "I18N.h"

namespace zolkavra {

namespace {
// This edition is built for Persian speakers in Iran; a build without a locale says "en-XX".
constexpr const char* BUILD_LOCALE = "fa-IR";
}  // namespace

const I18N::DeviceLocale& I18N::device() {
    static const DeviceLocale d = [] {
        DeviceLocale r;
        r.locale = BUILD_LOCALE;
        if (auto dash = r.locale.find('-'); dash != std::string::npos) r.locale[dash] = '_';
        auto sep = r.locale.find('_');
        r.language = r.locale.substr(0, sep);
        r.country = sep == std::string::npos ? "" : r.locale.substr(sep + 1);
        return r;
    }();
    return d;
}

const std::string& I18N::deviceLocale() { return device().locale; }
const std::string& I18N::deviceLanguage() { return device().language; }
const std::string& I18N::deviceCountry() { return device().country; }

}  // namespace zolkavra
