// Building designed clips: a clip of N children built from its description (5,000 is the
// size that once took 8 s), and the reading of a description whose 20 frames each hold N
// children that carry on from frame to frame. Each case prints its size (children) and the
// time per child (per_child, in seconds), which should stay flat as N grows; the BigO line
// gives the fitted growth.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/assets/Assets.h"
#include "platform/display/MovieClip.h"

using namespace zolkavra::platform;

namespace {

std::string children(int n, const char* prefix) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += std::string(i ? "," : "") + R"({"name": ")" + prefix + std::to_string(i) +
                R"(", "kind": "shape", "width": 4, "height": 4, "fill": "#ffc83d"})";
    return text;
}

void perChild(benchmark::State& state, int n) {
    state.counters["children"] = n;
    state.counters["per_child"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(n);
}

void BM_BuildClip(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string name = "mcMany" + std::to_string(n);
    Assets::loadText("{\"" + name + R"(": {"children": [)" + children(n, "c") + "]}}", "bench.json");
    for (auto _ : state) {
        auto mc = Assets::create<MovieClip>(name);
        if (!mc || mc->numChildren() != n) state.SkipWithError("the clip was not built whole");
        benchmark::DoNotOptimize(mc);
    }
    perChild(state, n);
}
BENCHMARK(BM_BuildClip)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReadFramesOfCarriedChildren(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string frame = R"({"children": [)" + children(n, "f") + "]}";
    std::string text = R"({"mcFrames": {"frames": [)";
    for (int f = 0; f < 20; ++f) text += (f ? "," : "") + frame;
    text += "]}}";
    for (auto _ : state)
        if (Assets::loadText(text, "bench.json") != 1) state.SkipWithError("the description was refused");
    perChild(state, n);
}
BENCHMARK(BM_ReadFramesOfCarriedChildren)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
