/*
 * Plays, fades, mutes and pauses packaged sounds while time moves only as the tests advance the
 * stage. SoundManager is used through static calls, so its groups, volumes and playing sounds are
 * shared state that SetUp fills anew for each fixture test. Calls are also recorded with their
 * arguments and a result word, and last() reads the newest record, so it must directly follow the
 * call it checks. Groups form a tree of slash-separated paths, and lookup, muting and stopping
 * work down that tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/sound/SoundManager.h"

using namespace zolkavra::platform;
using zolkavra::Value;
using SM = SoundManager;

namespace {

// The packaged sounds, registered the way the app lays them out: "music", and "fx" with
// its single effects and effect groups.
class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a manual clock, real time does not leak into delays and lengths; frames() moves
        // time on.
        setClock(std::make_shared<ManualClock>());
        stage = Stage::create(540, 960);
        add("music", "main_music");
        add("fx", "popup");
        add("fx", "during_question");
        for (int i = 1; i <= 8; ++i) add("fx/step", "step_" + std::to_string(i));
        for (int i = 1; i <= 3; ++i) add("fx/ahah_1", "ahah_1_" + std::to_string(i));
        // Registering is recorded too, so the log is emptied to let each test start from its own
        // calls.
        SM::clearCalls();
    }

    static void add(const std::string& group, const std::string& name) {
        // A failed ASSERT leaves only this helper, not SetUp, but the test is still marked as
        // failed.
        ASSERT_TRUE(SM::registerSound(group, name, SM::packagedSoundFile("sound." + name))) << name;
    }

    // Frames of 1/30 s for ms.
    void frames(double ms) {
        // Rounded to whole frames: 100 ms becomes 3 frames and 400 ms becomes 12.
        const long n = std::lround(ms * 30 / 1000);
        for (long i = 0; i < n; ++i) stage->advance(1000.0 / 30);
    }

    // The log must hold an entry, since back() on an empty list is undefined. SetUp leaves it
    // empty, so a recorded call has to come first.
    static const SoundCall& last() { return SM::calls().back(); }

    StagePtr stage;
};

}  // namespace

TEST_F(SoundManagerTest, GroupsNestAndNamesResolveThroughSubGroups) {
    // The empty path is the root. Groups and sounds are listed in the order they were registered,
    // and only the direct ones: the steps do not appear under "fx".
    EXPECT_EQ(SM::subGroups(""), (std::vector<std::string>{"music", "fx"}));
    EXPECT_EQ(SM::subGroups("fx"), (std::vector<std::string>{"step", "ahah_1"}));
    EXPECT_EQ(SM::soundNames("fx"), (std::vector<std::string>{"popup", "during_question"}));
    EXPECT_EQ(SM::soundNames("fx/step").size(), 8u);

    // Adding a deep path also makes the groups on the way to it.
    SM::addGroup("fx/hello/deep");
    EXPECT_TRUE(SM::hasGroup("fx/hello"));
    EXPECT_TRUE(SM::hasGroup("fx//hello/deep/"));  // empty parts are ignored
    // Paths start at the root, so a nested group is not found by its last part alone.
    EXPECT_FALSE(SM::hasGroup("hello"));

    // A name is found in the group or below it, never above or beside it.
    EXPECT_TRUE(SM::hasSound("fx", "step_3"));
    EXPECT_TRUE(SM::hasSound("fx/step", "step_3"));
    EXPECT_FALSE(SM::hasSound("fx/step", "popup"));
    EXPECT_FALSE(SM::hasSound("music", "step_3"));

    // Through the parent the sound plays as the sub-group's.
    EXPECT_TRUE(SM::play("fx", "step_3"));
    EXPECT_TRUE(SM::isPlaying("fx/step", "step_3"));
}

TEST_F(SoundManagerTest, PlayOnceEndsAfterItsLengthLoopPlaysOn) {
    EXPECT_TRUE(SM::play("fx", "popup", 0.4));
    EXPECT_EQ(last().op, "play");
    // The record holds the resolved defaults as well, here no loop and no delay.
    EXPECT_EQ(last().args, (Value{{"group", "fx"}, {"name", "popup"}, {"volume", 0.4}, {"loop", false},
                                  {"delay", 0}, {"result", "played"}}));
    EXPECT_TRUE(SM::playLoop("fx", "during_question", 0.7));
    EXPECT_EQ(last().args["loop"], true);
    EXPECT_EQ(SM::volumeOf("fx", "popup"), 0.4);
    EXPECT_EQ(SM::volumeOf("fx", "during_question"), 0.7);

    // popup lasts 120 ms; the loop's file lasts 4 s.
    frames(100);
    EXPECT_TRUE(SM::isPlaying("fx", "popup"));
    frames(100);
    EXPECT_FALSE(SM::isPlaying("fx", "popup"));
    // A sound that no longer plays has no volume at all, which differs from a volume of 0.
    EXPECT_EQ(SM::volumeOf("fx", "popup"), std::nullopt);
    // Ten seconds is two and a half rounds of the 4 s file, so only looping can keep it alive.
    frames(10000);
    EXPECT_TRUE(SM::isPlaying("fx", "during_question"));

    // Overlapping starts of one sound are separate instances.
    SM::play("fx", "step_1");
    SM::play("fx", "step_1");
    EXPECT_EQ(SM::playingCount("fx", "step_1"), 2);
}

TEST_F(SoundManagerTest, VolumesAreKeptBetweenZeroAndOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Out-of-range values go to the nearer bound. NaN has no nearer bound and is kept as 0, which
    // is silence.
    const std::vector<std::pair<double, double>> cases = {{0.3, 0.3}, {1.5, 1}, {-2, 0}, {nan, 0}};
    for (auto [asked, kept] : cases) {
        // Clears the loop of the round before, so volumeOf has only the new instance to answer
        // for.
        SM::stopAll();
        SM::playLoop("music", "main_music", asked);
        EXPECT_EQ(SM::volumeOf("music", "main_music"), kept) << asked;
        EXPECT_EQ(last().args["volume"], kept);
        SM::setMasterVolume(asked);
        EXPECT_EQ(SM::masterVolume(), kept);
    }
}

TEST_F(SoundManagerTest, DelayedStartWaitsAndCanBeStopped) {
    SM::play("fx", "during_question", 1, true, 500);
    EXPECT_EQ(last().args["delay"], 500);
    // 400 ms is short of the 500 ms delay, and a waiting sound does not count as playing. The next
    // 200 ms carry it past the start.
    frames(400);
    EXPECT_FALSE(SM::isPlaying("fx", "during_question"));
    frames(200);
    EXPECT_TRUE(SM::isPlaying("fx", "during_question"));

    SM::play("fx", "popup", 1, false, 300);
    // Stopping reaches a sound that has not started yet. Had it still started at 300 ms, its 120
    // ms would run until 420, so the check at 400 would catch it.
    SM::stop("fx", "popup");
    frames(400);
    EXPECT_FALSE(SM::isPlaying("fx", "popup"));
}

TEST_F(SoundManagerTest, RandomDrawsFollowTheSeedAndStayInTheGroup) {
    // A sound below the group, there to show up in the draws if they wrongly reached into
    // sub-groups.
    SM::registerSound("fx/ahah_1/inner", "inner_1", SM::packagedSoundFile("sound.popup"));
    auto draws = [](int n) {
        std::vector<std::string> names;
        // A refused draw becomes "?", which would then break the comparison with the three
        // expected names.
        for (int i = 0; i < n; ++i) names.push_back(SM::playRandom("fx/ahah_1", 0.5).value_or("?"));
        return names;
    };
    SM::setSeed(42);
    auto first = draws(60);
    // The same seed must give the same sequence, although 60 draws have gone by since.
    SM::setSeed(42);
    EXPECT_EQ(draws(60), first);

    std::set<std::string> seen(first.begin(), first.end());
    // With 60 draws among three sounds, missing one of them is next to impossible, so the exact
    // set can be expected.
    EXPECT_EQ(seen, (std::set<std::string>{"ahah_1_1", "ahah_1_2", "ahah_1_3"}));
    EXPECT_EQ(last().op, "playRandom");
    EXPECT_EQ(last().args["group"], "fx/ahah_1");
    EXPECT_EQ(last().args["name"], first.back());
    EXPECT_EQ(last().args["volume"], 0.5);

    // A group draws among its own sounds only, never those of its sub-groups.
    for (int i = 0; i < 20; ++i) {
        // "fx" has two sounds of its own and many more below it, so twenty draws would very likely
        // expose a step or an ahah sound.
        auto name = SM::playRandom("fx");
        ASSERT_TRUE(name);
        EXPECT_TRUE(*name == "popup" || *name == "during_question") << *name;
    }
    // An unknown group, or one without sounds, gives nothing.
    EXPECT_EQ(SM::playRandom("fx/nothing"), std::nullopt);
    EXPECT_EQ(last().args["result"], "unknown");
    // A group that exists without sounds is told apart from one that does not exist: "empty"
    // against "unknown".
    SM::addGroup("fx/empty_group");
    EXPECT_EQ(SM::playRandom("fx/empty_group"), std::nullopt);
    EXPECT_EQ(last().args["result"], "empty");
}

TEST_F(SoundManagerTest, MutedGroupSilencesItsSubGroups) {
    SM::playLoop("fx", "during_question", 0.8);
    SM::playLoop("music", "main_music", 0.5);
    SM::setMuted("fx", true);
    EXPECT_EQ(last().args, (Value{{"group", "fx"}, {"muted", true}}));
    EXPECT_TRUE(SM::isMuted("fx"));
    // isMuted reads the group's own flag only, while isSilenced also looks at the groups above.
    // The path that does not exist yet already falls under muted "fx".
    EXPECT_FALSE(SM::isMuted("fx/step"));
    EXPECT_TRUE(SM::isSilenced("fx/step"));
    EXPECT_TRUE(SM::isSilenced("fx/not_made_yet"));
    EXPECT_FALSE(SM::isSilenced("music"));

    // What plays goes silent; what is played once is dropped, in the group and below it.
    EXPECT_EQ(SM::audibleVolumeOf("fx", "during_question"), 0);
    EXPECT_EQ(SM::audibleVolumeOf("music", "main_music"), 0.5);
    EXPECT_FALSE(SM::play("fx", "popup"));
    EXPECT_EQ(last().args["result"], "muted");
    EXPECT_FALSE(SM::play("fx/step", "step_2"));
    EXPECT_EQ(SM::playRandom("fx/step"), std::nullopt);
    EXPECT_EQ(last().args["result"], "muted");

    // Unmuted, the loop that went on silent is heard again.
    SM::setMuted("fx", false);
    EXPECT_EQ(SM::audibleVolumeOf("fx", "during_question"), 0.8);

    // Muting only a sub-group leaves its parent's own sounds alone.
    SM::setMuted("fx/step", true);
    // Asked through "fx", the sound still resolves to "fx/step", and the mute of that group
    // decides.
    EXPECT_FALSE(SM::play("fx", "step_2"));
    EXPECT_TRUE(SM::play("fx", "popup"));
}

TEST_F(SoundManagerTest, StopByNameAndByGroup) {
    SM::playLoop("music", "main_music");
    SM::playLoop("fx", "during_question");
    SM::playLoop("fx/step", "step_1");
    SM::playLoop("fx/ahah_1", "ahah_1_2");

    SM::stop("fx", "step_1");  // by name, through the parent
    EXPECT_EQ(last().args["result"], "stopped");
    EXPECT_FALSE(SM::isPlaying("fx/step", "step_1"));
    EXPECT_TRUE(SM::isPlaying("fx/ahah_1", "ahah_1_2"));

    // Started again because the stop by name above ended it; the group stop needs something
    // playing in each of the three groups.
    SM::playLoop("fx/step", "step_1");
    SM::stopGroup("fx");  // the group and every group below it
    EXPECT_EQ(last().args, (Value{{"group", "fx"}, {"result", "stopped"}}));
    // The lookup goes down from "fx", so one path checks the group's own sound and those of both
    // sub-groups.
    for (auto name : {"during_question", "step_1", "ahah_1_2"}) EXPECT_FALSE(SM::isPlaying("fx", name)) << name;
    EXPECT_TRUE(SM::isPlaying("music", "main_music"));

    SM::stopAll();
    EXPECT_FALSE(SM::isPlaying("music", "main_music"));
}

TEST_F(SoundManagerTest, FadeReachesItsVolumeOverFrames) {
    SM::playLoop("music", "main_music", 0);
    EXPECT_TRUE(SM::fade("music", "main_music", 0.5, 3000));
    EXPECT_EQ(last().args, (Value{{"group", "music"}, {"name", "main_music"}, {"volume", 0.5}, {"ms", 3000},
                                  {"stopAtEnd", false}, {"result", "faded"}}));
    // Half of the 3000 ms takes the volume halfway from 0 to 0.5. The tolerance allows for the
    // frame steps.
    frames(1500);
    EXPECT_NEAR(*SM::volumeOf("music", "main_music"), 0.25, 0.02);
    // 3100 ms in all, just past the end. The volume must then be exactly 0.5, with no rounding
    // left over, and stay there.
    frames(1600);
    EXPECT_EQ(SM::volumeOf("music", "main_music"), 0.5);
    frames(1000);
    EXPECT_EQ(SM::volumeOf("music", "main_music"), 0.5);

    // A fade that ends in a stop; a fade of what does not play.
    SM::fade("music", "main_music", 0, 2000, true);
    frames(1000);
    EXPECT_NEAR(*SM::volumeOf("music", "main_music"), 0.25, 0.02);
    frames(1100);
    EXPECT_FALSE(SM::isPlaying("music", "main_music"));
    EXPECT_FALSE(SM::fade("music", "main_music", 1, 100));
    // The name is known but idle. An unregistered name gives "unknown" instead.
    EXPECT_EQ(last().args["result"], "notPlaying");
}

TEST_F(SoundManagerTest, MasterVolumeScalesWhatIsHeard) {
    SM::playLoop("music", "main_music", 0.5);
    SM::setMasterVolume(0.4);
    EXPECT_EQ(last().args, (Value{{"volume", 0.4}}));
    // 0.5 times the master's 0.4. The sound's own volume stays 0.5, so a later change of the
    // master starts from the same base.
    EXPECT_DOUBLE_EQ(*SM::audibleVolumeOf("music", "main_music"), 0.2);
    EXPECT_EQ(SM::volumeOf("music", "main_music"), 0.5);
    SM::setMasterVolume(0);
    EXPECT_EQ(SM::audibleVolumeOf("music", "main_music"), 0);
}

TEST_F(SoundManagerTest, PauseHoldsEverythingUntilResume) {
    SM::playLoop("music", "main_music", 0);
    SM::fade("music", "main_music", 1, 1000);
    SM::play("fx", "popup");  // 120 ms long
    SM::play("fx/step", "step_1", 1, true, 200);
    // At the pause the fade is about a tenth done, popup has 20 ms left and the delayed step has
    // 100 ms to wait.
    frames(100);
    SM::pauseAll();
    EXPECT_TRUE(SM::isPaused());
    const double held = *SM::volumeOf("music", "main_music");

    // Far longer than any of the three had left, so each would have finished if paused time
    // counted.
    frames(5000);
    EXPECT_TRUE(SM::isPlaying("fx", "popup"));
    EXPECT_FALSE(SM::isPlaying("fx/step", "step_1"));
    EXPECT_EQ(SM::volumeOf("music", "main_music"), held);
    EXPECT_EQ(SM::audibleVolumeOf("music", "main_music"), 0);
    // Played once while paused: dropped; a loop starts held.
    EXPECT_FALSE(SM::play("fx", "step_2"));
    EXPECT_EQ(last().args["result"], "paused");
    EXPECT_TRUE(SM::playLoop("fx", "during_question"));

    SM::resumeAll();
    EXPECT_FALSE(SM::isPaused());
    EXPECT_TRUE(SM::isPlaying("fx", "during_question"));
    // Enough for popup's last 20 ms and the step's last 100 ms of waiting. The fade then needs the
    // further second to reach 1.
    frames(200);
    EXPECT_FALSE(SM::isPlaying("fx", "popup"));
    EXPECT_TRUE(SM::isPlaying("fx/step", "step_1"));
    frames(1000);
    EXPECT_EQ(SM::volumeOf("music", "main_music"), 1);
}

TEST_F(SoundManagerTest, MissingFilesAndUnknownNamesAreHarmless) {
    // A sound without a file is not registered, so later calls treat its name as unknown.
    EXPECT_FALSE(SM::registerSound("fx/hello", "hello_99", SM::packagedSoundFile("sound.hello_99")));
    EXPECT_EQ(last().args["found"], false);
    EXPECT_FALSE(SM::hasSound("fx", "hello_99"));
    EXPECT_FALSE(SM::registerSound("fx", "nothing", ""));

    EXPECT_FALSE(SM::play("fx", "hello_99"));
    EXPECT_EQ(last().args["result"], "unknown");
    EXPECT_FALSE(SM::play("no/such/group", "popup"));
    EXPECT_EQ(last().args["result"], "unknown");
    // An unknown name is reported as such before the question of whether it plays, unlike the idle
    // sound in the fade test.
    EXPECT_FALSE(SM::fade("fx", "hello_99", 1, 100));
    EXPECT_EQ(last().args["result"], "unknown");
    SM::stop("fx", "hello_99");
    EXPECT_EQ(last().args["result"], "unknown");
    SM::stopGroup("no/such/group");
    EXPECT_EQ(last().args["result"], "unknown");
    EXPECT_FALSE(SM::isPlaying("fx", "hello_99"));
    EXPECT_EQ(SM::volumeOf("fx", "hello_99"), std::nullopt);
    EXPECT_FALSE(SM::hasGroup("no/such/group"));  // asking made no group

    SM::clearCalls();
    EXPECT_TRUE(SM::calls().empty());
}

TEST(SoundManagerFiles, PackagedSoundFileTakesPlainAssetNamesOnly) {
    const std::string dir = ZOLKAVRA_DATA_DIR;
    // The "sound." prefix is required and the rest must be a plain name. An empty rest, dots or a
    // slash give an empty path, so an asset name cannot lead out of the sounds folder.
    const std::map<std::string, std::string> cases = {
        {"sound.step_3", dir + "/sounds/step_3.ogg"},
        {"sound.main_music", dir + "/sounds/main_music.ogg"},
        {"step_3", ""},
        {"sound.", ""},
        {"sound.../TARGET", ""},
        {"sound.a/b", ""},
    };
    for (auto& [asset, file] : cases) EXPECT_EQ(SM::packagedSoundFile(asset), file) << asset;
}
