#pragma once
// The app started as the launcher starts it, on a manual clock, with its sounds registered
// and the match's effect layer "game_fx" in place (the match screen makes it), for the
// tests of the ranking panel and the match's effects: frames of the usual length, the
// sounds asked for, and what a view left scheduled.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Main.h"
#include "app/WithoutStartUp.h"
#include "classes/SoundLoader.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Layer.h"
#include "foundation/utils/I18N.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/sound/SoundManager.h"
#include "support/TempDataDir.h"

namespace zolkavra::test {

struct MatchViewApp : ::testing::Test {
    static constexpr double FRAME_MS = 33;

    TempDataDir dir;
    platform::StagePtr stage;
    std::shared_ptr<Main> main;

    void SetUp() override {
        platform::setClock(std::make_shared<platform::ManualClock>(0, 1'700'000'000'000.0));
        platform::Assets::loadDirectory(std::string(ZOLKAVRA_DATA_DIR) + "/assets");
        stage = platform::Stage::create(540, 960);
        main = std::make_shared<Main>();
        stage->addChild(main);
        withoutStartUp();
        stage->advance(FRAME_MS);
        I18N::setUserLanguage("en");
        SoundLoader::loadSounds();
        Layer::addLayer("game_fx", nullptr, {{"mouseEnabled", false}, {"mouseChildren", false}});
        platform::SoundManager::clearCalls();
    }

    // Frames of the usual length until `ms` have passed, the last one cut to fit.
    void run(double ms) {
        while (ms > 1e-9) {
            const double step = std::min(ms, FRAME_MS);
            stage->advance(step);
            ms -= step;
        }
    }
    static platform::ContainerPtr layer(const std::string& name) {
        auto l = Layer::getLayer(name);
        return l ? l->container() : nullptr;
    }
    // The volumes at which `name` was asked to play (alone or drawn from its group).
    static std::vector<double> played(const std::string& name) {
        std::vector<double> volumes;
        for (const auto& c : platform::SoundManager::calls()) {
            const bool one = c.op == "play" && c.args.value("name", "") == name;
            const bool drawn = c.op == "playRandom" && c.args.value("group", "") == "fx/" + name;
            if (one || drawn) volumes.push_back(c.args.value("volume", -1.0));
        }
        return volumes;
    }
    static int stopped(const std::string& name) {
        int n = 0;
        for (const auto& c : platform::SoundManager::calls()) n += c.op == "stop" && c.args.value("name", "") == name;
        return n;
    }
    // Timed callbacks still scheduled for an object.
    static int scheduledFor(const void* target) {
        const auto events = Updater::timer().events();
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](TimeEvent* e) { return e->key().target == target; }));
    }
};

}  // namespace zolkavra::test
