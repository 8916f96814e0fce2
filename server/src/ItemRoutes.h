#pragma once
// The item catalogue and the player's items: "/item/getCatalog", "/item/getUserInventory"
// and "/item/addUserInventory", the purchase at the catalogue's price. Each needs a login.
#include <memory>

#include "PlayerStore.h"
#include "RouteRegistry.h"

namespace zolkavra::server {

class ItemRoutes {
public:
    static void addTo(RouteRegistry& routes, std::shared_ptr<PlayerStore> store);
};

}  // namespace zolkavra::server
