#pragma once
// A test against the real local server: a manual clock, a stage driving the frames and the
// in-process HTTP server on a free loopback port. HTTP transfers take real time, so waits
// step 1 ms frames until what they wait for has come.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "HttpServer.h"
#include "foundation/timer/Updater.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "support/NetworkWait.h"

namespace zolkavra::test {

class ServerFrames : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<platform::ManualClock>();
        platform::setClock(clock);
        stage = platform::Stage::create(540, 960);
        Updater::init(stage);
        server = std::make_unique<server::HttpServer>();
        ASSERT_TRUE(server->start()) << server->lastError();
    }
    void TearDown() override { server->stop(); }

    bool waitFor(const std::function<bool()>& done, double realMs = 5000) { return stepUntil(*stage, done, realMs); }

    std::shared_ptr<platform::ManualClock> clock;
    platform::StagePtr stage;
    std::unique_ptr<server::HttpServer> server;
};

}  // namespace zolkavra::test
