// One frame step of the tweening engine with 500 running tweens (five properties each
// on display objects), the cost a busy match screen pays per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/display/Sprite.h"
#include "platform/tween/Tween.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

void BM_TweenStep500(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>();
    setClock(clock);
    std::vector<std::shared_ptr<Sprite>> objects;
    for (int i = 0; i < 500; ++i) {
        auto s = std::make_shared<Sprite>();
        objects.push_back(s);
        // Long enough never to end during the run.
        Tween::to(s, 1e6, {.x = 100, .y = 50, .scaleX = 2, .alpha = 0, .rotation = 90, .ease = Ease::ElasticOut});
    }
    for (auto _ : state) {
        clock->advance(16);
        Tween::step(clock->runtimeMs());
    }
    state.counters["tweens"] = static_cast<double>(Tween::count());
    Tween::killAll();
}
BENCHMARK(BM_TweenStep500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
