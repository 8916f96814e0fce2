#include <gtest/gtest.h>

#include <string>

#include "app/AppFixture.h"
#include "classes/ErrorManager.h"
#include "classes/Navigation.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/I18N.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/runtime/Runtime.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

using SecretsInLog = zolkavra::testing::AppFixture;

constexpr const char* AUTH_KEY = "AK-7f1c0e55d2b94a6b";
constexpr const char* AD_ID = "6d2a1c44-90fe-4b1d-8c3e-5a7b9e0f1d23";
constexpr const char* ADMIN_PASSWORD = "Pw-9q8w7e6r";
constexpr const char* LINK_TOKEN = "tok-31c5a9e7";
constexpr const char* INVITE_CODE = "inv-88d0b1f2";
constexpr const char* ROUTE_TOKEN = "route-4e6f0a1b";
constexpr const char* LANG_KEY = "lk-5b2d9c7a";
constexpr const char* GET_FIELD = "gf-0c1d2e3f";

}  // namespace

// The error report carries the log: a whole start with every kind of secret on its way
// leaves none of them in the log, nor in the report the server receives.
TEST_F(SecretsInLog, NoKeyPasswordIdOrLinkQueryReachesTheLogOrTheReport) {
    DeviceServices::setAdvertisingId(AD_ID);
    startApp();
    // The start-up steps of the loading page and the login, as they will run.
    bool deviceKnown = false;
    Device::loadInfo([&] { deviceKnown = true; });
    ASSERT_TRUE(waitFor([&] { return deviceKnown; }));
    const std::string deviceId = Device::id();
    ASSERT_FALSE(deviceId.empty());
    bool configured = false;
    Config::load("config", Device::summary(), [&] { configured = true; });
    ASSERT_TRUE(waitFor([&] { return configured; }));
    CallManager::addHeader("authKey", AUTH_KEY);
    // The tester's administrator check posts the typed password.
    CallManager::httpPost("checkAdminPassword", {{"pwd", ADMIN_PASSWORD}});
    CallManager::httpGet(std::string("test/echo?sig=") + LINK_TOKEN, {{"q", GET_FIELD}});
    // Links with queries: opened, invoked, routed, loaded.
    main->openURL(std::string("https://lb.example/board?token=") + LINK_TOKEN);
    Runtime::get().invoke("openUrl", {std::string("zk://join?code=") + INVITE_CODE, "1"});
    Navigation::go("/url", {{"params", {std::string("https://x.example/p?access=") + ROUTE_TOKEN, "_blank"}}});
    I18N::load(std::string("{server.url}/lang/lang.xml?key=") + LANG_KEY);
    ASSERT_TRUE(waitFor([] { return CallManager::runningCalls() == 0; }));

    ErrorManager::handleError("freeze", ErrorManager::CATEGORY_MISC, ErrorManager::LEVEL_ERROR);
    ASSERT_TRUE(waitReports(1));

    // What went out did carry them: the test planted them where they travel.
    bool sentAuthKey = false;
    for (const auto& r : server->requests("/checkAdminPassword"))
        sentAuthKey = r.header("authKey") == std::string(AUTH_KEY) && r.formField("pwd") == std::string(ADMIN_PASSWORD);
    EXPECT_TRUE(sentAuthKey);
    EXPECT_NE(Device::summary().dump().find(AD_ID), std::string::npos);
    EXPECT_TRUE(logged("[Main::handleInvoke]|openUrl|[\"zk://join\",\"1\"]"));
    EXPECT_TRUE(logged("[Navigation::go]|/url|{\"params\":[\"https://x.example/p\",\"_blank\"]}"));

    const std::string log = Log::bufferToString();
    const std::string report = reports()[0].field("text").value_or("");
    EXPECT_NE(report.find("[ErrorManager::handleError]|freeze"), std::string::npos);
    for (const std::string& secret : {std::string(AUTH_KEY), std::string(AD_ID), deviceId, std::string(ADMIN_PASSWORD),
                                     std::string(LINK_TOKEN), std::string(INVITE_CODE), std::string(ROUTE_TOKEN),
                                     std::string(LANG_KEY), std::string(GET_FIELD)}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
        EXPECT_EQ(report.find(secret), std::string::npos);
    }
}
