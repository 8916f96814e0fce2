// Text fields laid out by the text engine: measures, line breaks, HTML, right to left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/TextField.h"
#include "platform/text/TextLayoutMarkup.h"
#include "platform/text/LongText.h"

using namespace zolkavra::platform;
using zolkavra::testing::repeated;

namespace {
// Nine code points in 17 bytes: eight letters of two bytes each and a one-byte space. Tests that
// mix up bytes and characters fail on it.
const std::string PERSIAN = "سلام دنیا";  // "hello world"

// Gives the text its size through the default format, so a later setText keeps it while
// setTextFormat can override it. The wrap flag drives multiline and word wrap together, so a field
// made without it is single-line as well as unwrapped.
TextFieldPtr field(double w, double h, double size = 20, bool wrap = false) {
    auto tf = std::make_shared<TextField>();
    TextFormat f;
    f.size = size;
    tf->setDefaultTextFormat(f);
    tf->setBoxSize(w, h);
    tf->setMultiline(wrap);
    tf->setWordWrap(wrap);
    return tf;
}

const std::string LONG = "The quick brown fox jumps over the lazy dog while the band plays on";
}  // namespace

TEST(TextFieldLayout, WrapGivesMoreLinesWhenNarrower) {
    // Starting from 0 makes the widest box prove it has at least one line. After that each
    // narrower box must have strictly more lines than the one before, not just as many.
    int previous = 0;
    for (double w : {1000.0, 400.0, 200.0, 100.0}) {
        auto tf = field(w, 500, 20, true);
        tf->setText(LONG);
        SCOPED_TRACE(w);
        EXPECT_GT(tf->numLines(), previous);
        // The 4 is the gutter of 2 on the left plus 2 on the right, so a 100 wide box leaves 96
        // for text. The extra 0.5 absorbs rounding.
        EXPECT_LE(tf->textWidth(), w - 4 + 0.5) << "every line fits the box inside its gutter";
        previous = tf->numLines();
    }
    // A field that was never given a text still counts one line.
    EXPECT_EQ(field(1000, 500, 20, true)->numLines(), 1);

    // Without word wrap the text stays on one line however narrow the box.
    auto unwrapped = field(100, 500);
    unwrapped->setText(LONG);
    EXPECT_EQ(unwrapped->numLines(), 1);
    EXPECT_GT(unwrapped->textWidth(), 100);
}

TEST(TextFieldLayout, MeasuresGrowWithTextAndSize) {
    auto tf = field(1000, 100);
    EXPECT_EQ(tf->textWidth(), 0);
    EXPECT_EQ(tf->textHeight(), 0);
    EXPECT_EQ(tf->numLines(), 1);
    double last = 0;
    // Each string is wider than the one before it. After the loop, last holds the width of "iiWW
    // and more" at size 20, which the checks below use as their base.
    for (const char* t : {"i", "ii", "iiW", "iiWW and more"}) {
        tf->setText(t);
        EXPECT_GT(tf->textWidth(), last) << t;
        last = tf->textWidth();
    }
    double h20 = tf->textHeight();
    EXPECT_NEAR(h20, 20 * 1.164, 1.5) << "one DejaVu Sans line is about 1.16 em";

    TextFormat big;
    big.size = 40;
    tf->setTextFormat(big);
    // Size 40 is twice the default 20, so both width and height should double. The tolerance of 1
    // leaves room for rounding in the layout.
    EXPECT_NEAR(tf->textWidth(), 2 * last, 1.0);
    EXPECT_NEAR(tf->textHeight(), 2 * h20, 1.0);

    // Only bold is set here. The text must come out wider than twice its size 20 width, which
    // holds only if the size 40 set before stays in force: formats merge field by field.
    TextFormat bold;
    bold.bold = true;
    tf->setTextFormat(bold);
    EXPECT_GT(tf->textWidth(), 2 * last + 1);

    // A new text takes the default format again.
    tf->setText("iiWW and more");
    EXPECT_NEAR(tf->textWidth(), last, 0.01);
}

