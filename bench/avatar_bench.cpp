// The packaged art of the avatar and its effects: reading the files (the JSON text alone,
// then with the descriptions checked and turned into timelines), and building a model and
// stepping it through an animation, as every avatar on screen does.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/assets/Assets.h"
#include "platform/core/ValueParser.h"
#include "platform/display/MovieClip.h"

using namespace zolkavra::platform;

namespace {

std::string readAsset(const char* file) {
    std::ifstream in(std::string(ZOLKAVRA_DATA_DIR "/assets/") + file, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

void BM_ParseJson(benchmark::State& state, const char* file) {
    const std::string text = readAsset(file);
    for (auto _ : state) benchmark::DoNotOptimize(ValueParser::parse(text, true));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ParseJson, avatar, "avatar.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseJson, effects, "effects.json")->Unit(benchmark::kMillisecond);

void BM_ReadAssets(benchmark::State& state, const char* file) {
    const std::string text = readAsset(file);
    for (auto _ : state)
        if (Assets::loadText(text, file) <= 0) state.SkipWithError("the file was refused");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ReadAssets, avatar, "avatar.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadAssets, effects, "effects.json")->Unit(benchmark::kMillisecond);

// One pass of each animation of the largest model, frame by frame.
void BM_StepModel(benchmark::State& state) {
    Assets::loadDirectory(ZOLKAVRA_DATA_DIR "/assets");
    auto model = Assets::create<MovieClip>("mcAvatar11");
    for (auto _ : state)
        for (int id = 1; id <= model->totalFrames(); ++id) {
            model->gotoAndStop(id);
            auto anim = model->getChild<MovieClip>("anim");
            for (int f = 1; anim && f <= anim->totalFrames(); ++f) anim->gotoAndStop(f);
        }
}
BENCHMARK(BM_StepModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
