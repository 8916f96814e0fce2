/*
 * Turns text keys into the text shown to the user. A translation file passes through parseFile
 * into a ParsedFile, and merge moves that into the table of the one shared State; a look-up then
 * finds the key's entries for the user language, picks a variant and lets fill put the parameters
 * in. The first look-up loads the built-in table unless a file has been merged before it. The user
 * language is also settled on first read, and the reading direction follows from it, so code that
 * needs the direction must go through userLanguage first.
 */
#include "I18N.h"

#include <cstdint>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>

#include "foundation/files/File.h"
#include "foundation/utils/BBCode.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/display/MovieClip.h"
#include "platform/core/XmlDocument.h"

namespace zolkavra {

namespace detail {
// The data is read by its size, so it needs no closing zero; the name serves as the source name in
// the log.
struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
// Generated at build time from data/lang.
const EmbeddedFile* defaultTranslationFiles(std::size_t& count);
}  // namespace detail

namespace {

// This edition is built for Persian speakers in Iran; a build without a locale says "en-XX".
constexpr const char* BUILD_LOCALE = "fa-IR";
constexpr const char* USER_LANGUAGE_OPTION = "userLanguage";
constexpr const char* RIGHT_TO_LEFT_LANGUAGE = "fa";

// One translation. The texts are kept with their BBCode already turned into HTML, so a
// translation costs a look-up and one pass over the text for the parameters.
struct Entry {
    std::string trad;
    std::string plural;
    // Set only for a non-empty plural attribute; without it the singular text serves for every
    // number.
    bool hasPlural = false;
};

// readText makes one of these only when it has an entry to put in.
struct LanguageEntries {
    std::string language;
    std::vector<Entry> entries;  // variants, in file order
};

// A key's translations by language, in the order the languages first appear in its element.
using KeyEntries = std::vector<LanguageEntries>;

// Together with equal_to this lets the table be searched by string_view, without building a
// std::string for each look-up.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Table = std::unordered_map<std::string, KeyEntries, TextHash, std::equal_to<>>;

struct State {
    // Set by merge as well as by ensureTable: a file parsed before the first look-up keeps the
    // built-in table from being read at all.
    bool hasTable = false;
    Table texts;
    // The order matters: findEntries tries the languages in it when the user language has no text.
    std::vector<std::string> languages;
    // Empty until userLanguage or setUserLanguage has run.
    std::optional<std::string> userLanguage;
    // Derived again at each setUserLanguage, which overwrites a value set by hand.
    bool leftToRight = true;
    Signal<> onLoaded, onError;
    I18N::RandomSource random;
    std::mt19937_64 engine{std::random_device{}()};
};

// Built at the first call, so it is there whatever the order in which static objects of other
// files are set up.
State& state() {
    static State s;
    return s;
}

// A file's keys, read completely before any of them reaches the table.
struct ParsedFile {
    std::vector<std::string> languages;
    // In file order, so when an id occurs twice the later element wins in merge.
    std::vector<std::pair<std::string, KeyEntries>> texts;
    int skipped = 0;  // text elements without an id
};

// Each child element is named by its language code and holds one variant; the same code twice
// gives two variants. A key whose children all lack a trad is still recorded, with no entries, and
// on merge it replaces what the table held for that key.
void readText(const platform::XmlDocument::Element& element, ParsedFile& out) {
    const std::string* id = element.attribute("id");
    if (!id || id->empty()) {
        ++out.skipped;
        return;
    }
    KeyEntries entries;
    for (const auto& child : element.children) {
        const std::string* trad = child.attribute("trad");
        if (!trad || trad->empty()) continue;
        // Searched anew for each child, because adding a language may move the vector's elements
        // and leave an older pointer dangling.
        LanguageEntries* slot = nullptr;
        for (auto& l : entries)
            if (l.language == child.name) slot = &l;
        if (!slot) slot = &entries.emplace_back(LanguageEntries{child.name, {}});
        Entry e;
        e.trad = BBCode::parse(*trad);
        if (const std::string* plural = child.attribute("plural"); plural && !plural->empty()) {
            e.plural = BBCode::parse(*plural);
            e.hasPlural = true;
        }
        slot->entries.push_back(std::move(e));
    }
    out.texts.emplace_back(*id, std::move(entries));
}

// `text` elements stand anywhere in the document.
void collectTexts(const platform::XmlDocument::Element& element, ParsedFile& out) {
    if (element.name == "text") readText(element, out);
    for (const auto& child : element.children) collectTexts(child, out);
}

// False means the XML did not parse, and out is then untouched. A missing language list is no
// failure; merge only warns about it.
bool parseFile(std::string_view xml, ParsedFile& out, std::string& error) {
    auto root = platform::XmlDocument::parse(xml, &error);
    if (!root) return false;
    if (const auto* settings = root->child("settings")) {
        if (const auto* languages = settings->child("languages")) {
            std::string_view list = languages->text;
            // Splits at commas and drops empty pieces: "fa,,en" gives "fa" and "en". Spaces are
            // not trimmed, so they would become part of a code.
            while (!list.empty()) {
                const std::size_t comma = list.find(',');
                const std::string_view code = list.substr(0, comma);
                if (!code.empty()) out.languages.emplace_back(code);
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            }
        }
    }
    collectTexts(*root, out);
    return true;
}

// A file without a language list leaves the earlier list in force, while its keys are merged all
// the same.
void merge(ParsedFile&& file, const std::string& sourceName) {
    State& s = state();
    s.hasTable = true;
    if (!file.languages.empty()) s.languages = std::move(file.languages);
    else Log::warning("[I18N::parse] no language list in", sourceName);
    if (file.skipped) Log::warning("[I18N::parse] text elements without an id in", sourceName, file.skipped);
    // A key of the file replaces all the languages that key held; other keys stay.
    for (auto& [id, entries] : file.texts) s.texts.insert_or_assign(std::move(id), std::move(entries));
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& l : list) out += (out.empty() ? "" : ",") + l;
    return out;
}

// Before any file, the table compiled into the app.
void ensureTable() {
    State& s = state();
    if (s.hasTable) return;
    // Set before the loop, so a built-in file that fails to parse is logged once and not tried
    // again at each look-up.
    s.hasTable = true;
    std::size_t count = 0;
    const detail::EmbeddedFile* files = detail::defaultTranslationFiles(count);
    // Files are merged in turn: for a key in two of them the later file counts, and the language
    // list is that of the last file that has one.
    for (std::size_t i = 0; i < count; ++i) {
        ParsedFile file;
        std::string error;
        const std::string_view xml(reinterpret_cast<const char*>(files[i].data), files[i].size);
        if (parseFile(xml, file, error)) merge(std::move(file), files[i].name);
        else Log::error("[I18N] the default table", files[i].name, "is malformed:", error);
    }
}

// Parameters: a list, or one value standing for a list of one; null for none.
class Params {
public:
    // Keeps a reference only, so the value must outlive this object; the callers here use it
    // within one call.
    explicit Params(const Value& v) : v_(v) {}
    std::size_t size() const { return v_.is_null() ? 0 : v_.is_array() ? v_.size() : 1; }
    // For a single value the index is ignored, so callers must keep it below size().
    const Value& operator[](std::size_t i) const { return v_.is_array() ? v_[i] : v_; }

private:
    const Value& v_;
};

// 0 and 1 take the singular and 2 the plural; with no parameters, or a first one that gives no
// number, the singular stays.
bool isPlural(const Params& params) {
    if (params.size() == 0) return false;
    const auto n = ValueUtil::number(params[0]);
    return n && *n > 1;
}

// Works byte by byte: the bytes of multi-byte UTF-8 characters never equal one of these ASCII
// signs and pass through unchanged.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
}

