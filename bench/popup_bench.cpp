// A hundred popups opened and closed one after another, each through its opening and
// closing animation, on the manual clock: the cost of one frame of the whole app while
// dialogs come and go (the popup layer, the tweens, the buttons of each dialog).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Main.h"
#include "classes/Popup.h"
#include "classes/PopupEvent.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Runtime.h"
#include "view/popup/PopupYesNo.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

constexpr double FRAME_MS = 1000.0 / 30;
// Opening 0.3 s, closing 0.2 s: 10 and 7 frames.
constexpr int OPEN_FRAMES = 10, CLOSE_FRAMES = 7;

void BM_Popups100OpenAndClose(benchmark::State& state) {
    setClock(std::make_shared<ManualClock>(0, 1'700'000'000'000.0));
    char pattern[] = "/tmp/zk-popup-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = pattern;  // the local store of the run
    Runtime::get().dataDir = dir + "/data";
    Assets::loadDirectory(Assets::defaultDirectory());
    auto stage = Stage::create(540, 960);
    auto main = std::make_shared<Main>();
    stage->addChild(main);
    stage->advance(FRAME_MS);

    long frames = 0;
    int answers = 0;
    double spentUs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            auto dialog = std::make_shared<PopupYesNo>("popup.exit_app.message");
            Popup::show(dialog, [&](const std::vector<Value>&) { ++answers; }, "popup_bench");
            for (int f = 0; f < OPEN_FRAMES; ++f) stage->advance(FRAME_MS);
            PopupEvent::close(*dialog, {true});
            for (int f = 0; f < CLOSE_FRAMES; ++f) stage->advance(FRAME_MS);
        }
        spentUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        frames += 100 * (OPEN_FRAMES + CLOSE_FRAMES);
    }
    if (answers != 100 * static_cast<int>(state.iterations())) state.SkipWithError("a popup did not close");
    state.counters["us_per_frame"] = frames ? spentUs / static_cast<double>(frames) : 0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Popups100OpenAndClose)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
