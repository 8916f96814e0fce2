// The avatars of a match on a phone screen (540 x 960), with the whole app under them: 20
// avatars walking to and fro across the field, reacting (emotes with their clips, chat
// bubbles, points labels, stars) on a fixed schedule. Per frame: the logic (tweens, timers,
// footsteps, the bubbles following) in microseconds, goal under 1 ms; the drawing in
// milliseconds, goal under 8 ms; each with the figures drawn directly and played from the
// frame cache. Then the cost of building one avatar, of one cached frame by evolution and
// scale, and of one avatar's whole frame cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Main.h"
#include "classes/Player.h"
#include "classes/SoundLoader.h"
#include "foundation/ui/Layer.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Runtime.h"
#include "platform/sound/SoundManager.h"
#include "view/fx/avatar/AvatarFX.h"
#include "view/game/PlayerAvatar.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

constexpr double FRAME_MS = 1000.0 / 30;
constexpr int W = 540, H = 960, AVATARS = 20;

// The app on the manual clock, once per process, with the match's effect layer.
StagePtr app() {
    static StagePtr stage = [] {
        setClock(std::make_shared<ManualClock>(0, 1'700'000'000'000.0));
        char pattern[] = "/tmp/zk-avatar-bench-XXXXXX";
        const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
        Runtime::get().dataDir = dir + "/data";
        Assets::loadDirectory(Assets::defaultDirectory());
        auto s = Stage::create(W, H);
        s->addChild(std::make_shared<Main>());
        s->advance(FRAME_MS);
        SoundLoader::loadSounds();
        Layer::addLayer(AvatarFX::GAME_FX, nullptr, {{"mouseEnabled", false}, {"mouseChildren", false}});
        std::uint32_t seed = 7;
        AvatarFX::setRandomSource([seed]() mutable {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / 16777216.0;
        });
        return s;
    }();
    return stage;
}

// Twenty players of every evolution walking between two spots of their own.
struct Field {
    std::vector<PlayerAvatarPtr> avatars;
    long frame = 0;
    bool reactions = true;

    explicit Field(bool cache, bool react = true) : reactions(react) {
        app();
        auto layer = Layer::getLayer("game");
        for (int i = 0; i < AVATARS; ++i) {
            auto p = std::make_shared<Player>();
            p->setEvol(1 + i % 11);
            p->setColor(PlayerAvatar::COLORS[i % PlayerAvatar::COLORS.size()]);
            p->setPseudo("Player" + std::to_string(i));
            p->setIsMe(i == 0);
            p->setUserId(i + 1);
            auto a = std::make_shared<PlayerAvatar>(p, 1, cache, "bench");
            a->setX(60 + (i % 4) * 110);
            a->setY(200 + (i / 4) * 130);
            layer->addChild(a);
            a->animate("wait");
            avatars.push_back(a);
        }
        // Every animation played once (a cached run then has all its frames), then a few
        // seconds of the match.
        for (const auto& row : PlayerAvatar::animations()) {
            for (auto& a : avatars) a->animate(std::string(row.name));
            for (int f = 0; f <= 30; ++f) app()->advance(FRAME_MS);
        }
        for (auto& a : avatars) a->animate("wait");
        for (int f = 0; f < 3 * 30; ++f) step();
    }
    ~Field() {
        for (auto& a : avatars) a->dispose();
        SoundManager::clearCalls();
    }

    // One frame of the match: walks, reactions and effects on a fixed schedule.
    void step() {
        const int i = static_cast<int>(frame % AVATARS);
        auto& a = avatars[i];
        if (frame % 3 == 0 && a->currentAnim().find("move") == std::string::npos) {
            const double home = 60 + (i % 4) * 110, away = home + 60;
            a->moveTo(a->x() < home + 30 ? away : home, a->y(), std::nullopt, i % 2 == 0);
        }
        static const char* says[] = {"[happy]", "[angry]", "[bravo]", "[shame]", "[chat.hello]"};
        if (!reactions) {
            app()->advance(FRAME_MS);
            ++frame;
            return;
        }
        if (frame % 5 == 0) avatars[(i + 7) % AVATARS]->say(says[(frame / 5) % 5]);
        if (frame % 10 == 0) avatars[(i + 3) % AVATARS]->addPoints(frame % 20 ? 3 : -1);
        if (frame % 30 == 0) avatars[(i + 11) % AVATARS]->animate("very_happy");
        app()->advance(FRAME_MS);
        if (++frame % 300 == 0) SoundManager::clearCalls();  // the stand-in records every sound
    }
};

