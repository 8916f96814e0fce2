// What a text field refuses or cuts (texts beyond its limit, sizes that are no size), and
// long texts of many paragraphs laid out as one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/PlatformLog.h"
#include "platform/text/TextField.h"
#include "platform/text/LongText.h"
#include "platform/text/TextLayoutMarkup.h"

using namespace zolkavra::platform;
using zolkavra::testing::repeated;

namespace {

struct TextFieldLimits : ::testing::Test {
    std::vector<std::string> warnings, errors;
    void SetUp() override {
        setPlatformLogSink([this](const std::string& level, const std::string& text) {
            (level == "Warning" ? warnings : errors).push_back(text);
        });
    }
    void TearDown() override { setPlatformLogSink(nullptr); }

    static TextFieldPtr field(bool wrap = false) {
        auto tf = std::make_shared<TextField>();
        tf->setName("label");
        tf->setBoxSize(300, 200);
        tf->setMultiline(wrap);
        tf->setWordWrap(wrap);
        return tf;
    }
};

constexpr std::size_t LIMIT = TextField::MAX_TEXT_CHARS;

}  // namespace

// Every way a text gets into a field ends at the limit, on a whole character.
TEST_F(TextFieldLimits, TextsBeyondTheLimitAreCutWithAWarning) {
    const std::string persian = "سلام ";  // 5 characters, 9 bytes
    struct Case {
        const char* name;
        void (*put)(TextField&, const std::string&);
        std::string in;
        std::string kept;  // the text the field holds
    };
    const Case cases[] = {
        {"plain", [](TextField& tf, const std::string& t) { tf.setText(t); }, repeated("a", LIMIT + 1), repeated("a", LIMIT)},
        {"multibyte", [](TextField& tf, const std::string& t) { tf.setText(t); }, repeated(persian, LIMIT),
         repeated(persian, LIMIT / 5) + persian.substr(0, 6)},  // 6553 whole units, then 3 letters of 2 bytes
        {"html", [](TextField& tf, const std::string& t) { tf.setHtmlText(t); },
         "<b>" + repeated("b", LIMIT - 2) + "</b>" + repeated("c", 10), repeated("b", LIMIT - 2) + "cc"},
        {"appended", [](TextField& tf, const std::string& t) { tf.setText(t.substr(0, 10)), tf.appendText(t.substr(10)); },
         repeated("d", LIMIT + 50), repeated("d", LIMIT)},
        {"manyLines", [](TextField& tf, const std::string& t) { tf.setText(t); }, repeated("ab\n", 20'000),
         repeated("ab\n", LIMIT / 3) + "ab"},
    };
    for (const Case& c : cases) {
        warnings.clear();
        auto tf = field(true);
        c.put(*tf, c.in);
        EXPECT_EQ(tf->length(), static_cast<int>(LIMIT)) << c.name;
        EXPECT_TRUE(tf->text() == c.kept) << c.name;
        EXPECT_EQ(TextLayoutMarkup::validUtf8(tf->text()), tf->text()) << c.name;
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_NE(warnings[0].find("label"), std::string::npos) << warnings[0];
        for (const TextRun& r : tf->runs()) EXPECT_LE(r.end, tf->text().size()) << c.name;
        EXPECT_GE(tf->numLines(), 1);
    }
    // A text at the limit is whole and quiet.
    warnings.clear();
    auto tf = field();
    tf->setText(repeated("e", LIMIT));
    EXPECT_EQ(tf->length(), static_cast<int>(LIMIT));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(TextFieldLimits, TypingStopsAtTheLimitWithoutACharacterLimitOfItsOwn) {
    auto tf = field();
    tf->setInput(true);
    tf->setText(repeated("f", LIMIT - 2));
    EXPECT_TRUE(tf->typeText("ghij"));
    EXPECT_EQ(tf->length(), static_cast<int>(LIMIT));
    EXPECT_EQ(tf->text().substr(LIMIT - 2), "gh");
    EXPECT_FALSE(tf->typeText("k"));
}

// A size that is no size would make every measure meaningless (a fitting loop on NaN
// never ends): the field keeps the size it had.
TEST_F(TextFieldLimits, SizesThatAreNoSizeAreRefused) {
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 0, -5, 0.5, 501, 1e9};
    for (double size : refused) {
        errors.clear();
        auto tf = field();
        TextFormat f = tf->defaultTextFormat();
        f.size = size;
        f.bold = true;
        tf->setDefaultTextFormat(f);
        EXPECT_EQ(tf->defaultTextFormat().size, 12) << size;
        EXPECT_EQ(tf->defaultTextFormat().bold, true) << "the rest of the format is taken";
        TextFormat over;
        over.size = size;
        tf->setTextFormat(over);
        EXPECT_EQ(tf->textFormat().size, 12) << size;
        EXPECT_EQ(errors.size(), 2u) << size;
        tf->setText("fits");
        EXPECT_GT(tf->textWidth(), 0);
        EXPECT_TRUE(std::isfinite(tf->textHeight()));
    }
    errors.clear();
    for (double size : {1.0, 12.5, 500.0}) {
        auto tf = field();
        TextFormat f;
        f.size = size;
        tf->setTextFormat(f);
        EXPECT_EQ(tf->textFormat().size, size);
    }
    EXPECT_TRUE(errors.empty());
}

// Each paragraph is laid out on its own; together they measure and answer as one text.
TEST_F(TextFieldLimits, ParagraphsStackAsOneText) {
    const std::string persian = "سلام دنیا";
    auto tf = field(true);
    TextFormat leading = tf->defaultTextFormat();
    leading.leading = 5;
    tf->setDefaultTextFormat(leading);
    // CRLF, a lone CR, an empty line, and a line of digits after a Persian one.
    tf->setText("one\r\ntwo\rthree\n\n" + persian + "\n123");
    ASSERT_EQ(tf->numLines(), 6);
    const int starts[] = {0, 5, 9, 15, 16, 16 + 10};
    double lineHeight = 0;
    for (int line = 0; line < 6; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(tf->getLineOffset(line), starts[line]);
        EXPECT_EQ(tf->getLineIndexOfChar(starts[line]), line);
        auto b = tf->getCharBoundaries(starts[line]);
        ASSERT_TRUE(b);
        if (line == 0) lineHeight = b->height;
        EXPECT_NEAR(b->y, TextField::GUTTER + line * (lineHeight + 5), 0.01);
        // A quarter into the character from where it starts: on the right for Persian.
        const double x = line == 4 ? b->right() - b->width / 4 : b->x + b->width / 4;
        EXPECT_EQ(tf->getCharIndexAtPoint(x, b->y + b->height / 2), starts[line]);
    }
    EXPECT_EQ(tf->getLineIndexOfChar(4), 0) << "the LF of a CRLF ends its line";
    EXPECT_NEAR(tf->textHeight(), 6 * lineHeight + 5 * 5, 0.01);
    // The digits take the direction of the Persian line before them: on the right.
    auto digit = tf->getCharBoundaries(starts[5]);
    ASSERT_TRUE(digit);
    EXPECT_GT(digit->x, 150);
    auto latin = tf->getCharBoundaries(0);
    ASSERT_TRUE(latin);
    EXPECT_NEAR(latin->x, TextField::GUTTER, 0.01);
}