TEST(TextFieldLayout, LinesOfCharactersAndVisibleLines) {
    auto tf = field(500, 60, 20, true);
    tf->setText("one\ntwo\nthree\nfour");
    EXPECT_EQ(tf->numLines(), 4);
    struct Case {
        // The lines start at 0, 4, 8 and 14, and the text has 18 characters. Index 3 is the first
        // line feed and belongs to the line it ends. Index 18 is one past the last character, so
        // it gives -1 like the other indices out of range.
        int index, line;
    } cases[] = {{0, 0}, {2, 0}, {3, 0}, {4, 1}, {8, 2}, {17, 3}, {18, -1}, {-1, -1}, {1000, -1}};
    for (auto c : cases) EXPECT_EQ(tf->getLineIndexOfChar(c.index), c.line) << c.index;
    EXPECT_EQ(tf->getLineOffset(2), 8);
    EXPECT_EQ(tf->getLineText(1), "two\n");
    EXPECT_EQ(tf->getLineLength(3), 4);
    EXPECT_EQ(tf->getLineOffset(4), -1);
    EXPECT_EQ(tf->getLineText(9), "");

    // 60 high with a gutter of 2 holds two 23-unit lines whole.
    EXPECT_EQ(tf->bottomScrollV(), 2);
    // Scroll positions count from 1. With four lines and two visible, the last useful top line is
    // 4 - 2 + 1 = 3.
    EXPECT_EQ(tf->maxScrollV(), 3);
    tf->setBoxSize(500, 200);
    EXPECT_EQ(tf->bottomScrollV(), 4);
    tf->setBoxSize(500, 5);
    // A height of 5 leaves 1 unit inside the gutters, too little for a whole line, yet the first
    // line still counts as the bottom one.
    EXPECT_EQ(tf->bottomScrollV(), 1);
}

TEST(TextFieldLayout, LeadingSpreadsLines) {
    auto tf = field(500, 200, 20, true);
    tf->setText("a\nb\nc");
    double plain = tf->textHeight();
    for (double leading : {10.0, -4.0}) {
        TextFormat f;
        f.leading = leading;
        tf->setTextFormat(f);
        // Leading goes between lines and not after the last, so three lines take it twice: +20 for
        // 10, -8 for -4. Both rounds compare with the plain height, so the second leading must
        // replace the first rather than add to it.
        EXPECT_NEAR(tf->textHeight(), plain + 2 * leading, 0.5) << leading;
        // Indices 0, 2 and 4 are the letters a, b and c, with line feeds between them. Equal steps
        // show that the leading is spread evenly.
        EXPECT_NEAR(tf->getCharBoundaries(4)->y - tf->getCharBoundaries(2)->y,
                    tf->getCharBoundaries(2)->y - tf->getCharBoundaries(0)->y, 0.01);
    }
}

TEST(TextFieldLayout, IndicesCountCodePoints) {
    auto tf = field(500, 60);
    // This makes 19 bytes but 10 characters, so the valid indices are 0 to 9 and index 10 is
    // already outside.
    tf->setText("é" + PERSIAN);
    EXPECT_EQ(tf->length(), 10);
    EXPECT_EQ(tf->getLineIndexOfChar(9), 0);
    EXPECT_EQ(tf->getLineIndexOfChar(10), -1);
    EXPECT_TRUE(tf->getCharBoundaries(9).has_value());
    EXPECT_FALSE(tf->getCharBoundaries(10).has_value());
}

TEST(TextFieldLayout, LeftToRightCharactersGoRightwardsInsideTheGutter) {
    auto tf = field(300, 40);
    tf->setText("abc");
    auto a = tf->getCharBoundaries(0), c = tf->getCharBoundaries(2);
    ASSERT_TRUE(a && c);
    EXPECT_NEAR(a->x, TextField::GUTTER, 0.01);
    EXPECT_NEAR(a->y, TextField::GUTTER, 0.01);
    EXPECT_GT(c->x, a->x);
    EXPECT_FALSE(tf->isRightToLeft());

    TextFormat centered;
    centered.align = "center";
    tf->setTextFormat(centered);
    a = tf->getCharBoundaries(0);
    // The middle of the text must fall on 150, half of the 300 wide box. Equal gutters on both
    // sides do not move that centre.
    EXPECT_NEAR(a->x + tf->textWidth() / 2, 150, 0.5);
}

TEST(TextFieldLayout, PersianIsLaidOutRightToLeft) {
    auto tf = field(300, 40);
    tf->setText(PERSIAN);
    EXPECT_TRUE(tf->isRightToLeft());
    auto first = tf->getCharBoundaries(0), last = tf->getCharBoundaries(tf->length() - 1);
    ASSERT_TRUE(first && last);
    // The first letter stands at the right: a left-aligned field shows the text right-aligned.
    EXPECT_GT(first->x, last->x);
    EXPECT_NEAR(first->right(), 300 - TextField::GUTTER, 0.5);
    EXPECT_LT(last->x, 300 - tf->textWidth());

    // Shaped: letters joined in a word take less room than the same letters apart.
    auto word = field(300, 40), apart = field(300, 40);
    word->setText("سلام");
    apart->setText("س ل ا م");
    auto space = field(300, 40);
    space->setText(" ");
    // The spaced string holds the same four letters and three spaces. Taking three space widths
    // away leaves the letters alone, so any difference comes from joining them.
    EXPECT_LT(word->textWidth(), apart->textWidth() - 3 * space->textWidth());
}

