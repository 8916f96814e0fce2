#pragma once
// The trackers as the app runs them, against the local server: a manual clock and a
// stage stepping the frames, the server in the test process with a store of the batches
// it receives, and the call layer pointed at it. HTTP takes real time, so waits step
// 1 ms frames until the server has what is awaited.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/ServerFrames.h"
#include "HttpServer.h"
#include "StatsRoutes.h"
#include "classes/tracker/TrackerAPI.h"
#include "classes/tracker/ZKTrackerAPI.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "platform/core/Clock.h"
#include "platform/net/HttpLoader.h"
#include "platform/display/Stage.h"

namespace zolkavra::testing {

class TrackerFixture : public test::ServerFrames {
protected:
    void SetUp() override {
        ServerFrames::SetUp();
        if (HasFatalFailure()) return;
        stats = server::StatsRoutes::addTo(server->routes());
        CallManager::setup(server->baseUrl());
        Device::setup();
    }

    // As the app starts them: the session id first, then the trackers.
    static void startTrackers() {
        TrackerAPI::earlySetup();
        TrackerAPI::setup();
    }
    // The server's address as the configuration answer gives it (no trailing "/").
    void setServerUrl() { Config::setValue("server.url", server->url()); }
    // The configuration arrives with these settings; the trackers read it.
    void configure(const Value& settings = Value::object()) {
        setServerUrl();
        for (auto it = settings.begin(); it != settings.end(); ++it) Config::setValue(it.key(), *it);
        TrackerAPI::init();
    }

    static ZKTrackerAPI& internal() {
        return *static_cast<ZKTrackerAPI*>(TrackerAPI::getTracker(ZKTrackerAPI::NAME));
    }

    // Steps frames 1 ms apart until `done` holds, waiting on the network between frames.
    // Until the server kept n batches and no batch is under way any more.
    bool waitBatches(std::size_t n) {
        return waitFor([&] { return stats->count() >= n && internal().batchesUnderWay() == 0; });
    }
    // Nothing was posted: no batch is under way (a post starts its request at once).
    static bool nothingPosted() { return internal().batchesUnderWay() == 0 && CallManager::runningCalls() == 0; }

    std::shared_ptr<server::StatsRoutes> stats;
};

}  // namespace zolkavra::testing
