#pragma once
// The guest account of this device ("guest"): connected from the start, its id the
// salted device id. No token, no profile, no friends.
#include "classes/social/SocialAPI.h"

namespace zolkavra {

class GuestAPI : public SocialAPI {
public:
    static constexpr const char* NAME = "guest";

    GuestAPI() : SocialAPI(NAME) {}

    bool isConnected() override { return connected_; }
    std::optional<std::string> getId() override;
    void login() override;
    void logout() override;

private:
    bool connected_ = true;
};

}  // namespace zolkavra