TEST(TextFieldLayout, TooWideRightToLeftLineKeepsItsStartAtTheRight) {
    // An unbroken line wider than its box is cut at its end, whatever its alignment: on
    // the left for Persian.
    auto tf = field(80, 40);
    // Three copies and two spaces make 29 characters, far too wide for a box of 80, and without
    // wrap nothing breaks the line.
    tf->setText(PERSIAN + " " + PERSIAN + " " + PERSIAN);
    ASSERT_GT(tf->textWidth(), 80);
    auto first = tf->getCharBoundaries(0), last = tf->getCharBoundaries(tf->length() - 1);
    ASSERT_TRUE(first && last);
    EXPECT_NEAR(first->right(), 80 - TextField::GUTTER, 1);
    EXPECT_LT(last->x, 0);
    TextFormat centred;
    centred.align = "center";
    tf->setTextFormat(centred);
    first = tf->getCharBoundaries(0);
    ASSERT_TRUE(first);
    // Centring an overlong line would push its start out of the box on the right, so the start
    // must stay at 78 as before.
    EXPECT_NEAR(first->right(), 80 - TextField::GUTTER, 1);

    auto latin = field(80, 40);
    latin->setText(LONG);
    auto start = latin->getCharBoundaries(0);
    ASSERT_TRUE(start);
    EXPECT_NEAR(start->x, TextField::GUTTER, 1);
}

TEST(TextFieldLayout, AlignmentOfBothDirections) {
    // Where the text's ink starts and ends in a 300 wide box, per alignment.
    struct Case {
        const char* align;
        bool persian;
        const char* where;  // "left", "center", "right"
    } cases[] = {
        {"left", false, "left"},    {"center", false, "center"}, {"right", false, "right"},
        {"left", true, "right"},    {"center", true, "center"},  {"right", true, "right"},
        {"justify", true, "right"}, {"justify", false, "left"},
    };
    for (auto& c : cases) {
        auto tf = field(300, 40);
        // Starts from the field's own default format so that the size of 20 survives when only the
        // alignment changes.
        TextFormat f = tf->defaultTextFormat();
        f.align = c.align;
        tf->setDefaultTextFormat(f);
        tf->setText(c.persian ? PERSIAN : "hello world");
        // Takes the extremes over all the characters, because in a right-to-left text the first
        // index is not the leftmost. The start values lie far outside the box, so the first
        // character replaces both.
        double left = 1e9, right = -1e9;
        for (int i = 0; i < tf->length(); ++i) {
            auto b = tf->getCharBoundaries(i);
            left = std::min(left, b->x);
            right = std::max(right, b->right());
        }
        // Left means an edge at 2, right an edge at 298, center a midpoint at 150, each within
        // 0.5. The edges are tested before the midpoint, and a text that matches none of them
        // gives "elsewhere", which fails the case.
        std::string where = std::abs(left - TextField::GUTTER) < 0.5          ? "left"
                            : std::abs(right - (300 - TextField::GUTTER)) < 0.5 ? "right"
                            : std::abs((left + right) / 2 - 150) < 0.5          ? "center"
                                                                                 : "elsewhere";
        EXPECT_EQ(where, c.where) << c.align << (c.persian ? " persian" : " latin");
    }
}

TEST(TextFieldLayout, OneFontSetOnEveryMachine) {
    auto tf = field(500, 40);
    tf->setText("Hello");
    double dejavu = tf->textWidth();
    const char* conf = std::getenv("FONTCONFIG_FILE");
    ASSERT_NE(conf, nullptr) << "set before the first layout";
    EXPECT_EQ(std::string(conf), std::string(ZOLKAVRA_DATA_DIR) + "/fonts.conf");
    // The advances of DejaVu Sans at 20 units, unhinted: the same wherever it runs.
    EXPECT_NEAR(dejavu, 50.69, 0.01);

    // A family we do not ship falls back to DejaVu Sans; the ones we ship are honoured.
    TextFormat other;
    other.font = "Helvetica Neue";
    tf->setTextFormat(other);
    // An exact comparison is right here: the fallback must be the very same font, not one of
    // similar width.
    EXPECT_DOUBLE_EQ(tf->textWidth(), dejavu);
    TextFormat serif;
    serif.font = "DejaVu Serif";
    tf->setTextFormat(serif);
    EXPECT_NE(tf->textWidth(), dejavu);
}

