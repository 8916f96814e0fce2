// The server goes away in the middle of the start-up and comes back on the same address:
// the retry button brings the app through to the landing route. The app runs on the
// manual clock against a real local server, which the test stops and starts again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/view/page/LoadingFixture.h"
#include "foundation/utils/I18N.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

struct Outage {
    const char* failed;  // the server stops as this step starts; it fails and offers the retry
    const char* toast;   // the toast of its error
};

void PrintTo(const Outage& o, std::ostream* out) { *out << o.failed; }

class ServerBack : public LoadingApp, public ::testing::WithParamInterface<Outage> {
protected:
    void SetUp() override {
        LoadingApp::SetUp();
        // The pages after the landing page are not built yet: their routes are logged as unknown.
        Log::added().add([this](const std::string& line) {
            static const std::string unknown = "uri not found : ";
            if (auto at = line.find(unknown); at != std::string::npos) unknownRoutes.push_back(line.substr(at + unknown.size()));
        });
    }
    bool asked(const std::string& uri) const {
        return std::find(unknownRoutes.begin(), unknownRoutes.end(), uri) != unknownRoutes.end();
    }
    void stopServer() {
        port = server->port();
        server->stop();
    }
    void startServerAgain() {
        server::HttpServerOptions options;
        options.port = port;
        server = std::make_unique<server::HttpServer>(options);
        ASSERT_TRUE(server->start()) << server->lastError();
    }
    int port = 0;
    std::vector<std::string> unknownRoutes;
};

}  // namespace

TEST_P(ServerBack, TheRetryGoesThroughToTheLandingRoute) {
    const Outage& c = GetParam();
    start();
    // The step is under way and its request goes out on the next frame, to no server.
    ASSERT_TRUE(untilState(c.failed, LoadingPage::STATE_LOADING));
    stopServer();
    // The configuration asks twice, 5 s apart: frames of 1 ms would take long.
    ASSERT_TRUE(until([&] {
        stage->advance(50);
        return buttonShown();
    }));
    EXPECT_EQ(state(c.failed), LoadingPage::STATE_READY);
    EXPECT_EQ(buttonText(), I18N::translate("ui.buttons.retry"));
    EXPECT_EQ(toast(), c.toast);
    EXPECT_FALSE(routed("/page/landing"));

    startServerAgain();
    tapButton();
    EXPECT_FALSE(buttonShown());
    EXPECT_TRUE(gaugeShown());
    ASSERT_TRUE(until([&] { return routed("/page/landing"); }));
    EXPECT_EQ(readings.back(), "100%");
    // The landing route opens 100 ms after the last step; a new player is sent to the
    // tutorial on the next frame.
    const auto landing = std::find(routes.begin(), routes.end(), "/page/landing") - routes.begin();
    EXPECT_NEAR(routedAt[landing] - doneAt.back(), 100, 1);
    EXPECT_EQ(server->requests("/user/login").size(), 1u);
    EXPECT_EQ(server->players().playerCount(), 1u);
    ASSERT_TRUE(until([&] { return routed("/page/tuto"); }));
}

INSTANTIATE_TEST_SUITE_P(Steps, ServerBack,
                         ::testing::Values(Outage{"config", "errors.config_failed"}, Outage{"i18n", "errors.texts_failed"},
                                           Outage{"status", "errors.status_failed"},
                                           // No text of its own for a failed login.
                                           Outage{"auth", ErrorFX::GENERIC_KEY}),
                         [](const auto& info) { return std::string(info.param.failed); });
