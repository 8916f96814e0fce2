#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/view/page/LoadingFixture.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/runtime/DeviceServices.h"
#include "support/TempDir.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

const std::vector<std::string> BEFORE_LOGIN = {"4%", "8%", "18%", "20%", "22%", "25%", "27%", "47%", "58%"};

// --- the environment file ---

struct Environment {
    const char* target;  // data/TARGET
    const char* env;
    const char* gateway;  // the key of GATEWAY_URL whose address the app takes
    bool devMark;
};

void PrintTo(const Environment& e, std::ostream* out) { *out << e.env; }

class EnvironmentFile : public LoadingApp, public ::testing::WithParamInterface<Environment> {};

}  // namespace

// The word of data/TARGET, cleaned and upper-cased, picks the gateway: an unknown word
// takes the production server's. Only the call layer is set up: the device id is held.
TEST_P(EnvironmentFile, PicksTheGatewayAndTheDevelopmentMark) {
    const Environment& c = GetParam();
    TempDir packaged("zk-package");
    TempDataDir::write(packaged.path() + "/TARGET", c.target);
    std::filesystem::copy_file(std::string(ZOLKAVRA_DATA_DIR) + "/" + LoadingPage::BUILD_SETTINGS_FILE,
                               packaged.path() + "/" + LoadingPage::BUILD_SETTINGS_FILE);
    Runtime::get().packagedDir = packaged.path();
    Runtime::get().setParameter(LoadingPage::GATEWAY_PARAMETER, "");  // no launcher here
    DeviceServices::holdAnswers(DeviceServices::Request::DeviceId);
    start();
    ASSERT_TRUE(untilState("gateway", LoadingPage::STATE_LOADED));

    EXPECT_EQ(Config::getStr("env"), c.env);
    EXPECT_EQ(CallManager::baseUrl(), LoadingPage::gatewayUrl(c.gateway));
    EXPECT_EQ(CallManager::baseUrl().rfind("https://", 0), 0u);
    EXPECT_EQ(loading->devMark()->visible(), c.devMark);
    EXPECT_EQ(gaugeText(), "4%");
    EXPECT_EQ(CallManager::pool().size(), 4u);
    EXPECT_EQ(CallManager::defaultTimeout, 12000);
    EXPECT_EQ(CallManager::headers, (std::vector<CallManager::Header>{{"devicePlatform", Device::platform()},
                                                                      {"deviceProvider", "Radova"},
                                                                      {"clientVersion", Main::VERSION},
                                                                      {"clientPublisher", "lorvet"}}));
}

INSTANTIATE_TEST_SUITE_P(Targets, EnvironmentFile,
                         ::testing::Values(Environment{" dist\n", "DIST", "PROD", false},
                                           Environment{"dev", "DEV", "DEV", true},
                                           Environment{"staging", "STAGING", "PROD", false}),
                         [](const auto& info) { return std::string(info.param.env); });

TEST(GatewayTable, ProductionServesDistAndUnknownNames) {
    EXPECT_EQ(LoadingPage::gatewayUrl("DIST"), LoadingPage::gatewayUrl("PROD"));
    EXPECT_EQ(LoadingPage::gatewayUrl("QA"), LoadingPage::gatewayUrl("PROD"));
    EXPECT_NE(LoadingPage::gatewayUrl("DEV"), LoadingPage::gatewayUrl("PROD"));
    EXPECT_EQ(LoadingPage::cleanEnvironment("\t Prod \r\n"), "PROD");
}

// --- the steps up to the login ---

