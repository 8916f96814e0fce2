#pragma once
// What an Ogg Vorbis file holds, read from its pages without decoding: channels, sample
// rate and length. Every page's checksum is checked, so a damaged or cut file is refused.
#include <cstdint>
#include <optional>
#include <string>

namespace zolkavra::platform {

struct OggVorbisInfo {
    int channels = 0;
    std::uint32_t rate = 0;
    std::int64_t samples = 0;  // per channel

    double durationMs() const { return rate ? samples * 1000.0 / rate : 0; }

    // Nothing when the file is missing, is not one Ogg Vorbis stream, or is damaged.
    static std::optional<OggVorbisInfo> read(const std::string& file);
    static std::optional<OggVorbisInfo> parse(const std::string& bytes);
};

}  // namespace zolkavra::platform
