/*
 * Guest login and logout only set a flag and dispatch their signal with success before the call
 * returns.
 */
#include "classes/social/GuestAPI.h"

#include "foundation/utils/Device.h"

namespace zolkavra {

std::optional<std::string> GuestAPI::getId() { return Device::id(); }

void GuestAPI::login() {
    connected_ = true;
    onLogin.dispatch(this, true);
}

void GuestAPI::logout() {
    connected_ = false;
    onLogout.dispatch(this, true);
}

}  // namespace zolkavra
