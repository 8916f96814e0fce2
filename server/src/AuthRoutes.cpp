/*
 * Registers the start-up and login routes and translates their form fields into store calls. Login
 * gathers its fields into one request for the store, while routes that need a player go through
 * api::loggedIn, which supplies the user id. Each route's lambda holds a shared pointer, so the
 * store lives as long as the routes.
 */
#include "AuthRoutes.h"

#include <utility>

#include "ApiRoute.h"

namespace zolkavra::server {

namespace {

// A JSON text field as a record; anything else as an empty one.
Json record(const ServerRequest& request, std::string_view name) {
    // With exceptions off, malformed or empty text parses to a discarded value, which is no
    // object.
    Json value = Json::parse(api::text(request, name), nullptr, false);
    return value.is_object() ? value : Json::object();
}

// Checks the type too, so a number under the key gives "" instead of throwing.
std::string textIn(const Json& value, const char* key) {
    return value.contains(key) && value[key].is_string() ? value[key].get<std::string>() : "";
}

ServerAnswer login(PlayerStore& store, const ServerRequest& request) {
    const Json device = record(request, "deviceData");
    const Json identifiers = record(request, "identifiers");
    PlayerStore::LoginRequest login;
    login.mode = api::text(request, "mode");
    login.id = api::text(request, "id");
    login.deviceId = textIn(identifiers, "deviceId");
    // The device record's "id" stands in when "identifiers" has no usable "deviceId".
    if (login.deviceId.empty()) login.deviceId = textIn(device, "id");
    login.token = api::text(request, "token");
    login.associateDeviceId = api::text(request, "associateDeviceId");
    login.locale = textIn(device, "locale");
    return api::answer(store.login(login));
}

}  // namespace

void AuthRoutes::addTo(RouteRegistry& routes, std::shared_ptr<PlayerStore> store, bool testRoutes) {
    routes.any("/status", [store](const ServerRequest&) { return ServerAnswer::json(store->status()); });
    routes.post("/user/login", [store](const ServerRequest& request) { return login(*store, request); });
    routes.post("/user/associate", api::loggedIn(store, [store](const ServerRequest& request, int userId) {
                    return store->associate(userId, api::text(request, "mode"), api::text(request, "id"),
                                            api::text(request, "token"));
                }));
    // The password goes only into the check; the app holds none.
    routes.post("/checkAdminPassword", api::loggedIn(store, [store](const ServerRequest& request, int userId) {
                    // A wrong password is still a successful result, with "success" false inside
                    // it.
                    return StoreResult::success({{"success", store->checkAdminPassword(userId, api::text(request, "pwd"))}});
                }));
    if (testRoutes) {
        routes.any("/test/expireAuthKey", [store](const ServerRequest& request) {
            std::string key = api::text(request, "key");
            // Without a "key" field, the caller's own key is the one expired.
            if (key.empty()) key = api::authKeyOf(request);
            return ServerAnswer::json({{"expired", store->expireKey(key)}});
        });
    }
}

}  // namespace zolkavra::server
