/*
 * Checks the device facts and the delayed identifier requests that DeviceServices offers on a
 * desktop. Facts are read directly, while a request takes a callback that runs only when a stage
 * advances. The fixture therefore supplies a stage and a clock moved by hand. All calls are
 * static, so settings and counters belong to the process and not to one test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "platform/core/Clock.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/display/Stage.h"

using namespace zolkavra::platform;
using Request = DeviceServices::Request;

namespace {

class DeviceIdExtension : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock is installed before the stage is created, so the stage never starts on
        // real time.
        setClock(std::make_shared<ManualClock>());
        stage = Stage::create(540, 960);
    }
    StagePtr stage;
};

}  // namespace

TEST(DeviceServices, DesktopDefaults) {
    auto m = DeviceServices::displayMetrics();
    EXPECT_EQ(m.screenWidth, 540);
    EXPECT_EQ(m.screenHeight, 960);
    EXPECT_EQ(m.screenDPI, 240);
    EXPECT_EQ(DeviceServices::networkType(), DeviceServices::NETWORK_DESKTOP);
    // rfind with position 0 can match only at the start, so this asks whether the string begins
    // with "Linux "; the rest depends on the machine.
    EXPECT_EQ(DeviceServices::os().rfind("Linux ", 0), 0u) << DeviceServices::os();

    DeviceServices::setOs("iPhone OS 17.1 iPad13,4");
    EXPECT_EQ(DeviceServices::os(), "iPhone OS 17.1 iPad13,4");
    DeviceServices::setOs("");
    EXPECT_EQ(DeviceServices::os().rfind("Linux ", 0), 0u);
}

TEST(DeviceServices, DeviceDetailsComeFromTheSystem) {
    auto d = DeviceServices::deviceDetails();
    EXPECT_FALSE(d.model.empty());
    EXPECT_GT(d.totalMemory, 0);
    EXPECT_GT(d.availableMemory, 0);
    // These values come from the machine that runs the test, so only their relation can be checked
    // and not exact numbers.
    EXPECT_LE(d.availableMemory, d.totalMemory);
    EXPECT_GE(d.year, 2011);
    EXPECT_EQ(d.os, DeviceServices::os());
}

TEST(DeviceServices, CoreMobileServicesStartIsRecorded) {
    // Starting from exactly 0 requires that nothing earlier in the process has started the
    // service.
    EXPECT_EQ(DeviceServices::coreMobileServicesStarts(), 0);
    DeviceServices::startCoreMobileServices();
    EXPECT_EQ(DeviceServices::coreMobileServicesStarts(), 1);
}

TEST_F(DeviceIdExtension, AnswersOnTheNextFrameNotAtOnce) {
    std::optional<std::string> deviceId, adId;
    DeviceServices::requestDeviceId("abcdefghijk", [&](std::string id) { deviceId = id; });
    DeviceServices::requestAdvertisingId([&](std::string id) { adId = id; });
    // The callbacks must not have run inside the request calls; one advance of the stage then
    // delivers both.
    EXPECT_FALSE(deviceId);
    EXPECT_FALSE(adId);
    stage->advance(33);
    ASSERT_TRUE(deviceId);
    ASSERT_TRUE(adId);
    EXPECT_TRUE(std::regex_match(*deviceId, std::regex("[0-9a-f]{64}"))) << *deviceId;
    EXPECT_TRUE(std::regex_match(*adId, std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}"))) << *adId;
    EXPECT_EQ(DeviceServices::requests(Request::DeviceId), 1);
    EXPECT_EQ(DeviceServices::deviceIdSalts(), std::vector<std::string>{"abcdefghijk"});
}

TEST_F(DeviceIdExtension, DeviceIdIsStablePerSaltAndDiffersAcrossSalts) {
    std::vector<std::string> ids;
    // The first two requests share a salt and the third does not. Answers are stored as they
    // arrive, so the checks below rely on them coming in the order of the requests.
    for (const char* salt : {"abcdefghijk", "abcdefghijk", "zyxwvutsrqp"})
        DeviceServices::requestDeviceId(salt, [&](std::string id) { ids.push_back(id); });
    stage->advance(33);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_EQ(ids[0], DeviceServices::deviceIdFor("abcdefghijk"));
}

TEST_F(DeviceIdExtension, HeldAnswersWaitUntilReleased) {
    int answers = 0;
    DeviceServices::holdAnswers(Request::DeviceId);
    DeviceServices::requestDeviceId("abcdefghijk", [&](std::string) { ++answers; });
    // Ten frames rule out an answer that is merely late by a frame or two.
    for (int i = 0; i < 10; ++i) stage->advance(33);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(DeviceServices::heldAnswers(Request::DeviceId), 1);

    // The other kind is not held.
    std::string adId;
    DeviceServices::setAdvertisingId("ad-1");
    // Holding works per kind of request, so this one is answered after one frame while the device
    // id still waits.
    DeviceServices::requestAdvertisingId([&](std::string id) { adId = id; });
    stage->advance(33);
    EXPECT_EQ(adId, "ad-1");

    // Passing false lifts the hold, but the waiting answer still needs the next advance before its
    // callback runs.
    DeviceServices::holdAnswers(Request::DeviceId, false);
    EXPECT_EQ(answers, 0);  // released answers still come between frames
    stage->advance(33);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(DeviceServices::heldAnswers(Request::DeviceId), 0);
}
