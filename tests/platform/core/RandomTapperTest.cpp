#include "support/RandomTapper.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/core/KeyboardEvent.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using zolkavra::testing::RandomTapper;

namespace {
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
                if (e.target() == e.currentTarget()) ++taps[n];
            });
            return s;
        };
        stage->addChild(listen(box(10, 10, "open")));
        auto hidden = listen(box(10, 100, "hidden"));
        hidden->setVisible(false);
        stage->addChild(hidden);
        auto faded = listen(box(10, 200, "faded"));
        faded->setAlpha(0);
        stage->addChild(faded);
        auto shut = std::make_shared<Sprite>();
        shut->setMouseChildren(false);
        shut->addChild(listen(box(10, 300, "shut")));
        stage->addChild(shut);
        auto panel = std::make_shared<Sprite>();
        panel->addChild(listen(box(10, 400, "deep")));
        stage->addChild(panel);
        // A plain sheet over "covered": its tap lands on the sheet.
        stage->addChild(listen(box(200, 10, "covered")));
        stage->addChild(box(200, 10, "sheet"));
        stage->addEventListener(KeyboardEvent::KEY_DOWN, [this](Event&) { ++backs; });
    }

    void run(RandomTapper& tapper, int frames) {
        for (int i = 0; i < frames; ++i) {
            tapper.step();
            stage->advance(1000.0 / 30);
        }
    }
};
}  // namespace

TEST(RandomTapper, TapsOnlyWhatAFingerCouldReachAndPressesBackNowAndThen) {
    Board board;
    RandomTapper tapper(*board.stage, 7);
    board.run(tapper, 3000);
    EXPECT_GT(board.taps["open"], 0);
    EXPECT_GT(board.taps["deep"], 0);
    for (const char* unreachable : {"hidden", "faded", "shut", "covered"}) EXPECT_EQ(board.taps[unreachable], 0) << unreachable;
    EXPECT_EQ(tapper.taps(), board.taps["open"] + board.taps["deep"]);
    EXPECT_GT(tapper.backs(), 0);
    EXPECT_EQ(board.backs, tapper.backs());
    EXPECT_EQ(tapper.idleTurns(), 0);
}

TEST(RandomTapper, TheSameSeedGivesTheSameRunAndNothingToTapCountsAsIdle) {
    Board a, b;
    RandomTapper ta(*a.stage, 42), tb(*b.stage, 42);
    a.run(ta, 600);
    b.run(tb, 600);
    EXPECT_EQ(a.taps, b.taps);
    EXPECT_EQ(ta.backs(), tb.backs());

    StagePtr empty = Stage::create(480, 800);
    RandomTapper idle(*empty, 1, {.tapEvery = 1, .backChance = 0});
    for (int i = 0; i < 5; ++i) idle.step();
    EXPECT_EQ(idle.idleTurns(), 5);
}
