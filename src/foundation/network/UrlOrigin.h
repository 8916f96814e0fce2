#pragma once
// The scheme, host and port of an absolute http or https address: what decides whether a
// request goes to the API server itself (and may carry the player's shared headers).
#include <optional>
#include <string>
#include <string_view>

namespace zolkavra {

class UrlOrigin {
public:
    std::string scheme;  // lower case
    std::string host;    // lower case; an IPv6 address keeps its brackets
    int port = 0;        // the scheme's own port when the address names none

    // Nothing for a relative address, another scheme, a malformed or empty host, or a bad port.
    static std::optional<UrlOrigin> of(std::string_view url);
    // An absolute http:// or https:// address (the scheme in any case); "httpfoo" or
    // "https-settings" is a path.
    static bool isWebAddress(std::string_view url);
    // True only when both addresses parse and name the same origin.
    static bool same(std::string_view a, std::string_view b);

    bool operator==(const UrlOrigin& o) const = default;
};

}  // namespace zolkavra
