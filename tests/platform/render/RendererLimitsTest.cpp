// What the renderer cannot draw (sizes far beyond any screen, placements that are not
// numbers) is skipped and the rest of the frame is drawn; bitmaps beyond the platform's
// limit are refused before their pixels are taken.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SceneBuilder.h"
#include "platform/core/PlatformLog.h"
#include "platform/render/Renderer.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Whole ARGB words, alpha included, so a pixel that is only partly covered does not pass for one
// of them.
constexpr std::uint32_t GREEN = 0xFF00FF00u, RED = 0xFFFF0000u, BLACK = 0xFF000000u;

// A red square over the whole 100 x 100 stage.
std::shared_ptr<Shape> cover() {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(0xff0000);
    s->graphics().drawRect(0, 0, 100, 100);
    return s;
}

// The fill begins before the callback runs, so a row only has to add its path. If that path were
// painted by mistake, it would show red.
std::shared_ptr<Shape> drawn(const std::function<void(Graphics&)>& draw) {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(0xff0000);
    draw(s->graphics());
    return s;
}

// Changes the object in place and hands back the same pointer, so a table row can build and alter
// it in one expression. The concrete type is kept, which lets the callback use the setters of T.
template <class T, class F>
std::shared_ptr<T> with(std::shared_ptr<T> o, F change) {
    change(*o);
    return o;
}

// Both checker colours are the same red, so scaling cannot mix in another colour.
std::shared_ptr<Bitmap> redBitmap() { return std::make_shared<Bitmap>(test::checker(4, 0xFFFF0000, 0xFFFF0000)); }

// The row holds a function, not an object, so each test builds its own scene when it runs. Rows
// that leave out the last field expect the object to be skipped.
struct Odd {
    const char* what;
    std::function<DisplayObjectPtr()> make;
    bool drawn = false;  // drawn after all, as the red cover
};

// GoogleTest finds this overload by the argument's type and prints the row's text instead of its
// raw bytes.
void PrintTo(const Odd& o, std::ostream* os) { *os << o.what; }

