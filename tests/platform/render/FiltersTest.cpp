// Filters against the pixels they draw: colour matrices, outer and inner glows, the
// screen blend, and their meeting with nesting, masks, scaling and values out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/render/BitmapData.h"
#include "platform/render/Renderer.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The rectangle starts at the object's own origin and the position goes into x and y, so a test
// can move the box later without redrawing it. The alpha belongs to the fill, not to the object.
std::shared_ptr<Sprite> box(double x, double y, double w, double h, std::uint32_t color, double alpha = 1) {
    auto s = std::make_shared<Sprite>();
    s->graphics().beginFill(color, alpha);
    s->graphics().drawRect(0, 0, w, h);
    s->setX(x);
    s->setY(y);
    return s;
}

// Both axes get the same blur. The fields not set here, alpha among them, keep the filter's
// defaults until a test changes them.
GlowFilter glow(std::uint32_t color, double blur, double strength, bool inner = false) {
    GlowFilter g;
    g.color = color;
    g.blurX = g.blurY = blur;
    g.strength = strength;
    g.inner = inner;
    return g;
}

// The shift picks the channel: 24 alpha, 16 red, 8 green, 0 blue. The result is a signed int, so
// differences between channels can go below zero without wrapping.
int ch(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }
int alphaOf(std::uint32_t argb) { return ch(argb, 24); }

// A snapshot of `root` (drawn in its own coordinates) in a transparent bitmap.
BitmapData snapshot(const DisplayObject& root, int w = 100, int h = 100, const Matrix& m = {}) {
    BitmapData b(w, h, true);
    b.draw(root, m);
    return b;
}

// A red 20 x 20 square at (40, 40) inside a container, carrying `glows`.
struct GlowScene {
    // The root stays at the origin, so pixel coordinates are root coordinates and the square
    // covers pixels 40 to 59 both ways. The glowing square is a child because a snapshot leaves
    // out the drawn object's own alpha and blend mode.
    std::shared_ptr<Sprite> root = std::make_shared<Sprite>();
    std::shared_ptr<Sprite> square = box(40, 40, 20, 20, 0xff0000);
    explicit GlowScene(std::vector<GlowFilter> glows) {
        square->setGlows(std::move(glows));
        root->addChild(square);
    }
};
}  // namespace

TEST(ColorMatrix, BrightnessAndSaturationAtAFewPoints) {
    struct Case {
        double brightness, saturation;
        int r, g, b;  // of 0x3366cc
    };
    // Worked from 0x3366cc, which is (51, 102, 204). Brightness 1.5 goes half the way to 255: 51 +
    // 204 / 2 = 153. The luminance is 10.8 + 72.9 + 14.7, about 98.5. Saturation 2 doubles the
    // distance from it: 98.5 + 2 x (51 - 98.5) = 3.5 for red, while blue would reach 309.5 and
    // stops at 255. With both values NaN the colour comes out unchanged.
    const Case cases[] = {
        {1, 1, 0x33, 0x66, 0xcc},
        {2, 1, 255, 255, 255},
        {0, 1, 0, 0, 0},
        {1.5, 1, 153, 178, 229},  // halfway to white
        {0.5, 1, 25, 51, 102},    // halfway to black
        {1, 0, 98, 98, 98},       // the luminance: 0.2126 r + 0.7152 g + 0.0722 b
        {1.5, 0, 177, 177, 177},  // the greyed look of a disabled button
        {1, 2, 3, 105, 255},      // twice as far from the grey, clamped
        {5, 1, 255, 255, 255},    // brightness kept within 0 to 2
        {NaN, NaN, 0x33, 0x66, 0xcc},
    };
    for (const Case& c : cases) {
        auto root = std::make_shared<Sprite>();
        auto s = box(10, 10, 30, 30, 0x3366cc);
        s->setColorMatrix(ColorMatrixFilter{c.brightness, c.saturation});
        root->addChild(s);
        std::uint32_t p = snapshot(*root, 50, 50).getPixel32(25, 25);
        // Names the row in each message, since the checks below do not stop the loop.
        std::string at = "brightness " + std::to_string(c.brightness) + " saturation " + std::to_string(c.saturation);
        EXPECT_EQ(alphaOf(p), 255) << at;
        EXPECT_NEAR(ch(p, 16), c.r, 1) << at;
        EXPECT_NEAR(ch(p, 8), c.g, 1) << at;
        EXPECT_NEAR(ch(p, 0), c.b, 1) << at;
    }
}