// Each step runs on a frame of its own, 50 ms after the one before, and the gauge reads
// each step's share; the configuration goes out with the device id it waited for.
TEST_F(LoadingApp, StepsRunInTurnAndTheGaugeReadsTheirShares) {
    start();
    EXPECT_EQ(gaugeText(), "0%");
    EXPECT_DOUBLE_EQ(loading->gaugeMask()->scaleX(), 0);
    ASSERT_TRUE(untilState("auth", LoadingPage::STATE_LOADING));
    EXPECT_EQ(readings, BEFORE_LOGIN);
    for (std::size_t i = 1; i < doneAt.size(); ++i) EXPECT_GE(doneAt[i] - doneAt[i - 1], 50) << readings[i];
    // The gauge's bar moves to 58 % in 0.3 s.
    stage->advance(300);
    EXPECT_NEAR(loading->gaugeMask()->scaleX(), 280.0 / 480, 1e-9);
    EXPECT_TRUE(gaugeShown());
    EXPECT_FALSE(buttonShown());

    auto config = server->requests("/config");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].formField("id"), Device::id());
    EXPECT_EQ(config[0].formField("locale"), I18N::deviceLocale());
    EXPECT_EQ(config[0].header("clientPublisher"), "lorvet");
    // The translation files of the configuration, with the cache key of this version.
    auto texts = server->requests("/lang/lang.xml");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].queryText, "v=" + Main::VERSION + ".0");
    EXPECT_EQ(Config::getStr("env"), "DEV");
    EXPECT_TRUE(loading->devMark()->visible());
}

// No network after the device facts: the gauge stays at 4 % and hides, the retry button
// shows; each tap runs the device step again, until the network is back.
TEST_F(LoadingApp, NoNetworkOffersTheRetryUntilThereIsOne) {
    DeviceServices::setNetworkType(DeviceServices::NETWORK_NONE);
    start();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(untilButton());
        EXPECT_EQ(state("deviceInfo"), LoadingPage::STATE_READY);
        EXPECT_FALSE(gaugeShown());
        EXPECT_EQ(gaugeText(), "4%");
        EXPECT_EQ(buttonText(), I18N::translate("ui.buttons.retry"));
        EXPECT_EQ(toast(), "errors.NO_NETWORK");
        tapButton();
        EXPECT_FALSE(buttonShown());
        EXPECT_TRUE(gaugeShown());
        EXPECT_EQ(state("deviceInfo"), LoadingPage::STATE_LOADING);
    }
    ASSERT_TRUE(untilButton());
    DeviceServices::setNetworkType(DeviceServices::NETWORK_WIFI);
    tapButton();
    ASSERT_TRUE(untilState("config", LoadingPage::STATE_LOADED));
    EXPECT_EQ(gaugeText(), "18%");
    // A warning: no report went out.
    EXPECT_EQ(server->errorReports().count(), 0u);
}

// No translation file configured: the step is done at once and the compiled-in table
// stays in use.
TEST_F(LoadingApp, NoTranslationFilesCompleteTheirStepAtOnce) {
    server->config().set("texts.files", "");
    start();
    ASSERT_TRUE(untilState("i18n", LoadingPage::STATE_LOADED));
    EXPECT_EQ(readings.back(), "47%");
    EXPECT_TRUE(server->requests("/lang/lang.xml").empty());
}

// A status other than "OK" without an action stops the page at 47 % with the status's
// warning; in tester mode the same answer passes.
class StatusAnswer : public LoadingApp, public ::testing::WithParamInterface<bool> {};

