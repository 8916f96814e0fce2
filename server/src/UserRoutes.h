#pragma once
// The player's state: "/user/me" and every other "/user/..." call, "/game/modes", and the
// notification calls under "/push/". Each needs a login.
#include <memory>

#include "PlayerStore.h"
#include "RouteRegistry.h"

namespace zolkavra::server {

class UserRoutes {
public:
    static void addTo(RouteRegistry& routes, std::shared_ptr<PlayerStore> store);
};

}  // namespace zolkavra::server
