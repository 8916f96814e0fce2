#include <gtest/gtest.h>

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
        stage->addChild(page);
        page->addChild(button);
        stage->addChild(overlay);
        for (auto& o : {std::static_pointer_cast<Sprite>(page), button})
            o->addEventListener(MouseEvent::CLICK, [this, n = o->name()](Event&) { clicks.push_back(n); });
    }
};
struct InputFixture : ::testing::Test, Scene {};
}  // namespace

TEST_F(InputFixture, TapReachesTopmostObjectAndBubbles) {
    EXPECT_TRUE(stage->tap(button));
    EXPECT_EQ(clicks, (std::vector<std::string>{"button", "page"}));
    clicks.clear();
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
        EXPECT_EQ(f.stage->tap(f.button), c.reaches) << c.what;
    }
}

TEST_F(InputFixture, DisabledChildPassesTapToParent) {
    button->setMouseEnabled(false);
    EXPECT_EQ(stage->tapAt(120, 120), page);
    EXPECT_EQ(clicks, (std::vector<std::string>{"page"}));
}

TEST_F(InputFixture, PressAndReleaseMakeAClickOnlyOnTheSameObject) {
    stage->mouseDown(120, 120);
    stage->mouseUp(10, 10);
    EXPECT_TRUE(clicks.empty());
    stage->mouseDown(120, 120);
    stage->mouseMove(130, 130);
    stage->mouseUp(130, 130);
    EXPECT_EQ(clicks, (std::vector<std::string>{"button", "page"}));
}

TEST_F(InputFixture, KeysSwipesAndWheel) {
    std::vector<unsigned> keys;
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        keys.push_back(e.as<KeyboardEvent>()->keyCode);
        e.preventDefault();
    });
    EXPECT_TRUE(stage->pressBack());
    EXPECT_EQ(keys, (std::vector<unsigned>{KeyboardEvent::BACK}));

    std::vector<int> swipes;
    stage->addEventListener(GestureEvent::GESTURE_SWIPE, [&](Event& e) { swipes.push_back(e.as<GestureEvent>()->offsetX); });
    stage->swipe(-1, 0);
    EXPECT_TRUE(swipes.empty());  // gestures are off until asked for
    stage->setGesturesEnabled(true);
    stage->swipe(-1, 0);
    EXPECT_EQ(swipes, (std::vector<int>{-1}));

    int delta = 0;
    page->addEventListener(MouseEvent::MOUSE_WHEEL, [&](Event& e) { delta = e.as<MouseEvent>()->delta; });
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
        if (++frames == 1) throw std::runtime_error("frame");
    });
    stage->tap(button);
    stage->runFrame();
    stage->runFrame();
    EXPECT_EQ(errors, (std::vector<std::string>{"boom", "frame"}));
    EXPECT_EQ(frames, 2);
}