TEST(ColorMatrix, KeepsAlphaAndRecoloursEachChild) {
    auto root = std::make_shared<Sprite>();
    // The half alpha is in the parent's fill, so it does not pass on to the child, which comes out
    // fully opaque.
    auto parent = box(0, 0, 20, 20, 0x3366cc, 0.5);
    parent->addChild(box(30, 0, 20, 20, 0x00ff00));
    // Brightness 2 takes each colour to white whatever it was, so only the alpha still tells
    // parent and child apart.
    parent->setColorMatrix(ColorMatrixFilter{2, 1});
    root->addChild(parent);
    BitmapData b = snapshot(*root, 60, 30);
    EXPECT_NEAR(alphaOf(b.getPixel32(10, 10)), 128, 1);
    EXPECT_EQ(b.getPixel32(10, 10) & 0xFFFFFF, 0xFFFFFFu) << "white, still half transparent";
    EXPECT_EQ(b.getPixel32(40, 10), 0xFFFFFFFFu) << "the child is whitened with its parent";
    // The parent ends at x 20 and the child begins at 30. Whitening must not fill the gap, so
    // clear pixels stay clear.
    EXPECT_EQ(b.getPixel32(25, 10), 0u) << "between them nothing";
}

TEST(Glow, OuterGlowColoursOnlyOutsideTheShape) {
    GlowScene s({glow(0x00ff00, 6, 2)});
    BitmapData b = snapshot(*s.root);
    // Only the first pair names its type; the list's element type is deduced from it and the
    // others convert to it.
    for (auto [x, y] : {std::pair{41, 41}, {50, 50}, {58, 58}, {40, 59}})
        EXPECT_EQ(b.getPixel32(x, y), 0xFFFF0000u) << "inside, the square as it is, at " << x << "," << y;
    // Just outside each edge: green, half seen at least.
    for (auto [x, y] : {std::pair{38, 50}, {61, 50}, {50, 38}, {50, 61}}) {
        std::uint32_t p = b.getPixel32(x, y);
        EXPECT_GT(alphaOf(p), 100) << x << "," << y;
        EXPECT_EQ(ch(p, 16), 0) << x << "," << y;
        EXPECT_EQ(p & 0xFFFF, 0xFF00u) << "pure green at " << x << "," << y;
    }
    // The square begins at column 40, so these points are four and two columns away from it.
    EXPECT_LT(alphaOf(b.getPixel32(36, 50)), alphaOf(b.getPixel32(38, 50))) << "fading outward";
    EXPECT_EQ(b.getPixel32(30, 50), 0u) << "beyond the halo's reach";
    EXPECT_EQ(b.getPixel32(50, 70), 0u);
}

TEST(Glow, InnerGlowColoursOnlyInsideTheShape) {
    auto root = std::make_shared<Sprite>();
    // The square is 60 wide, so its middle lies 30 pixels from each edge, out of reach of a blur
    // of 6.
    auto square = box(20, 20, 60, 60, 0xff0000);
    square->setGlows({glow(0x00ff00, 6, 2, true)});
    root->addChild(square);
    BitmapData b = snapshot(*root);
    std::uint32_t edge = b.getPixel32(21, 50), centre = b.getPixel32(50, 50);
    // The inner glow recolours the edge but leaves it as opaque as the shape was.
    EXPECT_EQ(alphaOf(edge), 255);
    EXPECT_GT(ch(edge, 8), 100) << "green within the edge";
    EXPECT_LT(ch(edge, 16), 200);
    EXPECT_EQ(centre, 0xFFFF0000u) << "the middle, far from any edge, unchanged";
    EXPECT_EQ(b.getPixel32(18, 50), 0u) << "nothing outside";
    EXPECT_EQ(b.getPixel32(50, 82), 0u);

    // Where the shape goes on beyond the picture's edge, that edge is no edge of the shape.
    square->setX(-40);
    // The square now covers x -40 to 20. Column 0 is 40 pixels inside it and must stay red;
    // blurring only the visible part would take the picture's border for an edge and light it up.
    // Column 19 lies along the square's real right edge.
    BitmapData cut = snapshot(*root);
    EXPECT_EQ(cut.getPixel32(0, 50), 0xFFFF0000u);
    EXPECT_GT(ch(cut.getPixel32(19, 50), 8), 100) << "its own edge still glows";
}

