#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/view/game/chat/ChatFixture.h"
#include "classes/Player.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/Bitmap.h"
#include "platform/store/KeyValueStore.h"
#include "view/game/chat/ChatBoxTextual.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

struct TextChat : test::ChatApp {
    std::shared_ptr<ChatBoxTextual> chat;
    std::vector<std::string> sent;

    void open() {
        chat = ChatBoxTextual::create(container);
        chat->onChat.add([this](const std::string& text) { sent.push_back(text); });
    }
    // This and the helpers below find parts by their child names in the clip, so renaming a child
    // there breaks them.
    MovieClipPtr input() const { return chat->clip()->getChild<MovieClip>("input"); }
    TextFieldPtr field() const { return input()->getChild<TextField>("txtInput"); }
    std::string hint() const { return input()->getChild<TextField>("txtHint")->text(); }
    // The frame of the input's background: 1 at rest, 2 while the field has the focus.
    int inputLook() const { return input()->getChild<MovieClip>("bg")->currentFrame(); }
    DisplayObjectPtr part(const char* name) const { return chat->clip()->getChildByName(name); }
    TextFieldPtr lineText(int i) const { return chat->line(i)->getChild<TextField>("tf"); }
    // Gives null when the line has no picture holder or the holder is empty; the picture is taken
    // to be the holder's first child.
    BitmapPtr linePicture(int i) const {
        auto holder = chat->line(i)->getChild<MovieClip>("container_avatar");
        return holder && holder->numChildren() ? std::dynamic_pointer_cast<Bitmap>(holder->getChildAt(0)) : nullptr;
    }
    // Makes a new object on each call, so two calls with the same id give two records of one user.
    static std::shared_ptr<Player> player(std::int64_t id, const std::string& pseudo, std::uint32_t color = 0xFF2828) {
        auto p = std::make_shared<Player>();
        p->setUserId(id);
        p->setPseudo(pseudo);
        p->setColor(color);
        p->setEvol(3);
        return p;
    }
    std::vector<std::string> shownLines() const {
        std::vector<std::string> out;
        for (int i = 0; i < ChatBoxTextual::NUM_LINES; ++i)
            if (chat->line(i)->visible()) out.push_back(lineText(i)->text());
        return out;
    }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its own
    // checks.
    void tapAndRun(const char* name) {
        ASSERT_TRUE(stage->tap(part(name))) << name;
        frames();
    }
};

}  // namespace

TEST_F(TextChat, DockedAcrossTheBottomWithEveryLineHiddenAndTheHint) {
    start();
    open();
    EXPECT_EQ(chat->parent(), container);
    EXPECT_DOUBLE_EQ(chat->x(), Screen::screenWidth() / 2);
    EXPECT_DOUBLE_EQ(chat->y(), Screen::screenHeight());
    EXPECT_NEAR(chat->width(), Screen::screenWidth(), 1e-6);
    // Neither the container nor the chat takes the mouse itself, yet the field and buttons inside
    // can still be tapped, as the later tests do.
    EXPECT_FALSE(container->mouseEnabled());
    EXPECT_FALSE(chat->mouseEnabled());
    EXPECT_TRUE(shownLines().empty());
    EXPECT_EQ(hint(), "Say something…");
    EXPECT_EQ(inputLook(), 1);
    EXPECT_TRUE(chat->enabled());
    // The label is the opposite of the state: "off" while the chat is on, "on" while it is off.
    EXPECT_EQ(std::dynamic_pointer_cast<MovieClip>(part("btnEnable"))->currentFrameLabel(), "off");
    EXPECT_EQ(field()->maxChars(), ChatBoxTextual::MAX_CHARS);
}

