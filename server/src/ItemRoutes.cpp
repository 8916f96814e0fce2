#include "ItemRoutes.h"

#include <algorithm>
#include <cstdint>

#include "ApiRoute.h"

namespace zolkavra::server {

void ItemRoutes::addTo(RouteRegistry& routes, std::shared_ptr<PlayerStore> store) {
    PlayerStore& s = *store;  // the routes keep the store alive
    routes.post("/item/getCatalog", api::loggedIn(store, [&s](const ServerRequest&, int) { return s.catalog(); }));
    routes.post("/item/getUserInventory",
                api::loggedIn(store, [&s](const ServerRequest&, int userId) { return s.inventory(userId); }));
    // A refused purchase answers {"success": false, ...}: the editor then reloads the coins
    // and the items it counted too early.
    routes.post("/item/addUserInventory",
                api::loggedIn(
                    store,
                    [&s](const ServerRequest& request, int userId) {
                        bool bad = false;
                        const auto itemId = api::number(request, "itemId", bad);
                        const auto qty = api::number(request, "qty", bad);
                        if (bad || !itemId) return StoreResult::fail(api_errors::BAD_PARAMS);
                        return s.buyItem(userId, static_cast<int>(std::clamp<long long>(*itemId, 0, INT32_MAX)),
                                         qty.value_or(1));
                    },
                    api::Refusal::Success));
}

}  // namespace zolkavra::server
