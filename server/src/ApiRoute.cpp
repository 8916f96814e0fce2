/*
 * Stands between the HTTP requests and the player store. loggedIn wraps a route's handler so that
 * the store checks the request's key first, and answer turns the handler's result into JSON. The
 * field readers all go through param, so they agree on what counts as absent. No state is kept
 * here; a wrapped handler shares ownership of the store.
 */
#include "ApiRoute.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "TextNumber.h"

namespace zolkavra::server::api {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // The casts matter: tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string authKeyOf(const ServerRequest& request) {
    std::string key;
    for (const auto& [name, value] : request.headers) {
        if (sameName(name, "authKey")) key = value;
    }
    return key;
}

ServerAnswer error(ApiError error) { return ServerAnswer::apiError(error.msg, error.code); }

ServerAnswer answer(const StoreResult& result, Refusal refusal) {
    if (result.ok()) return ServerAnswer::json(result.answer);
    if (refusal == Refusal::Envelope) return error(*result.error);
    return ServerAnswer::json({{"success", false}, {"msg", result.error->msg}, {"code", result.error->code}});
}

RouteHandler loggedIn(std::shared_ptr<PlayerStore> store, PlayerHandler handler, Refusal refusal) {
    return [store = std::move(store), handler = std::move(handler), refusal](const ServerRequest& request) {
        const PlayerStore::KeyCheck check = store->checkKey(authKeyOf(request));
        // Key failures always go out as the envelope; the refusal style shapes only what the
        // handler's result refuses.
        switch (check.state) {
            case PlayerStore::KeyState::Valid: return answer(handler(request, check.userId), refusal);
            case PlayerStore::KeyState::Expired: return error(api_errors::AUTH_KEY_EXPIRED);
            default: return error(api_errors::NOT_LOGGED_IN);
        }
    };
}

std::optional<std::string> param(const ServerRequest& request, std::string_view name) {
    auto value = request.param(name);
    if (value && *value == "null") return std::nullopt;
    return value;
}

std::string text(const ServerRequest& request, std::string_view name) { return param(request, name).value_or(""); }

std::optional<long long> number(const ServerRequest& request, std::string_view name, bool& bad) {
    const auto value = param(request, name);
    if (!value) return std::nullopt;
    const auto parsed = readInt(*value);
    // The flag is set but never cleared, so one flag, started as false, can cover several fields.
    if (!parsed) bad = true;
    return parsed;
}

}  // namespace zolkavra::server::api
