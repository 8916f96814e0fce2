#pragma once
// The HTTP API's part of the game server: "game/config" answers where the game server
// listens, "game/checkPrivateCode" turns a private room's code into its join record.
#include <memory>

#include "GameDirectory.h"
#include "PlayerStore.h"
#include "RouteRegistry.h"

namespace zolkavra::server::game {

class GameRoutes {
public:
    static constexpr const char* CONFIG = "/game/config";
    static constexpr const char* CHECK_CODE = "/game/checkPrivateCode";

    static void addTo(RouteRegistry& routes, std::shared_ptr<PlayerStore> store, std::shared_ptr<GameDirectory> directory);
    static void removeFrom(RouteRegistry& routes);
};

}  // namespace zolkavra::server::game
