// The screen renderer: the drawn picture, and frames skipped when nothing changed.
#include <gtest/gtest.h>

#include <filesystem>

#include "RenderSupport.h"
#include "SceneBuilder.h"
#include "platform/render/Renderer.h"
#include "platform/display/Stage.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {
// The fill is drawn from the shape's own origin and placed with setX and setY, so a test can move
// the square later without touching its graphics.
std::shared_ptr<Shape> square(double x, double y, double size, std::uint32_t color) {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(color);
    s->graphics().drawRect(0, 0, size, size);
    s->setX(x);
    s->setY(y);
    return s;
}

// Columns of a row that hold ink brighter than the background.
std::pair<int, int> inkSpan(const BitmapData& img, int y0, int y1) {
    // An empty band leaves these start values in place and gives {width, -1}, which the caret test
    // reads as "no ink". Brightness is judged by the blue byte alone, so white text counts while
    // pure red or green would not.
    int left = img.width(), right = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.getPixel32(x, y) & 0xFF) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}
}  // namespace

TEST(Renderer, SceneMatchesReference) {
    auto stage = test::buildScene();
    Renderer r(320, 240);
    // The renderer has the same 320 by 240 size as the stage that buildScene makes.
    ASSERT_TRUE(r.render(*stage));
    test::expectMatchesReference(*r.image(), "scene");
}

TEST(Renderer, FrameWithNothingChangedIsNotDrawnAgain) {
    auto stage = Stage::create(100, 100);
    auto a = square(10, 10, 20, 0xff0000);
    stage->addChild(a);
    auto cells = test::checker(2, 0xFFFFFFFF, 0xFF000000);
    auto bitmap = std::make_shared<Bitmap>(cells);
    bitmap->setX(50);
    stage->addChild(bitmap);
    // This mask is never added to the stage, so a change to it can only be noticed through the
    // shape that uses it.
    auto offTreeMask = square(0, 0, 100, 0);
    a->setMask(offTreeMask);
    auto input = std::make_shared<TextField>();
    input->setInput(true);
    stage->addChild(input);

    Renderer r(100, 100);
    EXPECT_TRUE(r.render(*stage));
    // With nothing touched since the first frame, render reports false, and both calls are counted
    // as skipped rather than drawn.
    EXPECT_FALSE(r.render(*stage));
    EXPECT_FALSE(r.render(*stage));
    EXPECT_EQ(r.framesDrawn(), 1u);
    EXPECT_EQ(r.framesSkipped(), 2u);

    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a moved child", [&] { a->setX(12); }},
        {"a new child", [&] { stage->addChild(square(0, 0, 5, 0xff)); }},
        {"a removed child", [&] { stage->removeChildAt(stage->numChildren() - 1); }},
        {"a redrawn shape", [&] { a->graphics().drawRect(0, 0, 3, 3); }},
        {"pixels of a shown bitmap", [&] { cells->setPixel32(0, 0, 0xFF00FF00); }},
        {"a hidden child", [&] { bitmap->setVisible(false); }},
        {"a mask outside the tree", [&] { offTreeMask->setX(5); }},
        {"the focus", [&] { stage->setFocus(input); }},
        {"a forced frame", [] {}},
    };
    // The cases run on one stage and build on each other, so their order matters: the removed
    // child is the one added just before, and the bitmap's pixels must change while it is still
    // visible. The second render in each round shows that a change causes one redraw and not a
    // lasting one.
    for (auto& c : cases) {
        c.change();
        // This case changes nothing, so its redraw can come only from the second argument of
        // render.
        bool forced = std::string(c.what) == "a forced frame";
        EXPECT_TRUE(r.render(*stage, forced)) << c.what;
        EXPECT_FALSE(r.render(*stage)) << c.what << ", then nothing";
    }

    // Changes inside a hidden subtree only show when it shows again.
    auto hidden = std::make_shared<Sprite>();
    auto inner = square(0, 0, 10, 0xff00);
    hidden->addChild(inner);
    hidden->setVisible(false);
    stage->addChild(hidden);
    EXPECT_TRUE(r.render(*stage));
    // The move happens while the parent is hidden and must not be lost. The square now covers
    // columns 20 to 29, so pixel (25, 5) is green only if the new place is used; at its old place
    // it ended at column 9.
    inner->setX(20);
    hidden->setVisible(true);
    EXPECT_TRUE(r.render(*stage));
    EXPECT_EQ(r.image()->getPixel32(25, 5), 0xFF00FF00u);
}