// Only the parameter is escaped, so the markup of the template around it keeps working.
void appendParam(std::string& out, const Value& v, bool html) {
    if (v.is_string()) {
        const auto& t = v.get_ref<const std::string&>();
        if (html) appendEscaped(out, t);
        else out += t;
        return;
    }
    const std::string t = ValueUtil::text(v);
    if (html) appendEscaped(out, t);
    else out += t;
}

// Compared directly because std::isdigit is undefined for negative char values, which the bytes of
// Persian text can be.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One pass over the template: a marker is "$" and the whole run of digits after it, in
// decimal without leading zeros. The first marker of each index given is replaced; values
// are never read again, so a value holding "$1" stays as it is.
std::string fill(std::string_view text, const Params& params, bool html) {
    const std::size_t n = params.size();
    // Without parameters the markers stay visible in the text.
    if (n == 0) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16 * n);
    // Marks for indexes 0 to 63 fit in this word; the vector is filled only when there are more
    // than 64 parameters.
    std::uint64_t usedBits = 0;
    std::vector<bool> usedMore;
    auto used = [&](std::size_t i) -> bool { return i < 64 ? (usedBits >> i) & 1 : usedMore[i - 64]; };
    auto use = [&](std::size_t i) {
        if (i < 64) usedBits |= std::uint64_t{1} << i;
        else usedMore[i - 64] = true;
    };
    if (n > 64) usedMore.assign(n - 64, false);

    // The end of the template part already dealt with. For "Hi $0, $1!" with "Ali" and 3, the
    // first marker at 3 writes "Hi " and "Ali" and sets this to 5; the second at 7 writes ", " and
    // "3" and sets it to 9; the "!" is added after the loop.
    std::size_t copied = 0;
    for (std::size_t d = text.find('$'); d != std::string_view::npos; d = text.find('$', d + 1)) {
        std::size_t end = d + 1;
        while (end < text.size() && isDigit(text[end])) ++end;
        const std::size_t digits = end - d - 1;
        // At most nine digits keeps the index from overflowing. "$01" is no marker, and in "$$0"
        // the first "$" is passed over and the second one is filled.
        if (digits == 0 || digits > 9 || (digits > 1 && text[d + 1] == '0')) continue;
        std::size_t index = 0;
        for (std::size_t k = d + 1; k < end; ++k) index = index * 10 + static_cast<std::size_t>(text[k] - '0');
        // The marker stays as text when no parameter has its index or that index was used already:
        // "$0 $0" with "a" gives "a $0".
        if (index >= n || used(index)) continue;
        use(index);
        out.append(text.substr(copied, d - copied));
        appendParam(out, params[index], html);
        copied = end;
        // The loop's find then goes on right after the marker's digits.
        d = end - 1;
    }
    out.append(text.substr(copied));
    return out;
}