TEST(Glow, StrongGlowIsASolidRimAndTheObjectsAlphaFadesIt) {
    GlowScene s({glow(0xffffff, 5, 10)});
    BitmapData b = snapshot(*s.root);
    EXPECT_EQ(b.getPixel32(39, 50), 0xFFFFFFFFu) << "strength 10 saturates the rim";

    // The alpha has to act on the finished picture, halo included: 255 x 0.5 is about 128 for
    // both. A halo made from an already faded square would still be saturated by strength 10 and
    // stay opaque.
    s.square->setAlpha(0.5);
    BitmapData faded = snapshot(*s.root);
    EXPECT_NEAR(alphaOf(faded.getPixel32(39, 50)), 128, 1) << "the halo fades with its object";
    EXPECT_NEAR(alphaOf(faded.getPixel32(50, 50)), 128, 1);
}

TEST(Glow, BlurIsInDevicePixelsWhateverTheScale) {
    // The same glow drawn at scale 1 and 4: its halo is as wide in pixels.
    auto haloWidth = [](double scale) {
        auto root = std::make_shared<Sprite>();
        // The side shrinks as the scale grows, so the square is 80 pixels wide on the bitmap at
        // each scale, from 40 to 120 after the matrix's shift.
        auto square = box(0, 0, 80 / scale, 80 / scale, 0xff0000);
        square->setGlows({glow(0x00ff00, 8, 1)});
        root->addChild(square);
        BitmapData b = snapshot(*root, 160, 160, Matrix{scale, 0, 0, scale, 40, 40});
        int w = 0;
        // Counts from just beyond the right edge and stops at the first pixel with alpha 8 or
        // less, so the faint tail does not sway the width.
        for (int x = 121; x < 160 && alphaOf(b.getPixel32(x, 80)) > 8; ++x) ++w;
        return w;
    };
    int one = haloWidth(1);
    // Without this, three halos of width 0 would be equal and pass.
    EXPECT_GT(one, 2);
    EXPECT_EQ(haloWidth(4), one);
    EXPECT_EQ(haloWidth(0.25), one);
}

TEST(Glow, GlowsApplyInOrderEachSeeingTheHalosBefore) {
    GlowScene s({glow(0x00ff00, 4, 8), glow(0x0000ff, 8, 8)});
    BitmapData b = snapshot(*s.root);
    // Column 39 touches the square. Column 34 is six columns out, where the wider blue halo must
    // outweigh the narrow green one.
    std::uint32_t first = b.getPixel32(39, 50), second = b.getPixel32(34, 50);
    EXPECT_GT(ch(first, 8), 200) << "the first halo next to the shape";
    EXPECT_GT(alphaOf(second), 60) << "the second halo around the first";
    EXPECT_GT(ch(second, 0), ch(second, 8));
}

