/*
 * Lets a seeded random tapper loose on small stages and compares its own counters with what the
 * objects on the stage saw. Each step may tap, press back, type or find nothing to do, depending
 * on the options. The checks bound the counts instead of naming exact sequences, except where two
 * runs with one seed must agree. Boards are stepped together with their stage's frames, while the
 * idle and typing cases call only step().
 */
#include "support/RandomTapper.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/core/KeyboardEvent.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/runtime/WebViewService.h"
#include "platform/text/TextField.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using zolkavra::testing::RandomTapper;

namespace {
// All boxes measure 80 by 40, so the positions alone decide which of them overlap.
std::shared_ptr<Sprite> box(double x, double y, const std::string& name) {
    auto s = std::make_shared<Sprite>();
    s->graphics().beginFill(0x3366FF);
    s->graphics().drawRect(0, 0, 80, 40);
    s->setX(x);
    s->setY(y);
    s->setName(name);
    return s;
}

// Five buttons, of which only "open" and "deep" can be reached by a finger.
struct Board {
    StagePtr stage = Stage::create(480, 800);
    std::map<std::string, int> taps;
    int backs = 0;

    Board() {
        auto listen = [this](const std::shared_ptr<Sprite>& s) {
            s->addEventListener(MouseEvent::CLICK, [this, n = s->name()](Event& e) {
                // Only the object that was hit counts the click, so one that bubbled up from a
                // child would not be counted again.
                if (e.target() == e.currentTarget()) ++taps[n];
            });
            return s;
        };
        stage->addChild(listen(box(10, 10, "open")));
        auto hidden = listen(box(10, 100, "hidden"));
        hidden->setVisible(false);
        stage->addChild(hidden);
        auto faded = listen(box(10, 200, "faded"));
        // The box keeps its visible flag and its listener. Only its alpha of 0 rules it out.
        faded->setAlpha(0);
        stage->addChild(faded);
        auto shut = std::make_shared<Sprite>();
        // The block sits on the parent, so the box inside looks tappable when judged by its own
        // flags alone.
        shut->setMouseChildren(false);
        shut->addChild(listen(box(10, 300, "shut")));
        stage->addChild(shut);
        auto panel = std::make_shared<Sprite>();
        panel->addChild(listen(box(10, 400, "deep")));
        stage->addChild(panel);
        // A plain sheet over "covered": its tap lands on the sheet.
        stage->addChild(listen(box(200, 10, "covered")));
        // The sheet has the same place and size as "covered" and is added after it. It has no
        // listener, so a tap on it would not show in the counts.
        stage->addChild(box(200, 10, "sheet"));
        stage->addEventListener(KeyboardEvent::KEY_DOWN, [this](Event&) { ++backs; });
    }

    void run(RandomTapper& tapper, int frames) {
        for (int i = 0; i < frames; ++i) {
            // The tapper acts before the frame, so the frame already works with the result of the
            // tap.
            tapper.step();
            stage->advance(1000.0 / 30);
        }
    }
};
}  // namespace

TEST(RandomTapper, TapsOnlyWhatAFingerCouldReachAndPressesBackNowAndThen) {
    Board board;
    // The fixed seed makes the run repeatable. Its 3000 frames of a thirtieth of a second come to
    // 100 seconds of stage time.
    RandomTapper tapper(*board.stage, 7);
    board.run(tapper, 3000);
    EXPECT_GT(board.taps["open"], 0);
    EXPECT_GT(board.taps["deep"], 0);
    // A name that was never tapped has no entry in the map, and the look-up then adds one with 0.
    for (const char* unreachable : {"hidden", "faded", "shut", "covered"}) EXPECT_EQ(board.taps[unreachable], 0) << unreachable;
    // Every tap the tapper reports must have arrived as a click on one of the two reachable boxes,
    // so none was wasted.
    EXPECT_EQ(tapper.taps(), board.taps["open"] + board.taps["deep"]);
    EXPECT_GT(tapper.backs(), 0);
    EXPECT_EQ(board.backs, tapper.backs());
    EXPECT_EQ(tapper.idleTurns(), 0);
}