TEST(TextFieldLayout, HtmlShowsFormattingNotTags) {
    auto tf = field(500, 40);
    tf->setText("plain bold");
    double plain = tf->textWidth();
    tf->setHtmlText("plain <b>bold</b>");
    EXPECT_EQ(tf->text(), "plain bold");
    EXPECT_GT(tf->textWidth(), plain) << "the bold word is wider";
    ASSERT_EQ(tf->runs().size(), 1u);
    // Run bounds are offsets with the end excluded: "plain " fills 0 to 5 and "bold" 6 to 9. The
    // unformatted part gets no run, hence the single one.
    EXPECT_EQ(tf->runs()[0].start, 6u);
    EXPECT_EQ(tf->runs()[0].end, 10u);
    EXPECT_EQ(tf->runs()[0].format.bold, true);
    EXPECT_EQ(tf->htmlText(), "plain <b>bold</b>");

    tf->setHtmlText("<font size='40' color='#ff0000'>big</font> small");
    EXPECT_EQ(tf->text(), "big small");
    // The tallest run sets the line height: at about 1.16 em, size 40 needs some 46 units, where
    // size 20 would need about 23.
    EXPECT_GT(tf->textHeight(), 40);
    EXPECT_EQ(tf->runs()[0].format.color, 0xFF0000u);
}

TEST(TextFieldLayout, HtmlSubsetTable) {
    // Unknown tags vanish but their content stays, even inside script. A "<" that forms no
    // complete tag stays as text, and a ">" inside a quoted attribute does not end the tag.
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"<b>Hi</b><br>there", "Hi\nthere"},
        {"a<br/>b<BR>c", "a\nb\nc"},
        {"Tom &amp; Jerry &lt;3 &quot;x&quot; &#1587;&#x644;", "Tom & Jerry <3 \"x\" سل"},
        {"wait&nbsp;!", "wait\u00A0!"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"<a href=\"http://x/?a=1&amp;b=2\">link</a>", "link"},
        {"<script>alert(1)</script>ok", "alert(1)ok"},
        {"<span style='x'>in</span> <img src=a.png>out", "in out"},
        {"<!-- note -->seen", "seen"},
        // Malformed fragments keep their text and never break the layout.
        {"a < b and c > d", "a < b and c > d"},
        {"<b>unclosed bold", "unclosed bold"},
        {"closing only</i></b></font>", "closing only"},
        {"<font color=\"#zzz\" size=\"huge\">bad values</font>", "bad values"},
        {"x <b", "x <b"},
        {"<b <i>y</i>", "<b y"},
        {"&unknown; & &#0; &#xD800;", "&unknown; & \uFFFD \uFFFD"},
        {"<!-- open comment", "<!-- open comment"},
        {"bad \xff\xfe utf8", "bad \uFFFD\uFFFD utf8"},
        {"<a title='x>y'>q</a>", "q"},
    };
    for (auto& c : cases) {
        auto tf = field(300, 40);
        tf->setHtmlText(c.html);
        EXPECT_EQ(tf->text(), c.text) << c.html;
        // Reading the measures makes the field lay out the parsed text too, so malformed input has
        // to get through the layout and not just the parser.
        EXPECT_GE(tf->numLines(), 1);
        EXPECT_GE(tf->textWidth(), 0);
    }
}

// Markup that opens and never finishes, at sizes where each opening once read the rest of
// the text (a comment looking for its end, an entity for its ";", a closing tag walking
// down every open one): minutes, now one pass.
TEST(TextFieldLayout, HtmlReaderTakesOnePassOverUnfinishedMarkup) {
    struct Case {
        const char* name;
        std::string html, text;
    };
    // An opening without an end stays as literal text, so most cases expect their input back. The
    // closing tag cases pile up 100,000 open tags, first with closers that match none of them,
    // then with closers that match one each.
    const Case cases[] = {
        {"unclosedComments", repeated("<!--", 200'000), repeated("<!--", 200'000)},
        {"commentThenUnclosed", "<!-- x -->" + repeated("<!--", 200'000), repeated("<!--", 200'000)},
        {"ampersands", repeated("&", 4 << 20), repeated("&", 4 << 20)},
        {"entitiesNeverEnded", repeated("&amp", 1 << 20), repeated("&amp", 1 << 20)},
        {"closingWhatNeverOpened", repeated("<b>", 100'000) + "x" + repeated("</i>", 100'000), "x"},
        {"closingEachInTurn", repeated("<b>", 100'000) + "y" + repeated("</b>", 100'000) + "z", "yz"},
    };
    for (const Case& c : cases) {
        // Calls the parser directly, since a field would cut texts this long at its character
        // limit.
        StyledText s = TextLayoutMarkup::parseHtml(c.html, 12);
        // Compares inside EXPECT_TRUE so that a failure prints the byte count instead of megabytes
        // of text.
        EXPECT_TRUE(s.text == c.text) << c.name << ": " << s.text.size() << " bytes";
    }
}

