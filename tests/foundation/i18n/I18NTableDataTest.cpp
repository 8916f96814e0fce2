// The packaged tables: what the app shows before (or without) any loaded file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "foundation/i18n/I18NSupport.h"
#include "foundation/utils/BBCode.h"
#include "foundation/utils/I18N.h"
#include "platform/core/XmlDocument.h"

namespace zolkavra {
namespace {

using test::I18NTest;

// The order matters: it is compared with what I18N::languages() returns, which is also the order
// of fallback.
const std::vector<std::string> LANGUAGES = {"en", "fr", "es", "pt", "fa"};
const std::vector<std::string> PACKAGED = {"lang.xml", "lang-trads.xml"};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string packaged(const std::string& name) {
    std::ifstream in(std::filesystem::path(ZOLKAVRA_DATA_DIR) / "lang" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks the tree depth first, so text elements are found however deeply they are grouped. The
// pointers lead into the tree of the given element, which must outlive the list.
void collect(const platform::XmlDocument::Element& e, std::vector<const platform::XmlDocument::Element*>& out) {
    if (e.name == "text") out.push_back(&e);
    for (const auto& c : e.children) collect(c, out);
}

// One such byte is enough. The loop variable must be unsigned: where char is signed, a byte such
// as 0xD9 would be negative and never reach 0xD8. Continuation bytes run from 0x80 to 0xBF and
// cannot be mistaken for these.
bool hasArabicScript(const std::string& utf8) {
    // U+0600 to U+06FF are encoded with a first byte of 0xD8 to 0xDB.
    for (unsigned char c : utf8)
        if (c >= 0xD8 && c <= 0xDB) return true;
    return false;
}

TEST_F(I18NTest, EveryPackagedKeyHasAllFiveLanguagesAndTheDefaultTableShowsThem) {
    // Declared outside the file loop, so an id that stands in both packaged files is reported as
    // well as one repeated within a file.
    std::set<std::string> keys;
    for (const std::string& file : PACKAGED) {
        std::string error;
        const auto root = platform::XmlDocument::parse(packaged(file), &error);
        ASSERT_TRUE(root) << file << ": " << error;
        ASSERT_TRUE(root->child("settings"));
        EXPECT_EQ(root->child("settings")->child("languages")->text, "en,fr,es,pt,fa") << file;
        std::vector<const platform::XmlDocument::Element*> texts;
        collect(*root, texts);
        EXPECT_FALSE(texts.empty()) << file;
        for (const auto* text : texts) {
            const std::string id = *text->attribute("id");
            EXPECT_TRUE(keys.insert(id).second) << "key twice: " << id;
            for (const std::string& language : LANGUAGES) {
                const auto* entry = text->child(language);
                ASSERT_TRUE(entry && entry->attribute("trad") && !entry->attribute("trad")->empty())
                    << id << " lacks " << language;
                // The rfind call with position 0 tests for a prefix. Ids under "popup.lang." are
                // exempt from the script check, but they still need a text in each language.
                if (language == "fa" && id.rfind("popup.lang.", 0) != 0) {
                    EXPECT_TRUE(hasArabicScript(*entry->attribute("trad"))) << id << " is not in Persian";
                }
                // The compiled-in table is these files.
                I18N::setUserLanguage(language);
                // No parameters are passed, so markers such as "$0" stay in the result and it can
                // be compared with the converted file text directly.
                EXPECT_EQ(I18N::translate(id), BBCode::parse(*entry->attribute("trad"))) << id << " " << language;
            }
        }
    }
    EXPECT_EQ(loaded, 0);  // the default table is no loaded file
    EXPECT_EQ(I18N::languages(), LANGUAGES);
}

TEST_F(I18NTest, TheKeysTheAppUsesAreInTheDefaultTable) {
    const std::vector<std::string> used = {
        "popup.exit_app.message", "ui.connecting",   "ui.reconnecting",     "ui.loading",
        "ui.buttons.retry",       "errors.GENERIC",  "errors.trust_failed", "errors.config_invalid",
        "errors.config_failed",   "errors.10005",    "errors.10006",        "errors.10007",
        "errors.0",               "errors.404",      "errors.NO_NETWORK",   "errors.MAINTENANCE",
        "errors.BETA_CLOSED",     "errors.VERSION_OUTDATED", "duration.seconds", "duration.days",
    };
    for (const std::string& language : LANGUAGES) {
        I18N::setUserLanguage(language);
        // The second argument switches the fallback off. With it on, a key that only English has
        // would pass for all five languages.
        for (const std::string& key : used) EXPECT_TRUE(I18N::hasTranslation(key, false)) << key << " " << language;
    }
}

TEST_F(I18NTest, PersianIsTheDefaultLanguageOfThisEdition) {
    // This must come before any setUserLanguage call in the test, since it checks the language
    // found without a choice.
    EXPECT_EQ(I18N::userLanguage(), "fa");
    EXPECT_FALSE(I18N::leftToRight());
    EXPECT_EQ(I18N::translate("popup.exit_app.message"),
              "مطمئنید که می\u200cخواهید از بازی خارج شوید؟");
    EXPECT_EQ(I18N::translate("duration.minutes", Value::array({5})), "5 دقیقه");
    I18N::setUserLanguage("fr");
    EXPECT_EQ(I18N::translate("duration.minutes", Value::array({5})), "5 minutes");
    EXPECT_EQ(I18N::translate("duration.minutes", Value::array({1})), "1 minute");
}

}  // namespace
}  // namespace zolkavra
