/*
 * Checks that tracking an object does not keep it alive and that the tracker's count falls as
 * tracked objects die. The fixture gives each test a manual clock and a fresh stage, so the
 * delayed check moves on only as the test advances frames. Its report is read back from the log
 * buffer, while the other tests ask for the count directly.
 */
#include <gtest/gtest.h>

#include "foundation/timer/Updater.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/core/Clock.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "platform/net/WallTimer.h"

using namespace zolkavra;
using Texts = std::vector<std::string>;

namespace {

class MemoryTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setClock(std::make_shared<platform::ManualClock>());
        stage = platform::Stage::create(540, 960);
        Updater::init(stage);
    }

    // The tracker's lines, without level and stamp.
    static Texts reportLines() {
        // The first ] closes the stamp, so the text after it begins with the [MemoryTracker::_log]
        // tag.
        Texts out;
        for (const std::string& line : Log::buffer())
            if (line.find("[MemoryTracker::_log]") != std::string::npos) out.push_back(line.substr(line.find(']') + 1));
        return out;
    }

    platform::StagePtr stage;
};

struct Page : Alive {
    std::shared_ptr<Page> self;  // a cycle: what a leak looks like
};

}  // namespace

TEST_F(MemoryTrackerTest, CountsTheTrackedObjectsStillAliveAfterTheWait) {
    auto home = std::make_shared<platform::Sprite>();
    auto shop = std::make_shared<platform::Sprite>();
    MemoryTracker::track(*home, "HomePage");
    MemoryTracker::track(*shop, "ShopPage");
    auto field = std::make_shared<platform::TextField>();
    MemoryTracker::setDebugTextField(field);
    shop.reset();

    MemoryTracker::gcAndCheck();
    stage->advance(33);  // the next frame starts the 40 ms wall-clock wait
    EXPECT_EQ(platform::WallTimer::pending(), 1u);
    // 33 ms into the 40 ms wait there is no report yet; the next frame brings it to 66 ms and the
    // report appears.
    stage->advance(33);
    EXPECT_TRUE(reportLines().empty());
    stage->advance(33);
    const std::string rule = "[MemoryTracker::_log]|" + std::string(49, '-');
    EXPECT_EQ(reportLines(), (Texts{rule, "[MemoryTracker::_log]|Remaining references in the MemoryTracker:",
                                    "[MemoryTracker::_log]|===> Found 1 references", rule}));
    EXPECT_EQ(field->text(), "1");
    EXPECT_EQ(Log::buffer().back().substr(0, 6), "Debug:");
    EXPECT_EQ(Log::bufferToString().find("HomePage"), std::string::npos);  // labels stay out
}

TEST_F(MemoryTrackerTest, HoldsNothingAliveAndSeesLeaks) {
    std::weak_ptr<Page> leaked;
    {
        auto kept = std::make_shared<Page>();
        kept->self = kept;
        leaked = kept;
        MemoryTracker::track(*kept, "Leaky");
        auto page = std::make_shared<Page>();
        MemoryTracker::track(*page, "Page");
        MemoryTracker::track(*page, "PageAgain");  // one object, one entry
        EXPECT_EQ(MemoryTracker::count(), 2u);
    }
    // page has no cycle, so it died at the closing brace and only the leaked one of the two is
    // still counted.
    EXPECT_EQ(MemoryTracker::count(), 1u);
    // lock() returns a temporary owner that keeps the page alive while its self pointer is
    // cleared; the page dies at the end of this statement, so the count drops from 1 to 0.
    leaked.lock()->self.reset();
    EXPECT_EQ(MemoryTracker::count(), 0u);
}

// Many short-lived objects (effects, chat bubbles) do not pile up in the registry.
TEST_F(MemoryTrackerTest, SpentEntriesAreSwept) {
    auto keep = std::make_shared<platform::Sprite>();
    MemoryTracker::track(*keep, "Keep");
    for (int i = 0; i < 100000; ++i) {
        Page fx;
        MemoryTracker::track(fx, "FX");
    }
    EXPECT_EQ(MemoryTracker::count(), 1u);
}
