/*
 * Drives I18N with small translation files written in the test and checks the path from key to
 * shown text. I18N::parse fills the table and signals success or failure, which the fixture
 * counts. A lookup then takes the user's language or falls back along the file's language list,
 * picks a variant or the plural, converts BBCode and fills in the parameters. The table, the
 * language and the random source are reached through static calls, so each test sets those it
 * depends on before it translates.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/i18n/I18NSupport.h"
#include "foundation/utils/I18N.h"
#include "platform/display/MovieClip.h"

namespace zolkavra {
namespace {

using test::I18NTest;
using test::langFile;

TEST_F(I18NTest, VariantsArePickedByTheRandomSource) {
    ASSERT_TRUE(I18N::parse(langFile(R"(<text id="chat.hello"><en trad="Hi"/><en trad="Hello"/><en trad="Hey"/>
                                        <fr trad="Salut"/></text>)")));
    I18N::setUserLanguage("en");
    // Index = draw times the count, cut down.
    const std::vector<std::pair<double, std::string>> draws = {
        {0.0, "Hi"}, {0.33, "Hi"}, {0.34, "Hello"}, {0.66, "Hello"}, {0.67, "Hey"}, {0.9999, "Hey"}, {1.0, "Hey"}};
    for (const auto& [draw, text] : draws) {
        I18N::setRandomSource([d = draw] { return d; });
        EXPECT_EQ(I18N::translate("chat.hello"), text) << draw;
    }
    // A seeded source gives every variant, each about a third of the time.
    std::mt19937 engine(42);
    // The engine is captured by reference, so this source has to be replaced before the engine
    // goes out of scope, as the constant source below does.
    I18N::setRandomSource([&] { return std::uniform_real_distribution<double>(0, 1)(engine); });
    std::map<std::string, int> seen;
    for (int i = 0; i < 3000; ++i) ++seen[I18N::translate("chat.hello")];
    ASSERT_EQ(seen.size(), 3u);
    // The standard deviation of each count is about 26 (the root of 3000 × 1/3 × 2/3), so a margin
    // of 150 leaves ample room. The fixed seed makes the run repeatable.
    for (const auto& [text, n] : seen) EXPECT_NEAR(n, 1000, 150) << text;
    // One variant needs no draw.
    I18N::setRandomSource([] { return 0.99; });
    I18N::setUserLanguage("fr");
    EXPECT_EQ(I18N::translate("chat.hello"), "Salut");
}

TEST_F(I18NTest, FallsBackToTheFirstListedLanguageThatHasTheKey) {
    ASSERT_TRUE(I18N::parse(langFile(R"(
        <text id="only.fr"><fr trad="Seulement en français"/></text>
        <text id="pt.es"><pt trad="português"/><es trad="español"/></text>
        <text id="only.de"><de trad="nur Deutsch"/></text>
        <text id="all.empty"><en trad=""/><fa/></text>)")));
    // The list is en, fr, es, pt, fa. For "pt.es" the search passes en and fr, which have no text,
    // and stops at es, although the element names pt first. When nothing is found, the key itself
    // is returned.
    I18N::setUserLanguage("fa");
    EXPECT_EQ(I18N::translate("only.fr"), "Seulement en français");
    // The list's order decides, not the element's.
    EXPECT_EQ(I18N::translate("pt.es"), "español");
    // A language outside the list is never a fallback; nor is a child without a text.
    EXPECT_EQ(I18N::translate("only.de"), "only.de");
    EXPECT_EQ(I18N::translate("all.empty"), "all.empty");

    EXPECT_TRUE(I18N::hasTranslation("only.fr"));
    EXPECT_FALSE(I18N::hasTranslation("only.fr", false));
    EXPECT_FALSE(I18N::hasTranslation("only.de"));
    EXPECT_FALSE(I18N::hasTranslation("all.empty"));
    EXPECT_FALSE(I18N::hasTranslation("not.there"));
    // A language outside the list can still be the user's own, and then its texts are found
    // directly without any fallback.
    I18N::setUserLanguage("de");
    EXPECT_TRUE(I18N::hasTranslation("only.de", false));
}

TEST_F(I18NTest, PluralWhenTheFirstParameterIsANumberAboveOne) {
    ASSERT_TRUE(I18N::parse(langFile(R"(
        <text id="duration.minutes"><en trad="$0 minute" plural="[b]$0[/b] minutes"/></text>
        <text id="no.plural"><en trad="$0 things"/></text>
        <text id="empty.plural"><en trad="$0 item" plural=""/></text>)")));
    I18N::setUserLanguage("en");
    struct Case {
        Value params;
        std::string out;
    };
    // The test is numeric but the value is shown as given: " 7 " counts as 7 and keeps its spaces.
    // 1.5 is above one and takes the plural, while 0, -4, true, null and "two" take the singular.
    const std::vector<Case> cases = {
        {Value::array({2}), "<b>2</b> minutes"},
        {Value::array({"2"}), "<b>2</b> minutes"},
        {Value::array({1.5}), "<b>1.5</b> minutes"},
        {Value::array({" 7 "}), "<b> 7 </b> minutes"},
        {Value::array({1}), "1 minute"},
        {Value::array({0}), "0 minute"},
        {Value::array({-4}), "-4 minute"},
        {Value::array({"two"}), "two minute"},
        {Value::array({true}), "true minute"},
        {Value::array({nullptr}), "null minute"},
        {Value::array({1, 5}), "1 minute"},  // only the first parameter counts
        {Value(3), "<b>3</b> minutes"},      // one value stands for a list of one
    };
    for (const Case& c : cases) EXPECT_EQ(I18N::translate("duration.minutes", c.params), c.out) << c.params.dump();
    // Without parameters there is no number to judge, so the singular is used and its marker
    // stays. A plural that is missing or empty falls back to the singular text, even for 5.
    EXPECT_EQ(I18N::translate("duration.minutes"), "$0 minute");
    EXPECT_EQ(I18N::translate("no.plural", Value::array({5})), "5 things");
    EXPECT_EQ(I18N::translate("empty.plural", Value::array({5})), "5 item");
}

TEST_F(I18NTest, ParametersAreFilledInOnePass) {
    struct Case {
        std::string text;
        Value params;
        std::string out;
    };
    // Each marker is filled once, at its first place, so the second "$0" in the first row stays.
    // An index with no parameter is left as written, and so is a number too large for 32 bits,
    // which must not wrap round to a valid index. The template's BBCode is converted, but tags
    // inside a value stay plain text.
    std::vector<Case> cases = {
        {"$0 and $0", Value::array({"a"}), "a and $0"},
        {"$1 before $0", Value::array({"a", "b"}), "b before a"},
        {"no markers", Value::array({"a"}), "no markers"},
        {"$0", Value::array(), "$0"},
        {"$0$1", Value::array({"x", "y"}), "xy"},
        // A value is never read for markers.
        {"$0-$1", Value::array({"$1", "x"}), "$1-x"},
        {"$0 $1", Value::array({"$$0", "$0"}), "$$0 $0"},
        // "$1" is not the front of "$10", nor "$0" of "$01".
        {"$10 $1", Value::array({"a", "b"}), "$10 b"},
        {"$01 $0", Value::array({"a"}), "$01 a"},
        {"cost: $ 5, $", Value::array({"a"}), "cost: $ 5, $"},
        {"$2", Value::array({"a", "b"}), "$2"},
        {"$0 $1 $2 $3", Value::array({nullptr, 3, 2.5, false}), "null 3 2.5 false"},
        {"[b]$0[/b]", Value::array({"[i]x[/i]"}), "<b>[i]x[/i]</b>"},  // only the template's BBCode
        {"$99999999999", Value::array({"a"}), "$99999999999"},
    };
    // Beyond the first 64 indexes too.
    Value many = Value::array();
    // Seventy values, "p0" to "p69", make both 64 and 69 valid indexes. The repeated "$69" shows
    // that the rule of filling a marker once holds up there too.
    for (int i = 0; i < 70; ++i) many.push_back("p" + std::to_string(i));
    cases.push_back({"$69 $3 $69 $64", many, "p69 p3 $69 p64"});
    for (const Case& c : cases) EXPECT_EQ(I18N::replaceParams(c.text, c.params), c.out) << c.text;
}

TEST_F(I18NTest, RichTextGetsEscapedParametersAndPlainTextGetsThemAsTheyAre) {
    ASSERT_TRUE(I18N::parse(langFile(R"(<text id="game.welcome"><en trad="[b]Welcome[/b] $0!"/></text>)")));
    I18N::setUserLanguage("en");
    const Value pseudo = Value::array({R"(<font color="red">Tom</font> & 'Jerry')"});
    // Only the parameter is escaped: the bold tag from the template stays markup, while the tag
    // inside the player's text turns into visible characters. Text that will be shown as rich text
    // needs this variant, because translate lets markup in a parameter through.
    EXPECT_EQ(I18N::translateHtml("game.welcome", pseudo),
              "<b>Welcome</b> &lt;font color=&quot;red&quot;&gt;Tom&lt;/font&gt; &amp; &apos;Jerry&apos;!");
    EXPECT_EQ(I18N::translate("game.welcome", pseudo), R"(<b>Welcome</b> <font color="red">Tom</font> & 'Jerry'!)");
    EXPECT_EQ(I18N::replaceParamsHtml("[i]$0[/i]", Value::array({"a<b"})), "<i>a&lt;b</i>");
    // A key that is no key shows as itself, with its BBCode and parameters.
    EXPECT_EQ(I18N::translateHtml("[b]$0[/b] joined", Value::array({"<me>"})), "<b>&lt;me&gt;</b> joined");
}

TEST_F(I18NTest, EmptyKeyIsEmptyText) {
    EXPECT_EQ(I18N::translate(""), "");
    EXPECT_EQ(I18N::translate("", Value::array({"x"})), "");
}

// Entries are replaced key by key, never merged language by language, and the new file's language
// list replaces the old one. An id inside a group counts like one at the top level.
TEST_F(I18NTest, ASecondFileReplacesWholeKeysAndKeepsTheOthers) {
    ASSERT_TRUE(I18N::parse(langFile(R"(
        <text id="chat.hello"><en trad="Hello"/><fr trad="Bonjour"/><fa trad="سلام"/></text>
        <text id="chat.bye"><en trad="Bye"/><fr trad="Au revoir"/></text>)")));
    ASSERT_TRUE(I18N::parse(langFile(R"(<group><text id="chat.hello"><en trad="Hi there"/></text></group>)", "en,fr")));
    EXPECT_TRUE(Log::buffer().back().ends_with("[I18N::onLangLoadingComplete]|en,fr")) << Log::buffer().back();
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(I18N::languages(), (std::vector<std::string>{"en", "fr"}));
    I18N::setUserLanguage("fr");
    EXPECT_FALSE(I18N::hasTranslation("chat.hello", false));  // its French went with the old entry
    // French is gone from this entry, so the lookup falls back to en, the first language in the
    // new list.
    EXPECT_EQ(I18N::translate("chat.hello"), "Hi there");
    EXPECT_EQ(I18N::translate("chat.bye"), "Au revoir");
}

TEST_F(I18NTest, AMalformedFileLeavesTheTableAsItWas) {
    ASSERT_TRUE(I18N::parse(langFile(R"(<text id="chat.hello"><en trad="Hello"/></text>)")));
    I18N::setUserLanguage("en");
    // The first text holds a complete, valid entry for "chat.hello" before the point where it
    // breaks. A parser that applied entries while reading would already have changed the table, so
    // the whole file must be read before anything is stored.
    const std::vector<std::string> bad = {
        langFile(R"(<text id="chat.hello"><en trad="Broken"/></text><text id="chat.new"><en trad="New"/>)"),
        langFile(R"(<text id="chat.hello"><en trad=Unquoted/></text>)"),
        "",
        "not xml at all",
        std::string(200, '<'),
        // Nested beyond reason.
        [] {
            // These groups are all properly closed, so it is the depth of 1000 alone that gets the
            // file refused.
            std::string deep;
            for (int i = 0; i < 1000; ++i) deep += "<g>";
            deep += R"(<text id="chat.hello"><en trad="Deep"/></text>)";
            for (int i = 0; i < 1000; ++i) deep += "</g>";
            return langFile(deep);
        }(),
    };
    // The second argument names the source in the error line of the log, which is searched for
    // below. Cutting the message to 80 characters keeps the huge inputs out of the test output.
    for (const std::string& text : bad) EXPECT_FALSE(I18N::parse(text, "bad.xml")) << text.substr(0, 80);
    EXPECT_EQ(failed, static_cast<int>(bad.size()));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(I18N::translate("chat.hello"), "Hello");
    EXPECT_FALSE(I18N::hasTranslation("chat.new"));
    EXPECT_EQ(I18N::languages(), (std::vector<std::string>{"en", "fr", "es", "pt", "fa"}));
    EXPECT_EQ(countLog("[I18N::onLangLoadingError]|malformed translation file bad.xml"), static_cast<int>(bad.size()));
}

TEST_F(I18NTest, FileWithoutALanguageListKeepsTheListBefore) {
    ASSERT_TRUE(I18N::parse(langFile(R"(<text id="a"><fr trad="A"/></text>)", "fr,en")));
    // This file has no settings, so the list "fr,en" remains. Its text element without an id is
    // skipped and does not make the file fail.
    ASSERT_TRUE(I18N::parse(R"(<data><text id="b"><en trad="B"/></text><text><en trad="no id"/></text></data>)"));
    EXPECT_EQ(I18N::languages(), (std::vector<std::string>{"fr", "en"}));
    // Portuguese is not in the list and "b" has no French, so the search goes on to English.
    I18N::setUserLanguage("pt");
    EXPECT_EQ(I18N::translate("b"), "B");
}

TEST_F(I18NTest, LocalizeClipShowsTheFrameOfTheUserLanguage) {
    auto timeline = std::make_shared<platform::Timeline>();
    timeline->totalFrames = 3;
    // Labels map a language to a frame, counted from 1. There is none for pt, so that language has
    // to show frame 1.
    timeline->labels = {{"en", 2}, {"fa", 3}};
    auto clip = platform::MovieClip::create(timeline);
    // The clip is set playing first, so that the check on isPlaying proves localizeClip stopped
    // it.
    clip->play();
    I18N::setUserLanguage("fa");
    I18N::localizeClip(clip);
    EXPECT_EQ(clip->currentFrame(), 3);
    EXPECT_FALSE(clip->isPlaying());
    I18N::setUserLanguage("pt");
    I18N::localizeClip(clip);
    EXPECT_EQ(clip->currentFrame(), 1);
    // A null clip must be accepted and do nothing.
    I18N::localizeClip(nullptr);
}

}  // namespace
}  // namespace zolkavra
