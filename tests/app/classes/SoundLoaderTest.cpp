/*
 * Loads the sounds with SoundLoader::loadSounds and checks what SoundManager then holds: groups,
 * names, files, recorded calls and volumes. The tests use the package's real sounds, or a
 * directory of links to them with some left out. The fixture sets the clock and the stage before
 * anything is loaded, and time passes by advancing the stage. For the master volume a test also
 * puts the whole app on the stage and sends it through the runtime's life cycle events.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Main.h"
#include "classes/SoundLoader.h"
#include "foundation/utils/Log.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Runtime.h"
#include "platform/sound/SoundManager.h"
#include "support/TempDataDir.h"
#include "support/TempDir.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using SM = SoundManager;

namespace {

const std::string DATA = ZOLKAVRA_DATA_DIR;

// Has a clock and a stage but no Main; a test that needs the app adds it to the stage itself.
struct Sounds : ::testing::Test {
    StagePtr stage;

    void SetUp() override {
        setClock(std::make_shared<ManualClock>(0, 1'700'000'000'000.0));
        stage = Stage::create(540, 960);
    }
    // Moves time on in frames of 33 ms. 30 * 40 frames make 39.6 s, a little over three times the
    // 12.8 s music.
    void frames(int n) {
        for (int i = 0; i < n; ++i) stage->advance(33);
    }
    // Numbers start at 1: "step" with a count of 3 gives step_1, step_2, step_3, and a count of 0
    // gives an empty list.
    static std::vector<std::string> numbered(const std::string& group, int count) {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) names.push_back(group + "_" + std::to_string(i));
        return names;
    }
    // Returns copies in the order of the calls, so a result does not change when more calls are
    // recorded.
    static std::vector<SoundCall> callsOf(const std::string& op) {
        std::vector<SoundCall> found;
        for (auto& c : SM::calls())
            if (c.op == op) found.push_back(c);
        return found;
    }
};

}  // namespace

TEST_F(Sounds, RegistersTheMusicAndEveryEffectGroupOfThePackage) {
    SoundLoader::loadSounds();

    EXPECT_EQ(SM::subGroups(""), (std::vector<std::string>{"music", "fx"}));
    EXPECT_EQ(SM::soundNames("music"), (std::vector<std::string>{"main_music", "background_loop"}));
    // Both are the one music file.
    std::map<std::string, std::string> fileOf;
    // Maps "group:name" to the registered file, for example "fx/step:step_3", so that two names
    // for one file can be compared.
    for (auto& c : callsOf("register")) {
        EXPECT_EQ(c.args["found"], true) << c.args.dump();
        fileOf[c.args["group"].get<std::string>() + ":" + c.args["name"].get<std::string>()] = c.args["file"];
    }
    EXPECT_EQ(fileOf["music:background_loop"], SM::packagedSoundFile("sound.main_music"));
    EXPECT_EQ(fileOf["music:main_music"], fileOf["music:background_loop"]);
    EXPECT_EQ(fileOf["fx/step:step_3"], SM::packagedSoundFile("sound.step_3"));

    // Every group with all its sounds, in order; the single effects in "fx" itself.
    std::vector<std::string> groups;
    for (auto& g : SoundLoader::effectGroups()) {
        groups.push_back(g.name);
        EXPECT_EQ(SM::soundNames("fx/" + g.name), numbered(g.name, g.count)) << g.name;
        EXPECT_TRUE(SM::subGroups("fx/" + g.name).empty());
    }
    EXPECT_EQ(groups.size(), 57u);
    EXPECT_EQ(SM::subGroups("fx"), groups);
    std::vector<std::string> effects(SoundLoader::singleEffects().begin(), SoundLoader::singleEffects().end());
    // Lists only the sounds held by "fx" itself; those of its subgroups, such as step_1, are not
    // among them.
    EXPECT_EQ(SM::soundNames("fx"), effects);

    // The counts that differ from the usual eight, and the crowd sizes.
    for (auto [name, count] : std::vector<std::pair<std::string, int>>{
             {"empty", 5}, {"hello", 31}, {"waiting", 11}, {"bomb", 12}, {"oups", 5}, {"lalalere", 5},
             {"clap", 4}, {"boing_1", 8}, {"goodmorning", 8}, {"ahah_1", 3}, {"ohh_2", 3}, {"ypee_4", 3}})
        EXPECT_EQ(SM::soundNames("fx/" + name).size(), static_cast<std::size_t>(count)) << name;

    // The package's own index agrees: nothing it ships is left unregistered.
    std::ifstream in(DATA + "/sounds/index.json");
    // With exceptions turned off, a missing or malformed index gives a value that is no object, so
    // the test stops at the next check instead of throwing.
    Value index = Value::parse(in, nullptr, false);
    ASSERT_TRUE(index.is_object());
    // Sets, because the order in the index does not matter; the count is part of each entry, so a
    // group with one sound more or less is a mismatch.
    std::set<std::pair<std::string, int>> indexed, loaded;
    for (auto& g : index["groups"]) indexed.emplace(g["name"].get<std::string>(), g["count"].get<int>());
    for (auto& g : SoundLoader::effectGroups()) loaded.emplace(g.name, g.count);
    EXPECT_EQ(indexed, loaded);
    EXPECT_EQ(index["effects"].get<std::set<std::string>>(), std::set<std::string>(effects.begin(), effects.end()));
    EXPECT_EQ(index["music"], Value::array({"main_music"}));

    // Names reach the sounds through "fx", as the screens play them.
    EXPECT_TRUE(SM::play("fx", "hello_31"));
    EXPECT_TRUE(SM::isPlaying("fx/hello", "hello_31"));
    // The seed makes the draw repeatable. Only the prefix is checked, since any sound of the group
    // is a right answer.
    SM::setSeed(7);
    auto drawn = SM::playRandom("fx/ypee_1");
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->rfind("ypee_1_", 0), 0u);
}

TEST_F(Sounds, BackgroundLoopPlaysSilentlyForTheWholeRun) {
    SoundLoader::loadSounds();
    auto plays = callsOf("play");
    ASSERT_EQ(plays.size(), 1u);
    // Loading starts this loop itself; the test has made no play call of its own.
    EXPECT_EQ(plays[0].args, (Value{{"group", "music"}, {"name", "background_loop"}, {"volume", 0}, {"loop", true},
                                    {"delay", 0}, {"result", "played"}}));
    EXPECT_EQ(SM::volumeOf("music", "background_loop"), 0.0);
    EXPECT_EQ(SM::audibleVolumeOf("music", "background_loop"), 0.0);
    EXPECT_FALSE(SM::isPlaying("music", "main_music"));

    // Far past the music's length (12.8 s) it still plays, once; a second load adds no loop.
    frames(30 * 40);
    SoundLoader::loadSounds();
    // One playing sound could also be one that was stopped and started again; the unchanged number
    // of play calls rules that out.
    EXPECT_EQ(SM::playingCount("music", "background_loop"), 1);
    EXPECT_EQ(callsOf("play").size(), 1u);
}

TEST_F(Sounds, MissingAssetsAreSkippedWithoutAWord) {
    // A package without one sound of "step", the whole "clap" group, "popup" and the music.
    test::TempDir packaged("zk-sounds");
    // Compared with the file name without its extension, so the sounds are left out whatever their
    // format.
    const std::set<std::string> missing{"step_3", "clap_1", "clap_2", "clap_3", "clap_4", "popup", "main_music"};
    std::filesystem::create_directory(packaged.path() + "/sounds");
    for (auto& e : std::filesystem::directory_iterator(DATA + "/sounds"))
        if (!missing.count(e.path().stem().string()))
            std::filesystem::create_symlink(e.path(), packaged.path() + "/sounds/" + e.path().filename().string());
    // Has to be set before the sounds are loaded. The directory holds symbolic links, so DATA must
    // be an absolute path: a relative target would be looked up from the links' own directory.
    Runtime::get().packagedDir = packaged.path();
    const std::size_t logged = Log::bufferToString().size();

    SoundLoader::loadSounds();

    EXPECT_EQ(SM::soundNames("fx/step"), (std::vector<std::string>{"step_1", "step_2", "step_4", "step_5", "step_6",
                                                                   "step_7", "step_8"}));
    // The group exists even though none of its files were found, so a random play in it finds the
    // group and gives no name.
    EXPECT_TRUE(SM::hasGroup("fx/clap"));
    EXPECT_TRUE(SM::soundNames("fx/clap").empty());
    EXPECT_FALSE(SM::playRandom("fx/clap"));
    EXPECT_FALSE(SM::hasSound("fx", "popup"));
    EXPECT_FALSE(SM::play("fx", "popup"));
    // Both music names use the file of main_music, so leaving out that one file empties the group
    // and no background loop starts.
    EXPECT_TRUE(SM::soundNames("music").empty());
    EXPECT_FALSE(SM::isPlaying("music", "background_loop"));
    // Everything else is there.
    EXPECT_EQ(SM::soundNames("fx/hello").size(), 31u);
    // One less for "popup" alone: the missing step and clap sounds belong to subgroups and were
    // never counted here.
    EXPECT_EQ(SM::soundNames("fx").size(), SoundLoader::singleEffects().size() - 1);
    // Compared after the failed plays too, so neither loading nor playing a missing sound may log
    // anything.
    EXPECT_EQ(Log::bufferToString().size(), logged);
}

// The app's master volume follows the life cycle: silent in the background, and back to
// full before the app tells its listeners it is active again.
TEST_F(Sounds, MasterVolumeFollowsTheAppToTheBackgroundAndBack) {
    test::TempDataDir dir;
    Assets::loadDirectory(DATA + "/assets");
    auto main = std::make_shared<Main>();
    std::vector<std::pair<bool, double>> statuses;
    Main::onAppStatus.add([&](bool active) { statuses.push_back({active, SM::masterVolume()}); });
    stage->addChild(main);
    stage->advance(33);
    SoundLoader::loadSounds();
    ASSERT_TRUE(SM::playLoop("fx", "during_question", 0.5));

    auto& rt = Runtime::get();
    rt.deactivate();
    EXPECT_EQ(SM::masterVolume(), 0);
    // What is heard is the sound's own volume times the master volume: 0.5 * 0 gives 0 here, and
    // 0.5 * 1 gives 0.5 again after activation.
    EXPECT_EQ(SM::audibleVolumeOf("fx", "during_question"), 0.0);
    EXPECT_EQ(SM::volumeOf("fx", "during_question"), 0.5);  // still playing, unheard
    rt.activate();
    EXPECT_EQ(SM::masterVolume(), 1);
    EXPECT_EQ(SM::audibleVolumeOf("fx", "during_question"), 0.5);
    // Suspending and exiting leave the volume alone.
    rt.suspend();
    rt.exiting();
    EXPECT_EQ(SM::masterVolume(), 1);
    // One entry per event, in order: deactivate, activate, suspend, exiting. The last two report
    // inactive too, but at full volume.
    EXPECT_EQ(statuses, (std::vector<std::pair<bool, double>>{{false, 0}, {true, 1}, {false, 1}, {false, 1}}));
    stage->removeChild(main);
}
