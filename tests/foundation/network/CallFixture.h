#pragma once
// The call layer against the real local server: a manual clock (so time-outs, retry waits
// and the tester's lag are stepped), a stage driving the frames, and a recorder of every
// callback. HTTP transfers take real time, so waits step 1 ms frames until an answer is in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ServerFrames.h"
#include "HttpServer.h"
#include "foundation/network/Call.h"
#include "foundation/network/CallLoader.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/Updater.h"
#include "platform/core/Clock.h"
#include "platform/net/HttpLoader.h"
#include "platform/runtime/Runtime.h"
#include "platform/display/Stage.h"
#include "platform/core/UncaughtErrorEvent.h"

namespace zolkavra::testing {

struct Heard {
    Value first;  // the answer, or {msg, code}
    CallExtras extras;
    double at = 0;  // manual wall clock when it came
};

class CallFixture : public test::ServerFrames {
protected:

    void setupCalls(int pool = 4, double timeout = 10000) {
        CallManager::setup(server->baseUrl(), pool, timeout, [this](const std::string& l) { logLines.push_back(l); });
    }

    // Steps frames 1 ms apart until `done` holds, waiting on the network between frames.
    // Steps frames for a while of real time, for checks that nothing arrives.
    void idle(double realMs) {
        waitFor(
            [] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return false;
            },
            realMs);
    }

    CallCallback completion() {
        return [this](const Value& v, const CallExtras& x) { completes.push_back({v, x, clock->wallMs()}); };
    }
    CallCallback failure() {
        return [this](const Value& v, const CallExtras& x) { errors.push_back({v, x, clock->wallMs()}); };
    }
    std::size_t heard() const { return completes.size() + errors.size(); }
    bool waitHeard(std::size_t n) {
        return waitFor([&] { return heard() >= n; });
    }

    // Counts uncaught errors reported to the runtime.
    void listenUncaught() {
        platform::Runtime::get().addEventListener(platform::UncaughtErrorEvent::UNCAUGHT_ERROR,
                                                  platform::EventListener([this](platform::Event& e) {
                                                      uncaught.push_back(
                                                          static_cast<platform::UncaughtErrorEvent&>(e).message);
                                                  }));
    }

    int countLog(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : logLines) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    std::vector<std::string> logLines;
    std::vector<Heard> completes;
    std::vector<Heard> errors;
    std::vector<std::string> uncaught;
};

}  // namespace zolkavra::testing
