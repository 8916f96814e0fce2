// Drawing display objects into bitmaps, and reading their pixels.
#include <gtest/gtest.h>

#include <set>

#include "SceneBuilder.h"
#include "platform/render/BitmapData.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {
// Red 20 x 10 at the origin, with a blue 10 x 10 to its right.
std::shared_ptr<Sprite> flag() {
    // The red is the sprite's own drawing and the blue is its child at index 0, so a test can hide
    // the blue alone. The blue is drawn from 0 and moved by setX, and covers x 20 to 30.
    auto s = std::make_shared<Sprite>();
    s->graphics().beginFill(0xff0000);
    s->graphics().drawRect(0, 0, 20, 10);
    auto blue = std::make_shared<Shape>();
    blue->graphics().beginFill(0x0000ff);
    blue->graphics().drawRect(0, 0, 10, 10);
    blue->setX(20);
    s->addChild(blue);
    return s;
}

// Compares the whole word, so colour left behind under zero alpha counts as a mark too. A bitmap
// with no pixels gives true, because the loops do not run.
bool allTransparent(const BitmapData& b) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.getPixel32(x, y) != 0) return false;
    return true;
}
}  // namespace

TEST(BitmapDraw, DrawsThroughTheMatrixInTheObjectsOwnCoordinates) {
    auto src = flag();
    src->setX(500);  // its own placement is left out
    src->setRotation(45);
    src->setAlpha(0.1);
    BitmapData bd(64, 64, true);
    Matrix m = Matrix::fromTransform(4, 8, 2, 2, 0);
    bd.draw(*src, m);
    // The matrix doubles the size and then shifts by (4, 8), so red covers x 4 to 44 and blue 44
    // to 64, both y 8 to 28. The points sit close to those edges: 43 is red, 45 is blue, 3 and 29
    // are outside. The last two lie off the 64 x 64 bitmap, where a read must give 0.
    struct Case {
        int x, y;
        std::uint32_t argb;
    } cases[] = {
        {5, 9, 0xFFFF0000},   {43, 27, 0xFFFF0000}, {45, 9, 0xFF0000FF}, {63, 27, 0xFF0000FF},
        {3, 9, 0x00000000},   {5, 29, 0x00000000},  {64, 9, 0},          {-1, -1, 0},
    };
    for (auto c : cases) EXPECT_EQ(bd.getPixel32(c.x, c.y), c.argb) << c.x << "," << c.y;
    // getPixel leaves the alpha out, so the blue that reads 0xFF0000FF above is 0x0000FF here.
    EXPECT_EQ(bd.getPixel(45, 9), 0x0000FFu);
}

