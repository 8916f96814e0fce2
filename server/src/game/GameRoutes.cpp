/*
 * Answers two POST requests of logged-in players from the shared GameDirectory: where to connect,
 * and which game a private code stands for. Neither handler talks to the game server's thread;
 * both see only what was last published in the directory. The first also checks that the asked
 * mode is open to this user. The second only looks the code up, and taking a seat is still the
 * lobby's business.
 */
#include "GameRoutes.h"


#include "ApiRoute.h"
#include "MatchData.h"

namespace zolkavra::server::game {

namespace {

constexpr ApiError GAME_SERVER_DOWN{"GAME_SERVER_DOWN", 50301};

// The host part of a Host header: "127.0.0.1:8080", "[::1]:8080", "example.org".
std::string hostOf(std::string_view header) {
    // An IPv6 host is bracketed because it holds colons itself: "[::1]:8080" has its "]" at 4, so
    // the three characters from 1 on give "::1".
    if (!header.empty() && header.front() == '[') {
        const std::size_t end = header.find(']');
        return std::string(header.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    return std::string(header.substr(0, header.find(':')));
}

}  // namespace

void GameRoutes::addTo(RouteRegistry& routes, std::shared_ptr<PlayerStore> store, std::shared_ptr<GameDirectory> directory) {
    PlayerStore& players = *store;
    routes.post(CONFIG, api::loggedIn(store, [&players, directory](const ServerRequest& request, int userId) {
        std::optional<Json> address = directory->address();
        if (!address) return StoreResult::fail(GAME_SERVER_DOWN);
        bool bad = false;
        const auto modeId = api::number(request, "modeId", bad);
        if (bad || !modeId) return StoreResult::fail(api_errors::BAD_PARAMS);
        const Json modes = players.modes().answer;
        const std::string key = std::to_string(*modeId);
        if (!modes.contains(key)) return StoreResult::fail(api_errors::UNKNOWN_MODE);
        // A closed mode is the tester's only: "forceFlg" counts for an administrator alone.
        const std::string status = modes[key].value("status", "");
        // In this order isTrusted() is asked only for a mode that is not open and a request that
        // carries the flag. A mode without a status reads as "" and ends as MODE_CLOSED.
        if (status != "OPENED" && !(api::text(request, "forceFlg") == "Y" && players.isTrusted(userId))) {
            if (status == "MAINTENANCE") return StoreResult::fail(api_errors::MODE_MAINTENANCE);
            if (status == "NOT_AVAILABLE") return StoreResult::fail(api_errors::MODE_NOT_AVAILABLE);
            return StoreResult::fail(api_errors::MODE_CLOSED);
        }
        // Listening on every address: the client reaches it where it reached the API.
        const std::string host = (*address)["host"];
        if (host == "0.0.0.0" || host == "::") {
            // Only this request's copy changes; the directory keeps the wildcard for the next
            // client, who may have come by another host name.
            if (const auto header = request.header("Host"); header && !header->empty()) (*address)["host"] = hostOf(*header);
        }
        return StoreResult::success({{"sfs", *address}});
    }));
    routes.post(CHECK_CODE, api::loggedIn(store, [directory](const ServerRequest& request, int) {
        const std::string code = GameDirectory::normalize(api::text(request, "privateId"));
        const std::optional<int> gameId = code.empty() ? std::nullopt : directory->privateGame(code);
        if (!gameId) return StoreResult::success({{"success", false}, {"msg", "UNKNOWN_CODE"}});
        return StoreResult::success({{"success", true},
                                     {"modeId", MatchData::PRIVATE_MODE},
                                     {"isPrivate", true},
                                     {"gameId", *gameId},
                                     {"privateId", code}});
    }));
}

void GameRoutes::removeFrom(RouteRegistry& routes) {
    routes.remove("POST", CONFIG);
    routes.remove("POST", CHECK_CODE);
}

}  // namespace zolkavra::server::game
