/*
 * Connects the paths of the player's calls to the methods of one shared PlayerStore. addTo() wraps
 * each handler with api::loggedIn() and registers it for POST; the handler receives the request
 * and a user id, picks out its parameters with the api helpers and returns a StoreResult. A number
 * flagged as bad ends the call with BAD_PARAMS before the store is touched, so the store's methods
 * get only numbers that could be read.
 */
#include "UserRoutes.h"

#include <utility>
#include <vector>

#include "ApiRoute.h"

namespace zolkavra::server {

namespace {

// "user,credits": the names, blanks around them and empty ones dropped; none: every block.
std::vector<std::string> blockNames(std::string_view filters) {
    std::vector<std::string> names;
    // Each round takes one name off the front: "user, ,credits" gives "user" and "credits". Only
    // spaces are trimmed, and one inside a name stays.
    while (!filters.empty()) {
        const std::size_t comma = filters.find(',');
        std::string_view name = filters.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty()) names.emplace_back(name);
        // Without a comma the name was the whole rest, so the view is emptied to end the loop.
        // After a trailing comma substr() starts exactly at the end, which is allowed and gives an
        // empty view.
        filters = comma == std::string_view::npos ? std::string_view() : filters.substr(comma + 1);
    }
    return names;
}

// Only an exact capital "Y" counts as yes; "y", "1" and "true" are all no.
bool flag(const ServerRequest& request, std::string_view name) { return api::text(request, name) == "Y"; }

}  // namespace

void UserRoutes::addTo(RouteRegistry& routes, std::shared_ptr<PlayerStore> store) {
    // Captures by reference because it is used only while addTo() runs. The handlers passed to it
    // live longer and must not refer to its locals.
    const auto add = [&](std::string_view path, api::PlayerHandler handler) {
        routes.post(path, api::loggedIn(store, std::move(handler)));
    };
    // Capturing this reference binds the handlers to the store itself, not to the local name, so
    // they remain valid after addTo() returns.
    PlayerStore& s = *store;  // the routes keep the store alive

    add("/user/me", [&s](const ServerRequest& request, int userId) {
        return s.me(userId, blockNames(api::text(request, "filters")));
    });
    add("/user/saveAvatar", [&s](const ServerRequest& request, int userId) {
        bool bad = false;
        // Only a bad evol is refused; one without a value is passed on for the store to deal with.
        const auto evol = api::number(request, "evol", bad);
        if (bad) return StoreResult::fail(api_errors::BAD_PARAMS);
        return s.saveAvatar(userId, api::text(request, "pseudo"), api::text(request, "avatar"), evol);
    });
    // The picture is the raw request body, not a named parameter.
    add("/user/savePicture", [&s](const ServerRequest& request, int userId) { return s.savePicture(userId, request.body); });
    add("/user/switchLanguage", [&s](const ServerRequest& request, int userId) {
        return s.switchLanguage(userId, api::text(request, "language"), api::text(request, "country"));
    });
    add("/user/burnEvent", [&s](const ServerRequest& request, int userId) {
        bool bad = false;
        const auto value = api::number(request, "value", bad);
        if (bad) return StoreResult::fail(api_errors::BAD_PARAMS);
        // An event sent without a value counts as 1.
        return s.burnEvent(userId, api::text(request, "name"), value.value_or(1));
    });
    add("/user/freeCoins", [&s](const ServerRequest& request, int userId) {
        bool bad = false;
        const auto amount = api::number(request, "amount", bad);
        // Here the number is required: a missing amount is refused just like a bad one, where
        // burnEvent would put in a default.
        if (bad || !amount) return StoreResult::fail(api_errors::BAD_PARAMS);
        return s.freeCoins(userId, *amount);
    });
    add("/user/refillTokens", [&s](const ServerRequest&, int userId) { return s.refillTokens(userId); });
    add("/user/resetMissions", [&s](const ServerRequest&, int userId) { return s.resetMissions(userId); });
    add("/user/forgetDevice", [&s](const ServerRequest& request, int userId) {
        return s.forgetDevice(userId, api::text(request, "hardDeviceId"));
    });
    add("/user/closeMission", [&s](const ServerRequest& request, int userId) {
        return s.closeMission(userId, api::text(request, "missionId"), flag(request, "force"));
    });
    // The modes do not depend on the player, so the id is ignored, but the call still passes
    // through the login wrapper.
    add("/game/modes", [&s](const ServerRequest&, int) { return s.modes(); });
    add("/user/rateApp", [&s](const ServerRequest& request, int userId) {
        bool bad = false;
        const auto rate = api::number(request, "rate", bad);
        if (bad || !rate) return StoreResult::fail(api_errors::BAD_PARAMS);
        return s.rateApp(userId, *rate, api::text(request, "comment"), api::text(request, "reward"));
    });
    // The reward is the server's own for the placement: the one the app names is ignored.
    add("/user/adReward", [&s](const ServerRequest& request, int userId) {
        return s.adReward(userId, api::text(request, "placement"));
    });
    add("/user/setInvokeData", [&s](const ServerRequest& request, int userId) {
        return s.setInvokeData(userId, api::text(request, "reason"), api::text(request, "args"));
    });
    add("/user/checkSponsor", [&s](const ServerRequest& request, int userId) {
        return s.checkSponsor(userId, api::text(request, "sponsorId"));
    });
    add("/user/setSponsor", [&s](const ServerRequest& request, int userId) {
        return s.setSponsor(userId, api::text(request, "sponsorId"));
    });

    // This call and the next acknowledge without touching the store: nothing about the device or
    // the notification is kept.
    add("/push/register", [](const ServerRequest&, int) { return StoreResult::success({{"success", true}}); });
    add("/push/received", [](const ServerRequest&, int) { return StoreResult::success({{"success", true}}); });
    add("/push/setPermissions", [&s](const ServerRequest& request, int userId) {
        // All three permissions are passed on every call, so one that is not "Y" goes in as false
        // instead of being left as it was.
        return s.setPermissions(userId, flag(request, "permissionRemind"), flag(request, "permissionFriend"),
                                flag(request, "permissionPromo"));
    });
    add("/push/getPermissions", [&s](const ServerRequest&, int userId) { return s.permissions(userId); });
}

}  // namespace zolkavra::server