TEST_P(StatusAnswer, MaintenanceStopsThePageUnlessTesterMode) {
    const bool trusted = GetParam();
    if (trusted) {
        LocalStorage::setup("ZolKavra");
        Config::setTrusted(true);
    }
    server->players().setStatus({{"status", "MAINTENANCE"}});
    start();
    if (trusted) {
        ASSERT_TRUE(untilState("status", LoadingPage::STATE_LOADED));
        EXPECT_EQ(readings.back(), "58%");
        return;
    }
    ASSERT_TRUE(until([&] { return toast() == "errors.MAINTENANCE"; }));
    // However long it waits: nothing else happens.
    stage->advance(60000);
    EXPECT_EQ(state("status"), LoadingPage::STATE_LOADING);
    EXPECT_EQ(gaugeText(), "47%");
    EXPECT_TRUE(gaugeShown());
    EXPECT_FALSE(buttonShown());
    EXPECT_TRUE(server->requests("/user/login").empty());
    EXPECT_EQ(server->errorReports().count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(TesterMode, StatusAnswer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Trusted" : "Player"; });

// The server's action takes the gauge's place with its own text; a tap runs its route and
// hides the button.
TEST_F(LoadingApp, TheServersActionTakesTheGaugesPlace) {
    server->players().setStatus(
        {{"status", "MAINTENANCE"}, {"action", {{"uri", "/go/appstore"}, {"textId", "ui.buttons.update"}}}});
    start();
    ASSERT_TRUE(untilButton());
    EXPECT_FALSE(gaugeShown());
    EXPECT_EQ(buttonText(), I18N::translate("ui.buttons.update"));
    EXPECT_EQ(toast(), "errors.MAINTENANCE");
    tapButton();
    ASSERT_EQ(Runtime::get().openedLinks().size(), 1u);
    EXPECT_EQ(Runtime::get().openedLinks()[0].request.url.rfind("market://details?id=", 0), 0u);
    EXPECT_TRUE(routed("/go/appstore"));
    EXPECT_FALSE(buttonShown());
    EXPECT_EQ(state("status"), LoadingPage::STATE_LOADING);
}

// A device id that comes after its step was given up changes nothing: the step waits for
// the retry, which asks again.
TEST_F(LoadingApp, AnAnswerAfterItsStepWasGivenUpIsIgnored) {
    DeviceServices::holdAnswers(DeviceServices::Request::DeviceId);
    start();
    ASSERT_TRUE(until([] { return DeviceServices::heldAnswers(DeviceServices::Request::DeviceId) > 0; }));
    stage->advance(LoadingPage::stepTimeouts.at("deviceInfo"));
    ASSERT_TRUE(buttonShown());
    DeviceServices::holdAnswers(DeviceServices::Request::DeviceId, false);
    stage->advance(200);
    EXPECT_EQ(DeviceServices::heldAnswers(DeviceServices::Request::DeviceId), 0);
    EXPECT_FALSE(Device::id().empty());  // it came
    EXPECT_EQ(state("deviceInfo"), LoadingPage::STATE_READY);
    EXPECT_TRUE(buttonShown());
    EXPECT_EQ(gaugeText(), "4%");
    tapButton();
    ASSERT_TRUE(untilState("deviceInfo", LoadingPage::STATE_LOADED));
    EXPECT_EQ(DeviceServices::requests(DeviceServices::Request::DeviceId), 2);
}

// Once another page has taken over, the sequence stops at once: a step that answers
// during the fade opens nothing, and the page leaves the display after 0.5 s.
TEST_F(LoadingApp, ThePageThatLeavesStopsItsSequence) {
    hold("POST", "/status");
    start();
    ASSERT_TRUE(until([&] { return held > 0; }));
    Navigation::switchPage(nullptr);
    open();
    ASSERT_TRUE(until([&] { return CallManager::runningCalls() == 0; }));
    stage->advance(250);
    EXPECT_TRUE(loading->loadItems().empty());
    EXPECT_TRUE(server->requests("/user/login").empty());
    EXPECT_FALSE(routed("/page/landing"));
    EXPECT_GT(loading->alpha(), 0);
    ASSERT_TRUE(loading->parent());
    stage->advance(300);
    EXPECT_FALSE(loading->parent());
}

// --- no step can hang ---

namespace {

struct Stall {
    const char* step;
    const char* code;  // the error shown with the retry button
    // Makes the step fail or wait (in a package without TARGET); then the retry goes through.
    std::function<void(LoadingApp&, const std::string& packaged)> stall;
    std::function<void(LoadingApp&, const std::string& packaged)> mend;
    // About when, after the step started, it gives up (manual ms); 0: as soon as it fails.
    double endsAfter;
};

void PrintTo(const Stall& s, std::ostream* out) { *out << s.step << " " << s.code; }

using Kit = LoadingApp;
void nothing(Kit&, const std::string&) {}

std::vector<Stall> stalls() {
    using D = DeviceServices;
    return {
        {"gateway", LoadingPage::ERROR_GATEWAY, [](Kit&, const std::string& dir) { Runtime::get().packagedDir = dir; },
         [](Kit&, const std::string& dir) { TempDataDir::write(dir + "/TARGET", "DEV"); }, 0},
        // Nothing below the page gives up on a device id: its own time-out does.
        {"deviceInfo", LoadingPage::ERROR_TIMEOUT, [](Kit&, const std::string&) { D::holdAnswers(D::Request::DeviceId); },
         [](Kit&, const std::string&) { D::holdAnswers(D::Request::DeviceId, false); },
         LoadingPage::stepTimeouts.at("deviceInfo")},
        // Two attempts of 12 s, 5 s apart.
        {"config", "config_failed", [](Kit& app, const std::string&) { app.hold("POST", "/config"); }, nothing, 29000},
        {"i18n", LoadingPage::ERROR_TEXTS,
         [](Kit& app, const std::string&) {
             app.api().config().set("texts.files", "{base}/lang/lang.xml");
             app.hold("GET", "/lang/lang.xml");
         },
         nothing, 12000},
        {"i18n", LoadingPage::ERROR_TEXTS,
         [](Kit& app, const std::string&) { app.api().config().set("texts.files", "{base}/lang/none.xml"); },
         [](Kit& app, const std::string&) { Config::setValue("texts.files", app.api().url() + "/lang/lang.xml"); }, 0},
        {"status", LoadingPage::ERROR_STATUS, [](Kit& app, const std::string&) { app.hold("POST", "/status"); }, nothing,
         12000},
    };
}

class Stalled : public LoadingApp, public ::testing::WithParamInterface<Stall> {};

}  // namespace

// Each step that waits for something outside the app ends in the retry button when it
// fails or does not end in time; the retry then goes through.
TEST_P(Stalled, EndsInTheRetryButton) {
    const Stall& c = GetParam();
    TempDir packaged("zk-package");
    std::filesystem::copy_file(std::string(ZOLKAVRA_DATA_DIR) + "/" + LoadingPage::BUILD_SETTINGS_FILE,
                               packaged.path() + "/" + LoadingPage::BUILD_SETTINGS_FILE);
    c.stall(*this, packaged.path());
    start();
    ASSERT_TRUE(untilState(c.step, LoadingPage::STATE_LOADING));
    if (c.endsAfter > 0) {
        ASSERT_TRUE(until([&] { return held > 0 || DeviceServices::heldAnswers(DeviceServices::Request::DeviceId) > 0; }));
        // Frames of 100 ms until it gives up, about when it should.
        const double started = now();
        while (!buttonShown() && now() - started < c.endsAfter + 1000) stage->advance(100);
        EXPECT_NEAR(now() - started, c.endsAfter, 300);
    }
    ASSERT_TRUE(untilButton());
    EXPECT_EQ(state(c.step), LoadingPage::STATE_READY);
    EXPECT_FALSE(gaugeShown());
    EXPECT_EQ(buttonText(), I18N::translate("ui.buttons.retry"));
    EXPECT_EQ(toast(), std::string("errors.") + c.code);
    // A code that the error table does not name is reported, once the server is known.
    if (std::string(c.step) != "gateway") {
        ASSERT_TRUE(until([&] { return server->errorReports().count() == 1; }));
        EXPECT_EQ(server->errorReports().reports()[0].field("code"), std::string(c.code));
    }

    c.mend(*this, packaged.path());
    open();
    tapButton();
    EXPECT_FALSE(buttonShown());
    EXPECT_TRUE(gaugeShown());
    ASSERT_TRUE(untilState(c.step, LoadingPage::STATE_LOADED));
}

INSTANTIATE_TEST_SUITE_P(Steps, Stalled, ::testing::ValuesIn(stalls()), [](const auto& info) {
    return std::string(info.param.step) + (info.param.endsAfter > 0 ? "_waits" : "_fails");
});
