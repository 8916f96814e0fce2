#pragma once
// Translations and the device's language. For now it knows the device locale; the
// translation table, the user language and the file loading live here too.
#include <string>

namespace zolkavra {

class I18N {
public:
    // The locale the build sets, with "_" between language and country: "fa_IR".
    static const std::string& deviceLocale();
    // The part of the locale before "_": "fa".
    static const std::string& deviceLanguage();
    // The part after "_": "IR".
    static const std::string& deviceCountry();

private:
    struct DeviceLocale {
        std::string locale, language, country;
    };
    // Worked out once per run.
    static const DeviceLocale& device();
};

}  // namespace zolkavra
