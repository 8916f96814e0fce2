#pragma once
// A stage on a manual clock with the frame loop hooked to it: frame(ms) moves both
// clocks by ms and runs one frame (the timed callbacks among them).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "platform/core/Alive.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"

namespace zolkavra::testing {

// 2023-11-14 22:13:20.000 UTC; the tests run with TZ=UTC.
inline constexpr double WALL_START = 1'700'000'000'000.0;
inline constexpr double RUNTIME_START = 1000;

class TimerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<platform::ManualClock>(RUNTIME_START, WALL_START);
        platform::setClock(clock);
        stage = platform::Stage::create(540, 960);
        Updater::init(stage);
    }
    EventTimer& timer() { return Updater::timer(); }
    void frame(double ms = 33) { stage->advance(ms); }

    std::shared_ptr<platform::ManualClock> clock;
    platform::StagePtr stage;
};

// Records the calls it receives, by name.
struct Recorder : Alive {
    std::vector<std::string>* out = nullptr;
    std::string name;
    Recorder(std::vector<std::string>& o, std::string n) : out(&o), name(std::move(n)) {}
    void hit() { out->push_back(name); }
    void hitWith(int v) { out->push_back(name + ":" + std::to_string(v)); }
    void other() { out->push_back(name + ".other"); }
};

}  // namespace zolkavra::testing
