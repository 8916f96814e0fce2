// Input fields: focus, typing through the stage, editing keys and the character limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/FocusEvent.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

using namespace zolkavra::platform;

namespace {
// Every test starts with a fresh stage, one input field at (10, 10) and a count of 0. The listener
// adds one to `changes` per CHANGE event, so the tests compare running totals.
struct InputField : ::testing::Test {
    StagePtr stage = Stage::create(400, 300);
    TextFieldPtr tf = std::make_shared<TextField>();
    int changes = 0;

    void SetUp() override {
        tf->setBoxSize(200, 30);
        tf->setInput(true);
        tf->setX(10);
        tf->setY(10);
        stage->addChild(tf);
        tf->addEventListener(Event::CHANGE, [this](Event&) { ++changes; });
    }
    // Presses one key per byte, with the upper-case letter as key code and the byte itself as
    // character code: 'a' goes out as key 65 with character 97. Keep it to ASCII, since the bytes
    // of longer letters would arrive as separate keys; such text goes through stage->typeText.
    void type(const std::string& ascii) {
        for (char c : ascii) stage->pressKey(static_cast<unsigned>(std::toupper(c)), static_cast<unsigned>(c));
    }
};
}  // namespace

TEST_F(InputField, APressGivesFocusAndKeysType) {
    type("no");
    EXPECT_EQ(tf->text(), "") << "without focus the keys go to the stage";
    EXPECT_TRUE(stage->tap(tf));
    EXPECT_EQ(stage->focus(), tf);
    EXPECT_TRUE(tf->hasFocus());
    type("hi there");
    EXPECT_EQ(tf->text(), "hi there");
    EXPECT_EQ(tf->caretIndex(), 8);
    // One CHANGE comes per key that alters the text: eight letters make 8, and the two Backspaces
    // below make 10. The "no" typed without focus added nothing.
    EXPECT_EQ(changes, 8);
    stage->pressKey(KeyboardEvent::BACKSPACE);
    stage->pressKey(KeyboardEvent::BACKSPACE);
    EXPECT_EQ(tf->text(), "hi the");
    EXPECT_EQ(changes, 10);
}

TEST_F(InputField, EditingKeysMoveTheCaret) {
    stage->setFocus(tf);
    type("abc");
    stage->pressKey(37);  // left
    stage->pressKey(37);
    // Two steps left from the end of "abc" leave the caret at 1, so the X lands between a and b.
    type("X");
    EXPECT_EQ(tf->text(), "aXbc");
    stage->pressKey(36);  // home
    stage->pressKey(KeyboardEvent::BACKSPACE);
    EXPECT_EQ(tf->text(), "aXbc") << "nothing before the caret";
    stage->pressKey(46);  // delete
    EXPECT_EQ(tf->text(), "Xbc");
    stage->pressKey(35);  // end
    type("!");
    EXPECT_EQ(tf->text(), "Xbc!");
}

TEST_F(InputField, EnterBreaksOnlyMultilineFields) {
    stage->setFocus(tf);
    type("a");
    stage->pressKey(KeyboardEvent::ENTER);
    EXPECT_EQ(tf->text(), "a");
    // The answer is true although the line end is dropped, because b and c still went in.
    EXPECT_TRUE(stage->typeText("b\nc"));
    EXPECT_EQ(tf->text(), "abc") << "a single-line field drops line ends";

    tf->setMultiline(true);
    stage->pressKey(KeyboardEvent::ENTER);
    // A "\r\n" pair becomes a single "\n". With the break from Enter that makes three lines.
    stage->typeText("d\r\ne");
    EXPECT_EQ(tf->text(), "abc\nd\ne");
    EXPECT_EQ(tf->numLines(), 3);
}

TEST_F(InputField, MaxCharsCountsCodePoints) {
    stage->setFocus(tf);
    tf->setMaxChars(5);
    EXPECT_TRUE(stage->typeText("سلام"));  // 4 letters, 8 bytes
    EXPECT_EQ(tf->length(), 4);
    // One place of the five is left, so the first letter goes in, the other three are cut and the
    // call still answers true. Once the field is full, typeText answers false and a key press
    // changes nothing.
    EXPECT_TRUE(stage->typeText("دنیا"));
    EXPECT_EQ(tf->text(), "سلامد");
    EXPECT_EQ(tf->length(), 5);
    EXPECT_FALSE(stage->typeText("x"));
    type("y");
    EXPECT_EQ(tf->text(), "سلامد");
    stage->pressKey(KeyboardEvent::BACKSPACE);
    EXPECT_EQ(tf->text(), "سلام") << "Backspace takes one letter, not one byte";
    stage->pressKey(0, 0x1F600);  // a letter beyond the 16-bit range counts once
    EXPECT_EQ(tf->length(), 5);
    EXPECT_EQ(tf->text(), "سلام\U0001F600");
}

