/*
 * Checks how BitmapObject::toBitmap puts a bitmap of a display object's drawing in its place and
 * hides the object. The fixture sets a red 40 by 20 label between two empty siblings, so an index
 * check can tell "just below the label" from the bottom or the top of the parent. From there the
 * tests follow a snapshot through its making, its replacement by a second one and its end when the
 * label leaves the stage. The remaining tests feed in objects that cannot be drawn, where the
 * result must be null and the object must stay visible.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/timer/Updater.h"
#include "foundation/utils/BitmapObject.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/core/Clock.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

using namespace zolkavra;
using platform::Sprite;

namespace {

class BitmapObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock is installed before the stage is made, so stage time moves only when a
        // test advances it.
        platform::setClock(std::make_shared<platform::ManualClock>(1000));
        stage = platform::Stage::create(480, 800);
        Updater::init(stage);
        map = std::make_shared<Sprite>();
        map->setName("map");
        stage->addChild(map);
        map->addChild(std::make_shared<Sprite>());  // something below
        label = std::make_shared<Sprite>();
        label->setName("friendName");
        label->graphics().beginFill(0xff0000);
        label->graphics().drawRect(0, 0, 40, 20);
        label->setX(100);
        label->setY(50);
        map->addChild(label);
        map->addChild(std::make_shared<Sprite>());  // something above
    }

    platform::StagePtr stage;
    std::shared_ptr<Sprite> map, label;
};

}  // namespace

TEST_F(BitmapObjectTest, SnapshotStandsJustBelowTheHiddenObject) {
    // The index is read first because the snapshot shifts it: the label stands at 1 before, then
    // the bitmap takes 1 and the label moves to 2.
    const int index = map->getChildIndex(label.get());
    auto bmp = BitmapObject::toBitmap(label);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(map->getChildIndex(bmp.get()), index);
    EXPECT_EQ(map->getChildIndex(label.get()), index + 1);
    EXPECT_FALSE(label->visible());
    EXPECT_TRUE(bmp->smoothing());
    EXPECT_EQ(bmp->x(), 100);
    EXPECT_EQ(bmp->y(), 50);
    ASSERT_TRUE(bmp->bitmapData());
    EXPECT_EQ(bmp->bitmapData()->width(), 40);
    EXPECT_EQ(bmp->bitmapData()->height(), 20);
    // (20, 10) is the middle of the drawing; the fill 0xff0000 comes back with full alpha in
    // front.
    EXPECT_EQ(bmp->bitmapData()->getPixel32(20, 10), 0xffff0000u);
    EXPECT_EQ(BitmapObject::bitmapOf(label.get()), bmp);
    // The count belongs to no instance, so this also needs earlier tests in the same process to
    // have let their snapshots go.
    EXPECT_EQ(MemoryTracker::count(), 1u);
}

TEST_F(BitmapObjectTest, LeavingTheStageTakesTheSnapshotAway) {
    auto bmp = BitmapObject::toBitmap(label);
    ASSERT_TRUE(bmp);
    map->removeChild(label);
    EXPECT_EQ(bmp->parent(), nullptr);
    EXPECT_TRUE(bmp->bitmapData()->empty()) << "its pixels are freed";
    EXPECT_EQ(BitmapObject::bitmapOf(label.get()), nullptr);
    // Losing the snapshot does not show the label again; it leaves the stage still hidden.
    EXPECT_FALSE(label->visible());
    std::weak_ptr<platform::Bitmap> weak = bmp;
    bmp.reset();
    // The test held the last reference, so neither the map nor BitmapObject keeps a dropped
    // snapshot alive.
    EXPECT_TRUE(weak.expired());
}

TEST_F(BitmapObjectTest, ASecondSnapshotReplacesTheFirst) {
    auto first = BitmapObject::toBitmap(label);
    auto second = BitmapObject::toBitmap(label);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_TRUE(first->bitmapData()->empty());
    EXPECT_EQ(second->parent(), map);
    EXPECT_EQ(map->getChildIndex(second.get()) + 1, map->getChildIndex(label.get()));
    EXPECT_EQ(second->bitmapData()->getPixel32(1, 1), 0xffff0000u) << "drawn although the object was hidden";
    // Three children from SetUp and one live snapshot; a first bitmap left behind would make five.
    EXPECT_EQ(map->numChildren(), 4);
}

TEST_F(BitmapObjectTest, WithoutAParentThereIsNoSnapshot) {
    auto loose = std::make_shared<Sprite>();
    // The drawing is there so that the lack of a parent is the only reason for the null result.
    loose->graphics().beginFill(0);
    loose->graphics().drawRect(0, 0, 10, 10);
    EXPECT_EQ(BitmapObject::toBitmap(loose), nullptr);
    EXPECT_TRUE(loose->visible());
    EXPECT_EQ(BitmapObject::toBitmap(nullptr), nullptr);
}

TEST_F(BitmapObjectTest, NothingToDrawLeavesTheObjectShown) {
    auto empty = std::make_shared<Sprite>();
    map->addChild(empty);
    const int children = map->numChildren();
    EXPECT_EQ(BitmapObject::toBitmap(empty), nullptr);
    EXPECT_TRUE(empty->visible());
    EXPECT_EQ(map->numChildren(), children);

    // Emptied after an earlier snapshot: that one goes, and the object shows.
    auto bmp = BitmapObject::toBitmap(label);
    // The label is hidden at this point by its snapshot. With the snapshot gone and nothing new to
    // stand in, it has to be made visible again or it would be lost from view.
    label->graphics().clear();
    EXPECT_EQ(BitmapObject::toBitmap(label), nullptr);
    EXPECT_EQ(bmp->parent(), nullptr);
    EXPECT_TRUE(label->visible());
}

TEST_F(BitmapObjectTest, ContentAwayFromTheOriginLandsWhereItWasDrawn) {
    auto dot = std::make_shared<Sprite>();
    dot->graphics().beginFill(0x00ff00);
    // The rectangle runs from -10 to 10 and from -5 to 5 around the sprite's own origin, so on the
    // map it covers 190 to 210 and 295 to 305. A bitmap placed simply at (200, 300) would be off
    // by that corner.
    dot->graphics().drawRect(-10, -5, 20, 10);
    dot->setX(200);
    dot->setY(300);
    map->addChild(dot);
    auto bmp = BitmapObject::toBitmap(dot);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->getBounds(map.get()), dot->getBounds(map.get()));
    EXPECT_EQ(bmp->bitmapData()->getPixel32(0, 0), 0xff00ff00u);
}

TEST_F(BitmapObjectTest, TextFieldSnapshotHoldsTheText) {
    auto tf = std::make_shared<platform::TextField>();
    tf->setName("tf");
    tf->setBoxSize(120, 30);
    platform::TextFormat f = tf->defaultTextFormat();
    f.size = 20;
    f.color = 0xffffff;
    tf->setDefaultTextFormat(f);
    tf->setText("Mia");
    map->addChild(tf);
    auto bmp = BitmapObject::toBitmap(tf);
    ASSERT_TRUE(bmp);
    // The width is that of the box, however short the text in it.
    EXPECT_EQ(bmp->bitmapData()->width(), 120);
    bool inked = false;
    // The scan ends at the first pixel whose alpha byte, left over after the shift by 24, is not
    // zero.
    for (int y = 0; y < 30 && !inked; ++y)
        for (int x = 0; x < 120 && !inked; ++x) inked = (bmp->bitmapData()->getPixel32(x, y) >> 24) != 0;
    EXPECT_TRUE(inked);
}

TEST_F(BitmapObjectTest, BoundsBeyondTheBitmapLimitLeaveTheObjectShown) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double x, y, w, h, childScale;
    };
    // Each case breaks a different limit. 8191 by 2049, for instance, keeps both sides at or below
    // 8191 but comes to 16,783,359 pixels.
    const Case cases[] = {
        {"40000 by 40000", 0, 0, 40000, 40000, 1}, {"a side of 8192", 0, 0, 8192, 10, 1},
        {"too many pixels", 0, 0, 8191, 2049, 1},  {"a width of NaN", 0, 0, NaN, 10, 1},
        {"an endless height", 0, 0, 10, INF, 1},   {"a corner at NaN", NaN, 0, 10, 10, 1},
        {"a child scaled 1e40", 0, 0, 10, 10, 1e40},
    };
    for (auto& c : cases) {
        auto big = std::make_shared<Sprite>();
        auto child = std::make_shared<Sprite>();
        child->graphics().beginFill(0x00ff00);
        child->graphics().drawRect(c.x, c.y, c.w, c.h);
        // The drawing sits in a child so that its scale enters the parent's bounds: 10 units times
        // 1e40 gives 1e41, finite but far outside an int. Such a width, like NaN, must be refused
        // before it is converted, as the conversion is undefined.
        child->setScaleX(c.childScale);
        big->addChild(child);
        map->addChild(big);
        const int children = map->numChildren();
        EXPECT_EQ(BitmapObject::toBitmap(big), nullptr) << c.what;
        EXPECT_TRUE(big->visible()) << c.what;
        EXPECT_EQ(map->numChildren(), children) << c.what;
        EXPECT_EQ(MemoryTracker::count(), 0u) << c.what;
    }
    // At the limit a snapshot is made.
    auto wide = std::make_shared<Sprite>();
    wide->graphics().beginFill(0x00ff00);
    wide->graphics().drawRect(0, 0, 8191, 2);
    map->addChild(wide);
    auto bmp = BitmapObject::toBitmap(wide);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->bitmapData()->width(), 8191);
}
