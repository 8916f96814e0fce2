#pragma once
// Secrets of the game API: auth keys from the system's secure random source, and a
// comparison of passwords that takes the same time wherever they differ.
#include <cstddef>
#include <string>
#include <string_view>

namespace zolkavra::server {

// `bytes` random bytes as lower-case hex; throws when the random source fails.
std::string randomHex(std::size_t bytes);

// Compares digests of both, so neither their length nor the first difference shows in the time.
bool sameSecret(std::string_view given, std::string_view expected);

}  // namespace zolkavra::server