TEST(Glow, AbsurdValuesAreClampedAndNeverHang) {
    struct Case {
        const char* name;
        double blur, strength, alpha;
        bool drawsHalo;
    };
    // drawsHalo tells whether row 50 shows anything left of the square. Strength and alpha have to
    // be usable for that as well as the blur, so a NaN in one of them is enough to take the halo
    // away.
    const Case cases[] = {
        {"NaN blur", NaN, 2, 1, false},  // no blur: the halo is the shape itself, behind it
        {"huge blur", 1e9, 255, 1, true},
        {"infinite blur", INF, 255, 1, true},
        {"negative blur", -5, 2, 1, false},  // and only vertical (blurY 5): none to the left
        {"NaN strength", 6, NaN, 1, false},
        {"huge strength", 6, 1e300, 1, true},
        {"NaN alpha", 6, 2, NaN, false},
        {"negative alpha", 6, 2, -1, false},
    };
    for (const Case& c : cases) {
        GlowFilter g = glow(0x00ff00, c.blur, c.strength);
        g.alpha = c.alpha;
        // The vertical blur gets the opposite sign, so each row with a numeric blur has one axis
        // below zero. A blur of 6 gives blurX 6 and blurY -6: the halo spreads sideways only, and
        // the scan along row 50 still meets it.
        g.blurY = -c.blur;
        GlowScene s({g});
        BitmapData b = snapshot(*s.root);
        EXPECT_EQ(b.getPixel32(50, 50), 0xFFFF0000u) << c.name;
        // Row 5 is far above the square's rows 40 to 59. Even the huge blurs leave it clear,
        // because their vertical part is negative and spreads nothing upward.
        EXPECT_EQ(b.getPixel32(5, 5), 0u) << c.name;
        bool halo = false;
        // Columns 0 to 39 lie outside the square, so one pixel with some alpha there proves a
        // halo.
        for (int x = 0; x < 40; ++x) halo = halo || alphaOf(b.getPixel32(x, 50)) > 0;
        EXPECT_EQ(halo, c.drawsHalo) << c.name;
    }
    // A blur beyond the cap draws as the cap.
    GlowScene capped({glow(0x00ff00, 1e9, 20)}), cap({glow(0x00ff00, 255, 20)});
    BitmapData a = snapshot(*capped.root), b = snapshot(*cap.root);
    // The cap is 255, so a blur of 1e9 must give the same pixels. Here both axes are blurred,
    // unlike in the table above.
    for (int x = 0; x < 100; x += 7) EXPECT_EQ(a.getPixel32(x, 50), b.getPixel32(x, 50)) << x;
}

TEST(Glow, EmptyOffscreenAndUnplaceableObjectsAreHarmless) {
    auto root = std::make_shared<Sprite>();
    auto empty = std::make_shared<Sprite>();
    empty->setGlows({glow(0x00ff00, 10, 4)});
    root->addChild(empty);
    // Ten million pixels away, far beyond what the widest blur of 255 can reach.
    auto far = box(1e7, 1e7, 20, 20, 0xff0000);
    far->setGlows({glow(0x00ff00, 255, 255)});
    root->addChild(far);
    auto odd = std::make_shared<Shape>();
    odd->graphics().beginFill(0xff0000);
    odd->graphics().drawRect(NaN, 0, 10, 10);
    odd->setGlows({glow(0x00ff00, 10, 4)});
    odd->setColorMatrix(ColorMatrixFilter{2, 0});
    root->addChild(odd);
    auto flat = box(10, 10, 20, 20, 0xff0000);
    // A vertical scale of zero leaves the square no area and its matrix no inverse, so there is no
    // shape for the glow to surround.
    flat->setScaleY(0);
    flat->setGlows({glow(0x00ff00, 10, 4)});
    root->addChild(flat);
    BitmapData b = snapshot(*root);
    // Looks at every third pixel. The ASSERT ends the test at the first mark, so a painted picture
    // does not report a thousand failures.
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; x += 3) ASSERT_EQ(b.getPixel32(x, y), 0u) << x << "," << y;

    // Just out of sight, the halo still reaches in.
    auto edge = std::make_shared<Sprite>();
    // The square covers x -21 to -1 and has no pixel in the picture, but its halo reaches column
    // 0. Skipping objects by their bounds alone, without the glow's reach, would lose it.
    auto left = box(-21, 40, 20, 20, 0xff0000);
    left->setGlows({glow(0x00ff00, 8, 4)});
    edge->addChild(left);
    EXPECT_GT(alphaOf(snapshot(*edge).getPixel32(0, 50)), 0);
}

