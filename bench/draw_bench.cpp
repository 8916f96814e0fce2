// Drawing one frame of a phone screen (540 x 960): 200 display objects, 50 of them text
// fields, in panels, buttons and small figures as the app's pages have them. Cases: the
// whole frame drawn, the same frame when nothing changed (skipped), a frame after one
// object moved, and a frame whose 50 texts all changed (laid out again, then drawn).
// Times are per frame, in milliseconds (the skipped frame in microseconds); the whole
// frame should stay under 8 ms on one core.
//
// Filters: a frame of 20 glowing figures (the match's avatars: one with the local
// player's white glow, the others with the dark rim), also under 8 ms, beside the same
// figures without glows; the same with four large screen-blended answer zones and a
// greyed button over it; and one glowing figure drawn into a cache bitmap.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

using namespace zolkavra::platform;

namespace {
constexpr int W = 540, H = 960;

struct Scene {
    StagePtr stage = Stage::create(W, H);
    std::vector<TextFieldPtr> texts;
    std::shared_ptr<Shape> mover;
    int objects = 0;

    TextFieldPtr text(double x, double y, double w, double h, double size, const std::string& t, bool bold = false) {
        auto tf = std::make_shared<TextField>();
        TextFormat f;
        f.size = size;
        f.color = 0xffffff;
        f.bold = bold;
        f.align = "center";
        tf->setDefaultTextFormat(f);
        tf->setBoxSize(w, h);
        tf->setX(x);
        tf->setY(y);
        tf->setText(t);
        texts.push_back(tf);
        return tf;
    }

    template <class T>
    std::shared_ptr<T> add(const std::shared_ptr<DisplayObjectContainer>& parent, std::shared_ptr<T> o) {
        parent->addChild(o);
        ++objects;
        return o;
    }

