/*
 * Walks an Ogg file page by page and takes the channels and rate from the first page and the
 * length from the last usable granule position. read() loads the whole file and hands it to
 * parse(), which gives up at the first page that breaks a rule. Pages must follow each other
 * without gaps, and nothing may come after the one flagged as last.
 */
#include "platform/sound/OggVorbisInfo.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zolkavra::platform {

namespace {

// The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, not reflected, starting at 0.
const std::array<std::uint32_t, 256>& crcTable() {
    // Built on first use and then kept; entry i is the remainder left by the byte i after its
    // eight bits are shifted out.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    return table;
}

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::int64_t le64(const unsigned char* p) {
    // The upper half carries the sign, so eight 0xff bytes give -1.
    return std::int64_t(le32(p)) | (std::int64_t(le32(p + 4)) << 32);
}

// The fixed part of a page header; the segment table follows it, then the body.
constexpr std::size_t HEADER = 27;
constexpr unsigned char FLAG_FIRST = 0x02, FLAG_LAST = 0x04;

}  // namespace

std::optional<OggVorbisInfo> OggVorbisInfo::read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(bytes);
}

std::optional<OggVorbisInfo> OggVorbisInfo::parse(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const auto& table = crcTable();
    OggVorbisInfo info;
    std::uint32_t serial = 0;
    std::int64_t lastGranule = -1;
    bool first = true, ended = false;
    std::size_t pos = 0;
    while (pos < size) {
        if (ended || size - pos < HEADER || std::memcmp(data + pos, "OggS", 4) != 0 || data[pos + 4] != 0)
            return std::nullopt;
        const unsigned char* page = data + pos;
        // Byte 26 counts the table's entries, and their sum is the body size. One entry of 30
        // gives a page of 27 + 1 + 30 = 58 bytes. Each size is checked against what is left before
        // those bytes are read.
        const std::size_t segments = page[26];
        if (size - pos < HEADER + segments) return std::nullopt;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += page[HEADER + i];
        const std::size_t length = HEADER + segments + body;
        if (size - pos < length) return std::nullopt;

        std::uint32_t crc = 0;
        for (std::size_t i = 0; i < length; ++i) {
            // The checksum was made with its own four bytes taken as zero, so they are zeroed here
            // too.
            unsigned char b = (i >= 22 && i < 26) ? 0 : page[i];
            crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xff];
        }
        if (crc != le32(page + 22)) return std::nullopt;

        const unsigned char flags = page[5];
        if (first) {
            // The first page carries only the identification header: type 1, "vorbis",
            // version 0, then channels and rate.
            const unsigned char* id = page + HEADER + segments;
            if (!(flags & FLAG_FIRST) || body < 30 || id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0 ||
                le32(id + 7) != 0)
                return std::nullopt;
            info.channels = id[11];
            info.rate = le32(id + 12);
            if (info.channels == 0 || info.rate == 0) return std::nullopt;
            serial = le32(page + 14);
            first = false;
        } else if (le32(page + 14) != serial) {
            return std::nullopt;  // a second stream: not a plain sound file
        }
        const std::int64_t granule = le64(page + 6);
        // A granule of -1 marks a page on which no packet ends, so the earlier position stands.
        if (granule >= 0) lastGranule = granule;
        ended = (flags & FLAG_LAST) != 0;
        pos += length;
    }
    // Empty input never enters the loop and is refused here, as is a stream cut off at a page
    // border before its last page.
    if (first || !ended || lastGranule < 0) return std::nullopt;
    info.samples = lastGranule;
    return info;
}

}  // namespace zolkavra::platform
