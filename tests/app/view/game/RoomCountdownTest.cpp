/*
 * Runs RoomCountdown on a stage with a manual clock and reads back what a player would see. The
 * countdown gets a clip and a callback that puts the clip into a holder; seen() takes a clip
 * without a parent as hidden. Time moves only through stage->advance(), so each reading belongs to
 * an exact moment.
 */
#include <gtest/gtest.h>

#include "foundation/timer/Updater.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "view/game/RoomCountdown.h"

using namespace zolkavra;

namespace {

class Countdown : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setClock(clock);
        Updater::init(stage);
        tf->setName("tf");
        clip->addChild(tf);
        stage->addChild(holder);
    }
    // What the player sees: the number, or nothing when the clip is away.
    std::string seen() const { return clip->parent() ? tf->text() : std::string("-"); }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::StagePtr stage = platform::Stage::create(540, 960);
    platform::MovieClipPtr clip = std::make_shared<platform::MovieClip>();
    platform::TextFieldPtr tf = std::make_shared<platform::TextField>();
    platform::ContainerPtr holder = std::make_shared<platform::Sprite>();
    // Declared last on purpose: members are built in this order and destroyed in reverse, so the
    // clip and the holder exist before the countdown and outlive it.
    RoomCountdown countdown{clip, [this] { holder->addChild(clip); }};
};

}  // namespace

TEST_F(Countdown, TenSecondsShowNineDownToOneThenGo) {
    countdown.start(10000);
    EXPECT_NE(countdown.timerId(), 0u);
    std::vector<std::string> seenEachSecond;
    // Reads before advancing, so entry s is the view after s seconds: nothing at 0, "9" at 1, "1"
    // at 9 and nothing again at 10.
    for (int s = 0; s < 11; ++s) {
        seenEachSecond.push_back(seen());
        stage->advance(1000);
    }
    EXPECT_EQ(seenEachSecond, (std::vector<std::string>{"-", "9", "8", "7", "6", "5", "4", "3", "2", "1", "-"}));
    EXPECT_EQ(countdown.timerId(), 0u);
}

TEST_F(Countdown, UnderASecondShowsOneAndEnds) {
    countdown.start(600);
    EXPECT_EQ(seen(), "1");
    stage->advance(599);
    EXPECT_EQ(seen(), "1");
    stage->advance(1);
    // The next reading is at 601, one past the end.
    stage->advance(1);
    EXPECT_EQ(seen(), "-");
    EXPECT_EQ(countdown.timerId(), 0u);
}

TEST_F(Countdown, NeverANegativeOrEmptyNumber) {
    for (const Value& length : {Value(1500), Value(2500), Value(0), Value(-3000), Value("soon"), Value(nullptr), Value(999.9)}) {
        countdown.start(length);
        // 120 frames of 33 make 3960, longer than the longest length here, 2500.
        for (int frame = 0; frame < 120; ++frame) {
            std::string s = seen();
            EXPECT_TRUE(s == "-" || (std::stoi(s) >= 1 && !s.empty())) << length.dump() << " showed " << s;
            stage->advance(33);
        }
        EXPECT_EQ(seen(), "-") << length.dump();
    }
}

TEST_F(Countdown, StopHidesAtOnceAndANewCountdownReplacesTheOld) {
    countdown.start(5000);
    stage->advance(1000);
    EXPECT_EQ(seen(), "4");
    countdown.start(3000);
    // The old "4" goes at once; the new countdown shows its first number a second later.
    EXPECT_EQ(seen(), "-");
    stage->advance(1000);
    EXPECT_EQ(seen(), "2");
    countdown.stop();
    EXPECT_EQ(seen(), "-");
    EXPECT_EQ(countdown.timerId(), 0u);
    stage->advance(3000);
    EXPECT_EQ(seen(), "-");
}
