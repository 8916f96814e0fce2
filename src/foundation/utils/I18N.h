#pragma once
// Translations and the device's language. Every text the app shows is a key into the
// translation table: one or more variants per language (one picked at random at each
// use), each with an optional plural form, BBCode turned into the simple HTML of text
// fields and "$0", "$1", ... filled from the caller's parameters. Until a file has been
// parsed, the first translation reads the default table compiled into the app
// (data/lang). Translation files are XML; see data/lang/README.md.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

namespace platform {
class MovieClip;
}

class I18N {
public:
    // The code of a translation file that is not well-formed XML.
    static constexpr const char* ERROR_MALFORMED = "lang_malformed";

    // The locale the build sets, with "_" between language and country: "fa_IR".
    static const std::string& deviceLocale();
    // The part of the locale before "_": "fa".
    static const std::string& deviceLanguage();
    // The part after "_": "IR".
    static const std::string& deviceCountry();
    // The ISO currency code of the device country ("IRR"); "XXX" when it is not known.
    static const std::string& deviceCurrency();

    // The text of a key in the user language, or the first language of the table's list
    // that has one; the key itself when none has. Parameters (a list, or one value) go in
    // as their text: for plain text fields. A first parameter above 1 picks the plural.
    static std::string translate(std::string_view textId, const Value& params = nullptr);
    // The same for rich text: each parameter's text has "&", "<", ">" and quotes escaped,
    // so a player's name never becomes markup.
    static std::string translateHtml(std::string_view textId, const Value& params = nullptr);
    // True when the key has a text in the user language, or, with languageBackup, in
    // another language of the list.
    static bool hasTranslation(std::string_view textId, bool languageBackup = true);
    // BBCode conversion, then parameter filling, of a given text. Parameters are filled in
    // one pass: the first "$i" of each index i gets params[i] ("$1" never matches the front
    // of "$10"), and a value holding "$1" stays as it is.
    static std::string replaceParams(std::string_view text, const Value& params = nullptr);
    static std::string replaceParamsHtml(std::string_view text, const Value& params = nullptr);

    // Loads one translation file: "{server.url}" in the address stands for the
    // configuration value. On success the file's keys replace those of the table and
    // onLoaded follows; a failed or malformed file leaves the table as it was and
    // onError follows.
    static void load(const std::string& url);
    // Parses a translation file's text into the table, as load does with what it fetched.
    // `sourceName` names it in the log.
    static bool parse(std::string_view xml, const std::string& sourceName = "");
    // The language codes of the last parsed file, in file order.
    static const std::vector<std::string>& languages();

    // Shows the frame of a designed clip labelled with the user language (frame 1 when
    // it has no such label) and stops there; a missing clip is ignored.
    static void localizeClip(const std::shared_ptr<platform::MovieClip>& clip);

    // On first read, the global option "userLanguage", else the device language. Each
    // write is stored as that option and sets leftToRight.
    static const std::string& userLanguage();
    static void setUserLanguage(const std::string& language);
    // False exactly while the user language is "fa", unless written otherwise.
    static bool leftToRight();
    static void setLeftToRight(bool leftToRight);

    // After each file has been parsed.
    static Signal<>& onLoaded();
    // When a file failed to load or to parse.
    static Signal<>& onError();

    // The random source of the pick among variants: uniform in [0, 1). Null restores the
    // default (a generator seeded per run).
    using RandomSource = std::function<double()>;
    static void setRandomSource(RandomSource source);

private:
    struct DeviceLocale {
        std::string locale, language, country;
    };
    // Worked out once per run.
    static const DeviceLocale& device();
};

}  // namespace zolkavra