void BM_AvatarsFrameLogic(benchmark::State& state) {
    Field field(state.range(0) != 0);
    for (auto _ : state) field.step();
    state.SetLabel(state.range(0) ? "cached" : "drawn");
}
BENCHMARK(BM_AvatarsFrameLogic)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AvatarsFrameDraw(benchmark::State& state) {
    Field field(state.range(0) != 0, state.range(1) != 0);
    Renderer renderer(W, H);
    renderer.render(*app(), true);
    for (auto _ : state) {
        field.step();
        const auto start = std::chrono::steady_clock::now();
        renderer.render(*app(), true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel(std::string(state.range(0) ? "cached" : "drawn") + (state.range(1) ? "" : ", without reactions"));
}
// Arguments: cached, reactions (emotes, bubbles, points and their effects).
BENCHMARK(BM_AvatarsFrameDraw)->Args({0, 1})->Args({1, 1})->Args({1, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

// The same screen without its avatars, for the share of the background and the layers.
void BM_FrameDrawWithoutAvatars(benchmark::State& state) {
    Renderer renderer(W, H);
    renderer.render(*app(), true);
    for (auto _ : state) {
        app()->advance(FRAME_MS);
        const auto start = std::chrono::steady_clock::now();
        renderer.render(*app(), true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_FrameDrawWithoutAvatars)->UseManualTime()->Unit(benchmark::kMillisecond);

// One avatar of the grandest model made and disposed.
void BM_BuildAvatar(benchmark::State& state) {
    app();
    auto p = std::make_shared<Player>();
    p->setEvol(11);
    p->setColor(0x0080FF);
    p->setPseudo("Builder");
    for (auto _ : state) {
        auto a = std::make_shared<PlayerAvatar>(p, 1, state.range(0) != 0, "bench");
        benchmark::DoNotOptimize(a->animator());
        a->dispose();
    }
    state.SetLabel(state.range(0) ? "cached" : "drawn");
}
BENCHMARK(BM_BuildAvatar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every frame of the thirteen animations of the grandest model drawn into one avatar's cache.
void BM_BuildFrameCache(benchmark::State& state) {
    app();
    auto p = std::make_shared<Player>();
    p->setEvol(11);
    p->setColor(0xFF5604);
    p->setIsMe(true);
    std::size_t entries = 0;
    for (auto _ : state) {
        auto a = std::make_shared<PlayerAvatar>(p, 1, true, "bench");
        Layer::getLayer("game")->addChild(a);
        for (const auto& row : PlayerAvatar::animations()) {
            a->animate(std::string(row.name));
            for (int f = 0; f <= 30; ++f) app()->advance(FRAME_MS);  // the longest is 30 frames
        }
        entries = a->cacheSize();
        a->dispose();
    }
    state.counters["frames"] = static_cast<double>(entries);
}
BENCHMARK(BM_BuildFrameCache)->Unit(benchmark::kMillisecond);

// One cached frame drawn (vector art and glow): frame 1 of "wait" of an avatar of that
// evolution at that scale (tenths), as each avatar draws it the first time it is shown.
void BM_DrawOneFrame(benchmark::State& state) {
    app();
    auto p = std::make_shared<Player>();
    p->setEvol(static_cast<int>(state.range(0)));
    p->setColor(0xFF5604);
    for (auto _ : state) {
        auto a = std::make_shared<PlayerAvatar>(p, state.range(1) / 10.0, true, "bench");
        benchmark::DoNotOptimize(a->cacheSize());
        a->dispose();
    }
}
BENCHMARK(BM_DrawOneFrame)->ArgsProduct({{1, 3, 5, 7, 11}, {10, 14}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
