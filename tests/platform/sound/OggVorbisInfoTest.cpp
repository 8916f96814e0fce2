/*
 * Parses whole Ogg Vorbis files from memory and checks the stream facts read from a good one, then
 * that damaged, shortened, foreign or doubled data is refused.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/sound/OggVorbisInfo.h"
#include "platform/sound/SoundManager.h"

using namespace zolkavra::platform;

namespace {

// A file that cannot be opened gives an empty string, which parse refuses, so a missing asset
// fails the test.
std::string packaged(const std::string& name) {
    std::ifstream in(SoundManager::packagedSoundFile("sound." + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(OggVorbisInfo, ReadsChannelsRateAndLength) {
    auto info = OggVorbisInfo::parse(packaged("during_question"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->rate, 22050u);
    EXPECT_EQ(info->samples, 88200);
    // 88200 samples at 22050 per second make 4000 ms.
    EXPECT_DOUBLE_EQ(info->durationMs(), 4000);
}

TEST(OggVorbisInfo, RefusesDamagedCutAndForeignFiles) {
    const std::string good = packaged("hello_1");
    // The undamaged file has to pass first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(OggVorbisInfo::parse(good));

    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x10;  // a page whose checksum no longer holds
    std::string noEnd = good.substr(0, good.size() - 1);
    std::string wav = "RIFF\x24\0\0\0WAVEfmt ";
    std::string extra = good + good;  // a second stream after the end of the first
    for (auto* bad : {&flipped, &noEnd, &wav, &extra}) EXPECT_FALSE(OggVorbisInfo::parse(*bad));
    EXPECT_FALSE(OggVorbisInfo::parse(""));
    EXPECT_FALSE(OggVorbisInfo::read("/nonexistent/file.ogg"));
}
