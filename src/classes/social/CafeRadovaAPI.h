#pragma once
// The Cafe Radova store's account ("radova", the provider's name in lower case). The store
// app holds the account, so it has no id or token of its own here; its leaderboard lives
// at the outside leaderboard service, which this API registers the player with once the
// player's state has first loaded.
#include "classes/social/SocialAPI.h"

namespace zolkavra {

class CafeRadovaAPI : public SocialAPI {
public:
    static constexpr const char* NAME = "radova";

    CafeRadovaAPI() : SocialAPI(NAME) {}

    // Whatever the store's service says; it is signed in from the start.
    bool isConnected() override;
    std::optional<std::string> getId() override { return std::string(); }
    std::optional<std::string> getAccessToken() override { return std::string(); }
    void login() override;
    void logout() override;
    void showLeaderboard() override;
    void updateScore(double addValue, const std::optional<std::string>& tag = std::nullopt) override;

    // The player has been registered with the leaderboard service in this run.
    bool leaderboardRegistered() const { return registered_; }

protected:
    void initApi() override;

private:
    void onPlayerUpdated();

    bool initialised_ = false;
    bool registered_ = false;
};

}  // namespace zolkavra
