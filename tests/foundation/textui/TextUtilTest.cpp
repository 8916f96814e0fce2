/*
 * Checks how TextUtil translates a key, puts the text into a field and fits it there. In a
 * left-to-right language the field is worked on directly: its font shrinks, and it may be moved to
 * centre the text. In a right-to-left one a replacement drawn over the field takes the text, and
 * must follow the field until it leaves its parent or the language changes. The helpers at the top
 * measure the layout on their own, so that a fitted size can be checked against the next larger
 * one. String functions that need no stage are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "foundation/ui/TextUtil.h"
#include "foundation/ui/TextUtilReplacement.h"
#include "platform/render/BitmapData.h"
#include "platform/text/TextLayoutMarkup.h"
#include "foundation/textui/TextUiFixture.h"
#include "platform/text/LongText.h"

using namespace zolkavra;
using platform::TextField;
using zolkavra::testing::repeated;
using zolkavra::testing::TextUiFixture;

namespace {

class TextUtilTest : public TextUiFixture {};

// What the fitting looks at, read from the layout.
bool tooLarge(const TextField& tf) {
    // The side margin is 5 percent of the box but at most 10: a box 160 wide keeps 8 free, one 220
    // wide keeps 10 rather than 11.
    const double margin = std::min(10.0, tf.boxWidth() * 0.05);
    // Width may reach its limit, while height must stay below the box. The last visible line
    // counts only in a multiline field, where lines can be scrolled out of sight.
    return tf.textWidth() > tf.boxWidth() - margin || tf.textHeight() >= tf.boxHeight() ||
           (tf.multiline() && tf.bottomScrollV() < tf.numLines());
}

// The same box, format and text as tf, at another size.
std::shared_ptr<TextField> probe(const TextField& tf, double size) {
    // The copy gets its text directly and not through TextUtil, so it is measured exactly at the
    // given size, with no fitting in between, and tf stays as it is.
    auto p = std::make_shared<TextField>();
    p->setBoxSize(tf.boxWidth(), tf.boxHeight());
    p->setMultiline(tf.multiline());
    p->setWordWrap(tf.wordWrap());
    platform::TextFormat f = tf.defaultTextFormat();
    f.size = size;
    p->setDefaultTextFormat(f);
    p->setText(tf.text());
    return p;
}

// Whether the characters of one word stand on more than one line.
bool wordSplit(const TextField& tf, int from, int to) {
    // The range runs from `from` up to but not including `to`. Each character is compared with the
    // line of the first, so a word of one letter counts as whole.
    int line = tf.getLineIndexOfChar(from);
    for (int i = from + 1; i < to; ++i)
        if (tf.getLineIndexOfChar(i) != line) return true;
    return false;
}

}  // namespace

TEST_F(TextUtilTest, EmptyKeyShowsNothingAndUnknownKeyShowsItself) {
    auto tf = field(200, 40, 20);
    TextUtil::setText(tf, "ui.play");
    EXPECT_EQ(tf->text(), "Play");
    TextUtil::setText(tf, "");
    EXPECT_EQ(tf->text(), "");
    // No such key exists, so a finished text such as a clock reading can be passed the same way as
    // a key.
    TextUtil::setText(tf, "01:59:07");
    EXPECT_EQ(tf->text(), "01:59:07");
    TextUtil::setText(tf, "ui.hello", Value::array({"Mia"}));
    EXPECT_EQ(tf->text(), "Hello Mia");
    EXPECT_EQ(TextUtil::translate(""), "");
    EXPECT_EQ(TextUtil::translate("ui.play"), "Play");
}

// The four ways a fitting can end. They depend on the designed size and the length of the text, as
// the box is the same in all cases.
enum class Fit { Unchanged, Shrinks, StopsAt18, NeverShrinks };

struct FitCase {
    const char* name;
    double designed;
    std::string player;  // parameter of "Hello $0"
    Fit expected;
};

// GoogleTest finds this by argument lookup and prints the name in place of the bytes of the
// struct.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class TextUtilFit : public TextUtilTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(TextUtilFit, ShrinksPointByPointUntilTheLayoutFitsButNeverBelow18) {
    const FitCase& c = GetParam();
    auto tf = field(220, 60, c.designed);
    TextUtil::setText(tf, "ui.hello", Value::array({c.player}));
    const double size = sizeOf(*tf);
    // The fitted size also goes into the default format, so both ways of reading the size agree.
    EXPECT_EQ(tf->defaultTextFormat().size, size);
    switch (c.expected) {
        case Fit::Unchanged:
            EXPECT_FALSE(tooLarge(*probe(*tf, c.designed)));
            EXPECT_EQ(size, c.designed);
            break;
        case Fit::Shrinks:
            EXPECT_GT(size, TextUtil::MIN_AUTO_SIZE);
            EXPECT_LT(size, c.designed);
            // Shrinking goes in whole points from a designed 30, so the result has no fraction.
            EXPECT_EQ(std::floor(size), size);
            EXPECT_FALSE(tooLarge(*tf));
            EXPECT_TRUE(tooLarge(*probe(*tf, size + 1))) << "one point larger does not fit";
            break;
        // At the floor the text is left too large: staying readable wins over fitting.
        case Fit::StopsAt18:
            EXPECT_EQ(size, TextUtil::MIN_AUTO_SIZE);
            EXPECT_TRUE(tooLarge(*tf));
            break;
        // 16 is already below the floor of 18, so there is no room to shrink and the size is kept,
        // neither lowered nor raised to 18.
        case Fit::NeverShrinks:
            EXPECT_EQ(size, c.designed);
            EXPECT_TRUE(tooLarge(*tf));
            break;
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextUtilFit,
    ::testing::Values(FitCase{"Fits", 30, "Al", Fit::Unchanged}, FitCase{"ShrinksSome", 30, "Maximilian", Fit::Shrinks},
                      FitCase{"StopsAt18", 30, "Maximilian Alexander the Third of Kent", Fit::StopsAt18},
                      FitCase{"DesignedSmallNeverShrinks", 16, "Maximilian Alexander the Third of Kent",
                              Fit::NeverShrinks}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextUtilTest, EveryTextStartsFromTheDesignedSizeAndPlace) {
    auto tf = field(220, 60, 30);
    const Value centred = {{"verticalCenter", true}};
    TextUtil::setText(tf, "ui.hello", Value::array({"Maximilian Alexander"}), centred);
    ASSERT_LT(sizeOf(*tf), 30);
    const double firstY = tf->y();
    // The shift starts from the designed y of 40. A text 26 high, for example, leaves 60 - 26 - 4
    // = 30 free, and half of that puts the field at 55.
    EXPECT_DOUBLE_EQ(firstY, 40 + (60 - tf->textHeight() - 4) / 2);

    TextUtil::setText(tf, "ui.play", nullptr, centred);
    // The short text gets the full 30 back. Fitting that began from the last size would leave a
    // field small after a single long text.
    EXPECT_EQ(sizeOf(*tf), 30);
    // Again counted from 40 and not from firstY; otherwise each new text would push the field
    // further down.
    EXPECT_DOUBLE_EQ(tf->y(), 40 + (60 - tf->textHeight() - 4) / 2);

    // Without centring the field goes back to where it was designed.
    TextUtil::setText(tf, "ui.play");
    EXPECT_DOUBLE_EQ(tf->y(), 40);
}

TEST_F(TextUtilTest, MultilineFieldShrinksUntilEveryLineShows) {
    auto tf = field(200, 90, 34, true);
    TextUtil::setText(tf, "ui.hello", Value::array({"to everyone in this little room"}));
    // Makes sure the text is too large to begin with, as the checks below would otherwise prove
    // nothing.
    ASSERT_TRUE(tooLarge(*probe(*tf, 34)));
    EXPECT_LT(sizeOf(*tf), 34);
    // At the floor some lines may stay hidden, so only a size above it promises that the last line
    // shows and that one more point is too much.
    if (sizeOf(*tf) > TextUtil::MIN_AUTO_SIZE) {
        EXPECT_GE(tf->bottomScrollV(), tf->numLines());
        EXPECT_TRUE(tooLarge(*probe(*tf, sizeOf(*tf) + 1)));
    }
}

TEST_F(TextUtilTest, AvoidingCutsShrinksUntilNoWordBreaksAcrossLines) {
    // The box is 400 high, so height is no limit here and the word's width alone forces the
    // shrinking.
    auto tf = field(160, 400, 40, true);
    tf->setText("Hi Extraordinary");
    // "Hi " takes 0 to 2, so the long word covers 3 to 15 and ends at the length, 16.
    const int wordFrom = 3, wordTo = tf->length();
    ASSERT_TRUE(wordSplit(*probe(*tf, 40), wordFrom, wordTo)) << "the long word must break at the designed size";

    TextUtil::autoSizeText(tf, false, true, true);
    EXPECT_LT(sizeOf(*tf), 40);
    EXPECT_FALSE(wordSplit(*tf, wordFrom, wordTo));
    // One point more must either split the word or overflow, which shows that the text was not
    // shrunk further than needed.
    EXPECT_TRUE(wordSplit(*probe(*tf, sizeOf(*tf) + 1), wordFrom, wordTo) || tooLarge(*probe(*tf, sizeOf(*tf) + 1)));

    // A line break of the text itself is no cut.
    auto lines = field(300, 400, 30, true);
    lines->setText("ab\ncd");
    TextUtil::autoSizeText(lines, false, true, true);
    EXPECT_EQ(sizeOf(*lines), 30);
}

// Texts far beyond what a field holds, each of which once took minutes to fit: the lines
// of a long text, one unbroken word checked for cuts, unclosed comments read as HTML.
// Each is cut to the field's limit, shrinks to the smallest size and is checked for cuts
// in one pass.
TEST_F(TextUtilTest, HugeTextsAreCutToTheLimitAndFitInOnePass) {
    struct Case {
        const char* name;
        std::string text;
        bool html, multiline;
    };
    // The texts have 420,000, 400,000 and 800,000 characters. None of them is a key, so each one
    // goes to the field as it stands.
    const Case cases[] = {
        {"manyLines", repeated("a line\n", 60'000), false, true},
        {"oneLongWord", repeated("w", 400'000), false, false},
        {"unclosedComments", repeated("<!--", 200'000), true, false},
    };
    for (const Case& c : cases) {
        auto tf = field(300, 200, 20, c.multiline);
        if (c.html) TextUtil::setHtmlText(tf, c.text);
        else TextUtil::setText(tf, c.text);
        EXPECT_EQ(tf->length(), TextField::MAX_TEXT_CHARS) << c.name;
        // Setting the text has already fitted it once; this second pass adds the check for cut
        // words, the costly part for a text of this length.
        TextUtil::autoSizeText(tf, false, true, true);
        EXPECT_LE(sizeOf(*tf), TextUtil::MIN_AUTO_SIZE) << c.name;
        // The lower bound shows that fitting which finds no size to suit stops at a real one
        // instead of running down to 0.
        EXPECT_GE(sizeOf(*tf), 3) << c.name;
    }
}

// A designed size that is no size is refused by the field, so fitting starts from a
// real one and ends (on NaN it never did).
TEST_F(TextUtilTest, FittingEndsWhateverSizeTheFieldWasGiven) {
    for (double designed : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e9, -3.0}) {
        auto tf = field(220, 60, designed);
        TextUtil::setText(tf, "ui.hello", Value::array({"Maximilian Alexander the Third of Kent"}), {{"verticalCenter", true}});
        TextUtil::autoSizeText(tf, true, true, true);
        EXPECT_TRUE(std::isfinite(sizeOf(*tf))) << designed;
        // y is checked as well because centring computes it from the text height, and a bad size
        // would carry over into it.
        EXPECT_TRUE(std::isfinite(tf->y())) << designed;
    }
}

TEST_F(TextUtilTest, VerticalCentringMovesByHalfTheFreeHeight) {
    auto tf = field(300, 100, 20);
    tf->setText("Play");
    // The field has had no text through TextUtil yet, so its present y of 40 is taken as the
    // designed place.
    TextUtil::verticalCenterText(tf);
    EXPECT_DOUBLE_EQ(tf->y(), 40 + (100 - tf->textHeight() - 4) / 2);
    // An empty field stays.
    auto empty = field(300, 100, 20);
    // With no text there is nothing to centre; the formula would still give a shift, so the empty
    // case has to be left out of it.
    TextUtil::verticalCenterText(empty);
    EXPECT_EQ(empty->y(), 40);
}

TEST_F(TextUtilTest, UpperCaseCoversAccentsAndLeavesMarkupAlone) {
    auto tf = field(400, 40, 20);
    TextUtil::setText(tf, "ui.cafe", nullptr, {{"upperCase", true}});
    // É, À and È take more than one byte in UTF-8, so a byte by byte ASCII conversion would leave
    // them small.
    EXPECT_EQ(tf->text(), "CAFÉ À LA CRÈME");
    TextUtil::setHtmlText(tf, "ui.rich", nullptr, {{"upperCase", true}});
    // The entity has to survive: upper-casing the raw source would turn &amp; into &AMP; and touch
    // the tags too.
    EXPECT_EQ(tf->text(), "BIG & SMALL");
    ASSERT_FALSE(tf->runs().empty());
    EXPECT_EQ(tf->runs()[0].format.bold, true);
}

TEST_F(TextUtilTest, HtmlParametersNeverBecomeMarkup) {
    auto tf = field(400, 40, 20);
    TextUtil::setHtmlText(tf, "ui.hello", Value::array({"<b>Eve</b>"}));
    EXPECT_TRUE(tf->isHtml());
    // The parameter is escaped before it joins the markup, so a player's name shows its tags as
    // plain characters and cannot format the text.
    EXPECT_EQ(tf->text(), "Hello <b>Eve</b>");
    // A run without a bold setting counts as not bold.
    for (const auto& run : tf->runs()) EXPECT_FALSE(run.format.bold.value_or(false));
}

TEST_F(TextUtilTest, ApplyAllTextsRedoesPlainThenHtmlTextsInTheNewLanguage) {
    auto plain = field(300, 40, 20);
    auto both = field(300, 40, 20);
    auto gone = field(300, 40, 20);
    TextUtil::setText(plain, "ui.hello", Value::array({"Mia"}));
    TextUtil::setHtmlText(both, "ui.rich");
    TextUtil::setText(both, "ui.play");
    TextUtil::setText(gone, "ui.play");
    std::weak_ptr<TextField> weakGone = gone;
    panel->removeChild(gone);
    // The panel and the test were the field's owners; with both gone, a strong reference in the
    // remembered texts would keep it from expiring.
    gone.reset();
    EXPECT_TRUE(weakGone.expired()) << "the remembered texts must not keep a field alive";

    I18N::setUserLanguage("fr");
    TextUtil::applyAllTexts();
    // The parameter is remembered along with the key, so "Mia" is filled into the French text too.
    EXPECT_EQ(plain->text(), "Bonjour Mia");
    // Last given a plain text, earlier an HTML one: the HTML text comes last.
    EXPECT_TRUE(both->isHtml());
    // ui.rich has no French entry, so the English one is shown.
    EXPECT_EQ(both->text(), "Big & small");
}

// Runs its tests in Persian. The base SetUp chooses English, so the language is set after it. The
// extra sprite starts without a parent, to be used as a sibling or as another place for the field.
class TextUtilRightToLeft : public TextUtilTest {
protected:
    void SetUp() override {
        TextUtilTest::SetUp();
        I18N::setUserLanguage("fa");
        other = std::make_shared<platform::Sprite>();
    }
    std::shared_ptr<platform::Sprite> other;
};

TEST_F(TextUtilRightToLeft, ShowsTheTextRightAlignedInAReplacementOverTheField) {
    auto tf = field(300, 50, 24);
    platform::TextFormat f = tf->defaultTextFormat();
    // A font other than the right-to-left one, so that its exchange can be seen below.
    f.font = "DejaVu Serif";
    tf->setDefaultTextFormat(f);
    TextUtil::setText(tf, "ui.play");
    panel->addChild(other);  // added later: the replacement was topmost when made

    auto r = TextUtil::replacementOf(tf.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->parent(), panel);
    // The children are the field at 0, its replacement at 1 and the later sprite at 2, so the
    // replacement is found at 3 - 2 = 1.
    EXPECT_EQ(panel->getChildIndex(r.get()), panel->numChildren() - 2);
    EXPECT_TRUE(tf->textDrawnElsewhere());
    EXPECT_TRUE(tf->visible()) << "the field's own visibility stays its owner's";
    EXPECT_TRUE(r->visible());
    EXPECT_EQ(tf->text(), "بازی");
    // The field and the replacement both hold the text: the one goes on answering for it, the
    // other draws it.
    EXPECT_EQ(r->content(), "بازی");
    EXPECT_EQ(tf->defaultTextFormat().font, TextUtil::RTL_FONT);
    EXPECT_EQ(tf->defaultTextFormat().align, "right");

    const TextField& shown = *r->field();
    EXPECT_EQ(shown.textFormat().font, TextUtil::RTL_FONT);
    EXPECT_EQ(shown.textFormat().align, "right");
    EXPECT_EQ(shown.textFormat().size, sizeOf(*tf));
    EXPECT_TRUE(shown.isRightToLeft());
    // The replacement lies over the field, so it must not take the mouse from what is below.
    EXPECT_FALSE(r->mouseEnabled());
    EXPECT_FALSE(shown.selectable());
    EXPECT_EQ(r->x(), tf->x());
    EXPECT_EQ(r->y(), tf->y());
    EXPECT_EQ(shown.boxWidth(), tf->boxWidth());
    // The glyphs end at the right edge of the box.
    double right = 0, left = 1e9;
    for (int i = 0; i < shown.length(); ++i)
        if (auto b = shown.getCharBoundaries(i); b && b->width > 0) {
            right = std::max(right, b->right());
            left = std::min(left, b->x);
        }
    EXPECT_NEAR(right, shown.boxWidth() - TextField::GUTTER, 1.0);
    // The word is short, so text that is really right-aligned stays in the right half; centred or
    // left-aligned text would cross the middle.
    EXPECT_GT(left, shown.boxWidth() / 2);
}

TEST_F(TextUtilRightToLeft, ALatinStartStillReadsRightToLeft) {
    auto tf = field(300, 50, 24);
    // This is no key and shows as it is. Its first letter is Latin, from which the usual
    // bidirectional rules would take left to right, so the direction has to come from the
    // language.
    TextUtil::setText(tf, "Level 3");
    auto r = TextUtil::replacementOf(tf.get());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->field()->isRightToLeft());
}

TEST_F(TextUtilRightToLeft, HtmlShowsItsFormattingNotItsTags) {
    // Multiline, because the Persian text contains a line break and must come out as two lines.
    auto tf = field(300, 80, 24, true);
    TextUtil::setHtmlText(tf, "ui.rich");
    auto r = TextUtil::replacementOf(tf.get());
    ASSERT_TRUE(r);
    const TextField& shown = *r->field();
    EXPECT_EQ(shown.text().find('<'), std::string::npos) << shown.text();
    EXPECT_EQ(shown.text().find("&amp;"), std::string::npos) << shown.text();
    EXPECT_NE(shown.text().find("بزرگ"), std::string::npos);
    EXPECT_EQ(shown.numLines(), 2);
    EXPECT_TRUE(std::any_of(shown.runs().begin(), shown.runs().end(),
                            [](const auto& run) { return run.format.bold.value_or(false); }));
    // The hidden field holds the same text, so it measures what is shown.
    EXPECT_EQ(tf->text(), "بزرگ & کوچک\nدوم");
}

TEST_F(TextUtilRightToLeft, CentresInsideTheReplacementAndFollowsTheFieldsSize) {
    auto tf = field(220, 100, 30);
    TextUtil::setText(tf, "ui.hello", Value::array({"ماکسیمیلیان الکساندر"}), {{"verticalCenter", true}});
    auto r = TextUtil::replacementOf(tf.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(tf->y(), 40) << "the field itself is not moved";
    const TextField& shown = *r->field();
    EXPECT_EQ(shown.textFormat().size, sizeOf(*tf));
    // No 40 is added here: the replacement already stands at the field's place, and the shift
    // applies to the text field inside it.
    EXPECT_DOUBLE_EQ(shown.y(), (100 - shown.textHeight() - 4) / 2);
}

TEST_F(TextUtilRightToLeft, LeavingTheStageDropsTheReplacementAndALaterTextMakesANewOne) {
    auto tf = field(300, 50, 24);
    TextUtil::setText(tf, "ui.play");
    auto first = TextUtil::replacementOf(tf.get());
    ASSERT_TRUE(first);
    // `first` keeps the old replacement alive so that it can be examined after it is dropped. It
    // also keeps its address in use, so the later comparison with `second` means what it says.
    panel->removeChild(tf);
    EXPECT_FALSE(first->visible());
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(TextUtil::replacementOf(tf.get()), nullptr);
    EXPECT_FALSE(tf->textDrawnElsewhere());

    panel->addChild(tf);
    // Being put back is followed by a new text because the replacement is made when a text is set.
    TextUtil::setText(tf, "ui.play");
    auto second = TextUtil::replacementOf(tf.get());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->parent(), panel);
}

// Fitting measures the text that is drawn: the replacement's, bold in the Arabic-script
// font. Measured in the field's own weight, these texts fitted there and their bold
// drawing ran out of the box (a title lost its last word).
TEST_F(TextUtilRightToLeft, FitsTheTextItsReplacementDraws) {
    struct Case {
        const char* name;
        double width, height, designed;
        bool multiline, html;
        std::string text;
    };
    // The texts are not in the table and show as they are. They cover one line, wrapped lines and
    // markup that is bold only in part.
    const Case cases[] = {
        {"title", 300, 60, 40, false, false, "جدول امتیازات هفتگی"},
        {"wrappedTitle", 240, 110, 40, true, false, "جدول امتیازات هفتگی بازیکنان"},
        {"richTitle", 300, 60, 40, false, true, "<b>جدول</b> امتیازات هفتگی"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tf = field(c.width, c.height, c.designed, c.multiline);
        if (c.html) TextUtil::setHtmlText(tf, c.text);
        else TextUtil::setText(tf, c.text);
        auto r = TextUtil::replacementOf(tf.get());
        ASSERT_TRUE(r);
        const TextField& shown = *r->field();
        // The whole test rests on the drawn text being bold, so it is made sure of before anything
        // is measured.
        ASSERT_EQ(shown.textFormat().bold, true);
        const double size = sizeOf(*tf);
        EXPECT_EQ(shown.textFormat().size, size);
        // At the floor a text may overflow, and then the fit could not be checked.
        ASSERT_GT(size, TextUtil::MIN_AUTO_SIZE) << "a case that fits above the floor";
        EXPECT_FALSE(tooLarge(shown)) << "what is drawn fits its box at " << size;
        // One point larger, the drawn text would not fit: the field shrank no further.
        r->field()->setTextFormat([&] {
            platform::TextFormat f;
            f.size = size + 1;
            return f;
        }());
        // `shown` refers to the field just changed, so it is measured at the new size.
        EXPECT_TRUE(tooLarge(shown)) << size + 1;
    }
}

// The replacement is the field as drawn: whatever its owner does to the field, before
// its text or after, shows on the replacement, and the field never draws its own text
// beside it.
TEST_F(TextUtilRightToLeft, TheReplacementFollowsItsField) {
    struct Case {
        const char* name;
        // Plain function pointers are enough, since the lambdas of the cases capture nothing and
        // convert to them.
        void (*before)(TextField&);  // as designed, before the text
        void (*after)(TextField&);   // later, on a live field
    };
    auto none = [](TextField&) {};
    const Case cases[] = {
        {"designedHidden", [](TextField& tf) { tf.setVisible(false); }, none},
        {"shownLater", [](TextField& tf) { tf.setVisible(false); }, [](TextField& tf) { tf.setVisible(true); }},
        {"hiddenLater", none, [](TextField& tf) { tf.setVisible(false); }},
        {"moved", none,
         [](TextField& tf) {
             tf.setX(33), tf.setY(71), tf.setRotation(12), tf.setScaleX(1.5), tf.setScaleY(0.5);
         }},
        {"faded", [](TextField& tf) { tf.setAlpha(0.5); }, [](TextField& tf) { tf.setAlpha(0.2); }},
        {"tinted", none,
         [](TextField& tf) {
             platform::ColorTransform c;
             c.alphaMultiplier = 0.4;
             c.redOffset = 30;
             tf.setColorTransform(c);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tf = field(300, 50, 24);
        // The change made before the text shows what a new replacement takes over; the one made
        // after it shows what a living one picks up.
        c.before(*tf);
        TextUtil::setText(tf, "ui.play");
        auto r = TextUtil::replacementOf(tf.get());
        ASSERT_TRUE(r);
        c.after(*tf);
        // A frame passes before the comparison, so the replacement may take over a change on the
        // frame and need not do so inside each setter.
        frame();
        EXPECT_EQ(r->visible(), tf->visible());
        EXPECT_EQ(r->alpha(), tf->alpha());
        EXPECT_EQ(r->x(), tf->x());
        EXPECT_EQ(r->y(), tf->y());
        EXPECT_EQ(r->rotation(), tf->rotation());
        EXPECT_EQ(r->scaleX(), tf->scaleX());
        EXPECT_EQ(r->scaleY(), tf->scaleY());
        EXPECT_EQ(r->colorTransform().alphaMultiplier, tf->colorTransform().alphaMultiplier);
        EXPECT_EQ(r->colorTransform().redOffset, tf->colorTransform().redOffset);
        // The field itself draws nothing: one text on screen, the replacement's.
        EXPECT_TRUE(tf->textDrawnElsewhere());
        platform::BitmapData pixels(300, 50);
        // Draws the field alone, without its panel or the replacement. A pixel of 0 has neither
        // colour nor alpha, so a single glyph would be noticed.
        pixels.draw(*tf);
        bool blank = true;
        for (int y = 0; y < 50 && blank; ++y)
            for (int x = 0; x < 300 && blank; ++x) blank = pixels.getPixel32(x, y) == 0;
        EXPECT_TRUE(blank);
    }
}

// Taken off its parent, on the stage or not, or moved to another parent, the field loses
// its replacement and draws its own text again.
TEST_F(TextUtilRightToLeft, TheReplacementGoesWhenItsFieldLeavesItsParent) {
    // This parent is not on the stage, so a field leaving it gives no sign through the stage; the
    // change of parent itself has to be noticed.
    auto offStage = std::make_shared<platform::Sprite>();
    struct Case {
        const char* name;
        std::shared_ptr<platform::Sprite> parent;
        // std::function, because these lambdas capture the fixture and the parents.
        std::function<void(const std::shared_ptr<TextField>&)> leave;
    };
    const Case cases[] = {
        {"removedOnStage", panel, [&](const auto& tf) { panel->removeChild(tf); }},
        {"removedOffStage", offStage, [&](const auto& tf) { offStage->removeChild(tf); }},
        {"movedToAnotherParent", offStage, [&](const auto& tf) { other->addChild(tf); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tf = field(300, 50, 24);
        // Moves the field out of the panel where the case asks for it. This comes before the text,
        // since a change of parent would drop a replacement made earlier.
        c.parent->addChild(tf);
        TextUtil::setText(tf, "ui.play");
        auto r = TextUtil::replacementOf(tf.get());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->parent(), c.parent);
        c.leave(tf);
        EXPECT_EQ(r->parent(), nullptr);
        EXPECT_EQ(TextUtil::replacementOf(tf.get()), nullptr);
        EXPECT_FALSE(tf->textDrawnElsewhere());
    }
}

TEST_F(TextUtilRightToLeft, InputFieldsKeepTheirFontAndGetNoReplacement) {
    auto tf = field(300, 50, 24);
    // Set before the text, because setText is the moment at which a replacement is made or not.
    tf->setInput(true);
    platform::TextFormat f = tf->defaultTextFormat();
    f.font = "DejaVu Serif";
    tf->setDefaultTextFormat(f);
    TextUtil::setText(tf, "ui.play");
    EXPECT_EQ(TextUtil::replacementOf(tf.get()), nullptr);
    EXPECT_TRUE(tf->visible());
    EXPECT_EQ(tf->defaultTextFormat().font, "DejaVu Serif");
}

TEST_F(TextUtilRightToLeft, BackToLeftToRightTheFieldShowsItselfAgain) {
    auto tf = field(300, 50, 24);
    platform::TextFormat f = tf->defaultTextFormat();
    f.font = "DejaVu Serif";
    tf->setDefaultTextFormat(f);
    TextUtil::setText(tf, "ui.play");
    auto r = TextUtil::replacementOf(tf.get());
    ASSERT_TRUE(r);

    // The field has its right-to-left font at this point; applying the texts again is what undoes
    // that and the replacement.
    I18N::setUserLanguage("en");
    TextUtil::applyAllTexts();
    EXPECT_EQ(tf->text(), "Play");
    EXPECT_TRUE(tf->visible());
    EXPECT_FALSE(tf->textDrawnElsewhere());
    EXPECT_EQ(r->parent(), nullptr);
    EXPECT_EQ(TextUtil::replacementOf(tf.get()), nullptr);
    // The designed font was remembered when the Persian text replaced it, so it can be put back.
    EXPECT_EQ(tf->defaultTextFormat().font, "DejaVu Serif");
}

TEST_F(TextUtilRightToLeft, AFieldWithoutAParentShowsItselfUntilItHasOne) {
    auto tf = std::make_shared<TextField>();
    TextUtil::setText(tf, "ui.play");
    // A replacement is placed in the field's parent, so there is nowhere to put one; the field
    // takes the translated text and draws it itself.
    EXPECT_EQ(TextUtil::replacementOf(tf.get()), nullptr);
    EXPECT_TRUE(tf->visible());
    EXPECT_EQ(tf->text(), "بازی");
}

TEST(TextUtilText, Trim) {
    struct Case {
        std::string in, out;
    };
    // What is stripped is a leading $ and quote with the blanks around them, and a closing quote
    // and semicolon at the very end. In "$ value ; " a blank follows the semicolon, so only that
    // blank goes and "value ;" is left.
    const Case cases[] = {
        {"PROD\n", "PROD"},          {"PROD\r\n", "PROD"},    {"  \"dev\";", "dev"}, {"$\"x y\"", "x y"},
        {"a\nb", "a\nb"},            {"", ""},                {"   ", ""},           {"plain", "plain"},
        {"$ value ; ", "value ;"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextUtil::trim(c.in), c.out) << c.in;
}

// Texts of tens of kilobytes and more: the regular expression once trimming them
// recursed per character and overflowed the stack.
TEST(TextUtilText, TrimTakesAnyLength) {
    // The word has 40,960 characters, the words together 1,048,583 and each run of blanks 307,200,
    // so a call per character would go far too deep.
    const std::string word(40 << 10, 'x'), words = [] {
        std::string w;
        while (w.size() < (1 << 20)) w += "word ";
        return w + "end";
    }();
    const std::string blanks(300 << 10, ' ');
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"oneLongWord", word, word},
        {"endedThenBlank", "$ \"" + word + "\"; ", word + "\";"},
        {"quoted", "$\"" + words + "\";", words},
        {"blanksAround", blanks + word + blanks + "\n", word},
        {"onlyBlanks", blanks + "\r\n" + blanks, ""},
        {"breakInside", word + "\n" + word, word + "\n" + word},
    };
    // Compared inside EXPECT_TRUE so that a failure prints the case name and not a megabyte of
    // text.
    for (const Case& c : cases) EXPECT_TRUE(TextUtil::trim(c.in) == c.out) << c.name;
}

TEST(TextUtilText, FillText) {
    // "7" lacks one character of 2 and gets one filler in front; with false, the filler goes
    // behind. A text already long enough is not cut, and an empty one stays empty.
    EXPECT_EQ(TextUtil::fillText("7", 2, "0"), "07");
    EXPECT_EQ(TextUtil::fillText("7", 3, "0", false), "700");
    EXPECT_EQ(TextUtil::fillText("123", 2, "0"), "123");
    EXPECT_EQ(TextUtil::fillText("", 4, "0"), "");
    EXPECT_EQ(TextUtil::fillText("ab", 4), "  ab");
    EXPECT_EQ(TextUtil::fillText("é", 3, "-"), "--é") << "counts characters, not bytes";
    EXPECT_EQ(TextUtil::fillText("a", 3, "xy"), "xyxya") << "one copy per missing character";
}

TEST(TextUtilText, UnbreakExclamationMark) {
    // The space before the mark becomes an entity, so the result is HTML and would show "&nbsp;"
    // literally in a plain field. A mark with no space before it is left alone.
    EXPECT_EQ(TextUtil::unbreakExclamationMark("Bravo !"), "Bravo&nbsp;!");
    EXPECT_EQ(TextUtil::unbreakExclamationMark("Vraiment ?"), "Vraiment&nbsp;?");
    EXPECT_EQ(TextUtil::unbreakExclamationMark("Go! now"), "Go! now");
    EXPECT_EQ(TextUtil::unbreakExclamationMark("!"), "!");
}

// Uses the fixture, unlike its neighbours, because the units are looked up in the translation
// table.
TEST_F(TextUtilTest, PrettyDurationPicksTheUnitAndRoundsUp) {
    struct Case {
        double seconds;
        std::string text;
    };
    // A unit is kept up to and including 60: 60 s stays in seconds, while 61 s is 1.02 minutes and
    // rounds up to 2. In the same way 3601 s gives 2 hours, and 25 hours, or 1.04 days, give 2
    // days.
    const Case cases[] = {
        {1, "1 second"},       {60, "60 seconds"},  {61, "2 minutes"},
        {3600, "60 minutes"},  {3601, "2 hours"},   {25 * 3600, "2 days"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextUtil::getPrettyDuration(c.seconds), c.text) << c.seconds;
    // A duration that has run out is no negative count.
    for (double past : {-0.5, -1.0, -61.0, -25 * 3600.0, -1e300})
        EXPECT_EQ(TextUtil::getPrettyDuration(past), "0 second") << past;
    // Too large for an integer: it saturates rather than overflowing the conversion.
    EXPECT_EQ(TextUtil::getPrettyDuration(1e300), "9000000000000000 days");
}
