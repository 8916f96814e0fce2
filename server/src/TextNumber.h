#pragma once
// Whole numbers as the app sends them: decimal digits, an optional "-", nothing else.
#include <charconv>
#include <optional>
#include <string_view>

namespace zolkavra::server {

inline std::optional<long long> readInt(std::string_view text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace zolkavra::server
