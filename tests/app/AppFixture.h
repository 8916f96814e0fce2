#pragma once
// The whole app as the launcher starts it (Main on the stage, its layers and services),
// on a manual clock, with its store in a temp folder and the call layer pointed at the
// local server in the test process. HTTP takes real time, so waits step 1 ms frames until
// the server has what is awaited.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ErrorRoutes.h"
#include "Main.h"
#include "app/WithoutStartUp.h"
#include "foundation/network/CallManager.h"
#include "foundation/ui/Layer.h"
#include "foundation/utils/Log.h"
#include "platform/assets/Assets.h"
#include "support/ServerFrames.h"
#include "support/TempDataDir.h"

namespace zolkavra::testing {

class AppFixture : public test::ServerFrames {
protected:
    void SetUp() override {
        ServerFrames::SetUp();
        if (HasFatalFailure()) return;
        platform::Assets::loadDirectory(std::string(ZOLKAVRA_DATA_DIR) + "/assets");
    }
    void TearDown() override {
        if (main) stage->removeChild(main);
        ServerFrames::TearDown();
    }

    // Main on the stage and one frame; then the call layer as the loading page sets it up.
    void startApp() {
        main = std::make_shared<Main>();
        stage->addChild(main);
        test::withoutStartUp();
        stage->advance(33);
        CallManager::setup(server->baseUrl(), 4, 12000, [](const std::string& line) { Log::add(line); });
    }

    static bool logged(const std::string& text) { return Log::bufferToString().find(text) != std::string::npos; }
    static platform::ContainerPtr layer(const std::string& name) { return Layer::getLayer(name)->container(); }

    std::vector<server::ErrorReport> reports() const { return server->errorReports().reports(); }
    // Until the server kept n reports and no call is under way any more.
    bool waitReports(std::size_t n) {
        return waitFor([&] { return server->errorReports().count() >= n && CallManager::runningCalls() == 0; });
    }
    // Nothing is being sent: a report starts its request at once.
    static bool nothingSent() { return CallManager::runningCalls() == 0; }

    test::TempDataDir dir;
    std::shared_ptr<Main> main;
};

}  // namespace zolkavra::testing