TEST(Renderer, AlphaFadesEachChildAndColorTransformsTint) {
    auto stage = Stage::create(100, 40);
    auto group = std::make_shared<Sprite>();
    group->addChild(square(0, 0, 20, 0xffffff));
    group->addChild(square(10, 0, 20, 0xffffff));
    // The squares overlap from column 10 to 19. One white layer at half alpha over black gives
    // about 128, and the second on top gives 128 + 127 / 2, about 191. Fading the group as one
    // flat picture would give 128 in the overlap as well.
    group->setAlpha(0.5);
    stage->addChild(group);
    auto tinted = square(50, 0, 20, 0x336699);
    ColorTransform ct;
    // For 0x336699 red becomes 0x33 * 0 + 200 = 200, green stays 0x66, and blue becomes 153 * 0.5
    // = 76.5, hence the tolerance of 1 for rounding.
    ct.redMultiplier = 0;
    ct.redOffset = 200;
    ct.blueMultiplier = 0.5;
    tinted->setColorTransform(ct);
    stage->addChild(tinted);
    auto gone = square(80, 0, 20, 0xffffff);
    gone->setAlpha(0);
    stage->addChild(gone);

    Renderer r(100, 40);
    r.render(*stage);
    const auto& img = *r.image();
    auto grey = [&](int x) { return static_cast<int>(img.getPixel32(x, 10) & 0xFF); };
    EXPECT_NEAR(grey(5), 128, 2);
    EXPECT_NEAR(grey(15), 191, 2) << "the overlap shows through";
    EXPECT_NEAR(grey(25), 128, 2);
    std::uint32_t t = img.getPixel32(60, 10);
    EXPECT_EQ((t >> 16) & 0xFF, 200u);
    EXPECT_EQ((t >> 8) & 0xFF, 0x66u);
    EXPECT_NEAR(static_cast<int>(t & 0xFF), 0x99 / 2, 1);
    // A child with alpha 0 leaves the opaque black background as it was.
    EXPECT_EQ(img.getPixel32(90, 10), 0xFF000000u);
}

TEST(Renderer, MasksClipToTheirShapes) {
    auto stage = Stage::create(100, 100);
    auto holder = std::make_shared<Sprite>();
    // The offset checks that mask and content share the holder's placement: the circle's centre
    // (40, 40) lands at (50, 40) on the stage.
    holder->setX(10);
    stage->addChild(holder);
    auto content = square(0, 0, 80, 0x00ff00);
    holder->addChild(content);
    auto mask = std::make_shared<Shape>();
    // The mask is filled with black, yet the content must show in its own green: the mask gives
    // only the outline.
    mask->graphics().beginFill(0);
    mask->graphics().drawCircle(40, 40, 20);
    holder->addChild(mask);
    content->setMask(mask);

    Renderer r(100, 100);
    r.render(*stage);
    const auto& img = *r.image();
    EXPECT_EQ(img.getPixel32(50, 40), 0xFF00FF00u) << "inside the circle";
    EXPECT_EQ(img.getPixel32(15, 5), 0xFF000000u) << "outside it";
    // The circle reaches from row 20 to row 60 on this column, so row 25 is just inside it and row
    // 15 just outside.
    EXPECT_EQ(img.getPixel32(50, 25), 0xFF00FF00u);
    EXPECT_EQ(img.getPixel32(50, 15), 0xFF000000u);

    // The mask moves with its own placement; removing it shows everything.
    mask->setY(30);
    // The centre is now at (50, 70), so row 40 falls outside the circle. The reference img was
    // taken before this frame, so these checks also need the renderer to keep drawing into the
    // same image.
    r.render(*stage);
    EXPECT_EQ(img.getPixel32(50, 40), 0xFF000000u);
    EXPECT_EQ(img.getPixel32(50, 70), 0xFF00FF00u);
    content->setMask(nullptr);
    r.render(*stage);
    EXPECT_EQ(img.getPixel32(15, 5), 0xFF00FF00u);
    EXPECT_FALSE(mask->isMask());
}

