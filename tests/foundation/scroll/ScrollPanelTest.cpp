/*
 * Drives ScrollPanel with mouse and wheel events on a stage whose clock the tests move by hand.
 * Events only report a gesture; the list is moved by the frame that follows, so a test calls
 * frame() before it reads y. The list's y runs from 0 at the top to the window height less the
 * content height, which for 1000 units in a window of 500 is -500. Around that range the tests
 * check dragging, overscroll, throws, timed scrolling, the arrows, and what happens when the list
 * leaves the stage or the panel is disposed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/timer/Updater.h"
#include "foundation/ui/ScrollPanel.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

using namespace zolkavra;
using platform::Rect;
using platform::Sprite;

namespace {

// In milliseconds, about 33.3, as the stage clock counts them.
constexpr double FRAME = 1000.0 / 30;

// A list of `height` units inside a 400 x 500 window that starts at the list's parent's origin.
class ScrollPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setClock(std::make_shared<platform::ManualClock>(1000));
        stage = platform::Stage::create(480, 800);
        Updater::init(stage);
        holder = std::make_shared<Sprite>();
        holder->setY(100);
        stage->addChild(holder);
        frame();
    }

    // The list joins the stage before the panel is built, so the panel is active from the start.
    // The bounds are in the holder's coordinates, which begin 100 below the top of the stage. The
    // arrows have no parent; the tests read only their visible flag.
    std::unique_ptr<ScrollPanel> make(double height, std::optional<Rect> bounds = Rect{0, 0, 400, 500}) {
        ctn = std::make_shared<Sprite>();
        ctn->graphics().beginFill(0x3a2d85);
        ctn->graphics().drawRect(0, 0, 400, height);
        holder->addChild(ctn);
        auto up = std::make_shared<platform::Shape>();
        auto down = std::make_shared<platform::Shape>();
        arrowUp = up;
        arrowDown = down;
        return std::make_unique<ScrollPanel>(ctn, bounds, true, false, up, down);
    }

    void frame() { stage->advance(FRAME); }
    // A press on the list at a stage point.
    void press(double y) { stage->mouseDown(200, y); }
    // x stays at 200, within the list's 400 units, so a gesture is purely vertical.
    void moveTo(double y) { stage->mouseMove(200, y); }
    void release(double y) { stage->mouseUp(200, y); }

    platform::StagePtr stage;
    std::shared_ptr<Sprite> holder, ctn;
    platform::DisplayObjectPtr arrowUp, arrowDown;
};

}  // namespace

TEST_F(ScrollPanelTest, AListShorterThanItsWindowStaysAtTheTop) {
    auto panel = make(300);
    EXPECT_EQ(panel->h, 300);
    EXPECT_TRUE(panel->active);
    press(200);
    moveTo(300);
    frame();
    EXPECT_EQ(ctn->y(), 0);
    release(300);
    // Stage y 200 is 100 down the list, so the wheel does reach it and is still without effect:
    // 300 units leave nothing to scroll in 500.
    stage->wheel(200, 200, -3);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(ctn->y(), 0);
    EXPECT_FALSE(arrowUp->visible());
    EXPECT_FALSE(arrowDown->visible());
}

TEST_F(ScrollPanelTest, AShortListPlacedLowGoesToTheTopAtOnce) {
    ctn = std::make_shared<Sprite>();
    ctn->graphics().beginFill(0);
    ctn->graphics().drawRect(0, 0, 400, 300);
    ctn->setY(30);
    // No frame is run here, so the constructor itself has to bring y from 30 to 0.
    auto panel = std::make_unique<ScrollPanel>(ctn, Rect{0, 0, 400, 500});  // not on the stage
    EXPECT_FALSE(panel->active);
    EXPECT_EQ(ctn->y(), 0);
}

TEST_F(ScrollPanelTest, SmallMovesStayATap) {
    auto panel = make(1000);
    press(300);
    EXPECT_FALSE(panel->hasMoved);
    // Five steps of 3 bring the pointer to 285 and the list to -15, and the gesture still counts
    // as a tap. The next step of 4, to 281, ends that.
    for (int i = 1; i <= 5; ++i) {
        moveTo(300 - 3 * i);
        frame();
    }
    EXPECT_FALSE(panel->hasMoved);
    EXPECT_EQ(ctn->y(), -15);
    moveTo(300 - 15 - 4);
    frame();
    EXPECT_TRUE(panel->hasMoved);
    release(281);
    press(281);
    EXPECT_FALSE(panel->hasMoved) << "every press starts as a tap";
}

TEST_F(ScrollPanelTest, OverscrollStopsAtTheMarginAndSpringsBackByHalves) {
    auto panel = make(1000);
    press(200);
    moveTo(320);
    frame();
    EXPECT_EQ(ctn->y(), 50) << "120 past the top, held at the margin";
    EXPECT_TRUE(arrowDown->visible());
    release(320);
    std::vector<double> ys;
    for (int i = 0; i < 8; ++i) {
        frame();
        ys.push_back(ctn->y());
    }
    // Each frame halves the distance to the limit: 50, 25 and on down to 1.5625. The next half,
    // about 0.78, is dropped and y is set to exactly 0, so the spring does not creep on without
    // end.
    EXPECT_EQ(ys, (std::vector<double>{25, 12.5, 6.25, 3.125, 1.5625, 0, 0, 0}));
    EXPECT_EQ(panel->inertia().y, 0);
}

TEST_F(ScrollPanelTest, SpringsBackOntoTheBottomLimitToo) {
    auto panel = make(1000);
    panel->setScrollV(1);
    ASSERT_EQ(ctn->y(), -500);
    EXPECT_TRUE(arrowUp->visible());
    EXPECT_FALSE(arrowDown->visible());
    press(400);
    // 100 up from -500 would be -600; the margin of 50 holds it at -550.
    moveTo(300);
    frame();
    EXPECT_EQ(ctn->y(), -550);
    release(300);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(ctn->y(), -500);
}

TEST_F(ScrollPanelTest, AThrowSlowsByAFifthEachFrameAndStops) {
    auto panel = make(2000);
    // With 1500 units of range this starts at -150, so neither the drag of 60 nor the throw meets
    // a limit, and no spring mixes with the slowing.
    panel->setScrollV(0.1);
    press(400);
    moveTo(370);
    frame();
    moveTo(340);
    frame();
    release(340);
    const double afterDrag = ctn->y();
    std::vector<double> speeds{panel->inertia().y};
    double lastY = afterDrag;
    for (int i = 0; i < 40 && panel->inertia().y != 0; ++i) {
        frame();
        const double moved = ctn->y() - lastY;
        lastY = ctn->y();
        // The frame that ends the throw is left out, since it sets the speed to 0 instead of to
        // four fifths.
        if (panel->inertia().y != 0) {
            EXPECT_NEAR(panel->inertia().y, speeds.back() * 0.8, 1e-9);
            // The distance matches the speed read after the frame: the panel slows first and then
            // moves by the new speed.
            EXPECT_NEAR(moved, panel->inertia().y * Updater::ratio(), 1e-9);
        }
        speeds.push_back(panel->inertia().y);
    }
    EXPECT_EQ(speeds.back(), 0);
    // The last entry is the 0, so the one before it is the last speed that was kept. A speed of
    // 2.4, say, would drop to 1.92 and be cut to 0.
    EXPECT_GE(std::abs(speeds[speeds.size() - 2]), 2) << "kept while its length was 2 or more";
    EXPECT_LT(ctn->y(), afterDrag);
    const double stopped = ctn->y();
    frame();
    frame();
    EXPECT_EQ(ctn->y(), stopped);
}

TEST_F(ScrollPanelTest, WithoutMarginTheContentNeverLeavesItsRange) {
    auto panel = make(1000);
    panel->margin = 0;
    press(200);
    // The jumps go up to 500 past the press point and then 1100 above it, well over both ends of
    // the range, and y must hold after each one.
    for (double y : {260.0, 400.0, 700.0, 100.0, -600.0, -900.0}) {
        moveTo(y);
        frame();
        EXPECT_LE(ctn->y(), 0);
        EXPECT_GE(ctn->y(), -500);
    }
    release(-900);
    for (int i = 0; i < 20; ++i) {
        frame();
        EXPECT_LE(ctn->y(), 0);
        EXPECT_GE(ctn->y(), -500);
    }
}

TEST_F(ScrollPanelTest, ScaleDividesTheDrag) {
    auto panel = make(1000);
    panel->setScrollV(0.5);
    panel->scale = 2;
    press(300);
    moveTo(260);
    frame();
    // 0.5 puts the list at -250, and the drag of 40 counts for 40 / 2 = 20.
    EXPECT_EQ(ctn->y(), -250 - 20);
}

TEST_F(ScrollPanelTest, WheelThrowsTheContent) {
    auto panel = make(1000);
    panel->setScrollV(0.5);
    stage->wheel(200, 300, -1);
    EXPECT_EQ(panel->inertia().y, -50);
    frame();
    EXPECT_LT(ctn->y(), -250) << "a negative delta moves the content up";
    // Thirty frames are enough for the throw to die out: 50 times 0.8 falls below 2 after 15
    // frames.
    for (int i = 0; i < 30; ++i) frame();
    const double low = ctn->y();
    stage->wheel(200, 300, 2);
    // A delta of 2 gives 50, no more than the -1 gave in the other direction.
    EXPECT_EQ(panel->inertia().y, 50);
    frame();
    EXPECT_GT(ctn->y(), low);
    // Not over the list: nothing.
    for (int i = 0; i < 30; ++i) frame();
    // x 470 is right of the 400 wide list, and y 50 is above the holder.
    stage->wheel(470, 50, -1);
    EXPECT_EQ(panel->inertia().y, 0);
}

TEST_F(ScrollPanelTest, ProgressOneBringsTheBottomToTheWindowsBottom) {
    auto panel = make(1000);
    panel->setProgress(1);
    EXPECT_EQ(ctn->y() + panel->h, panel->bounds().bottom());
    EXPECT_EQ(panel->progress(), 1);
    panel->setProgress(0.5);
    EXPECT_EQ(panel->progress(), 0.5);
}

TEST_F(ScrollPanelTest, TimedScrollRunsLinearlyWhileThePanelIsInactive) {
    auto panel = make(1000);
    panel->setScrollV(1, 300);
    EXPECT_FALSE(panel->active);
    // Half of the 300 ms, so half of the way to -500.
    stage->advance(150);
    EXPECT_NEAR(ctn->y(), -250, 1e-9);
    press(300);
    moveTo(200);
    // The press and the move come in mid-scroll; at 250 ms the list is at -416.67, just where the
    // tween alone would put it.
    stage->advance(100);
    EXPECT_NEAR(ctn->y(), -500.0 * 250 / 300, 1e-9) << "no drag during the tween";
    release(200);
    // This goes past the end, to 350 ms; y stops at the target and the panel takes gestures again.
    stage->advance(100);
    EXPECT_EQ(ctn->y(), -500);
    EXPECT_TRUE(panel->active);
    panel->setScrollV(0.25);
    EXPECT_EQ(ctn->y(), -125);
}

TEST_F(ScrollPanelTest, ArrowsShowWhileContentLiesBeyondAnEdge) {
    auto panel = make(1000);
    EXPECT_FALSE(arrowUp->visible());
    EXPECT_TRUE(arrowDown->visible());
    panel->setScrollV(0.5);
    press(300);
    moveTo(299);
    frame();
    EXPECT_TRUE(arrowUp->visible());
    EXPECT_TRUE(arrowDown->visible());
}

TEST_F(ScrollPanelTest, OffTheStageThePanelRests) {
    auto panel = make(1000);
    holder->removeChild(ctn);
    EXPECT_FALSE(panel->active);
    // An active panel would pull 40 back towards 0. The value has to stay until the list is on the
    // stage again, where one frame halves it.
    ctn->setY(40);
    frame();
    EXPECT_EQ(ctn->y(), 40);
    holder->addChild(ctn);
    EXPECT_TRUE(panel->active);
    frame();
    EXPECT_EQ(ctn->y(), 20) << "springing back again";
}

TEST_F(ScrollPanelTest, IsVisibleTellsWhetherAnItemMeetsTheWindow) {
    auto panel = make(1000);
    auto first = std::make_shared<Sprite>();
    first->graphics().beginFill(0);
    first->graphics().drawRect(0, 0, 400, 100);
    auto far = std::make_shared<Sprite>();
    far->graphics().beginFill(0);
    // The item covers 600 to 700 of the list, below the 500 high window. With the list at -200 it
    // lies at 400 to 500 and comes into view.
    far->graphics().drawRect(0, 600, 400, 100);
    ctn->addChild(first);
    ctn->addChild(far);
    EXPECT_TRUE(panel->isVisible(*first));
    EXPECT_FALSE(panel->isVisible(*far));
    panel->setScrollV(0.4);  // y = -200
    EXPECT_TRUE(panel->isVisible(*far));
    panel->setScrollV(1);
    EXPECT_FALSE(panel->isVisible(*first));
}

TEST_F(ScrollPanelTest, DisposeStopsEverything) {
    auto panel = make(1000);
    std::weak_ptr<Sprite> weak = ctn;
    panel->dispose();
    EXPECT_FALSE(panel->active);
    press(200);
    moveTo(300);
    frame();
    EXPECT_EQ(ctn->y(), 0);
    holder->removeChild(ctn);
    // The parent and the test have both let go by now, so a reference kept by the panel would show
    // here.
    ctn.reset();
    EXPECT_TRUE(weak.expired()) << "the panel let the container go";
}

TEST_F(ScrollPanelTest, BoundsDefaultToTheMaskElseToTheContainer) {
    ctn = std::make_shared<Sprite>();
    ctn->graphics().beginFill(0);
    ctn->graphics().drawRect(0, 0, 400, 1000);
    ctn->setX(20);
    holder->addChild(ctn);
    ScrollPanel plain(ctn);
    EXPECT_EQ(plain.bounds(), (Rect{20, 0, 400, 1000}));
    // The first panel stays in scope, so it is disposed before a second one takes the same
    // container.
    plain.dispose();

    auto mask = std::make_shared<platform::Shape>();
    mask->graphics().beginFill(0);
    mask->graphics().drawRect(0, 0, 300, 200);
    holder->addChild(mask);
    ctn->setMask(mask);
    ScrollPanel masked(ctn);
    // The mask is measured from the container, which stands at 20, so its left edge is at -20.
    EXPECT_EQ(masked.bounds(), mask->getBounds(ctn.get()));
}

TEST_F(ScrollPanelTest, ThePackagedScrollListScrollsInItsWindow) {
    auto list = platform::Assets::create<Sprite>("mcScrollList");
    ASSERT_TRUE(list);
    stage->addChild(list);
    auto items = list->getChild<Sprite>("ctn");
    auto window = list->getChildByName("window");
    ASSERT_TRUE(items && window);
    for (int i = 0; i < 12; ++i) {
        auto item = platform::Assets::create<Sprite>("mcScrollItem");
        item->setY(i * 80);
        items->addChild(item);
    }
    ScrollPanel panel(items, window->getBounds(list.get()), true, false, list->getChildByName("arrowUp"),
                      list->getChildByName("arrowDown"));
    // Building the panel has already lined the items up with the top of the window, before any
    // frame.
    EXPECT_EQ(items->y(), window->y());
    EXPECT_TRUE(list->getChildByName("arrowDown")->visible());
    panel.setScrollV(1);
    EXPECT_EQ(items->y() + panel.h, window->getBounds(list.get()).bottom());
}