// Null when nothing fits. The pointer leads into the table and holds only until a merge replaces
// this key.
const std::vector<Entry>* findEntries(std::string_view textId, bool languageBackup) {
    State& s = state();
    const auto it = s.texts.find(textId);
    if (it == s.texts.end()) return nullptr;
    const KeyEntries& key = it->second;
    const std::string& user = I18N::userLanguage();
    for (const auto& l : key)
        if (l.language == user && !l.entries.empty()) return &l.entries;
    if (!languageBackup) return nullptr;
    // A language the key has but this list lacks is never used as a backup.
    for (const std::string& language : s.languages) {
        if (language == user) continue;
        for (const auto& l : key)
            if (l.language == language && !l.entries.empty()) return &l.entries;
    }
    return nullptr;
}

// Count must be at least 1, or the last line would wrap around. With three variants 0.5 gives 1.5,
// cut to index 1.
std::size_t pick(std::size_t count) {
    State& s = state();
    double r = s.random ? s.random() : std::uniform_real_distribution<double>(0.0, 1.0)(s.engine);
    if (!(r >= 0)) r = 0;  // NaN or below: the first
    const auto index = static_cast<std::size_t>(r * static_cast<double>(count));
    // A source that returns exactly 1 would point past the end; it gets the last variant.
    return index < count ? index : count - 1;
}

std::string translateAs(std::string_view textId, const Value& params, bool html) {
    if (textId.empty()) return {};
    ensureTable();
    const Params list(params);
    const std::vector<Entry>* entries = findEntries(textId, true);
    // An unknown key is treated as a template itself, with BBCode and markers, so a ready text may
    // be passed in place of a key.
    if (!entries) return fill(BBCode::parse(textId), list, html);
    // The variant is picked first and the plural looked for in it alone; a single variant uses up
    // no random number.
    const Entry& e = (*entries)[entries->size() == 1 ? 0 : pick(entries->size())];
    // The first parameter is read as a number only when there is a plural to choose.
    return fill(e.hasPlural && isPlural(list) ? e.plural : e.trad, list, html);
}

// Without "?" or "#" the search gives npos and the whole address is kept; "lang.xml?v=2" becomes
// "lang.xml".
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

