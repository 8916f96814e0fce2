/*
 * Checks what Device reports about the machine and how it fetches, stores and hides the device's
 * ids. DeviceServices and Runtime play the operating system: tests set their values or hold back
 * an answer, then read the result through Device. loadInfo is asynchronous, so its answers arrive
 * only as frames pass, and the device id alone decides when it completes. Once known, that id
 * appears in the summary and in the store, but has to be stripped from whatever is logged.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/core/Clock.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/runtime/Runtime.h"
#include "platform/display/Stage.h"

using namespace zolkavra;
using platform::DeviceServices;
using Request = DeviceServices::Request;

namespace {

class DeviceInfo : public ::testing::Test {
protected:
    void SetUp() override {
        // The second argument is the wall clock in milliseconds since 1970. The summary reports
        // whole seconds, so 1700000123456 shows up there as 1700000123.
        platform::setClock(std::make_shared<platform::ManualClock>(0, 1'700'000'123'456.0));
        char tmpl[] = "/tmp/zk-device-XXXXXX";
        dir = mkdtemp(tmpl);
        platform::Runtime::get().dataDir = dir;
        // The store opens in the new, empty folder, so a test starts without a device id saved by
        // another one.
        LocalStorage::setup("DeviceTest");
        stage = platform::Stage::create(540, 960);
        Updater::init(stage);
        Device::setup();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Lets answers arrive in small steps of 33 ms; 100 frames are 3.3 seconds.
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) stage->advance(33);
    }

    std::string dir;
    platform::StagePtr stage;
};

}  // namespace

// On Android the width in inches decides, and exactly 5 already makes a tablet: 1000 / 200 = 5.
// Desktop systems are monitors whatever their size, here 2.25 and 30 inches. The prefix of the
// version text may be in lower case.
TEST(DeviceSetup, ByRuntimePrefix) {
    struct Case {
        const char* versionText;
        const char* os;
        double width, dpi;
        const char* platform;
        const char* format;
    };
    const std::vector<Case> cases = {
        {"AND 32,0,0,100", "", 1080, 160, "ANDROID", Device::FORMAT_TABLET},  // 6.75 inches
        {"AND 32,0,0,100", "", 1080, 480, "ANDROID", Device::FORMAT_PHONE},   // 2.25 inches
        {"AND 32,0,0,100", "", 1000, 200, "ANDROID", Device::FORMAT_TABLET},  // exactly 5
        {"and 32,0,0,100", "", 540, 240, "ANDROID", Device::FORMAT_PHONE},
        {"IOS 32,0,0,100", "iPhone OS 17.1 iPad13,4", 1536, 264, "IOS", Device::FORMAT_TABLET},
        {"IOS 32,0,0,100", "iPhone OS 17.1 iPhone15,2", 1179, 460, "IOS", Device::FORMAT_PHONE},
        {"LNX 32,0,0,100", "", 540, 240, "DESKTOP", Device::FORMAT_MONITOR},
        {"WIN 32,0,0,100", "", 3000, 100, "DESKTOP", Device::FORMAT_MONITOR},
    };
    auto& rt = platform::Runtime::get();
    rt.setParameter("provider", "CafeStore");
    for (const auto& c : cases) {
        rt.versionText = c.versionText;
        DeviceServices::setOs(c.os);
        DeviceServices::setDisplayMetrics({c.width, 1920, c.dpi});
        // Setup works out platform and format from the values set just before, so it has to run
        // again for each row.
        Device::setup();
        EXPECT_EQ(Device::platform(), c.platform) << c.versionText << " " << c.width << "@" << c.dpi;
        EXPECT_EQ(Device::format(), c.format) << c.versionText << " " << c.width << "@" << c.dpi;
        // Whatever the device and the start parameter, this edition's store.
        EXPECT_EQ(Device::provider(), "Radova");
    }
}

// The version is what follows the prefix, with the commas turned into dots. No setup is called in
// between, so the changed versionText and network type show that both are read at the time of the
// call.
TEST(DeviceFacts, ReadFromThePlatform) {
    EXPECT_EQ(Device::runtimeVersion(), "32.0.0.100");
    platform::Runtime::get().versionText = "AND 50,1,2,3";
    EXPECT_EQ(Device::runtimeVersion(), "50.1.2.3");

    EXPECT_TRUE(Device::isMobile());
    EXPECT_EQ(Device::networkType(), Device::NETWORK_DESKTOP);
    DeviceServices::setNetworkType(Device::NETWORK_NONE);
    EXPECT_EQ(Device::networkType(), Device::NETWORK_NONE);

    EXPECT_EQ(Device::screenWidth(), 540);
    EXPECT_EQ(Device::screenHeight(), 960);
    EXPECT_EQ(Device::screenDPI(), 240);

    Value d = Device::details();
    std::vector<std::string> keys;
    // The keys are compared as a list, so their order counts as well as their names. A field added
    // to details() has to be added here at the same place.
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "name", "availableMemory", "totalMemory", "year", "os"}));
    EXPECT_GT(d["totalMemory"].get<double>(), 0);

    EXPECT_EQ(I18N::deviceLocale(), "fa_IR");
    EXPECT_EQ(I18N::deviceLanguage(), "fa");
    EXPECT_EQ(I18N::deviceCountry(), "IR");
}

TEST_F(DeviceInfo, SummaryFields) {
    // POSIX writes zones east of Greenwich with a minus sign. The offset is UTC minus local time
    // in minutes, so 3:30 ahead gives -(3 * 60 + 30) = -210. tzset makes the C library read the
    // changed variable.
    setenv("TZ", "IRST-3:30", 1);  // Tehran, no daylight saving
    tzset();
    Value s = Device::summary();
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"provider", "platform", "format", "isMobile", "os", "screenWidth",
                                              "screenHeight", "screenDPI", "runtimeVersion", "id", "networkType",
                                              "details", "identifiers", "locale", "localTime", "timeOffset"}));
    EXPECT_EQ(s["provider"], "Radova");
    EXPECT_EQ(s["platform"], "DESKTOP");
    EXPECT_EQ(s["format"], "monitor");
    // The summary can be taken before loadInfo has run; id is then null and identifiers is an
    // empty record.
    EXPECT_TRUE(s["id"].is_null());
    EXPECT_EQ(s["identifiers"], Value::object());
    EXPECT_EQ(s["locale"], "fa_IR");
    EXPECT_EQ(s["localTime"], 1'700'000'123);
    EXPECT_EQ(s["timeOffset"], -210);
    // Puts the process on UTC instead of leaving the Tehran zone set, and shows that the offset is
    // worked out anew for each summary.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(Device::summary()["timeOffset"], 0);
}

// Each round holds back one of the two answers until the other has arrived. If the device id comes
// first, completion happens at once; if the advertising id comes first, it has to wait. The late
// second answer must not complete the load a second time.
TEST_F(DeviceInfo, CompletesOnceWhenTheDeviceIdArrivesInEitherOrder) {
    for (Request first : {Request::AdvertisingId, Request::DeviceId}) {
        const Request second = first == Request::DeviceId ? Request::AdvertisingId : Request::DeviceId;
        int completed = 0;
        DeviceServices::holdAnswers(second);
        Device::loadInfo([&] { ++completed; });
        frames(3);
        EXPECT_EQ(completed, first == Request::DeviceId ? 1 : 0);
        DeviceServices::holdAnswers(second, false);
        frames(3);
        EXPECT_EQ(completed, 1);
        EXPECT_NE(Device::identifiers().value("gaid", ""), "");
        EXPECT_EQ(Device::identifiers().value("deviceId", ""), Device::id());
    }
    // The salt: 11 lower-case letters, the same at every request.
    const auto& salts = DeviceServices::deviceIdSalts();
    // The two rounds made one request each, hence two salts. They must be equal, because the id is
    // derived from the salt and would change along with it.
    ASSERT_EQ(salts.size(), 2u);
    EXPECT_EQ(salts[0], salts[1]);
    EXPECT_EQ(salts[0].size(), 11u);
    for (char c : salts[0]) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << salts[0];
}

// The advertising id arrives and is kept, but it doesn't count towards completion. There is no
// time limit either: after 100 frames the callback has still not run, so a caller can't rely on
// being called.
TEST_F(DeviceInfo, WithoutADeviceIdLoadInfoNeverCompletes) {
    int completed = 0;
    DeviceServices::holdAnswers(Request::DeviceId);
    Device::loadInfo([&] { ++completed; });
    frames(100);
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(Device::id().empty());
    EXPECT_NE(Device::identifiers().value("gaid", ""), "");
    EXPECT_FALSE(Device::identifiers().contains("deviceId"));
}

TEST_F(DeviceInfo, TheDeviceIdIsKeptButNeverLogged) {
    DeviceServices::setAdvertisingId("38400000-8cf0-11bd-b23e-10b96e40000d");
    Device::loadInfo([] {});
    frames(2);
    const std::string id = Device::id();
    // The id is the one the platform derives from the salt Device sent.
    ASSERT_EQ(id, DeviceServices::deviceIdFor(DeviceServices::deviceIdSalts().at(0)));
    EXPECT_EQ(LocalStorage::getGlobalOption("deviceId"), id);
    EXPECT_EQ(Device::summary()["id"], id);
    EXPECT_EQ(Device::summary()["identifiers"]["deviceId"], id);

    // The configuration request carries the summary; its trace must not carry the id.
    Config::transport = [](const std::string&, const Value&) {};
    Config::load("config", Device::summary());

    std::string logged;
    for (const auto& line : Log::buffer()) {
        EXPECT_EQ(line.find(id), std::string::npos) << line;
        // The summary is logged as JSON behind this mark. Cutting it out and parsing it shows that
        // the fields themselves are gone, not merely that their text can't be found.
        const std::string mark = "[Device::handleDeviceId]|";
        if (auto at = line.find(mark); at != std::string::npos) logged = line.substr(at + mark.size());
    }
    ASSERT_FALSE(logged.empty()) << Log::bufferToString();
    Value s = Value::parse(logged);
    EXPECT_FALSE(s.contains("id"));
    EXPECT_FALSE(s["identifiers"].contains("deviceId"));
    // Nor the advertising id.
    EXPECT_FALSE(s["identifiers"].contains("gaid"));
    EXPECT_EQ(Log::bufferToString().find("38400000-8cf0-11bd-b23e-10b96e40000d"), std::string::npos);
    EXPECT_EQ(s["provider"], "Radova");
    EXPECT_NE(Log::bufferToString().find("[Config::_load]|"), std::string::npos);
}

// The filter works on contents and not on field names, which is why it can do nothing until an id
// is known: the field called "id" above stays.
TEST_F(DeviceInfo, WithoutDeviceIdDropsEveryTextCarryingIt) {
    Value r = {{"id", "abc"}, {"list", {"x", "y"}}};
    // No id known yet: nothing to leave out.
    EXPECT_EQ(Device::withoutDeviceId(r), r);

    Device::loadInfo([] {});
    frames(2);
    const std::string id = Device::id();
    // The id is hidden in three ways: as a plain value, inside a text of dumped JSON, and as a
    // list entry. The dumped text is dropped whole, along with the harmless "g" in it, while "x"
    // and 3 survive beside the removed entry.
    Value nested = {{"hardDeviceId", id},
                    {"identifiers", Value{{"deviceId", id}, {"gaid", "g"}}.dump()},
                    {"deep", {{"list", {id, "x"}}, {"n", 3}}},
                    {"other", "keep"}};
    EXPECT_EQ(Device::withoutDeviceId(nested), (Value{{"deep", {{"list", {"x"}}, {"n", 3}}}, {"other", "keep"}}));
}
