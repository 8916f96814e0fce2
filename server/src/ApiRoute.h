#pragma once
// What the game API's routes share: the login check on the "authKey" header, the
// parameters as the app sends them, and the answers of the store's results.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ApiErrors.h"
#include "PlayerStore.h"
#include "RouteRegistry.h"

namespace zolkavra::server::api {

// How a route answers a refusal of the store.
enum class Refusal {
    Envelope,  // {"error": msg, "errorCode": code}: the app's error callback
    Success,   // {"success": false, "msg": msg, "code": code}: the app's own callback reads it
};

using PlayerHandler = std::function<StoreResult(const ServerRequest& request, int userId)>;

// The newest "authKey" header: a second login of the run adds its key after the first.
std::string authKeyOf(const ServerRequest& request);

ServerAnswer error(ApiError error);
ServerAnswer answer(const StoreResult& result, Refusal refusal = Refusal::Envelope);

// Serves `handler` only to a request with a valid key: a missing or unknown key answers
// NOT_LOGGED_IN, an expired one AUTH_KEY_EXPIRED (the app then asks again).
RouteHandler loggedIn(std::shared_ptr<PlayerStore> store, PlayerHandler handler, Refusal refusal = Refusal::Envelope);

// A form field (or query field); "null", the app's text for no value, counts as none.
std::optional<std::string> param(const ServerRequest& request, std::string_view name);
std::string text(const ServerRequest& request, std::string_view name);
// none when absent; BAD_PARAMS is the caller's answer to a value that is no whole number.
std::optional<long long> number(const ServerRequest& request, std::string_view name, bool& bad);

}  // namespace zolkavra::server::api
