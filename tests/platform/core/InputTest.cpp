/*
 * Sends taps, presses, moves, keys, swipes and wheel turns into a stage and checks which object
 * receives them. A point goes to the topmost object that shows there and takes input, and clicks
 * then bubble to its parents. The scenes are small trees with known coordinates, and the
 * table-driven tests build a new one for each case because the arrange step alters it. Listeners
 * write names into lists, so both the receivers and their order can be compared.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/core/GestureEvent.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/core/MouseEvent.h"
#include "platform/runtime/Runtime.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/core/UncaughtErrorEvent.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {
// The shape is drawn at the sprite's origin and then moved, so x and y are stage coordinates as
// long as the parents stand at 0, 0.
std::shared_ptr<Sprite> box(double x, double y, double w, double h, const std::string& name) {
    auto s = std::make_shared<Sprite>();
    s->graphics().beginFill(0x00FF00);
    s->graphics().drawRect(0, 0, w, h);
    s->setX(x);
    s->setY(y);
    s->setName(name);
    return s;
}

// A page with a button, and an empty overlay above the page.
struct Scene {
    StagePtr stage = Stage::create(480, 800);
    std::shared_ptr<Sprite> page = box(0, 0, 480, 800, "page");
    std::shared_ptr<Sprite> button = box(100, 100, 100, 50, "button");
    std::shared_ptr<Sprite> overlay = std::make_shared<Sprite>();
    std::vector<std::string> clicks;

    Scene() {
        // The order of adding is the stacking order. The overlay comes last and lies above the
        // page, but with nothing drawn in it taps pass through to what is below.
        stage->addChild(page);
        page->addChild(button);
        stage->addChild(overlay);
        // A click on the button bubbles to the page, so it leaves two entries, the button first.
        for (auto& o : {std::static_pointer_cast<Sprite>(page), button})
            o->addEventListener(MouseEvent::CLICK, [this, n = o->name()](Event&) { clicks.push_back(n); });
    }
};
// Deriving from the scene gives each test its own tree and lets it use the members by their bare
// names.
struct InputFixture : ::testing::Test, Scene {};
}  // namespace

TEST_F(InputFixture, TapReachesTopmostObjectAndBubbles) {
    EXPECT_TRUE(stage->tap(button));
    EXPECT_EQ(clicks, (std::vector<std::string>{"button", "page"}));
    clicks.clear();
    // The button covers x 100 to 200 and y 100 to 150, so this point meets the page alone.
    EXPECT_EQ(stage->tapAt(10, 10), page);
    EXPECT_EQ(clicks, (std::vector<std::string>{"page"}));
}

TEST(Input, CoveredHiddenAndDisabledObjects) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> arrange;
        bool reaches;
    };
    const Case cases[] = {
        {"covered by a popup", [](Scene& f) { f.overlay->addChild(box(0, 0, 480, 800, "popup")); }, false},
        {"covered by a layer without input",
         [](Scene& f) {
             f.overlay->addChild(box(0, 0, 480, 800, "fx"));
             // Both switches are needed: the first takes only the overlay itself out of the hit
             // test, the second its children, such as the "fx" box that covers the button.
             f.overlay->setMouseEnabled(false);
             f.overlay->setMouseChildren(false);
         },
         true},
        {"hidden", [](Scene& f) { f.button->setVisible(false); }, false},
        {"parent hidden", [](Scene& f) { f.page->setVisible(false); }, false},
        {"children of parent take no taps", [](Scene& f) { f.page->setMouseChildren(false); }, false},
        {"off stage", [](Scene& f) { f.page->removeChild(f.button); }, false},
    };
    for (auto& c : cases) {
        Scene f;
        c.arrange(f);
        // tap() says whether the object itself would get the finger. It is false when something
        // else lies in front or the object cannot be reached.
        EXPECT_EQ(f.stage->tap(f.button), c.reaches) << c.what;
    }
}

TEST_F(InputFixture, DisabledChildPassesTapToParent) {
    // The point is still inside the button, but a disabled object steps aside and the page behind
    // it becomes the target.
    button->setMouseEnabled(false);
    EXPECT_EQ(stage->tapAt(120, 120), page);
    EXPECT_EQ(clicks, (std::vector<std::string>{"page"}));
}

TEST_F(InputFixture, PressAndReleaseMakeAClickOnlyOnTheSameObject) {
    stage->mouseDown(120, 120);
    // Press and release meet different objects, so there is no click, not even on the page, which
    // is the button's parent.
    stage->mouseUp(10, 10);
    EXPECT_TRUE(clicks.empty());
    stage->mouseDown(120, 120);
    // A move that stays within the button does not spoil the click.
    stage->mouseMove(130, 130);
    stage->mouseUp(130, 130);
    EXPECT_EQ(clicks, (std::vector<std::string>{"button", "page"}));
}

TEST_F(InputFixture, KeysSwipesAndWheel) {
    std::vector<unsigned> keys;
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        keys.push_back(e.as<KeyboardEvent>()->keyCode);
        // The listener marks the key as handled, and pressBack() then returns true.
        e.preventDefault();
    });
    EXPECT_TRUE(stage->pressBack());
    EXPECT_EQ(keys, (std::vector<unsigned>{KeyboardEvent::BACK}));

    std::vector<int> swipes;
    stage->addEventListener(GestureEvent::GESTURE_SWIPE, [&](Event& e) { swipes.push_back(e.as<GestureEvent>()->offsetX); });
    stage->swipe(-1, 0);
    EXPECT_TRUE(swipes.empty());  // gestures are off until asked for
    stage->setGesturesEnabled(true);
    // The earlier swipe was dropped, not kept for later, so only this one is recorded.
    stage->swipe(-1, 0);
    EXPECT_EQ(swipes, (std::vector<int>{-1}));

    int delta = 0;
    page->addEventListener(MouseEvent::MOUSE_WHEEL, [&](Event& e) { delta = e.as<MouseEvent>()->delta; });
    // The point lies over the button, so the page's listener gets the wheel turn by bubbling.
    stage->wheel(120, 120, 3);
    EXPECT_EQ(delta, 3);
}

TEST_F(InputFixture, ThrowingListenerGoesToUncaughtErrorAndFramesGoOn) {
    std::vector<std::string> errors;
    Runtime::get().addEventListener(UncaughtErrorEvent::UNCAUGHT_ERROR,
                                    [&](Event& e) { errors.push_back(e.as<UncaughtErrorEvent>()->message); });
    button->addEventListener(MouseEvent::CLICK, [](Event&) { throw std::runtime_error("boom"); });
    int frames = 0;
    stage->addEventListener(Event::ENTER_FRAME, [&](Event&) {
        // The count goes up before the throw, so the failing frame is included. The second frame
        // shows that the listener stays registered.
        if (++frames == 1) throw std::runtime_error("frame");
    });
    stage->tap(button);
    stage->runFrame();
    stage->runFrame();
    // Both exceptions end in the runtime's error event, in the order they were thrown, and neither
    // leaves tap() or runFrame().
    EXPECT_EQ(errors, (std::vector<std::string>{"boom", "frame"}));
    EXPECT_EQ(frames, 2);
}

namespace {

// A list of ten rows of 100 px (row i at stage y 100 + 100 i, row 0 scrolled 0) seen
// through a window from y 100 to 350 on a page; the window's mask stands above the list.
struct ListScene {
    StagePtr stage = Stage::create(480, 800);
    std::shared_ptr<Sprite> page = box(0, 0, 480, 800, "page");
    std::shared_ptr<Sprite> list = std::make_shared<Sprite>();
    std::shared_ptr<Sprite> window = box(0, 100, 480, 250, "window");

    ListScene() {
        stage->addChild(page);
        list->setName("list");
        // The list's offset puts row i at stage y 100 + 100 * i. Moving the list scrolls the rows
        // while the window stays where it is.
        list->setY(100);
        for (int i = 0; i < 10; ++i) list->addChild(box(0, 100 * i, 480, 100, "row" + std::to_string(i)));
        page->addChild(list);
        page->addChild(window);  // above the list
        // From here on only what lies between y 100 and 350 of the list shows or takes a tap.
        list->setMask(window);
    }
    // The page fills the stage, so a point within it finds a target and the result can be used
    // without a null check.
    std::string nameAt(double x, double y) { return stage->hitTarget(x, y)->name(); }
};

}  // namespace

// What is masked out takes no tap, and the mask itself takes none, wherever it stands.
TEST(Input, TapsRespectMasks) {
    struct Case {
        const char* what;
        std::function<void(ListScene&)> arrange;
        double x, y;
        const char* receiver;
    };
    const auto noChange = [](ListScene&) {};
    // The list keeps its mask after the removal, and the mask still cuts at its own position.
    const auto maskOffTheTree = [](ListScene& s) { s.page->removeChild(s.window); };
    const auto maskOfTwoParts = [](ListScene& s) {
        // Two panes with a gap between y 200 and 250.
        s.page->removeChild(s.window);
        auto panes = std::make_shared<Sprite>();
        panes->setName("panes");
        panes->addChild(box(0, 100, 480, 100, "top pane"));
        panes->addChild(box(0, 250, 480, 100, "bottom pane"));
        s.page->addChild(panes);
        // The new mask replaces the window. What counts is the shape of its parts, not the box
        // around them, so y 220 in the gap falls to the page.
        s.list->setMask(panes);
    };
    // The list now starts at y -150, which puts row2 at 50 to 150. It takes a tap at y 120, but at
    // y 60 the same row is masked out.
    const auto scrolled = [](ListScene& s) { s.list->setY(100 - 250); };
    const Case cases[] = {
        {"inside the window, through the mask above", noChange, 240, 150, "row0"},
        {"inside the window, lower row", noChange, 240, 320, "row2"},
        {"below the window", noChange, 240, 500, "page"},
        {"above the window", noChange, 240, 50, "page"},
        {"mask off the tree, beside the list: inside", maskOffTheTree, 240, 150, "row0"},
        {"mask off the tree, beside the list: below", maskOffTheTree, 240, 500, "page"},
        {"mask of two parts: in a part", maskOfTwoParts, 240, 300, "row2"},
        {"mask of two parts: in the gap", maskOfTwoParts, 240, 220, "page"},
        {"scrolled list: the row now in the window", scrolled, 240, 120, "row2"},
        {"scrolled list: a row scrolled out above", scrolled, 240, 60, "page"},
        {"mask moved away: the window goes with it", [](ListScene& s) { s.window->setX(500); }, 240, 150, "page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListScene s;
        c.arrange(s);
        EXPECT_EQ(s.nameAt(c.x, c.y), c.receiver);
    }

    // tap() aims at the part of an object that shows.
    ListScene s;
    // Row i now starts at y 20 + 100 * i. Row0 shows from 100 to 120 and row3 from 320 to 350,
    // while their middles at 70 and 370 are hidden. Row4 starts at 420, below the window.
    s.list->setY(100 - 80);  // row0 and row3 show a strip each, their middles masked out
    for (const auto& [row, reaches] :
         std::vector<std::pair<int, bool>>{{0, true}, {2, true}, {3, true}, {4, false}, {9, false}})
        EXPECT_EQ(s.stage->tap(s.list->getChildAt(row)), reaches) << "row" << row;
}

// A pressed finger that slides off an object gives it a roll-out (and the object it
// slides onto a roll-over), each object once and without bubbling; a finger that is
// not pressed, or that stays on the object, gives none.
TEST(Input, APressedFingerSlidingOffRollsOut) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> moves;  // {0 down, 1 move, 2 up}, x, y
        std::vector<std::string> rolls;
    };
    // A parent counts as still under the finger while one of its children is, and the reverse does
    // not hold. Sliding from the button to the page therefore leaves only the button, while
    // sliding to the popup leaves the button and then the page.
    const Case cases[] = {
        {"stays on the button", {{0, 120, 120}, {1, 150, 130}, {2, 150, 130}}, {}},
        {"slides onto the page below it", {{0, 120, 120}, {1, 10, 10}, {2, 10, 10}}, {"out button"}},
        {"slides off and back", {{0, 120, 120}, {1, 10, 10}, {1, 120, 120}, {2, 120, 120}},
         {"out button", "over button"}},
        {"slides onto a popup on top", {{0, 120, 120}, {1, 300, 500}, {2, 300, 500}},
         {"out button", "out page", "over popup"}},
        {"not pressed: no rolls", {{1, 120, 120}, {1, 10, 10}, {1, 300, 500}}, {}},
        {"after the finger is up: no rolls", {{0, 120, 120}, {2, 120, 120}, {1, 10, 10}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene f;
        // The popup covers x 250 to 450 and y 450 to 650, away from the button, so (300, 500) hits
        // it and (120, 120) does not.
        f.overlay->addChild(box(250, 450, 200, 200, "popup"));
        std::vector<std::string> rolls;
        // The casts give the list one element type. The stage is included so that a roll event
        // reaching it would be noticed.
        for (auto o : {std::static_pointer_cast<DisplayObject>(f.page), std::static_pointer_cast<DisplayObject>(f.button),
                       f.overlay->getChildAt(0), std::static_pointer_cast<DisplayObject>(f.stage)}) {
            // A roll event that bubbled would show here as a second entry for an ancestor.
            o->addEventListener(MouseEvent::ROLL_OUT, [&rolls, n = o->name()](Event&) { rolls.push_back("out " + n); });
            o->addEventListener(MouseEvent::ROLL_OVER, [&rolls, n = o->name()](Event&) { rolls.push_back("over " + n); });
        }
        for (const auto& [kind, x, y] : c.moves) {
            if (kind == 0) f.stage->mouseDown(x, y);
            else if (kind == 1) f.stage->mouseMove(x, y);
            else f.stage->mouseUp(x, y);
        }
        EXPECT_EQ(rolls, c.rolls);
    }
}