TEST_F(TextChat, EnterOrSendPutsTheTextOutEmptiesTheInputAndDropsTheFocus) {
    start();
    open();
    stage->tap(field());
    EXPECT_EQ(stage->focus(), field());
    EXPECT_EQ(inputLook(), 2);
    EXPECT_EQ(hint(), "");
    // Enter on an empty input also leaves the focus where it is: the text typed next arrives
    // without another tap on the field.
    stage->pressKey(KeyboardEvent::ENTER);
    EXPECT_TRUE(sent.empty()) << "an empty input sends nothing";

    stage->typeText("hello there");
    stage->pressKey(KeyboardEvent::ENTER);
    EXPECT_EQ(sent, std::vector<std::string>{"hello there"});
    EXPECT_EQ(field()->text(), "");
    EXPECT_NE(stage->focus(), field());
    EXPECT_EQ(inputLook(), 1);
    EXPECT_EQ(hint(), "Say something…");

    // Leaving the field with a text keeps the hint away.
    stage->tap(field());
    stage->typeText(std::string(200, 'z'));
    EXPECT_EQ(field()->text().size(), 120u) << "no more than the server relays";
    // Only the focus goes here; the text stays, and btnSend then sends it although the field is no
    // longer focused.
    stage->setFocus(nullptr);
    EXPECT_EQ(hint(), "");
    tapAndRun("btnSend");
    EXPECT_EQ(sent.back(), std::string(120, 'z'));
    EXPECT_EQ(hint(), "Say something…");
    frames(20);
    tapAndRun("btnSend");
    // Still two, "hello there" and the row of z: a tap on btnSend with an empty input adds
    // nothing.
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(TextChat, TheSixthMessagePushesTheFirstOutAndTheLocalPlayerIsYellow) {
    start();
    open();
    Player::me()->setPseudo("Me");
    Player::me()->setUserId(7);
    // No player, no pseudo or no text: each of the three is dropped without using up a line.
    chat->addMessage(nullptr, "lost");
    chat->addMessage(player(1, ""), "no pseudo");
    chat->addMessage(player(1, "Ana"), "");
    EXPECT_TRUE(shownLines().empty());

    auto ana = player(1, "Ana"), bob = player(2, "Bob", 0x0080FF);
    chat->addMessage(ana, "one");
    EXPECT_EQ(shownLines(), std::vector<std::string>{"Ana: one"});
    chat->addMessage(bob, "two");
    chat->addMessage(Player::me(), "three");
    auto sameUserAsMe = player(7, "Me");  // the match's own record of the local player
    // A different object from Player::me() but with its id and pseudo, so this message must turn
    // yellow as well.
    chat->addMessage(sameUserAsMe, "four");
    chat->addMessage(ana, "five");
    chat->addMessage(bob, "six");
    // Six messages for five lines: "one" has been pushed out and the newest stands first.
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"Bob: six", "Ana: five", "Me: four", "Me: three", "Bob: two"}));
    // Yellow for the two messages of the local player, white for the rest. Bob's own colour does
    // not reach his text.
    const std::uint32_t colors[] = {0xFFFFFF, 0xFFFFFF, 0xFFFF00, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lineText(i)->textColor(), colors[i]) << i;
    // Pictures move up with their lines.
    EXPECT_EQ(linePicture(0)->bitmapData(), chat->pictureOf(2));
    EXPECT_EQ(linePicture(1)->bitmapData(), chat->pictureOf(1));
    // Both of Bob's lines share the one picture kept for user 2.
    EXPECT_EQ(linePicture(4)->bitmapData(), chat->pictureOf(2));

    chat->reset();
    EXPECT_TRUE(shownLines().empty());
    chat->addMessage(ana, "again");
    EXPECT_EQ(shownLines(), std::vector<std::string>{"Ana: again"}) << "hidden lines do not come back";
}

TEST_F(TextChat, APictureIsMadeOnceAUserAndKeptThoughTheLookChanges) {
    start();
    open();
    auto ana = player(1, "Ana");
    chat->addMessage(ana, "hi");
    ASSERT_EQ(chat->numPictures(), 1u);
    const auto picture = chat->pictureOf(1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 50);
    EXPECT_EQ(picture->height(), 50);
    auto shown = linePicture(0);
    EXPECT_EQ(shown->bitmapData(), picture);
    EXPECT_TRUE(shown->smoothing());
    // The picture is drawn at 50 by 50 and shown at half size, so 25 units wide; an offset of
    // -12.5 centres it in its holder.
    EXPECT_DOUBLE_EQ(shown->scaleX(), 0.5);
    EXPECT_DOUBLE_EQ(shown->x(), -12.5);
    EXPECT_DOUBLE_EQ(shown->y(), -12.5);

    // Both changes would give another drawing, but the picture is looked up by user id, so the one
    // made for the first message is used again.
    ana->setColor(0x008000);
    ana->setEvol(9);
    chat->addMessage(ana, "new look");
    EXPECT_EQ(chat->numPictures(), 1u);
    EXPECT_EQ(linePicture(0)->bitmapData(), picture);
    chat->addMessage(player(2, "Bob"), "yo");
    EXPECT_EQ(chat->numPictures(), 2u);
    EXPECT_NE(chat->pictureOf(2), picture);
}

