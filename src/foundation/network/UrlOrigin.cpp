/*
 * Reduces an address to its origin by cutting it up from the left, giving nothing as soon as a
 * part does not fit. same compares two results of that parsing, while isWebAddress looks at the
 * scheme alone, so an address can pass there and still have no origin. Letter case and a missing
 * port are evened out while parsing, so comparing the members is enough.
 */
#include "UrlOrigin.h"

#include <cctype>

namespace zolkavra {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values, hence the unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool hostChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
}

}  // namespace

std::optional<UrlOrigin> UrlOrigin::of(std::string_view url) {
    std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    UrlOrigin o;
    o.scheme = lower(url.substr(0, colon));
    int defaultPort = 0;
    if (o.scheme == "http") defaultPort = 80;
    else if (o.scheme == "https") defaultPort = 443;
    else return std::nullopt;

    std::string_view rest = url.substr(colon + 3);
    // Cutting here first keeps an "@" or ":" in the path or query out of the host. With none of
    // the three characters, the whole rest is the authority.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Clients disagree on a backslash here (a path, or part of the credentials): no origin.
    if (authority.find('\\') != std::string_view::npos) return std::nullopt;
    // Credentials before the host ("user:pass@host") are no part of the origin.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);

    std::string_view hostPart, portPart;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // The brackets shield the address's own colons from the port split: "[::1]:8080" gives
        // host "[::1]" and port 8080.
        hostPart = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portPart = after.substr(1);
        }
        for (char c : hostPart.substr(1, hostPart.size() - 2))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
    } else {
        std::size_t pc = authority.find(':');
        // Only the first colon splits, so "a:1:2" leaves the port text "1:2", which fails the
        // digit test below.
        hostPart = authority.substr(0, pc);
        if (pc != std::string_view::npos) portPart = authority.substr(pc + 1);
        for (char c : hostPart)
            if (!hostChar(c)) return std::nullopt;
    }
    if (hostPart.empty() || hostPart == "[]") return std::nullopt;
    o.host = lower(hostPart);

    if (portPart.empty()) {
        o.port = defaultPort;
    } else {
        // Five digits at most keep the sum within an int; "99999" still fits and is refused by the
        // range test below.
        if (portPart.size() > 5) return std::nullopt;
        int port = 0;
        for (char c : portPart) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port == 0 || port > 65535) return std::nullopt;
        o.port = port;
    }
    return o;
}

bool UrlOrigin::isWebAddress(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string scheme = lower(url.substr(0, colon));
    return scheme == "http" || scheme == "https";
}

bool UrlOrigin::same(std::string_view a, std::string_view b) {
    auto oa = of(a);
    auto ob = of(b);
    return oa && ob && *oa == *ob;
}

}  // namespace zolkavra