TEST(ScreenBlend, LightensWhatLiesBelowByItsFormula) {
    auto stage = Stage::create(60, 30);
    stage->addChild(box(0, 0, 60, 30, 0x804020));
    auto top = box(20, 0, 40, 30, 0x2060a0);
    top->setBlendMode(BlendMode::Screen);
    // Its x counts from its parent's, so it covers stage columns 40 to 60. The samples below thus
    // meet the base alone at 10, the top's own fill at 30 and the child at 50.
    auto inner = box(20, 0, 20, 30, 0xff0000);  // the children are screened with it
    top->addChild(inner);
    stage->addChild(top);
    Renderer r(60, 30);
    r.render(*stage);
    const BitmapData& img = *r.image();
    // Works in doubles and leaves rounding to the margins of the checks. For green at column 30,
    // 0x40 and 0x60 give 255 - 191 x 159 / 255, about 136.
    auto screen = [](int a, int b) { return 255 - (255 - a) * (255 - b) / 255.0; };
    EXPECT_EQ(img.getPixel32(10, 15), 0xFF804020u) << "left of it, untouched";
    std::uint32_t p = img.getPixel32(30, 15);
    EXPECT_NEAR(ch(p, 16), screen(0x80, 0x20), 1);
    EXPECT_NEAR(ch(p, 8), screen(0x40, 0x60), 1);
    EXPECT_NEAR(ch(p, 0), screen(0x20, 0xa0), 1);
    // The red child hides its parent's fill before the whole is screened, so blue stays 0x20. If
    // the parent's fill were screened onto the stage by itself first, blue would already be about
    // 172 here.
    std::uint32_t q = img.getPixel32(50, 15);
    EXPECT_NEAR(ch(q, 16), 255, 1);
    EXPECT_NEAR(ch(q, 8), screen(0x40, 0), 1);
    EXPECT_NEAR(ch(q, 0), screen(0x20, 0), 1);

    // Half faded: halfway between what lies below and the screened colour.
    top->setAlpha(0.5);
    r.render(*stage);
    // Blue goes from 32 halfway to the screened 172, about 102. The image is asked for again after
    // the second render.
    EXPECT_NEAR(ch(r.image()->getPixel32(30, 15), 0), (0x20 + screen(0x20, 0xa0)) / 2, 2);
}

TEST(ScreenBlend, ASnapshotLeavesOutItsSourcesOwnBlendButNotItsChildrens) {
    auto source = box(0, 0, 20, 20, 0x2060a0);
    source->setBlendMode(BlendMode::Screen);
    BitmapData b(20, 20, true, 0xFF804020);
    b.draw(*source);
    EXPECT_EQ(b.getPixel32(10, 10), 0xFF2060A0u) << "drawn over, as its alpha would be left out";

    auto root = std::make_shared<Sprite>();
    root->addChild(box(0, 0, 20, 20, 0x804020));
    // The same object, now as a child, keeps its screen blend: blue becomes about 172 instead of
    // the plain 0xa0 it had as the drawn object.
    root->addChild(source);
    BitmapData c(20, 20, true);
    c.draw(*root);
    EXPECT_NEAR(ch(c.getPixel32(10, 10), 0), 255 - (255 - 0x20) * (255 - 0xa0) / 255.0, 1);
}