TEST_F(TextChat, EveryEvolutionsPictureShowsTheWholeFigure) {
    start();
    open();
    for (std::uint32_t evol : {1u, 6u, 11u}) {
        SCOPED_TRACE(evol);
        // The evolution doubles as the user id. With a shared id, the second and third rounds
        // would get the picture kept from the first.
        auto p = player(evol, "P");
        p->setEvol(evol);
        chat->addMessage(p, "hi");
        const auto picture = chat->pictureOf(evol);
        ASSERT_TRUE(picture);
        int inked = 0, onEdge = 0;
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x) {
                // The top byte is the alpha; values up to 16 count as empty, so a faint smoothed
                // edge is not taken for ink.
                const bool ink = (picture->getPixel32(x, y) >> 24) > 16;
                inked += ink;
                // Looks at the left, top and right edges only; ink in the bottom row is accepted.
                onEdge += ink && (x == 0 || y == 0 || x == picture->width() - 1);
            }
        // At 50 by 50 that means more than 500 inked pixels.
        EXPECT_GT(inked, picture->width() * picture->height() / 5) << "the figure fills its slot";
        EXPECT_EQ(onEdge, 0) << "and is not cut";
    }
}

TEST_F(TextChat, AnotherPlayersTextIsShownAsTextOnOneLineAndCutAtTheLimit) {
    start();
    open();
    const std::string persian120 = [] {
        std::string s;
        for (int i = 0; i < 130; ++i) s += "س";  // two bytes each: the limit counts characters
        return s;
    }();
    struct Case {
        std::string message, shown;
    };
    // Markup, entities and phrase keys come through letter for letter. Each line break or tab
    // becomes one space, so "\r\n" leaves two, and each invalid byte becomes its own replacement
    // character. The Persian text has 130 letters of two bytes, of which 120 stay, hence the 240
    // bytes.
    const Case cases[] = {
        {"<b>bold</b> <font color='#ff0000'>red</font>", "<b>bold</b> <font color='#ff0000'>red</font>"},
        {"[b]x[/b] [url=http://evil]y[/url]", "[b]x[/b] [url=http://evil]y[/url]"},
        {"$0 &amp; &lt;", "$0 &amp; &lt;"},
        {"chat.hello", "chat.hello"},  // never read as a phrase key
        {"one\ntwo\r\nthree\tfour\u2028five", "one two  three four five"},
        {"bad \xff\xfe bytes", "bad \uFFFD\uFFFD bytes"},
        {std::string(500, 'a'), std::string(120, 'a')},
        {persian120, persian120.substr(0, 240)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 40));
        chat->addMessage(player(3, "Eve"), c.message);
        EXPECT_FALSE(lineText(0)->isHtml());
        EXPECT_EQ(lineText(0)->text(), "Eve: " + c.shown);
    }
    // The longest sentence shrinks until it fits its line.
    std::string sentence;
    while (sentence.size() < 120) sentence += "words ";
    // Twenty times "words " makes exactly 120 characters, so nothing is cut and the text has to
    // shrink instead.
    chat->addMessage(player(3, "Eve"), sentence);
    EXPECT_GT(lineText(0)->numLines(), 1);
    // The text needs a gutter above and below it as well, so both count against the height of the
    // box.
    EXPECT_LE(lineText(0)->textHeight() + 2 * TextField::GUTTER, lineText(0)->boxHeight());
    EXPECT_LT(lineText(0)->textFormat().size.value_or(0), 15);
    chat->addMessage(player(3, "Eve"), "short");
    EXPECT_EQ(lineText(0)->numLines(), 1);
    EXPECT_EQ(lineText(0)->textFormat().size.value_or(0), 15) << "a short line keeps the designed size";
    // The pseudo is the player's own text too.
    chat->addMessage(player(4, "<i>x</i>\nEve"), "hi");
    // The tags in the pseudo stay as text and its line break becomes a space, just as in a
    // message.
    EXPECT_EQ(lineText(0)->text(), "<i>x</i> Eve: hi");
}