// The rows place something red in the scene, on its own or behind a mask, so a picture drawn by
// mistake over the centre does not read black there.
const Odd kOdd[] = {
    {"corner radius of 1e50", [] { return drawn([](Graphics& g) { g.drawRoundRect(-1e50, -1e50, 2e50, 2e50, 2e50); }); }},
    {"scale of 1e40", [] {
         // The shape itself is an ordinary 100 x 100; only the scale takes it out of range. 100 x
         // 1e40 is 1e42, fine for a double but past the largest float, about 3.4e38.
         return with(drawn([](Graphics& g) { g.drawRoundRect(0, 0, 100, 100, 20); }), [](Shape& s) {
                         s.setScaleX(1e40);
                         s.setScaleY(1e40);
                     });
     }},
    {"stroke 1e30 wide", [] {
         auto s = std::make_shared<Shape>();
         // The outlined box is only 10 x 10, so the size that cannot be drawn comes from the
         // line's width and not from the path.
         s->graphics().lineStyle(1e30, 0xff0000);
         s->graphics().drawRect(40, 40, 10, 10);
         return s;
     }},
    {"path out to 1e300", [] {
         return drawn([](Graphics& g) {
             g.moveTo(0, 0);
             g.lineTo(1e300, 0);
             g.lineTo(0, 1e300);
         });
     }},
    {"stroked curve through 1e300", [] {
         auto s = std::make_shared<Shape>();
         s->graphics().lineStyle(200, 0xff0000);
         s->graphics().moveTo(0, 50);
         // Both ends of the curve lie on the stage; only the control point is far out. A check of
         // the end points alone would let it through.
         s->graphics().curveTo(1e300, 1e300, 100, 50);
         return s;
     }},
    {"rectangle NaN wide", [] { return drawn([](Graphics& g) { g.drawRect(0, 0, NaN, 100); }); }},
    {"rectangle at NaN", [] { return drawn([](Graphics& g) { g.drawRect(NaN, 0, 100, 100); }); }},
    {"path through NaN", [] {
         return drawn([](Graphics& g) {
             g.moveTo(0, 0);
             g.lineTo(100, NaN);
             g.lineTo(0, 100);
         });
     }},
    {"x of NaN", [] { return with(cover(), [](Shape& s) { s.setX(NaN); }); }},
    {"y of infinity", [] { return with(cover(), [](Shape& s) { s.setY(INF); }); }},
    {"scaleX of NaN", [] { return with(cover(), [](Shape& s) { s.setScaleX(NaN); }); }},
    {"scaleY of -infinity", [] { return with(cover(), [](Shape& s) { s.setScaleY(-INF); }); }},
    {"rotation of NaN", [] { return with(cover(), [](Shape& s) { s.setRotation(NaN); }); }},
    {"width of infinity", [] { return with(cover(), [](Shape& s) { s.setWidth(INF); }); }},
    {"height of NaN", [] { return with(cover(), [](Shape& s) { s.setHeight(NaN); }); }},
    {"alpha of NaN on a tinted bitmap", [] {
         auto b = redBitmap();
         b->setScaleX(25);
         b->setScaleY(25);
         ColorTransform ct;
         ct.greenOffset = 40;
         b->setColorTransform(ct);
         // Set last, so the NaN stands whatever the colour transform does to the alpha.
         b->setAlpha(NaN);
         return b;
     }},
    {"alpha of infinity on a tinted container", [] {
         auto s = std::make_shared<Sprite>();
         s->addChild(cover());
         ColorTransform ct;
         ct.alphaOffset = -10;
         s->setColorTransform(ct);
         s->setAlpha(INF);
         return s;
     }},
    {"colour offset of NaN", [] {
         ColorTransform ct;
         ct.redOffset = NaN;
         return with(cover(), [ct](Shape& s) { s.setColorTransform(ct); });
     }},
    {"container at NaN", [] {
         auto s = std::make_shared<Sprite>();
         s->addChild(cover());
         // The child is sound in itself and gets the NaN only through its parent's placement, so
         // the whole branch has to be skipped.
         s->setX(NaN);
         return s;
     }},
    {"text box of infinite width", [] {
         auto tf = test::sceneText(0, 0, 100, 100, 90, 0xff0000, true);
         tf->setText("MM");
         tf->setWidth(INF);
         return tf;
     }},
    {"text at a scale of 1e40", [] {
         auto tf = test::sceneText(0, 0, 100, 100, 90, 0xff0000, true);
         tf->setText("MM");
         tf->setScaleX(1e40);
         tf->setScaleY(1e40);
         return tf;
     }},
    {"bitmap at a scale of 1e40", [] {
         auto b = redBitmap();
         b->setScaleX(1e40);
         b->setScaleY(1e40);
         return b;
     }},
    {"mask with a corner radius of 1e50", [] {
         auto holder = std::make_shared<Sprite>();
         auto content = cover();
         holder->addChild(content);
         auto mask = drawn([](Graphics& g) { g.drawRoundRect(-1e50, -1e50, 2e50, 2e50, 2e50); });
         holder->addChild(mask);
         // The content is drawable and only its mask is not. The row still expects nothing:
         // content whose mask cannot be drawn disappears and is not shown unmasked.
         content->setMask(mask);
         return holder;
     }},
    // Odd values that still make a drawable picture.
    {"corner radius of NaN, drawn square", [] { return drawn([](Graphics& g) { g.drawRoundRect(0, 0, 100, 100, NaN); }); },
     true},
    {"scale of 1e40 undone inside", [] {
         // The two scales multiply to about 1, so the inner square fills the stage as usual. A
         // container must therefore not be dropped for its own scale; only the combined placement
         // of what is drawn counts.
         auto outer = std::make_shared<Sprite>();
         outer->setScaleX(1e40);
         outer->setScaleY(1e40);
         auto inner = cover();
         inner->setScaleX(1e-40);
         inner->setScaleY(1e-40);
         outer->addChild(inner);
         return outer;
     },
     true},
};

// Holds nothing itself; it ties the suite's name to the type of the table's rows.
class RendererSkips : public ::testing::TestWithParam<Odd> {};

std::string oddName(const ::testing::TestParamInfo<Odd>& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so "x of NaN" becomes x_of_NaN.
    // Rows must still differ after this, since names in a suite have to be unique. The cast is
    // needed because isalnum is undefined for negative char values.
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

}  // namespace