TEST_F(InputField, ListenersMayStopAKeyAndOnlyInputFieldsEdit) {
    stage->setFocus(tf);
    // The listener is heard before the field edits, so preventDefault keeps the x out while a and
    // b pass.
    tf->addEventListener(KeyboardEvent::KEY_DOWN, [](Event& e) {
        if (e.as<KeyboardEvent>()->charCode == 'x') e.preventDefault();
    });
    type("axb");
    EXPECT_EQ(tf->text(), "ab");

    tf->setInput(false);
    type("c");
    EXPECT_FALSE(stage->typeText("d"));
    EXPECT_EQ(tf->text(), "ab");
}

TEST_F(InputField, TypingReplacesHtmlByPlainTextAndPressPlacesCaret) {
    tf->setHtmlText("<b>bold</b>");
    stage->setFocus(tf);
    stage->typeText("!");
    EXPECT_EQ(tf->text(), "bold!");
    EXPECT_FALSE(tf->isHtml());

    tf->setText("abcdef");
    auto c = tf->getCharBoundaries(3);
    ASSERT_TRUE(c);
    // The character box is in the field's own coordinates, so the field's position is added to get
    // a stage point. A press just inside the left edge of the d puts the caret before it, at 3.
    stage->mouseDown(tf->x() + c->x + 1, tf->y() + c->y + c->height / 2);
    EXPECT_EQ(tf->caretIndex(), 3);
    stage->typeText("-");
    EXPECT_EQ(tf->text(), "abc-def");
    auto caret = tf->caretBounds();
    EXPECT_GT(caret.height, 0);
}

TEST_F(InputField, FocusMovesAreToldToBothFieldsOnce) {
    auto other = std::make_shared<TextField>();
    other->setInput(true);
    other->setY(100);
    stage->addChild(other);
    std::vector<std::string> heard;
    for (auto* f : {tf.get(), other.get()}) {
        const std::string who = f == tf.get() ? "tf" : "other";
        // `who` is copied into each listener because it ends with its turn of the loop, while
        // `heard` is shared by all four.
        for (const char* type : {FocusEvent::FOCUS_IN, FocusEvent::FOCUS_OUT})
            f->addEventListener(type, [&heard, who](Event& e) { heard.push_back(who + " " + e.type()); });
    }
    // They bubble, so a dialog hears its own field's.
    int atStage = 0;
    stage->addEventListener(FocusEvent::FOCUS_IN, [&](Event&) { ++atStage; });

    EXPECT_TRUE(stage->tap(tf));
    stage->tap(tf);  // already focused: nothing new
    stage->setFocus(other);
    stage->setFocus(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"tf focusIn", "tf focusOut", "other focusIn", "other focusOut"}));
    // One focusIn per field reaches the stage. The second tap and the clearing of the focus add
    // none.
    EXPECT_EQ(atStage, 2);
}

TEST_F(InputField, APasswordShowsBulletsAndKeepsItsText) {
    stage->setFocus(tf);
    stage->typeText("abc");
    const double plainWidth = tf->textWidth();
    tf->setDisplayAsPassword(true);
    stage->typeText("سلام");  // letters of several bytes each
    EXPECT_EQ(tf->text(), "abcسلام");
    // Three Latin and four Persian letters make 7 code points, though the string holds 11 bytes.
    EXPECT_EQ(tf->caretIndex(), 7);
    EXPECT_FALSE(tf->isRightToLeft()) << "bullets run left to right";
    EXPECT_EQ(tf->layout().numLines(), 1);
    // Each character has its own bullet's box, the caret stands after the last one.
    auto first = tf->getCharBoundaries(0), last = tf->getCharBoundaries(6);
    ASSERT_TRUE(first && last);
    // Bullets are equally wide, so character 6 starts six widths after character 0.
    EXPECT_NEAR(last->x - first->x, 6 * first->width, 1);
    EXPECT_NEAR(tf->caretBounds().x, last->x + last->width, 1);
    stage->pressKey(KeyboardEvent::BACKSPACE);
    EXPECT_EQ(tf->text(), "abcسلا");
    auto fifth = tf->getCharBoundaries(5);
    ASSERT_TRUE(fifth);
    EXPECT_EQ(tf->getCharIndexAtPoint(fifth->x + 1, fifth->y + 1), 5);

    tf->setDisplayAsPassword(false);
    tf->setText("abc");
    EXPECT_DOUBLE_EQ(tf->textWidth(), plainWidth);
}
