#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "support/ChildProcess.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/HealthTracker.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "support/TempDataDir.h"

using namespace zolkavra;
using zolkavra::test::inChild;
using Texts = std::vector<std::string>;

namespace {

// 2023-11-14 22:13:20.000 UTC; the tests run with TZ=UTC.
constexpr double WALL_START = 1'700'000'000'000.0;
constexpr const char* ENABLED = R"({"enabled":true})";

class HealthTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<platform::ManualClock>(0, WALL_START);
        platform::setClock(clock);
        stage = platform::Stage::create(540, 960);
        Updater::init(stage);
    }

    // The store is opened here, not in SetUp, so that a child run can have it first.
    static void start(const std::string& config = ENABLED) {
        LocalStorage::setup("ZolKavra");
        Config::setValue(HealthTracker::CONFIG_KEY, config);
        HealthTracker::sessionIdSource = [] { return std::string("S1"); };
        HealthTracker::init();
    }

    // Frames of at most 100 ms until ms have passed.
    void run(double ms) {
        for (; ms > 0; ms -= 100) stage->advance(std::min(ms, 100.0));
    }

    static Value record() { return LocalStorage::getGlobalOption(HealthTracker::STORAGE_KEY); }
    static Texts uptimes() {
        Texts out;
        const Value r = record();
        for (const Value& p : r["pulses"]) out.push_back(p["uptime"].get<std::string>());
        return out;
    }
    static bool logged(const std::string& text) { return Log::bufferToString().find(text) != std::string::npos; }

    test::TempDataDir tmp;
    std::shared_ptr<platform::ManualClock> clock;
    platform::StagePtr stage;
};

}  // namespace

TEST_F(HealthTrackerTest, InitStartsAForegroundRecordWithTheSession) {
    start();
    EXPECT_TRUE(HealthTracker::initialized());
    EXPECT_EQ(JSONUtil::encode(record()), R"({"pulses":[],"data":{"status":"foreground","sessionId":"S1"}})");
    HealthTracker::setData("view", "page/enter/home");
    HealthTracker::setData("modeId", 3);
    EXPECT_EQ(record()["data"]["view"], "page/enter/home");
    EXPECT_EQ(record()["data"]["modeId"], 3);
}

// A missing, disabled or unreadable configuration leaves the tracker off entirely: no
// record, no pulse, no frame counter, and the caller's start-up goes on.
TEST_F(HealthTrackerTest, AnythingButEnabledTrueTurnsTheTrackerOff) {
    const char* configs[] = {"", R"({"enabled":false})", "{}", R"({"bufferSize":5})", "{enabled:true",
                             "not json", "[true]", "true"};
    for (const char* config : configs) {
        ASSERT_EQ(inChild([&] {
                      start(config);
                      HealthTracker::setData("view", "page/enter/home");
                      HealthTracker::onAppStatus(false);
                      HealthTracker::dump();
                      if (HealthTracker::initialized()) _exit(1);
                      if (!record().is_null()) _exit(2);
                      if (Updater::timer().numEvents() != 0) _exit(3);
                      if (logged("[HealthTracker::dump]")) _exit(4);
                  }),
                  0)
            << config;
    }
    start("{enabled:true");
    EXPECT_TRUE(logged("[HealthTracker::init] configuration is not JSON: tracker off"));
    EXPECT_FALSE(logged("enabled:true"));
}

TEST_F(HealthTrackerTest, SetDataBeforeInitStoresNothing) {
    LocalStorage::setup("ZolKavra");
    HealthTracker::setData("view", "app/start");
    HealthTracker::onAppStatus(true);
    HealthTracker::dump();
    EXPECT_TRUE(record().is_null());
    EXPECT_FALSE(logged("[HealthTracker::dump]"));
}

TEST_F(HealthTrackerTest, TheRingKeepsTheLastBufferSizePulses) {
    start();
    run(45000);
    EXPECT_EQ(uptimes(), (Texts{"00:00:20", "00:00:30", "00:00:40"}));
}