TEST(Renderer, HtmlShowsItsFormattingNotItsTags) {
    auto stage = Stage::create(300, 40);
    auto html = test::sceneText(0, 0, 300, 40, 20, 0xffffff);
    // The field's default colour is white and the word is red, so any pure white pixel would be
    // text drawn outside the font tag.
    html->setHtmlText("<font color='#ff0000'>red</font>");
    stage->addChild(html);
    Renderer r(300, 40);
    r.render(*stage);
    const auto& img = *r.image();
    int red = 0, white = 0, right = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) {
            std::uint32_t p = img.getPixel32(x, y);
            // The limits skip the faint edge pixels of the letters. Through the comma, right moves
            // only when a red pixel is found.
            if (((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 40) ++red, right = std::max(right, x);
            if ((p & 0xFFFFFF) == 0xFFFFFF) ++white;
        }
    EXPECT_GT(red, 30);
    EXPECT_EQ(white, 0);
    EXPECT_LE(right, 2 + html->textWidth() + 1) << "only the word is drawn, not the tags";
}

TEST(Renderer, PersianInkStandsAtTheRight) {
    auto stage = Stage::create(300, 40);
    auto fa = test::sceneText(0, 0, 300, 40, 20, 0xffffff);
    fa->setText("سلام دنیا");
    stage->addChild(fa);
    Renderer r(300, 40);
    r.render(*stage);
    auto [left, right] = inkSpan(*r.image(), 0, 40);
    // Text 80 wide, for example, must start beyond column 300 - 2 - 80 - 2 = 216. Text set from
    // the left would start near column 2 and fail.
    EXPECT_GT(left, 300 - 2 - fa->textWidth() - 2);
    EXPECT_GE(right, 300 - 6);

    // The same field is used again, so the side must follow the current text and not stay at the
    // right from the Persian one.
    fa->setText("hello");
    r.render(*stage);
    auto span = inkSpan(*r.image(), 0, 40);
    EXPECT_LE(span.first, 4);
    EXPECT_LT(span.second, 80);
}

TEST(Renderer, FocusedInputShowsACaret) {
    auto stage = Stage::create(100, 30);
    auto tf = test::sceneText(0, 0, 100, 30, 16, 0xffffff);
    tf->setInput(true);
    stage->addChild(tf);
    Renderer r(100, 30);
    r.render(*stage);
    // An empty input without focus draws nothing at all, so ink seen later can only be the caret.
    EXPECT_EQ(inkSpan(*r.image(), 0, 30).second, -1);
    stage->setFocus(tf);
    r.render(*stage);
    auto [left, right] = inkSpan(*r.image(), 0, 30);
    // Equal ends mean that the caret is a single column wide, at column 2.
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 2);
}

TEST(Renderer, ImageWritesAndReadsBackAsPng) {
    auto stage = test::buildScene();
    Renderer r(320, 240);
    r.render(*stage);
    std::string path = (std::filesystem::path(::testing::TempDir()) / "zolkavra-render-roundtrip.png").string();
    ASSERT_TRUE(PngWriter::write(*r.image(), path));
    auto back = PngWriter::read(path);
    ASSERT_TRUE(back);
    // Tolerance 0 asks for every pixel to come back exactly, as PNG is lossless.
    EXPECT_EQ(test::compareImages(*r.image(), *back, 0).pixelsOver, 0);
    std::string error;
    // Cutting the last four characters removes ".png" and leaves the name of a file that was not
    // written, so reading must fail with a message.
    EXPECT_FALSE(PngWriter::read(path.substr(0, path.size() - 4), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(PngWriter::write(BitmapData(0, 0), path, &error));
}
