#pragma once
// Routes under "/test/" that play the awkward answers a real server gives: late answers,
// error envelopes, an expired auth key, texts that are no JSON, empty answers, error pages,
// connections dropped mid-answer, redirects, big and endless answers, and an echo of what
// arrived. The call layer's tests use
// them; the executable serves them only when asked to.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "RouteRegistry.h"

namespace zolkavra::server {

class TestRoutes {
public:
    // Waits up to the given time, less when the server stops.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    static constexpr std::string_view PREFIX = "/test/";
    static constexpr int MAX_SLOW_MS = 60000;
    static constexpr int MAX_BYTES = 64 << 20;  // of "/test/bytes"
    static constexpr int AUTH_KEY_EXPIRED = 40002;

    explicit TestRoutes(Sleeper sleeper);
    void addTo(RouteRegistry& routes);

    // How often "/test/expired" was asked with this key.
    int expiredHits(std::string_view key = "") const;

    // The body of "/test/crlf": JSON with CR LF line ends, one of them inside a text.
    static const std::string& crlfBody();

private:
    ServerAnswer slow(const ServerRequest& request) const;
    ServerAnswer expired(const ServerRequest& request);

    Sleeper sleeper_;
    mutable std::mutex mutex_;
    std::map<std::string, int, std::less<>> expiredHits_;
};

}  // namespace zolkavra::server