// Zero, negative or fractions cut to zero take the defaults; fractions are cut.
TEST_F(HealthTrackerTest, SettingsFallBackToTheirDefaults) {
    const std::pair<const char*, Texts> cases[] = {
        {R"({"enabled":true,"bufferSize":0,"interval":-5})", {"00:00:30", "00:00:40", "00:00:50"}},
        {R"({"enabled":true,"bufferSize":-1,"interval":0.5})", {"00:00:30", "00:00:40", "00:00:50"}},
        {R"({"enabled":true,"bufferSize":2.9,"interval":"2500"})", {"00:00:48", "00:00:50"}},
    };
    for (const auto& [config, expected] : cases) {
        EXPECT_EQ(inChild([&] {
                      start(config);
                      for (int i = 0; i < 50; ++i) stage->advance(1000);
                      if (uptimes() != expected) _exit(1);
                  }),
                  0)
            << config;
    }
}

TEST_F(HealthTrackerTest, APulseRecordsTimeUptimeRateMemoryAndCallTime) {
    HealthTracker::callTimeSource = [] { return 123.9; };
    start(R"({"enabled":true,"debug":true})");
    run(10000);
    const Value pulse = record()["pulses"].at(0);
    EXPECT_EQ(pulse["time"], "[22:13:30-000]");
    EXPECT_EQ(pulse["uptime"], "00:00:10");
    EXPECT_TRUE(pulse["fps"].is_number_integer());
    EXPECT_TRUE(std::regex_match(pulse["memory"].get<std::string>(), std::regex("-?[0-9]+MB")));
    EXPECT_EQ(pulse["avgCallTime"], 123);
    EXPECT_TRUE(logged("[HealthTracker::pulse]|" + JSONUtil::encode(pulse)));
}

TEST_F(HealthTrackerTest, UptimeHoursAreNotCapped) {
    clock->advance(100 * 3600 * 1000.0);
    stage->advance(0);
    start();
    run(10000);
    EXPECT_EQ(uptimes(), (Texts{"100:00:10"}));
}

// The rate is the frames counted since the last pulse over the interval.
TEST_F(HealthTrackerTest, FrameRateOverTheInterval) {
    start();
    run(10000);  // the first pulse
    for (auto [frames, fps] : {std::pair{300, 30}, {157, 16}, {154, 15}, {1, 0}}) {
        for (int i = 1; i < frames; ++i) stage->advance(33);
        stage->advance(10000 - 33.0 * (frames - 1));
        EXPECT_EQ(record()["pulses"].back()["fps"], fps) << frames;
    }
}

TEST_F(HealthTrackerTest, TheBackgroundHoldsThePulseAndItsTimeLeft) {
    start();
    run(6000);  // the pulse is 4 s away
    HealthTracker::onAppStatus(false);
    EXPECT_EQ(record()["data"]["status"], "background");
    run(60000);
    EXPECT_TRUE(record()["pulses"].empty());

    HealthTracker::onAppStatus(true);
    EXPECT_EQ(record()["data"]["status"], "foreground");
    run(3900);
    EXPECT_TRUE(record()["pulses"].empty());
    run(100);
    EXPECT_EQ(uptimes(), (Texts{"00:01:10"}));
    // Only the 99 frames in the foreground count, not the 600 in the background.
    EXPECT_EQ(record()["pulses"][0]["fps"], 10);
}

// Going to the background comes as deactivate and then suspend: the second pause must not
// measure the time left again, or the pulse would fall due the moment the app returns.
// A repeated return leaves the pulse where it is.
TEST_F(HealthTrackerTest, RepeatedStatusesKeepTheFirstPause) {
    start();
    run(6000);
    HealthTracker::onAppStatus(false);
    run(30000);
    HealthTracker::onAppStatus(false);
    run(30000);
    HealthTracker::onAppStatus(true);
    run(2000);
    HealthTracker::onAppStatus(true);
    run(1900);
    EXPECT_TRUE(record()["pulses"].empty());
    run(100);
    EXPECT_EQ(uptimes(), (Texts{"00:01:10"}));
    run(10000);
    EXPECT_EQ(uptimes(), (Texts{"00:01:10", "00:01:20"}));
}

