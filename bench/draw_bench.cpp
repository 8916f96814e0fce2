// Drawing one frame of a phone screen (540 x 960): 200 display objects, 50 of them text
// fields, in panels, buttons and small figures as the app's pages have them. Cases: the
// whole frame drawn, the same frame when nothing changed (skipped), a frame after one
// object moved, and a frame whose 50 texts all changed (laid out again, then drawn).
// Times are per frame, in milliseconds (the skipped frame in microseconds); the whole
// frame should stay under 8 ms on one core.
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

}  // namespace

BENCHMARK_MAIN();