// The odd object is stacked between two green squares, one at the top left drawn before it and one
// at the bottom right drawn after it. The centre belongs to neither, so it shows whether the odd
// object itself was drawn.
TEST_P(RendererSkips, WhatItCannotDrawAndDrawsTheRest) {
    auto stage = Stage::create(100, 100);
    auto below = std::make_shared<Shape>();
    below->graphics().beginFill(0x00ff00);
    below->graphics().drawRect(0, 0, 30, 30);
    stage->addChild(below);
    stage->addChild(GetParam().make());
    auto above = std::make_shared<Shape>();
    above->graphics().beginFill(0x00ff00);
    above->graphics().drawRect(70, 70, 30, 30);
    stage->addChild(above);

    Renderer r(100, 100);
    // The frame counts as drawn even when one object in it is skipped.
    ASSERT_TRUE(r.render(*stage));
    const auto& img = *r.image();
    EXPECT_EQ(img.getPixel32(85, 85), GREEN) << "what comes after is drawn";
    if (GetParam().drawn) {
        EXPECT_EQ(img.getPixel32(50, 50), RED);
    } else {
        // Skipping must leave what lies below untouched. In the drawn rows the red covers this
        // point, so it is checked only here.
        EXPECT_EQ(img.getPixel32(10, 10), GREEN);
        EXPECT_EQ(img.getPixel32(50, 50), BLACK);
    }

    // Drawing into a bitmap goes the same way.
    BitmapData bd(100, 100, true);
    bd.draw(*stage);
    EXPECT_EQ(bd.getPixel32(85, 85), GREEN);
    // A transparent bitmap has no background, so a skipped object leaves 0 here where the renderer
    // shows black.
    EXPECT_EQ(bd.getPixel32(50, 50), GetParam().drawn ? RED : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, RendererSkips, ::testing::ValuesIn(kOdd), oddName);

TEST(BitmapLimits, SizesBeyondThePlatformsLimitGiveAnEmptyBitmap) {
    std::vector<std::string> reports;
    // The sink holds a reference to reports and must be taken out before that vector goes out of
    // scope, as the last line of the test does.
    setPlatformLogSink([&](const std::string&, const std::string& text) { reports.push_back(text); });
    struct Size {
        int w, h;
    };
    // Each size breaks the limit on a side, the limit on the total, or both. 8191 is the longest
    // side allowed. 4097 x 4096 has both sides in range but makes 16781312 pixels, too many.
    // INT_MAX squared does not fit an int, so the product has to be taken in a wider type.
    const Size beyond[] = {{40000, 40000}, {8192, 1}, {1, 8192}, {8191, 2049}, {4097, 4096}, {INT_MAX, INT_MAX}};
    for (auto s : beyond) {
        // Cleared for each size, so the count below belongs to this bitmap alone.
        reports.clear();
        BitmapData bd(s.w, s.h, false, 0xFFFF0000);
        EXPECT_TRUE(bd.empty()) << s.w << " x " << s.h;
        EXPECT_EQ(bd.width(), 0);
        EXPECT_EQ(bd.data(), nullptr) << "no pixels taken";
        EXPECT_EQ(bd.getPixel32(0, 0), 0u);
        // Writing into a refused bitmap does nothing and adds no second report, which is why
        // exactly one is expected after these calls.
        bd.fillRect(0, 0, 10, 10, 0xFFFFFFFF);
        bd.setPixel32(1, 1, 0xFFFFFFFF);
        ASSERT_EQ(reports.size(), 1u) << s.w << " x " << s.h;
        EXPECT_NE(reports[0].find("[BitmapData] " + std::to_string(s.w) + " x " + std::to_string(s.h) + " pixels is beyond"),
                  std::string::npos)
            << reports[0];
    }

    reports.clear();
    // The first two are the longest sides allowed. Zero and negative sizes give an empty bitmap
    // too, but without a report: -3 x 5 has width 0.
    const Size within[] = {{8191, 1}, {1, 8191}, {0, 0}, {-3, 5}};
    for (auto s : within) {
        BitmapData bd(s.w, s.h);
        EXPECT_EQ(bd.width(), std::max(0, s.w));
        EXPECT_EQ(bd.empty(), s.w <= 0 || s.h <= 0);
    }
    EXPECT_TRUE(reports.empty());

    struct Fit {
        double w, h;
        bool fits;
    };
    // Takes doubles, so a computed size can be tested before it is turned into an int. 8191 x 2048
    // is 16775168 pixels and fits; one more row makes 16783359 and does not. 8191.5 is already too
    // long. A side below zero passes as empty, even -INF, but 0 x 1e300 fails, because each side
    // must keep to the limit even when the area is zero.
    const Fit fits[] = {{8191, 2048, true}, {8191, 2049, false}, {8191.5, 1, false}, {1, 16777216, false},
                        {NaN, 1, false},    {1, INF, false},     {-INF, 5, true},    {0, 1e300, false}};
    for (auto f : fits) EXPECT_EQ(BitmapData::fits(f.w, f.h), f.fits) << f.w << " x " << f.h;

    // A renderer asked for such a screen has nothing to draw into, and says so.
    Renderer r(100000, 100000);
    EXPECT_EQ(r.width(), 0);
    auto stage = Stage::create(100, 100);
    stage->addChild(cover());
    // The stage has something to show, so false here comes from the renderer's empty bitmap and
    // not from an empty scene.
    EXPECT_FALSE(r.render(*stage, true));
    setPlatformLogSink(nullptr);
}
