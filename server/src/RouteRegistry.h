#pragma once
// The server's endpoints by method and path. Each part of the server registers its own
// routes here; the HTTP side only looks them up. Safe to change while the server runs.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ServerAnswer.h"
#include "ServerRequest.h"

namespace zolkavra::server {

using RouteHandler = std::function<ServerAnswer(const ServerRequest&)>;

class RouteRegistry {
public:
    static constexpr std::string_view ANY_METHOD = "*";

    // Replaces a route of the same method and path. The method ANY_METHOD serves every
    // method that has no route of its own.
    void add(std::string_view method, std::string_view path, RouteHandler handler);
    void post(std::string_view path, RouteHandler handler) { add("POST", path, std::move(handler)); }
    void any(std::string_view path, RouteHandler handler) { add(ANY_METHOD, path, std::move(handler)); }
    bool remove(std::string_view method, std::string_view path);

    struct Lookup {
        RouteHandler handler;  // empty when nothing serves the request
        bool pathKnown = false;  // some method is served at the path
    };
    // HEAD falls back to the GET route.
    Lookup find(std::string_view method, std::string_view path) const;

    // One leading "/", no empty segments ("//stats/track" is "/stats/track"), no trailing "/".
    static std::string normalize(std::string_view path);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, RouteHandler, std::less<>>, std::less<>> byPath_;
};

}  // namespace zolkavra::server
