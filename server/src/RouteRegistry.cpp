/*
 * Maps a request's method and path to the handler that answers it. Adding, removing and finding
 * all bring the path to one form with normalize and the method to upper case, so a route is met
 * however it is spelled. One mutex guards the two-level map, keyed by path and then by method.
 */
#include "RouteRegistry.h"

#include <algorithm>
#include <cctype>

namespace zolkavra::server {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

}  // namespace

std::string RouteRegistry::normalize(std::string_view path) {
    std::string out = "/";
    for (const char c : path) {
        // Starting from "/" makes leading slashes repeats too: "//stats//track/" gives
        // "/stats/track/" here and loses its last slash below, and an empty path stays "/".
        if (c == '/' && out.back() == '/') continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

void RouteRegistry::add(std::string_view method, std::string_view path, RouteHandler handler) {
    std::lock_guard lock(mutex_);
    byPath_[normalize(path)][upper(method)] = std::move(handler);
}

bool RouteRegistry::remove(std::string_view method, std::string_view path) {
    std::lock_guard lock(mutex_);
    const auto at = byPath_.find(normalize(path));
    if (at == byPath_.end()) return false;
    const bool removed = at->second.erase(upper(method)) > 0;
    // An emptied path is dropped, or find would still report pathKnown for it.
    if (at->second.empty()) byPath_.erase(at);
    return removed;
}

RouteRegistry::Lookup RouteRegistry::find(std::string_view method, std::string_view path) const {
    std::lock_guard lock(mutex_);
    Lookup lookup;
    const auto at = byPath_.find(normalize(path));
    if (at == byPath_.end()) return lookup;
    lookup.pathKnown = true;
    const auto& methods = at->second;
    const std::string wanted = upper(method);
    // HEAD tries HEAD, GET and then "*"; POST tries POST, skips the empty slot, then tries "*".
    for (const std::string& name : {wanted, wanted == "HEAD" ? std::string("GET") : std::string(), std::string(ANY_METHOD)}) {
        if (name.empty()) continue;
        if (const auto route = methods.find(name); route != methods.end()) {
            // Copied under the lock, so the caller can run it unlocked even if the route is
            // removed meanwhile.
            lookup.handler = route->second;
            break;
        }
    }
    return lookup;
}

}  // namespace zolkavra::server
