/*
 * Exercises ChatBox, the picker of ready-made chat phrases: which phrases it offers, where the
 * buttons stand, what a tap sends and what dispose() releases. A test calls start() from the
 * fixture, then open(), which creates the picker in the container and records the keys it sends in
 * said. initBeforeGame() and initDuringGame() refill the same picker for the two phases. The
 * phrase lists and the random source belong to the class rather than to one picker, so a change to
 * them reaches pickers opened later.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/view/game/chat/ChatFixture.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/I18N.h"
#include "view/game/chat/ChatBox.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// Fixture around one picker at a time. A test may dispose the box and call open() again; said
// keeps what earlier boxes sent.
struct Picker : test::ChatApp {
    std::shared_ptr<ChatBox> box;
    std::vector<std::string> said;

    void open() {
        box = ChatBox::create(container);
        box->onChat.add([this](const std::string& key) { said.push_back(key); });
    }
    // Recovers the phrase ids from the item names by cutting off ITEM_PREFIX, in the order of
    // items(), so tests can check the choice without reading translated labels.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& item : box->items()) out.push_back(item->name().substr(std::string(ChatBox::ITEM_PREFIX).size()));
        return out;
    }
    static bool holds(const std::vector<std::string>& list, const std::string& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    }
};

}  // namespace

TEST_F(Picker, FivePermanentPhrasesFromTheRightThenThreeRandomOnes) {
    start();
    open();
    ASSERT_EQ(box->parent(), container);
    EXPECT_FALSE(box->visible()) << "hidden until the chat button shows it";
    EXPECT_DOUBLE_EQ(box->x(), Screen::screenWidth() / 2);
    EXPECT_DOUBLE_EQ(box->y(), Screen::screenHeight());

    struct Case {
        const char* phase;
        // A pointer to member lets both phases run through the same checks.
        void (ChatBox::*fill)();
        std::vector<std::string> permanent, random;
    };
    const auto& lists = ChatBox::lists();
    const Case cases[] = {
        {"before", &ChatBox::initBeforeGame, lists.beforePermanent, lists.beforeRandom},
        {"during", &ChatBox::initDuringGame, lists.gamePermanent, lists.gameRandom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // Repeated because the last three phrases are random: one lucky fill would prove little.
        for (int round = 0; round < 5; ++round) {
            (box.get()->*c.fill)();
            const auto shown = ids();
            ASSERT_EQ(shown.size(), 8u);
            EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5), c.permanent);
            // A set drops duplicates, so a size of 3 below means that no phrase was drawn twice.
            std::set<std::string> randoms(shown.begin() + 5, shown.end());
            EXPECT_EQ(randoms.size(), 3u) << "three different random phrases";
            for (const auto& id : randoms) EXPECT_TRUE(holds(c.random, id)) << id;
        }
        // Rightmost first, leftward, then the next row 50 units higher; the columns share
        // the width inside the margin.
        const double W = Screen::screenWidth(), m = ChatBox::SCREEN_MARGIN, w = (W - 2 * m) / 4;
        for (int k = 0; k < 8; ++k) {
            // The box sits at the middle of the bottom edge, so W / 2 is the right edge of the
            // screen and y is negative going up. Item 5, for example, is in column 1 of row 1: one
            // and a half column widths left of the right margin, at -120 - 50 = -170.
            const auto& item = box->items()[k];
            EXPECT_DOUBLE_EQ(item->x(), W / 2 - m - (k % 4) * w - w / 2) << k;
            EXPECT_DOUBLE_EQ(item->y(), -120 - 50 * (k / 4)) << k;
            const std::string key = "chat." + ids()[k];
            EXPECT_EQ(labelOf(item), I18N::translate(key)) << key;
        }
    }
}

TEST_F(Picker, TheRandomPhrasesAreDrawnFromTheWholeList) {
    start();
    std::vector<double> draws = {0.0};
    // The lambda reads the local draws by reference, so changing draws[0] steers later draws. For
    // the same reason it has to be taken out again before the test returns.
    ChatBox::setRandomSource([&] { return draws[0]; });
    open();
    // Creating the box already fills it with the phrases for before the game. A draw of 0 takes
    // the first one left, so the three random phrases come in list order.
    EXPECT_EQ(ids(), (std::vector<std::string>{"hello", "good_luck", "come_on", "how_are_you", "thanks", "hem",
                                               "hello_all", "welcome"}));
    draws[0] = 0.999;  // each draw takes the last one left
    box->initBeforeGame();
    const auto shown = ids();
    // The order fits a draw that swaps its pick with the phrase in the slot being filled:
    // i_will_win leaves the end, hem moves there and is picked next, then hello_all in the same
    // way.
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 5, shown.end()),
              (std::vector<std::string>{"i_will_win", "hem", "hello_all"}));
    draws[0] = 7;  // a source out of range picks inside the list all the same
    box->initDuringGame();
    EXPECT_EQ(ids().size(), 8u);
    ChatBox::setRandomSource(nullptr);
}

TEST_F(Picker, OnlyPhrasesWrittenInTheUserLanguageItselfAreOffered) {
    start();
    I18N::translate("ui.ok");  // the packaged table is read first, and the file goes over it
    ASSERT_TRUE(I18N::parse(R"(<data><settings><languages>en,fr,es,pt,fa,de</languages></settings>
        <text id="chat.hello"><de trad="Hallo!"/></text></data>)"));
    I18N::setUserLanguage("de");
    // Secures the premise: the phrase does exist in some language, so its absence from the picker
    // below comes from the missing German text.
    ASSERT_TRUE(I18N::hasTranslation("chat.thanks")) << "another language has it";
    open();
    EXPECT_EQ(ids(), std::vector<std::string>{"hello"});
    EXPECT_EQ(labelOf(box->items()[0]), "Hallo!");
    box->initDuringGame();
    EXPECT_TRUE(box->items().empty());
    EXPECT_FALSE(box->clip()->getChildByName("bg")->visible()) << "no backdrop without phrases";
}

TEST_F(Picker, TheConfigurationReplacesAListForTheRestOfTheRun) {
    start();
    Config::setValue(ChatBox::CONFIG_BEFORE_PERMANENT, "hello, thanks");
    open();
    auto shown = ids();
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2), (std::vector<std::string>{"hello", "thanks"}));
    // Two permanent phrases leave six places, which the random list fills up to eight.
    for (auto it = shown.begin() + 2; it != shown.end(); ++it) EXPECT_TRUE(holds(ChatBox::lists().beforeRandom, *it));

    // Gone from the configuration, the replacement stays for the next pickers.
    Config::deleteValue(ChatBox::CONFIG_BEFORE_PERMANENT);
    box->dispose();
    open();
    EXPECT_EQ(ChatBox::lists().beforePermanent, (std::vector<std::string>{"hello", "thanks"}));

    // Ids that have no phrase, markup among them, offer nothing; no list passes the cap.
    Config::setValue(ChatBox::CONFIG_GAME_PERMANENT, "yes,<b>x</b>,,nope,oh_no,easy,close,congrats,omg,bye,be_back,grr,hem");
    Config::setValue(ChatBox::CONFIG_GAME_RANDOM, "");
    box->dispose();
    open();
    box->initDuringGame();
    // Of the 13 entries, the markup, the empty one and "nope" drop out. Ten are left and the cap
    // of eight cuts grr and hem. A configured permanent list may thus take the places of the
    // random phrases too.
    EXPECT_EQ(ids(), (std::vector<std::string>{"yes", "oh_no", "easy", "close", "congrats", "omg", "bye", "be_back"}));
    EXPECT_TRUE(ChatBox::lists().gameRandom.empty()) << "an empty value is an empty list";
}

// 540 by 960 pixels are 480 units wide, 960 by 960 are 800; in English and in Persian.
struct Screenful {
    double width;
    const char* language;
    double scale;  // of a button
};
struct PickerOnScreen : Picker, ::testing::WithParamInterface<Screenful> {};

TEST_P(PickerOnScreen, TheButtonsShareTheWidthInsideTheMarginAndKeepOffTheEdges) {
    const Screenful s = GetParam();
    start(s.width, 960, s.language);
    open();
    box->initDuringGame();
    box->show();
    frames();
    ASSERT_EQ(box->items().size(), 8u);
    for (const auto& item : box->items()) {
        // Four widths of 112 take 448 of the 480 units and leave 16 on each side. On the 800-unit
        // screen the buttons stay at their full size instead of growing.
        EXPECT_DOUBLE_EQ(item->scaleX(), s.scale);
        EXPECT_DOUBLE_EQ(item->scaleY(), s.scale);
    }
    // Neighbours never overlap; every button, its label and tail included, and the backdrop
    // stay inside the margin on both sides, in device pixels of the screen.
    const auto first = box->items()[0]->getBounds(box.get()), second = box->items()[1]->getBounds(box.get());
    // Item 1 stands to the left of item 0, so its right edge must not pass the left edge of item
    // 0.
    EXPECT_LE(second.x + second.width, first.x);
    // Turns units into device pixels, to match bounds taken against the stage.
    const double margin = ChatBox::SCREEN_MARGIN * Screen::zoom();
    // Both start at the opposite edge of the screen, so the first button replaces them.
    double left = s.width, right = 0;
    for (const auto& item : box->items()) {
        const Rect r = item->getBounds(stage.get());
        EXPECT_GE(r.x, margin - 0.5) << item->name();
        EXPECT_LE(r.x + r.width, s.width - margin + 0.5) << item->name();
        left = std::min(left, r.x);
        right = std::max(right, r.x + r.width);
    }
    // The row is centred: the same margin on the left as on the right.
    EXPECT_NEAR(left, s.width - right, 1.0);
    const Rect bg = box->clip()->getChildByName("bg")->getBounds(stage.get());
    // The backdrop may reach halfway into the margin, give or take a pixel, but it must cover the
    // outermost buttons.
    EXPECT_GE(bg.x, margin / 2 - 1);
    EXPECT_LE(bg.x + bg.width, s.width - margin / 2 + 1);
    EXPECT_LE(bg.x, left);
    EXPECT_GE(bg.x + bg.width, right);
}

INSTANTIATE_TEST_SUITE_P(Screens, PickerOnScreen,
                         ::testing::Values(Screenful{540, "en", 112.0 / 150}, Screenful{540, "fa", 112.0 / 150},
                                           Screenful{960, "en", 1}, Screenful{960, "fa", 1}),
                         [](const ::testing::TestParamInfo<Screenful>& info) {
                             // GoogleTest names may hold only letters, digits and underscores.
                             // Without the cast to int, to_string would put a decimal point into
                             // the name.
                             return std::string(info.param.language) + std::to_string(static_cast<int>(info.param.width));
                         });

TEST_F(Picker, ATappedPhraseGoesOutAsItsKeyOnTheNextFrameAndThePickerHides) {
    start();
    open();
    box->show();
    auto hello = box->items()[0];
    ASSERT_TRUE(stage->tap(hello));
    EXPECT_TRUE(said.empty()) << "clicks reach their handler on the next frame";
    frames();
    EXPECT_EQ(said, std::vector<std::string>{"chat.hello"});
    EXPECT_FALSE(box->visible());
    EXPECT_FALSE(stage->tap(hello)) << "hidden";

    box->show();
    box->initDuringGame();
    // The test still holds hello, so it can check that the old item lost both its button and its
    // parent.
    EXPECT_EQ(Button::getButton(hello), nullptr) << "the phrases of the waiting room are released";
    EXPECT_EQ(hello->parent(), nullptr);
    frames(20);
    ASSERT_TRUE(stage->tap(box->items()[1]));
    frames();
    EXPECT_EQ(said.back(), "chat.oh_no");
}

TEST_F(Picker, DisposeReleasesTheButtonsAndTheListeners) {
    start();
    open();
    // A copy, since the box empties its own list on dispose() and the old items are still needed
    // for the lookup.
    const auto items = box->items();
    box->dispose();
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_TRUE(box->items().empty());
    for (const auto& item : items) EXPECT_EQ(Button::getButton(item), nullptr);
    // The disposed box is still alive through the fixture's pointer; dispatching by hand shows
    // that the listener added in open() is gone.
    box->onChat.dispatch("chat.hello");
    EXPECT_TRUE(said.empty());
}
