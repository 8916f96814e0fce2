#include "classes/social/CafeRadovaAPI.h"

#include "classes/social/PlayerLink.h"
#include "foundation/utils/Log.h"
#include "platform/runtime/StoreAccountService.h"

namespace zolkavra {

using platform::StoreAccountService;

bool CafeRadovaAPI::isConnected() { return StoreAccountService::isConnected(); }

void CafeRadovaAPI::login() {
    StoreAccountService::login(fnOf<void(bool)>(this, "login", [this](bool success) { onLogin.dispatch(this, success); }));
}

void CafeRadovaAPI::logout() {
    StoreAccountService::logout(
        fnOf<void(bool)>(this, "logout", [this](bool success) { onLogout.dispatch(this, success); }));
}

void CafeRadovaAPI::initApi() {
    if (initialised_) return;
    initialised_ = true;
    // The login's player load brings the first update of the run.
    PlayerLink::updated.addOnce(fn(this, &CafeRadovaAPI::onPlayerUpdated));
}

void CafeRadovaAPI::onPlayerUpdated() {
    if (registered_) return;
    registered_ = true;
    Log::debug("[CafeRadovaAPI::onPlayerUpdated] leaderboard register");
    // LeaderboardAPI::Register() joins here.
}

void CafeRadovaAPI::showLeaderboard() {
    // LeaderboardAPI::ShowLeaderboard() joins here.
}

void CafeRadovaAPI::updateScore(double /*addValue*/, const std::optional<std::string>& /*tag*/) {
    // LeaderboardAPI::SetScore(addValue) joins here.
}

}  // namespace zolkavra