TEST(TextFieldLayout, HtmlRunsNestAndRelativeSizes) {
    StyledText s = TextLayoutMarkup::parseHtml("<font size='+4' face='DejaVu Serif'>a<i>b</i></font>c<u>d</u>", 20);
    EXPECT_EQ(s.text, "abcd");
    // The runs cover "a", "b" and "d". The "c" has no formatting and so no run, which is why the
    // third run starts at 3.
    ASSERT_EQ(s.runs.size(), 3u);
    // A signed size is relative to the base size passed in: 20 + 4 = 24. The nested italic run
    // below inherits this result.
    EXPECT_EQ(s.runs[0].format.size, 24);
    EXPECT_EQ(s.runs[0].format.font, "DejaVu Serif");
    // Italic is unset here, not false: a run records only what its tags asked for.
    EXPECT_FALSE(s.runs[0].format.italic.has_value());
    EXPECT_EQ(s.runs[1].format.italic, true);
    EXPECT_EQ(s.runs[1].format.size, 24);
    EXPECT_EQ(s.runs[2].start, 3u);
    EXPECT_EQ(s.runs[2].format.underline, true);

    StyledText link = TextLayoutMarkup::parseHtml("<a href='event:open'>go</a>", 12);
    ASSERT_EQ(link.runs.size(), 1u);
    EXPECT_EQ(link.runs[0].href, "event:open");
}

TEST(TextFieldLayout, TextFormatOverridesHtmlRuns) {
    auto tf = field(500, 40);
    tf->setHtmlText("<font size='40'>big</font>");
    EXPECT_GT(tf->textHeight(), 40);
    TextFormat small;
    small.size = 10;
    tf->setTextFormat(small);
    // Size 10 gives a line of about 11.6, so staying under 15 proves that the later format beats
    // the size 40 held by the HTML run.
    EXPECT_LT(tf->textHeight(), 15);
}

TEST(TextFieldLayout, LayoutIsCachedUntilTextFormatOrBoxChanges) {
    auto tf = field(200, 40, 20, true);
    tf->setText("hello there");
    tf->textWidth();
    tf->numLines();
    tf->getCharBoundaries(3);
    // The setters and three different queries together cost one layout, which the queries share.
    EXPECT_EQ(tf->layoutCount(), 1u);
    tf->setX(50);
    tf->setAlpha(0.5);
    tf->textHeight();
    EXPECT_EQ(tf->layoutCount(), 1u) << "placement does not lay out again";
    tf->setBoxSize(200, 40);
    tf->textWidth();
    EXPECT_EQ(tf->layoutCount(), 1u) << "the same box";
    tf->setBoxSize(100, 40);
    tf->textWidth();
    EXPECT_EQ(tf->layoutCount(), 2u);
    tf->setText("other");
    // A measure is read after each change, so that a layout done only on demand is counted before
    // the check.
    tf->textWidth();
    EXPECT_EQ(tf->layoutCount(), 3u);
    tf->setTextColor(0xFF0000);
    tf->textWidth();
    EXPECT_EQ(tf->layoutCount(), 4u);
}

TEST(TextFieldLayout, InvalidTextIsMadeSafe) {
    auto tf = field(300, 40);
    // The explicit length of 5 keeps the bytes after the NUL, where a plain C string would end.
    // The last byte, 0xC3, opens a two-byte sequence, but a tab follows it, so it becomes U+FFFD.
    // NUL and 0x01 are dropped and the tab is kept, which leaves five characters.
    tf->setText(std::string("a\0b\x01\xc3", 5) + "\tc");
    EXPECT_EQ(tf->text(), "ab\uFFFD\tc");
    EXPECT_EQ(tf->length(), 5);
    EXPECT_GT(tf->textWidth(), 0);
}
