#pragma once
// Start-up and login: "status", "user/login", "user/associate" and the administrator
// check "checkAdminPassword"; with the test routes, "/test/expireAuthKey" too.
#include <memory>

#include "PlayerStore.h"
#include "RouteRegistry.h"

namespace zolkavra::server {

class AuthRoutes {
public:
    static void addTo(RouteRegistry& routes, std::shared_ptr<PlayerStore> store, bool testRoutes);
};

}  // namespace zolkavra::server
