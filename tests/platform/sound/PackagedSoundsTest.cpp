/*
 * Checks the shipped sound files against the JSON index that names them. The index is expanded
 * into sound names, SoundManager turns each name into a file path, and each file is then measured
 * twice, from its Ogg pages and by a full decode. Other checks cover the group names and the exact
 * length of the two loops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/sound/OggVorbisInfo.h"
#include "platform/sound/SoundManager.h"
#include "platform/sound/SoundMixer.h"

using namespace zolkavra::platform;
using zolkavra::Value;

namespace {

// Exceptions are off, so a missing or malformed index gives a discarded value, not a throw.
// Callers check is_object before using it.
Value readIndex() {
    std::ifstream in(std::string(ZOLKAVRA_DATA_DIR) + "/sounds/index.json");
    return Value::parse(in, nullptr, false);
}

// Every sound the index names, by the naming rule of the groups.
std::vector<std::string> indexedNames(const Value& index) {
    // Music and effects are listed by full name, while a group holds only a name and a count:
    // "step" with count 8 stands for step_1 to step_8. An absent section adds nothing.
    std::vector<std::string> names;
    for (auto& n : index.value("music", Value::array())) names.push_back(n.get<std::string>());
    for (auto& n : index.value("effects", Value::array())) names.push_back(n.get<std::string>());
    for (auto& g : index.value("groups", Value::array()))
        for (int i = 1; i <= g.value("count", 0); ++i) names.push_back(g.value("name", "") + "_" + std::to_string(i));
    return names;
}

}  // namespace

TEST(PackagedSounds, IndexNamesEveryGroupTheAppPlays) {
    Value index = readIndex();
    ASSERT_TRUE(index.is_object());
    // A set, so a group listed twice counts once towards the 57.
    std::set<std::string> groups;
    for (auto& g : index["groups"]) groups.insert(g.value("name", ""));
    EXPECT_EQ(groups.size(), 57u);
    // Ten families in four sizes make 40 groups, and the list below adds 10. The remaining seven
    // are covered by the count alone.
    for (auto family : {"ahah", "bouh", "grrr", "ohh", "ouai", "ouou", "rire", "snif", "yeah", "ypee"})
        for (int size = 1; size <= 4; ++size)
            EXPECT_TRUE(groups.count(family + std::string("_") + std::to_string(size))) << family << size;
    for (auto g : {"empty", "boing_1", "step", "hello", "waiting", "bomb", "oups", "lalalere", "clap", "yolo"})
        EXPECT_TRUE(groups.count(g)) << g;
}

// Each file is read page by page (checksums, stream header) and decoded in full by
// SDL_mixer on its silent driver: the two lengths agree.
TEST(PackagedSounds, EveryIndexedSoundExistsAndDecodes) {
    Value index = readIndex();
    ASSERT_TRUE(index.is_object());
    const auto names = indexedNames(index);
    // Keeps a nearly empty index from passing with little or nothing checked.
    ASSERT_GT(names.size(), 300u);
    std::vector<std::string> files;
    for (auto& name : names) files.push_back(SoundManager::packagedSoundFile("sound." + name));
    const auto decoded = SoundMixer::decodedLengthsMs(files);
    // Results are matched to files by position, so the two lists must be equally long.
    ASSERT_EQ(decoded.size(), files.size());
    double totalMs = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto info = OggVorbisInfo::read(files[i]);
        ASSERT_TRUE(info) << files[i];
        EXPECT_EQ(info->channels, 1) << files[i];
        EXPECT_EQ(info->rate, 22050u) << files[i];
        EXPECT_GT(info->durationMs(), 50) << files[i];
        // A file that did not decode has no length, and the next line dereferences it.
        ASSERT_TRUE(decoded[i]) << files[i];
        EXPECT_NEAR(*decoded[i], info->durationMs(), 1) << files[i];
        totalMs += info->durationMs();
    }
    // The whole set together stays under ten minutes, 600000 ms.
    EXPECT_LT(totalMs, 10 * 60 * 1000);
}

TEST(PackagedSounds, LoopsLastWholeBars) {
    // The loops are cut to whole beats, so they repeat without a seam.
    auto music = OggVorbisInfo::read(SoundManager::packagedSoundFile("sound.main_music"));
    auto ticking = OggVorbisInfo::read(SoundManager::packagedSoundFile("sound.during_question"));
    ASSERT_TRUE(music && ticking);
    // 12.8 seconds, or 282240 samples. The multiplication must come first: 128 / 10 in integers
    // would be 12.
    EXPECT_EQ(music->samples, 22050 * 128 / 10);
    EXPECT_EQ(ticking->samples, 22050 * 4);
}
