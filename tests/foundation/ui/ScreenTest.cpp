/*
 * Checks how device pixels become screen units, and how objects are docked and scaled in those
 * units. Screen keeps its state behind static calls: setup reads the display metrics set
 * beforehand, and zoom, size, docking and filling follow from them. Most tests use a 540 by 960
 * device, which gives a zoom of 1.125 and a screen of 480 by 853.33 units. Expected values are
 * worked out from these numbers or listed in tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Log.h"
#include "platform/core/Clock.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"

using namespace zolkavra;

namespace {

// Clock and metrics go in first, because Screen::setup takes no arguments and works from what is
// already set. The stage is returned so that a test can inspect it or send swipes through it.
platform::StagePtr setUpScreen(double width, double height) {
    platform::setClock(std::make_shared<platform::ManualClock>());
    platform::DeviceServices::setDisplayMetrics({width, height, 240});
    auto stage = platform::Stage::create(width, height);
    Updater::init(stage);
    Screen::setup();
    return stage;
}

// A shape gets its size from what is drawn, so the filled rectangle is what gives the fill tests a
// width and height to scale.
std::shared_ptr<platform::Shape> box(double w, double h) {
    auto s = std::make_shared<platform::Shape>();
    s->graphics().beginFill(0x336699);
    s->graphics().drawRect(0, 0, w, h);
    return s;
}

}  // namespace

TEST(Screen, ZoomIsOneBeforeSetup) {
    EXPECT_EQ(Screen::zoom(), 1);
    EXPECT_EQ(Screen::statusBarHeight(), 0);
}

TEST(Screen, SizesAtSeveralDeviceScreens) {
    struct Case {
        double w, h, zoom, width, height;
    };
    // The zoom is the smaller of w / 480 and h / 800, and the sizes are the device's divided by
    // it. For 540 by 960 the ratios are 1.125 and 1.2, so the zoom is 1.125 and the height 960 /
    // 1.125 = 853.33. For the tablet they are 3.2 and 2.56, so the height decides and the width
    // grows to 600.
    const std::vector<Case> cases = {
        {540, 960, 1.125, 480, 853.333333},   // narrower than 480:800
        {1536, 2048, 2.56, 600, 800},         // tablet, wider
        {480, 800, 1, 480, 800},              // the design screen
        {1080, 2340, 2.25, 480, 1040},        // tall phone
        {2048, 1536, 1.92, 1066.666667, 800}, // landscape
    };
    for (const auto& c : cases) {
        platform::DeviceServices::setDisplayMetrics({c.w, c.h, 240});
        // Setup is repeated for each row and must replace the zoom and sizes left by the row
        // before.
        Screen::setup();
        EXPECT_NEAR(Screen::zoom(), c.zoom, 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(Screen::screenWidth(), c.width, 1e-5) << c.w << "x" << c.h;
        EXPECT_NEAR(Screen::screenHeight(), c.height, 1e-5) << c.w << "x" << c.h;
        // Never smaller than the design screen.
        EXPECT_GE(Screen::screenWidth(), 480 - 1e-9);
        EXPECT_GE(Screen::screenHeight(), 800 - 1e-9);
    }
}

TEST(Screen, SetupPreparesTheStageAndLogs) {
    auto stage = setUpScreen(540, 960);
    EXPECT_EQ(stage->scaleMode(), "noScale");
    EXPECT_EQ(stage->align(), "TL");
    EXPECT_TRUE(stage->gesturesEnabled());
    EXPECT_NE(Log::bufferToString().find("Debug:"), std::string::npos);
    EXPECT_NE(Log::bufferToString().find("[Screen::setup]|480|"), std::string::npos) << Log::bufferToString();
    EXPECT_NE(Log::bufferToString().find("|1.125"), std::string::npos);
}

TEST(Screen, SwipesOnTheStageDispatchOnSwipe) {
    auto stage = setUpScreen(540, 960);
    std::vector<std::pair<int, int>> seen;
    Screen::onSwipe().add([&](int x, int y) { seen.emplace_back(x, y); });
    stage->swipe(-1, 0);
    stage->swipe(0, 1);
    // Comparing the whole list also catches a swapped order or a swipe dispatched twice.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{-1, 0}, {0, 1}}));
}

TEST(Screen, AttachByDock) {
    setUpScreen(540, 960);  // W 480, H 853.33
    // KX and KY differ from the offsets 30 and 20, so an axis the dock leaves alone can be told
    // from one it sets.
    const double W = 480, H = 960 / 1.125, KX = 7, KY = 9;  // KX, KY: kept
    struct Case {
        const char* dock;
        double x, y;
    };
    // Offsets point inwards from the right and bottom edges and are added from the left, the top
    // and the centre lines: RIGHT gives 480 - 30 = 450, CENTER gives 240 + 30 = 270. CENTER sets x
    // alone and MIDDLE y alone. A null dock acts as TOP_LEFT, while an unknown name moves nothing.
    const std::vector<Case> cases = {
        {Screen::TOP, KX, 20},
        {Screen::TOP_LEFT, 30, 20},
        {Screen::LEFT, 30, KY},
        {Screen::BOTTOM_LEFT, 30, H - 20},
        {Screen::BOTTOM, KX, H - 20},
        {Screen::BOTTOM_RIGHT, W - 30, H - 20},
        {Screen::RIGHT, W - 30, KY},
        {Screen::TOP_RIGHT, W - 30, 20},
        {Screen::TOP_CENTER, W / 2 + 30, 20},
        {Screen::BOTTOM_CENTER, W / 2 + 30, H - 20},
        {Screen::CENTER, W / 2 + 30, KY},
        {Screen::MIDDLE, KX, H / 2 + 20},
        {Screen::LEFT_MIDDLE, 30, H / 2 + 20},
        {Screen::RIGHT_MIDDLE, W - 30, H / 2 + 20},
        {Screen::MIDDLE_CENTER, W / 2 + 30, H / 2 + 20},
        {nullptr, 30, 20},
        {"", 30, 20},
        {"NOWHERE", KX, KY},
    };
    for (const auto& c : cases) {
        auto obj = box(10, 10);
        obj->setX(KX);
        obj->setY(KY);
        Screen::attach(obj, c.dock, 30, 20);
        EXPECT_NEAR(obj->x(), c.x, 1e-9) << (c.dock ? c.dock : "null");
        EXPECT_NEAR(obj->y(), c.y, 1e-9) << (c.dock ? c.dock : "null");
    }
    // Each constant is its own name.
    EXPECT_STREQ(Screen::BOTTOM_CENTER, "BOTTOM_CENTER");

    auto obj = box(10, 10);
    Screen::attach(obj, Screen::BOTTOM_CENTER, 0, 80);
    EXPECT_NEAR(obj->x(), 240, 1e-9);
    EXPECT_NEAR(obj->y(), 773.333333, 1e-5);
    // The overload with a raw pointer and a std::string must dock the same way: 480 - 30 = 450.
    Screen::attach(obj.get(), std::string("TOP_RIGHT"), 30, 30);
    EXPECT_NEAR(obj->x(), 450, 1e-9);
    EXPECT_NEAR(obj->y(), 30, 1e-9);
    Screen::attach(static_cast<platform::DisplayObject*>(nullptr), Screen::TOP);  // nothing happens
}

TEST(Screen, FillOperations) {
    setUpScreen(540, 960);  // 480 by 853.33
    // Scale that brings a height of 800 up to the screen's 853.33, about 1.0667.
    const double sy = 960 / 1.125 / 800;

    struct Case {
        const char* what;
        bool keep;
        double scaleX, scaleY;
    };
    // The box fits the width at scale 1 and the height at sy. With the aspect kept, best takes the
    // larger of the two so that the screen is covered, making the box 512 wide; without it, the
    // axes are scaled separately.
    const std::vector<Case> cases = {
        {"best", true, sy, sy},    {"best", false, 1, sy},   {"width", true, 1, 1},
        {"width", false, 1, 1},    {"height", true, sy, sy}, {"height", false, 1, sy},
    };
    for (const auto& c : cases) {
        auto bg = box(480, 800);
        std::string what = c.what;
        if (what == "best") Screen::fillBest(bg, c.keep);
        else if (what == "width") Screen::fillWidth(bg, c.keep);
        else Screen::fillHeight(bg, c.keep);
        EXPECT_NEAR(bg->scaleX(), c.scaleX, 1e-9) << c.what << " " << c.keep;
        EXPECT_NEAR(bg->scaleY(), c.scaleY, 1e-9) << c.what << " " << c.keep;
    }

    // A narrow strip stretched to the width keeps its aspect, or not.
    auto strip = box(240, 100);
    // 480 / 240 = 2, and keeping the aspect carries the 2 over to y.
    Screen::fillWidth(strip, true);
    EXPECT_NEAR(strip->scaleX(), 2, 1e-9);
    EXPECT_NEAR(strip->scaleY(), 2, 1e-9);
    auto strip2 = box(240, 100);
    Screen::fillWidth(strip2, false);
    EXPECT_NEAR(strip2->scaleY(), 1, 1e-9);

    // An empty object keeps its scale rather than taking an endless one.
    auto empty = std::make_shared<platform::Shape>();
    Screen::fillBest(empty);
    Screen::fillWidth(empty);
    Screen::fillHeight(empty);
    EXPECT_EQ(empty->scaleX(), 1);
    EXPECT_EQ(empty->scaleY(), 1);
}

TEST(Screen, BannerSizeTakesRoomAtTheBottom) {
    setUpScreen(540, 960);
    // The banner is measured in screen units, not device pixels: the height drops by the full 50,
    // from 853.33 to 803.33, and BOTTOM docks to the new edge.
    Screen::setBannerSize(50);
    EXPECT_NEAR(Screen::screenHeight(), 960 / 1.125 - 50, 1e-9);
    auto obj = box(10, 10);
    Screen::attach(obj, Screen::BOTTOM, 0, 0);
    EXPECT_NEAR(obj->y(), 960 / 1.125 - 50, 1e-9);
    // Without an argument the banner takes no room, and the full height is back.
    Screen::setBannerSize();
    EXPECT_NEAR(Screen::screenHeight(), 960 / 1.125, 1e-9);
}
