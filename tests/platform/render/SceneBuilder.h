/*
 * Builds a fixed 320 by 240 stage that puts gradients, text, outlines, transforms, bitmaps,
 * fading, masking and tinting into one picture. buildScene adds the children from back to front
 * and uses sceneText and checker, which other renderer tests also call for scenes of their own. It
 * takes no input and uses no time or chance, so each call describes the same picture. Changing a
 * number or the order of the addChild calls changes what is compared with the reference.
 */
#pragma once
// A small scene with a bit of everything the renderer draws, for the reference image.
#include <cmath>
#include <memory>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

namespace zolkavra::test {

// Returns a field with its format, box and place set but no text. The format goes in as the
// default, so callers set the text afterwards, and the field still has to be added to a parent.
inline platform::TextFieldPtr sceneText(double x, double y, double w, double h, double size, std::uint32_t color,
                                        bool bold = false) {
    auto tf = std::make_shared<platform::TextField>();
    platform::TextFormat f;
    f.size = size;
    f.color = color;
    f.bold = bold;
    tf->setDefaultTextFormat(f);
    tf->setBoxSize(w, h);
    tf->setX(x);
    tf->setY(y);
    return tf;
}

inline platform::BitmapDataPtr checker(int cells, std::uint32_t a, std::uint32_t b) {
    auto bd = std::make_shared<platform::BitmapData>(cells, cells, true);
    // One cell is one pixel, and larger cells come from scaling the bitmap. Cells with an even x +
    // y take b, so the top left corner is b and not a.
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) bd->setPixel32(x, y, (x + y) % 2 ? a : b);
    return bd;
}

inline platform::StagePtr buildScene() {
    using namespace platform;
    auto stage = Stage::create(320, 240);

    auto bg = std::make_shared<Shape>();
    const std::uint32_t top = 0x120c33, bottom = 0x4a2a8c;
    for (int i = 0; i < 16; ++i) {
        // Blends one colour channel and puts it back in its place. For red in band 5, t is 1/3 and
        // 18 * 2/3 + 74 * 1/3 = 36.67, cut to 36 (0x24) and shifted to 0x240000. The cast comes
        // before the shift, so no fraction spills into the channel below.
        auto mix = [&](int shift) {
            double t = i / 15.0;
            return static_cast<std::uint32_t>(((top >> shift) & 0xFF) * (1 - t) + ((bottom >> shift) & 0xFF) * t) << shift;
        };
        bg->graphics().beginFill(mix(16) | mix(8) | mix(0));
        // Sixteen bands of 15 rows fill the 240 rows of the stage exactly.
        bg->graphics().drawRect(0, i * 15, 320, 15);
    }
    stage->addChild(bg);

    auto panel = std::make_shared<Sprite>();
    panel->graphics().beginFill(0x2a1f66);
    panel->graphics().lineStyle(2, 0x6a4cff);
    panel->graphics().drawRoundRect(0, 0, 190, 104, 48);
    panel->setX(12);
    panel->setY(12);
    stage->addChild(panel);

    auto title = sceneText(8, 6, 174, 32, 22, 0xffffff, true);
    // Only the alignment is set here, and it is merged over the field's own format so that the
    // size, colour and bold given to sceneText stay.
    TextFormat centre;
    centre.align = "center";
    title->setDefaultTextFormat(title->defaultTextFormat().merged(centre));
    title->setText("Zolkavra");
    panel->addChild(title);
    auto html = sceneText(8, 40, 174, 26, 16, 0xd7ccff);
    html->setHtmlText("<font color='#ffc83d'><b>Gold</b></font> and <i>mint</i> <u>line</u>");
    panel->addChild(html);
    auto persian = sceneText(8, 68, 174, 26, 16, 0xffffff);
    persian->setText("سلام دنیا");
    panel->addChild(persian);

    // A five-pointed star as a closed polygon with an outline.
    auto star = std::make_shared<Shape>();
    star->graphics().beginFill(0xff6b8b);
    star->graphics().lineStyle(2, 0x8a2a40);
    // The points are 36 degrees apart and switch between radius 34 and 14. The first is at (0,
    // -34), straight up because y grows downwards, and k = 10 comes back to it, so the outline
    // closes.
    for (int k = 0; k <= 10; ++k) {
        double r = k % 2 ? 14 : 34, a = -M_PI / 2 + k * M_PI / 5;
        if (k == 0) star->graphics().moveTo(r * std::cos(a), r * std::sin(a));
        else star->graphics().lineTo(r * std::cos(a), r * std::sin(a));
    }
    star->graphics().endFill();
    star->setX(262);
    star->setY(52);
    stage->addChild(star);

    // Rotated and scaled: a mint bar with a curve and a hairline.
    auto turned = std::make_shared<Sprite>();
    turned->graphics().beginFill(0x3ee0b0);
    turned->graphics().drawRect(-30, -10, 60, 20);
    // The fill ends before the curve is drawn, so the curve is a bare line.
    turned->graphics().endFill();
    turned->graphics().lineStyle(0, 0xffffff);
    turned->graphics().moveTo(-30, 16);
    turned->graphics().curveTo(0, 40, 30, 16);
    turned->setX(258);
    turned->setY(150);
    // The bar is drawn around its own origin, so it turns about its middle, which stays at (258,
    // 150).
    turned->setRotation(30);
    turned->setScaleX(1.3);
    stage->addChild(turned);

    // A 4 by 4 checker scaled 8 times, sharp and smoothed.
    auto cells = checker(4, 0xFFff4d5e, 0xFF52c7ff);
    for (int i = 0; i < 2; ++i) {
        // Both bitmaps show the same pixel data and differ only in smoothing. Each is 4 * 8 = 32
        // wide, so a step of 40 leaves a gap of 8.
        auto b = std::make_shared<Bitmap>(cells, i == 1);
        b->setX(14 + i * 40);
        b->setY(128);
        b->setScaleX(8);
        b->setScaleY(8);
        stage->addChild(b);
    }

    // Half-faded container: each child fades apart, so the overlap shows.
    auto faded = std::make_shared<Sprite>();
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_shared<Shape>();
        c->graphics().beginFill(0xffffff);
        c->graphics().drawCircle(0, 0, 20);
        // Centres 22 apart with a radius of 20 make the circles overlap by 18.
        c->setX(i * 22);
        faded->addChild(c);
    }
    faded->setAlpha(0.5);
    faded->setX(124);
    faded->setY(150);
    stage->addChild(faded);

    // A gold square seen through a round mask, and a tinted copy beside it.
    auto masked = std::make_shared<Shape>();
    masked->graphics().beginFill(0xffc83d);
    masked->graphics().drawRect(0, 0, 50, 50);
    masked->setX(190);
    masked->setY(180);
    auto hole = std::make_shared<Shape>();
    hole->graphics().beginFill(0);
    // The mask is drawn straight in stage coordinates, from (200, 185) to (240, 215). That lies
    // within the square's 190 to 240 by 180 to 230, so the whole ellipse is filled with gold.
    hole->graphics().drawEllipse(200, 185, 40, 30);
    stage->addChild(hole);
    stage->addChild(masked);
    masked->setMask(hole);
    auto tinted = std::make_shared<Shape>();
    tinted->graphics().beginFill(0xffc83d);
    tinted->graphics().drawRoundRect(0, 0, 40, 40, 12);
    ColorTransform sky;
    sky.setColor(0x52c7ff);
    tinted->setColorTransform(sky);
    tinted->setX(260);
    tinted->setY(188);
    stage->addChild(tinted);
    return stage;
}

}  // namespace zolkavra::test