TEST_F(TextChat, SwitchedOffTheLinesHideTheInputDimsAndMessagesStillArrive) {
    start();
    open();
    chat->addMessage(player(1, "Ana"), "before");
    stage->tap(field());
    stage->typeText("draft");
    tapAndRun("btnEnable");
    EXPECT_FALSE(chat->enabled());
    // Switching off sets the alpha and leaves visible() alone, which is why shownLines() still
    // lists these lines further down.
    EXPECT_DOUBLE_EQ(chat->line(0)->alpha(), 0);
    EXPECT_DOUBLE_EQ(input()->alpha(), ChatBoxTextual::DISABLED_INPUT_ALPHA);
    EXPECT_NE(stage->focus(), field()) << "no more keys to the field";
    EXPECT_FALSE(stage->tap(field()));
    EXPECT_FALSE(stage->tap(part("btnSend")));
    EXPECT_EQ(std::dynamic_pointer_cast<MovieClip>(part("btnEnable"))->currentFrameLabel(), "on");
    EXPECT_EQ(LocalStorage::getUserOption(ChatBoxTextual::OPTION_ENABLED), Value(false));

    chat->addMessage(player(2, "Bob"), "while off");
    // A message that arrives while the chat is off takes its line and pushes the others up, but it
    // is faded out like them.
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"Bob: while off", "Ana: before"}));
    EXPECT_DOUBLE_EQ(chat->line(1)->alpha(), 0);
    EXPECT_TRUE(sent.empty());

    frames(20);
    tapAndRun("btnEnable");
    EXPECT_TRUE(chat->enabled());
    for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(chat->line(i)->alpha(), 1);
    EXPECT_DOUBLE_EQ(input()->alpha(), 1);
    frames(5);
    tapAndRun("btnSend");
    // The draft typed before the switch is still in the field and goes out unchanged.
    EXPECT_EQ(sent, std::vector<std::string>{"draft"});
    EXPECT_EQ(LocalStorage::getUserOption(ChatBoxTextual::OPTION_ENABLED), Value(true));
}

TEST_F(TextChat, ASwitchTurnedOffStaysOffInTheNextRun) {
    start();
    open();
    tapAndRun("btnEnable");
    chat->dispose();
    // The check below reads through a separate store object, so the option is written out first.
    LocalStorage::flushData(true);

    // What the next run reads from the store on disk.
    KeyValueStore disk;
    disk.open("ZolKavra");
    const Value* users = disk.find("users");
    ASSERT_TRUE(users);
    // Options lie under "u" plus the user id inside "users". If the user or the option is missing,
    // the defaults end in a null value, which does not equal false, so the check fails as it
    // should.
    EXPECT_EQ(users->value("u" + std::to_string(USER_ID), Value::object()).value(ChatBoxTextual::OPTION_ENABLED, Value()),
              Value(false));

    // A new chat object, which has to take its state from the stored option and not from the
    // disposed one.
    open();
    EXPECT_FALSE(chat->enabled());
    EXPECT_DOUBLE_EQ(input()->alpha(), ChatBoxTextual::DISABLED_INPUT_ALPHA);
    EXPECT_EQ(std::dynamic_pointer_cast<MovieClip>(part("btnEnable"))->currentFrameLabel(), "on");
}

TEST_F(TextChat, DisposeReleasesButtonsListenersAndPictures) {
    start();
    open();
    chat->addMessage(player(1, "Ana"), "hi");
    // The picture and its bitmap are held here, so their state can still be checked once the chat
    // has let go of them.
    const auto picture = chat->pictureOf(1);
    auto shown = linePicture(0);
    stage->tap(field());
    chat->dispose();
    EXPECT_EQ(chat->parent(), nullptr);
    EXPECT_EQ(Button::getButton(part("btnSend")), nullptr);
    EXPECT_EQ(Button::getButton(part("btnEnable")), nullptr);
    EXPECT_TRUE(picture->empty()) << "released";
    EXPECT_EQ(chat->numPictures(), 0u);
    EXPECT_EQ(shown->parent(), nullptr);
    EXPECT_EQ(shown->bitmapData(), nullptr);
    EXPECT_NE(stage->focus(), field());
    // No listener is left on the input, and none on onChat.
    container->addChild(chat);
    stage->setFocus(field());
    // The field has the focus again, which would have switched the look to 2 if the focus listener
    // were still there.
    EXPECT_EQ(inputLook(), 1);
    stage->typeText("x");
    stage->pressKey(KeyboardEvent::ENTER);
    chat->onChat.dispatch("y");
    // Neither the Enter key nor the dispatch by hand reaches the list.
    EXPECT_TRUE(sent.empty());
}

TEST_F(TextChat, InPersianThePicturesStandOnTheRight) {
    start(540, 960, "fa");
    open();
    // Positive x is the right half of the line, so the picture stands where a right-to-left text
    // begins. The send button likewise moves to the left of the switch.
    EXPECT_GT(chat->line(0)->getChildByName("container_avatar")->x(), 0);
    EXPECT_LT(part("btnSend")->x(), part("btnEnable")->x());
    EXPECT_EQ(hint(), I18N::translate("chat.text.hint"));
    chat->addMessage(player(1, "سارا"), "سلام به همه");
    EXPECT_TRUE(lineText(0)->isRightToLeft());
}