TEST(RandomTapper, TheSameSeedGivesTheSameRunAndNothingToTapCountsAsIdle) {
    // Each tapper needs a board of its own, since taps and frames change the stage it works on.
    Board a, b;
    RandomTapper ta(*a.stage, 42), tb(*b.stage, 42);
    a.run(ta, 600);
    b.run(tb, 600);
    EXPECT_EQ(a.taps, b.taps);
    EXPECT_EQ(ta.backs(), tb.backs());

    Board c;
    // The predicate takes "open" out of the choice, which leaves "deep" as the only box to tap.
    RandomTapper avoiding(*c.stage, 42, {.avoid = [](const DisplayObject& o) { return o.name() == "open"; }});
    c.run(avoiding, 600);
    EXPECT_EQ(c.taps["open"], 0);
    EXPECT_GT(c.taps["deep"], 0);

    // A system web view over "deep" takes the presses there.
    Board d;
    const int view = WebViewService::create();
    // The view spans y 390 to 490 over the full width. It covers "deep" at 400 to 440 and leaves
    // "open" at 10 to 50 free.
    WebViewService::setViewPort(view, {0, 390, 480, 100});
    WebViewService::setOnStage(view, true);
    RandomTapper covered(*d.stage, 42);
    d.run(covered, 600);
    // The view is made through static calls that name no stage, so it is closed before the stages
    // below are tried.
    WebViewService::dispose(view);
    EXPECT_EQ(d.taps["deep"], 0);
    EXPECT_GT(d.taps["open"], 0);

    StagePtr empty = Stage::create(480, 800);
    // With tapEvery at 1 each step is a turn, so five steps on an empty stage give five idle
    // turns.
    RandomTapper idle(*empty, 1, {.tapEvery = 1, .backChance = 0});
    for (int i = 0; i < 5; ++i) idle.step();
    EXPECT_EQ(idle.idleTurns(), 5);
    EXPECT_EQ(idle.backs(), 0);
    // With the option, a turn with nothing to tap presses back, as a person would.
    RandomTapper stuck(*empty, 1, {.tapEvery = 1, .backChance = 0, .idleBackChance = 1});
    // A chance of 1 turns each of the five idle turns into a back press, even though the ordinary
    // back chance is 0.
    for (int i = 0; i < 5; ++i) stuck.step();
    EXPECT_EQ(stuck.backs(), 5);
}

// An input field is tapped like a button, which gives it the focus; with typing on, turns
// that find it focused type into it and press Enter now and then.
TEST(RandomTapper, TypesIntoTheFocusedFieldOnlyWithTypingOn) {
    struct Form {
        StagePtr stage = Stage::create(480, 800);
        std::shared_ptr<TextField> field = std::make_shared<TextField>();
        int enters = 0;
        Form() {
            field->setInput(true);
            field->setBoxSize(200, 40);
            field->setName("field");
            stage->addChild(field);
            field->addEventListener(KeyboardEvent::KEY_DOWN, [this](Event& e) {
                if (static_cast<KeyboardEvent&>(e).keyCode == KeyboardEvent::ENTER) ++enters;
            });
        }
    };
    Form on, off;
    RandomTapper typing(*on.stage, 3, {.backChance = 0, .typeChance = 0.5, .maxTyped = 4});
    // Same seed and same form, but without a typing chance, so typing is the only option that
    // differs.
    RandomTapper silent(*off.stage, 3, {.backChance = 0});
    for (int i = 0; i < 600; ++i) {
        typing.step();
        silent.step();
    }
    EXPECT_EQ(on.stage->focus(), on.field);
    EXPECT_GT(typing.typed(), 0);
    // typed() counts turns, not characters. A turn adds 1 to 4 of them, so 10 turns would leave a
    // length between 10 and 40.
    EXPECT_GE(on.field->length(), typing.typed());
    EXPECT_LE(on.field->length(), 4 * typing.typed());
    EXPECT_GT(on.enters, 0);
    ASSERT_FALSE(typing.history().empty());
    // The history is a bounded record, so a long run does not make it grow without end.
    EXPECT_LE(typing.history().size(), RandomTapper::historySize);

    EXPECT_EQ(off.stage->focus(), off.field);  // tapped all the same
    EXPECT_EQ(silent.typed(), 0);
    EXPECT_EQ(off.field->text(), "");
    EXPECT_EQ(off.enters, 0);
    // The field is the only thing to tap and back presses are off, so the last entry is a tap on
    // it.
    EXPECT_NE(silent.history().back().find("tap field"), std::string::npos) << silent.history().back();
}