TEST(BitmapDraw, RotationColourTransformAndHiddenChildren) {
    auto src = flag();
    BitmapData bd(40, 40, true);
    // A quarter turn: x goes down, y goes left; shifted so the flag stays inside.
    Matrix turn = Matrix::fromTransform(20, 0, 1, 1, 90);
    ColorTransform half;
    half.alphaMultiplier = 0.5;
    half.greenOffset = 255;
    bd.draw(*src, turn, &half);
    // The turn takes (x, y) to (20 - y, x). Red lands on x 10 to 20, y 0 to 20, and blue on the
    // same columns, y 20 to 30, so (25, 5) below is outside both.
    std::uint32_t red = bd.getPixel32(15, 5), blue = bd.getPixel32(15, 25);
    // Half of 255 is 127.5, so either rounding passes.
    EXPECT_NEAR(static_cast<int>(red >> 24), 128, 1);
    EXPECT_EQ(red & 0xFFFFFF, 0xFFFF00u) << "red plus full green";
    EXPECT_EQ(blue & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(bd.getPixel32(25, 5), 0u);

    BitmapData again(40, 40, true);
    // Child 0 is the blue part. Only the drawn object's own hidden state is ignored; a hidden
    // child stays out of the picture.
    src->getChildAt(0)->setVisible(false);
    src->setVisible(false);  // the drawn object itself is drawn even when hidden
    again.draw(*src, turn);
    EXPECT_EQ(again.getPixel32(15, 5), 0xFFFF0000u);
    EXPECT_EQ(again.getPixel32(15, 25), 0u);
}

TEST(BitmapDraw, EmptyObjectsLeaveTheBitmapTransparent) {
    auto empty = std::make_shared<Sprite>();
    auto nothing = std::make_shared<Shape>();
    empty->addChild(nothing);
    auto blankText = std::make_shared<TextField>();
    empty->addChild(blankText);
    BitmapData bd(16, 16, true);
    bd.draw(*empty);
    EXPECT_TRUE(allTransparent(bd));

    BitmapData none(0, 0, true);
    none.draw(*flag());  // nothing to draw into: no fault
    EXPECT_TRUE(none.empty());
}

TEST(BitmapDraw, TextDrawsIntoASnapshotOfItsBounds) {
    auto tf = test::sceneText(0, 0, 120, 30, 18, 0xffffff);
    tf->setText("Friend");
    // The bounds are taken in the field's own coordinates, the ones draw works in. Shifting by
    // (-b.x, -b.y) puts their top left corner on pixel (0, 0).
    Rect b = tf->getBounds(tf.get());
    BitmapData snap(static_cast<int>(b.width), static_cast<int>(b.height), true);
    snap.draw(*tf, Matrix::fromTransform(-b.x, -b.y, 1, 1, 0), nullptr, true);
    int ink = 0, far = 0;
    for (int y = 0; y < snap.height(); ++y)
        for (int x = 0; x < snap.width(); ++x)
            if (snap.getPixel32(x, y) >> 24) {
                ++ink;
                // Ink may run up to 2 + textWidth + 1 columns from the left; a pixel beyond that
                // means the text is drawn wider than it is measured.
                if (x > 2 + tf->textWidth() + 1) ++far;
            }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(far, 0);
    // Edges are smooth: some ink is part-covered, and keeps the text's colour.
    bool partial = false;
    // The break leaves only the inner loop, so the outer one also tests partial. The colour check
    // thus runs on the first part-covered pixel alone.
    for (int y = 0; y < snap.height() && !partial; ++y)
        for (int x = 0; x < snap.width(); ++x) {
            std::uint32_t p = snap.getPixel32(x, y);
            // Alphas from 21 to 234 count as part-covered, which leaves out nearly clear and
            // nearly solid pixels.
            if ((p >> 24) > 20 && (p >> 24) < 235) {
                partial = true;
                // The colour read back is not dimmed by the alpha: a half-covered white pixel
                // still reads 0xFFFFFF.
                EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
                break;
            }
        }
    EXPECT_TRUE(partial);
}

TEST(BitmapDraw, SmoothingBlendsScaledBitmaps) {
    auto cells = test::checker(2, 0xFFFF0000, 0xFF0000FF);
    auto colours = [&](bool smoothing) {
        BitmapData out(20, 20, true);
        out.draw(*cells, Matrix::fromTransform(0, 0, 10, 10, 0), nullptr, smoothing);
        std::set<std::uint32_t> seen;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) seen.insert(out.getPixel32(x, y));
        return seen;
    };
    // Unsmoothed scaling only repeats source pixels, so the two colours stay two. Smoothing adds
    // mixtures where the cells meet.
    EXPECT_EQ(colours(false).size(), 2u);
    EXPECT_GT(colours(true).size(), 4u);

    // A bitmap drawn into itself reads from a copy.
    auto self = test::checker(4, 0xFFFFFFFF, 0xFF000000);
    // The shift is one pixel to the right, so (1, 0) takes what (0, 0) held before the draw.
    self->draw(*self, Matrix::fromTransform(1, 0, 1, 1, 0));
    EXPECT_EQ(self->getPixel32(1, 0), 0xFF000000u);
}

TEST(BitmapDraw, OpaqueBitmapsStayOpaqueAndVersionsMove) {
    // The fill colour has zero alpha, yet an opaque bitmap reads it back with alpha 0xFF.
    BitmapData bd(10, 10, false, 0x00336699);
    EXPECT_EQ(bd.getPixel32(0, 0), 0xFF336699u);
    // Read after construction, so the rise checked below comes from the draw alone.
    auto v = bd.version();
    auto glass = std::make_shared<Shape>();
    glass->graphics().beginFill(0xffffff, 0.5);
    glass->graphics().drawRect(0, 0, 5, 5);
    bd.draw(*glass);
    EXPECT_GT(bd.version(), v);
    std::uint32_t p = bd.getPixel32(2, 2);
    EXPECT_EQ(p >> 24, 0xFFu);
    // Half white over 0x33 is (51 + 255) / 2 = 153. The margin of 2 takes up the rounding of the
    // half alpha and of the blend.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), (0x33 + 255) / 2, 2);
    EXPECT_EQ(bd.getPixel32(7, 7), 0xFF336699u);

    BitmapData clipped(10, 10, true);
    auto solid = std::make_shared<Shape>();
    solid->graphics().beginFill(0x00ff00);
    solid->graphics().drawRect(0, 0, 10, 10);
    // The shape is 10 wide but the clip only 4, so column 2 is painted and column 6 stays clear.
    clipped.draw(*solid, {}, nullptr, false, Rect{0, 0, 4, 10});
    EXPECT_EQ(clipped.getPixel32(2, 5), 0xFF00FF00u);
    EXPECT_EQ(clipped.getPixel32(6, 5), 0u);
}