const I18N::DeviceLocale& I18N::device() {
    static const DeviceLocale d = [] {
        DeviceLocale r;
        r.locale = BUILD_LOCALE;
        if (auto dash = r.locale.find('-'); dash != std::string::npos) r.locale[dash] = '_';
        // "fa_IR" splits into "fa" and "IR". Without a separator the whole locale is the language
        // and the country is empty.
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

const std::string& I18N::deviceCurrency() {
    static const std::string currency = [] {
        // The countries of this edition's languages; the runtime's formatter knows more.
        static const std::pair<const char*, const char*> table[] = {
            {"IR", "IRR"}, {"AF", "AFN"}, {"TJ", "TJS"}, {"US", "USD"}, {"GB", "GBP"}, {"FR", "EUR"},
            {"BE", "EUR"}, {"ES", "EUR"}, {"PT", "EUR"}, {"DE", "EUR"}, {"IT", "EUR"}, {"CH", "CHF"},
            {"CA", "CAD"}, {"MX", "MXN"}, {"AR", "ARS"}, {"BR", "BRL"}, {"AO", "AOA"}, {"MZ", "MZN"},
        };
        for (const auto& [country, code] : table)
            if (deviceCountry() == country) return std::string(code);
        // The ISO 4217 code for no currency.
        return std::string("XXX");
    }();
    return currency;
}

std::string I18N::translate(std::string_view textId, const Value& params) { return translateAs(textId, params, false); }

std::string I18N::translateHtml(std::string_view textId, const Value& params) {
    return translateAs(textId, params, true);
}

// May load the built-in table and settle the user language, as a translation does.
bool I18N::hasTranslation(std::string_view textId, bool languageBackup) {
    ensureTable();
    return findEntries(textId, languageBackup) != nullptr;
}

// BBCode is converted before filling, so BBCode inside a parameter is not turned into markup.
std::string I18N::replaceParams(std::string_view text, const Value& params) {
    return fill(BBCode::parse(text), Params(params), false);
}

std::string I18N::replaceParamsHtml(std::string_view text, const Value& params) {
    return fill(BBCode::parse(text), Params(params), true);
}

void I18N::load(const std::string& url) {
    std::string address = url;
    static constexpr std::string_view SERVER_URL = "{server.url}";
    // Only the first occurrence is replaced.
    if (const std::size_t at = address.find(SERVER_URL); at != std::string::npos)
        address.replace(at, SERVER_URL.size(), Config::getStr("server.url"));
    Log::info("[I18N::load]", withoutQuery(address));
    FileSettings settings;
    settings.type = File::TYPE_TEXT;
    // Captured by value below, so the callback does not depend on the local variables of load.
    const std::string source = withoutQuery(address);
    settings.onComplete = [source](const FileContent& content) { parse(content.text, source); };
    settings.onError = [](const Value& error) {
        Log::error("[I18N::onLangLoadingError]", ValueUtil::field(error, "msg"), ValueUtil::field(error, "code"));
        state().onError.dispatch();
    };
    File::loadFile(address, std::move(settings));
}

// Does not load the built-in table first. If the first file is malformed, the next look-up still
// falls back to that table, since merge has not run.
bool I18N::parse(std::string_view xml, const std::string& sourceName) {
    ParsedFile file;
    std::string error;
    if (!parseFile(xml, file, error)) {
        // The table keeps what it held: nothing of the file is merged.
        Log::error("[I18N::onLangLoadingError]", "malformed translation file " + sourceName + ": " + error,
                   ERROR_MALFORMED);
        state().onError.dispatch();
        return false;
    }
    // Must come before the signal, so that listeners that translate again see the new texts.
    merge(std::move(file), sourceName);
    Log::info("[I18N::onLangLoadingComplete]", joined(state().languages));
    state().onLoaded.dispatch();
    return true;
}

// The reference is to the live list, whose contents change when a later file brings its own.
const std::vector<std::string>& I18N::languages() {
    ensureTable();
    return state().languages;
}

void I18N::localizeClip(const std::shared_ptr<platform::MovieClip>& clip) {
    if (!clip) return;
    const std::string& language = userLanguage();
    if (clip->hasLabel(language)) clip->gotoAndStop(language);
    else clip->gotoAndStop(1);
}

const std::string& I18N::userLanguage() {
    State& s = state();
    if (!s.userLanguage) {
        const Value stored = LocalStorage::getGlobalOption(USER_LANGUAGE_OPTION);
        // A stored value of another type, or an empty string, counts as no choice.
        const bool usable = stored.is_string() && !stored.get_ref<const std::string&>().empty();
        // Goes through the setter so that the reading direction is set too; this also stores the
        // device language, which later runs then read as the user's.
        setUserLanguage(usable ? stored.get<std::string>() : deviceLanguage());
    }
    return *s.userLanguage;
}

// The code is not checked against the table's languages. Look-ups read it at each use, so the next
// translation follows it, but texts already handed out do not change.
void I18N::setUserLanguage(const std::string& language) {
    State& s = state();
    s.userLanguage = language;
    s.leftToRight = language != RIGHT_TO_LEFT_LANGUAGE;
    LocalStorage::setGlobalOption(USER_LANGUAGE_OPTION, language);
}

bool I18N::leftToRight() {
    // Called for its effect: before the language is settled the flag is still true, even for "fa".
    userLanguage();
    return state().leftToRight;
}

void I18N::setLeftToRight(bool leftToRight) {
    // Settles the language first; otherwise the first later read of it would derive the direction
    // again and overwrite this value.
    userLanguage();
    state().leftToRight = leftToRight;
}

// Loading the built-in table does not dispatch this; only parse does.
Signal<>& I18N::onLoaded() { return state().onLoaded; }

Signal<>& I18N::onError() { return state().onError; }

// An empty source makes pick use the engine again.
void I18N::setRandomSource(RandomSource source) { state().random = std::move(source); }

}  // namespace zolkavra