TEST_F(HealthTrackerTest, DumpWritesDataThenEachPulseBetweenRules) {
    start();
    run(20000);
    Log::add("mark");
    HealthTracker::dump();
    const auto& buf = Log::buffer();
    auto mark = std::find_if(buf.begin(), buf.end(), [](const std::string& l) { return l.ends_with("]mark"); });
    ASSERT_NE(mark, buf.end());
    Texts lines;
    for (auto it = mark + 1; it != buf.end(); ++it) {
        ASSERT_TRUE(it->starts_with("Debug:")) << *it;
        lines.push_back(it->substr(it->find(']') + 1));
    }
    const std::string head = "[HealthTracker::dump] ";
    const Value r = record();
    EXPECT_EQ(lines, (Texts{head + std::string(98, '#'), head + JSONUtil::encode(r["data"]), head + std::string(98, '-'),
                            head + JSONUtil::encode(r["pulses"][0]), head + JSONUtil::encode(r["pulses"][1]),
                            head + std::string(98, '#')}));
}

// A run killed in the foreground leaves its record marked "foreground": the next run's
// init reports a freeze with that run's last view, and the report's log carries the
// previous record. A run that went to the background (an ordinary exit does) reports
// nothing.
TEST_F(HealthTrackerTest, AKilledRunIsReportedAsAFreezeByTheNextRun) {
    ASSERT_EQ(inChild([&] {
                  start();
                  HealthTracker::setData("view", "page/enter/home");
                  HealthTracker::setData("event", "mission/complete/m1");
                  for (int i = 0; i < 110; ++i) stage->advance(100);
              }),
              0);

    LocalStorage::setup("ZolKavra");
    const Value previous = record();
    ASSERT_EQ(previous["pulses"].size(), 1u);

    Texts reports;
    std::string reportLog;
    HealthTracker::freezeReporter = [&](const std::string& view) {
        reports.push_back(view);
        HealthTracker::dump();  // as the error service does before it posts
        reportLog = Log::bufferToString();
    };
    start();
    EXPECT_EQ(reports, (Texts{"page/enter/home"}));
    EXPECT_TRUE(logged("Debug:[22:13:20-000][HealthTracker::check] error detected"));
    EXPECT_NE(reportLog.find("[HealthTracker::dump] " + JSONUtil::encode(previous["data"])), std::string::npos);
    EXPECT_NE(reportLog.find("[HealthTracker::dump] " + JSONUtil::encode(previous["pulses"][0])), std::string::npos);
    // The new run starts its own record.
    EXPECT_EQ(JSONUtil::encode(record()), R"({"pulses":[],"data":{"status":"foreground","sessionId":"S1"}})");
}

TEST_F(HealthTrackerTest, ARunThatLeftTheForegroundReportsNothing) {
    ASSERT_EQ(inChild([&] {
                  start();
                  HealthTracker::setData("view", "page/enter/home");
                  HealthTracker::onAppStatus(false);  // what an exit dispatches before it ends
              }),
              0);
    int reports = 0;
    HealthTracker::freezeReporter = [&](const std::string&) { ++reports; };
    start();
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(logged("[HealthTracker::check]"));
}

TEST_F(HealthTrackerTest, AFreezeBeforeAnyViewIsReportedWithAnEmptyMessage) {
    ASSERT_EQ(inChild([&] { start(); }), 0);
    Texts reports;
    HealthTracker::freezeReporter = [&](const std::string& view) { reports.push_back(view); };
    start();
    EXPECT_EQ(reports, (Texts{""}));
}