TEST(Filters, NestedFiltersGreyAChildsHaloWithItsParent) {
    auto root = std::make_shared<Sprite>();
    // The parent draws nothing itself, so its filter has only the child's picture to work on, halo
    // included.
    auto parent = std::make_shared<Sprite>();
    auto child = box(40, 40, 20, 20, 0xff0000);
    child->setGlows({glow(0x00ff00, 6, 4)});
    parent->addChild(child);
    parent->setColorMatrix(ColorMatrixFilter{1, 0});
    root->addChild(parent);
    BitmapData b = snapshot(*root);
    std::uint32_t halo = b.getPixel32(38, 50), inside = b.getPixel32(50, 50);
    EXPECT_GT(alphaOf(halo), 100);
    EXPECT_NEAR(ch(halo, 16), ch(halo, 8), 1) << "grey";
    EXPECT_NEAR(ch(halo, 8), ch(halo, 0), 1);
    // Red alone gives 0.2126 x 255, about 54, in each channel.
    EXPECT_NEAR(ch(inside, 16), 54, 1) << "red's luminance";
    EXPECT_NEAR(ch(inside, 0), 54, 1);

    // The parent's own glow surrounds the child's.
    parent->setGlows({glow(0x0000ff, 4, 8)});
    // With the grey taken off again, the child's green and the parent's blue can be told apart.
    parent->setColorMatrix(std::nullopt);
    BitmapData c = snapshot(*root);
    EXPECT_GT(ch(c.getPixel32(38, 50), 8), 100) << "the child's green halo";
    // Five columns out from the square, past most of the child's green halo. The blue there grows
    // from the outline of the square together with its halo.
    std::uint32_t outer = c.getPixel32(35, 50);
    EXPECT_GT(alphaOf(outer), 100);
    EXPECT_GT(ch(outer, 0), 200) << "the parent's blue beyond it";
    EXPECT_EQ(c.getPixel32(30, 50), 0u);
}

TEST(Filters, MaskClipsTheObjectWithItsHalo) {
    auto stage = Stage::create(100, 100);
    auto square = box(40, 40, 20, 20, 0xff0000);
    square->setGlows({glow(0x00ff00, 8, 4)});
    // The mask ends at x 50, the middle of the square, so both the square and its halo have a part
    // on each side of it.
    auto mask = box(0, 0, 50, 100, 0xffffff);  // the left half
    stage->addChild(mask);
    stage->addChild(square);
    square->setMask(mask);
    Renderer r(100, 100);
    // An opaque black background gives the pixels cut away by the mask an exact value to compare
    // with.
    r.setBackground(0xFF000000);
    r.render(*stage);
    const BitmapData& img = *r.image();
    EXPECT_EQ(img.getPixel32(45, 50), 0xFFFF0000u) << "under the mask";
    EXPECT_GT(ch(img.getPixel32(38, 50), 8), 100) << "the halo under the mask";
    EXPECT_EQ(img.getPixel32(55, 50), 0xFF000000u) << "the square beyond the mask";
    EXPECT_EQ(img.getPixel32(62, 50), 0xFF000000u) << "the halo beyond the mask";
}

TEST(Filters, ColourTransformActsAfterTheFilters) {
    GlowScene s({glow(0x00ff00, 6, 4)});
    // If the transform acted before the glow, the halo would bring in its own green afterwards and
    // keep it. The square has no green to lose and stays pure red.
    ColorTransform noGreen;
    noGreen.greenMultiplier = 0;
    s.square->setColorTransform(noGreen);
    BitmapData b = snapshot(*s.root);
    EXPECT_EQ(ch(b.getPixel32(38, 50), 8), 0) << "the halo's green is taken out with the rest";
    EXPECT_EQ(b.getPixel32(50, 50), 0xFFFF0000u);
}

TEST(Filters, ACachedFrameKeepsItsGlowAndRedrawsWhenAFilterChanges) {
    auto stage = Stage::create(100, 100);
    GlowScene s({glow(0xffffff, 5, 10)});
    stage->addChild(s.root);
    Renderer r(100, 100);
    r.render(*stage);
    std::uint32_t onScreen = r.image()->getPixel32(39, 50);
    EXPECT_EQ(onScreen, 0xFFFFFFFFu);
    EXPECT_EQ(snapshot(*s.root).getPixel32(39, 50), onScreen) << "the snapshot has the same glow";

    // With nothing changed since the last frame, render returns false and draws no new one.
    EXPECT_FALSE(r.render(*stage));
    s.square->setGlows({});
    EXPECT_TRUE(r.render(*stage)) << "a filter change redraws";
    // With the glow gone, the pixel beside the square falls back to the black background.
    EXPECT_EQ(r.image()->getPixel32(39, 50), 0xFF000000u);
}