    Scene() {
        auto bg = add(stage, std::make_shared<Shape>());
        for (int i = 0; i < 16; ++i) {
            bg->graphics().beginFill(0x120c33 + static_cast<std::uint32_t>(i) * 0x020206);
            bg->graphics().drawRect(0, i * H / 16.0, W, H / 16.0);
        }
        // 30 panels, each with a label and an icon.
        for (int i = 0; i < 30; ++i) {
            auto panel = add(stage, std::make_shared<Sprite>());
            panel->graphics().beginFill(0x2a1f66);
            panel->graphics().lineStyle(2, 0x6a4cff);
            panel->graphics().drawRoundRect(0, 0, 250, 34, 24);
            panel->setX(10 + (i % 2) * 270);
            panel->setY(10 + (i / 2) * 38);
            add(panel, text(40, 4, 204, 26, 17, "Player " + std::to_string(i + 1) + " · level " + std::to_string(3 * i)));
            auto icon = add(panel, std::make_shared<Shape>());
            icon->graphics().beginFill(0xffc83d);
            icon->graphics().lineStyle(2, 0x8a6a10);
            icon->graphics().drawCircle(20, 17, 12);
        }
        // 20 pill buttons with their labels.
        for (int i = 0; i < 20; ++i) {
            auto button = add(stage, std::make_shared<Sprite>());
            button->graphics().beginFill(i % 3 ? 0x3ee0b0 : 0xffc83d);
            button->graphics().drawRoundRect(0, 0, 120, 40, 40);
            button->setX(10 + (i % 4) * 130);
            button->setY(600 + (i / 4) * 50);
            add(button, text(0, 8, 120, 26, 16, i % 2 ? "PLAY" : "سلام دنیا", true));
        }
        // Small figures, some faded, some turned, up to 200 objects.
        for (int i = 0; objects < 200; ++i) {
            auto s = add(stage, std::make_shared<Shape>());
            s->graphics().beginFill(i % 2 ? 0xff6b8b : 0x52c7ff, 0.8);
            for (int k = 0; k <= 10; ++k) {
                double r = k % 2 ? 6 : 14, a = -M_PI / 2 + k * M_PI / 5;
                if (k == 0) s->graphics().moveTo(r * std::cos(a), r * std::sin(a));
                else s->graphics().lineTo(r * std::cos(a), r * std::sin(a));
            }
            s->setX(20 + (i * 37) % 500);
            s->setY(880 + (i % 3) * 25);
            s->setRotation(i * 11);
            if (i % 4 == 0) s->setAlpha(0.5);
            mover = s;
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_FullFrame(benchmark::State& state) {
    auto& s = scene();
    Renderer r(W, H);
    r.render(*s.stage);  // the text layouts are made once
    for (auto _ : state) r.render(*s.stage, true);
    state.counters["objects"] = s.objects;
    state.counters["texts"] = static_cast<double>(s.texts.size());
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);

void BM_UnchangedFrame(benchmark::State& state) {
    auto& s = scene();
    Renderer r(W, H);
    r.render(*s.stage);
    for (auto _ : state) benchmark::DoNotOptimize(r.render(*s.stage));
    if (r.framesDrawn() != 1) state.SkipWithError("an unchanged frame was drawn again");
}
// Far below a millisecond: shown in microseconds.
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_OneObjectMoved(benchmark::State& state) {
    auto& s = scene();
    Renderer r(W, H);
    r.render(*s.stage);
    int i = 0;
    for (auto _ : state) {
        s.mover->setX(20 + (++i % 50));
        r.render(*s.stage);
    }
}
BENCHMARK(BM_OneObjectMoved)->Unit(benchmark::kMillisecond);

void BM_AllTextsChanged(benchmark::State& state) {
    auto& s = scene();
    Renderer r(W, H);
    int i = 0;
    for (auto _ : state) {
        ++i;
        for (auto& t : s.texts) t->setText("Score " + std::to_string(i));
        r.render(*s.stage);
    }
}
BENCHMARK(BM_AllTextsChanged)->Unit(benchmark::kMillisecond);

// A figure of about 90 x 120 pixels made of a few parts, as an avatar's model is.
std::shared_ptr<Sprite> figure(std::uint32_t body) {
    auto f = std::make_shared<Sprite>();
    f->graphics().beginFill(body);
    f->graphics().drawEllipse(0, 40, 90, 80);
    auto head = std::make_shared<Shape>();
    head->graphics().beginFill(body);
    head->graphics().drawCircle(45, 30, 28);
    f->addChild(head);
    for (int side = 0; side < 2; ++side) {
        auto eye = std::make_shared<Shape>();
        eye->graphics().beginFill(0xffffff);
        eye->graphics().lineStyle(2, 0x222222);
        eye->graphics().drawCircle(33 + side * 24, 26, 7);
        f->addChild(eye);
    }
    return f;
}

struct FilterScene {
    StagePtr stage = Stage::create(W, H);
    std::vector<std::shared_ptr<Sprite>> figures;

    FilterScene() {
        auto bg = std::make_shared<Shape>();
        for (int i = 0; i < 16; ++i) {
            bg->graphics().beginFill(0x120c33 + static_cast<std::uint32_t>(i) * 0x020206);
            bg->graphics().drawRect(0, i * H / 16.0, W, H / 16.0);
        }
        stage->addChild(bg);
        for (int i = 0; i < 20; ++i) {
            auto f = figure(0x3ee0b0 + static_cast<std::uint32_t>(i) * 0x0a0310);
            f->setX(10 + (i % 5) * 105);
            f->setY(40 + (i / 5) * 220);
            GlowFilter g;
            if (i == 0) g.color = 0xffffff, g.blurX = g.blurY = 5, g.strength = 10;
            else g.color = 0x4f4f4f, g.blurX = g.blurY = 2, g.strength = 8;
            f->setGlows({g});
            stage->addChild(f);
            figures.push_back(f);
        }
    }

    // Four answer zones' neon, screen-blended, and a greyed button.
    void addNeonAndButton() {
        for (int i = 0; i < 4; ++i) {
            auto neon = std::make_shared<Sprite>();
            neon->graphics().lineStyle(8, 0xff3ea0);
            neon->graphics().beginFill(0x401030);
            neon->graphics().drawRoundRect(0, 0, 250, 200, 40);
            neon->setX(10 + (i % 2) * 270);
            neon->setY(100 + (i / 2) * 420);
            neon->setBlendMode(BlendMode::Screen);
            stage->addChild(neon);
        }
        auto button = std::make_shared<Sprite>();
        button->graphics().beginFill(0xffc83d);
        button->graphics().drawRoundRect(0, 0, 200, 60, 60);
        button->setX(170);
        button->setY(880);
        button->setAlpha(0.5);
        button->setColorMatrix(ColorMatrixFilter{1.5, 0});
        stage->addChild(button);
    }
};

void BM_GlowingFrame(benchmark::State& state) {
    FilterScene s;
    Renderer r(W, H);
    for (auto _ : state) r.render(*s.stage, true);
    state.counters["glowing"] = static_cast<double>(s.figures.size());
}
BENCHMARK(BM_GlowingFrame)->Unit(benchmark::kMillisecond);

// The same frame with the glows taken off: what the glows cost is the difference.
void BM_SameFiguresWithoutGlow(benchmark::State& state) {
    FilterScene s;
    for (auto& f : s.figures) f->setGlows({});
    Renderer r(W, H);
    for (auto _ : state) r.render(*s.stage, true);
}
BENCHMARK(BM_SameFiguresWithoutGlow)->Unit(benchmark::kMillisecond);

// A glowing figure walking: only it moved, the frame is drawn again.
void BM_GlowingFigureMoved(benchmark::State& state) {
    FilterScene s;
    Renderer r(W, H);
    r.render(*s.stage);
    int i = 0;
    for (auto _ : state) {
        s.figures[0]->setX(10 + (++i % 50));
        r.render(*s.stage);
    }
}
BENCHMARK(BM_GlowingFigureMoved)->Unit(benchmark::kMillisecond);

void BM_GlowNeonAndGreyedButton(benchmark::State& state) {
    FilterScene s;
    s.addNeonAndButton();
    Renderer r(W, H);
    for (auto _ : state) r.render(*s.stage, true);
}
BENCHMARK(BM_GlowNeonAndGreyedButton)->Unit(benchmark::kMillisecond);

// The local player's figure drawn into a cache bitmap at twice its size, glow and all.
void BM_GlowingSnapshot(benchmark::State& state) {
    auto f = figure(0x3ee0b0);
    GlowFilter g;
    g.color = 0xffffff, g.blurX = g.blurY = 5, g.strength = 10;
    f->setGlows({g});
    for (auto _ : state) {
        BitmapData b(200, 260, true);
        b.draw(*f, Matrix{2, 0, 0, 2, 10, 10}, nullptr, true);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_GlowingSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
