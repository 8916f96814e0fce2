#pragma once
// An account API: a small adapter for one kind of account (the device's guest account,
// the store's account, an outside social network) that logs the player in with that
// service and tells the app the account's id, access token, profile and friends. The
// static side is the registry, filled once at start and keyed by the API's name.
//
//   auto api = SocialAPI::getSocialAPI("radova");
//   if (api) api->showLeaderboard();
//
// login() and logout() always end with onLogin(this, success) and onLogout(this, success),
// at once or later.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Alive.h"
#include "platform/core/Fn.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class SocialAPI : public Alive {
public:
    explicit SocialAPI(std::string name) : name_(std::move(name)) {}
    ~SocialAPI() override = default;
    SocialAPI(const SocialAPI&) = delete;
    SocialAPI& operator=(const SocialAPI&) = delete;

    // Registers the account APIs of this edition: "guest", then "radova".
    static void setup();
    // Stores the API under its name, in place of one of the same name, and sets it up.
    static void addSocialAPI(std::shared_ptr<SocialAPI> api);
    // The API of that name, or null.
    static std::shared_ptr<SocialAPI> getSocialAPI(const std::string& name);
    // Every registered API, in the order they were first registered.
    static std::vector<std::shared_ptr<SocialAPI>> socialAPIs();
    // Initialises every registered API (the loading page's step).
    static void init();
    // Logs out, one after the other, every API that is connected now, then calls back.
    static void logoutAll(Fn<void()> callback = nullptr);

    const std::string& name() const { return name_; }

    Signal<SocialAPI*, bool> onLogin;
    Signal<SocialAPI*, bool> onLogout;

    // The account is logged in with its service.
    virtual bool isConnected() { return false; }
    // The account id, sent as `id` at login; none or "" when the account has none.
    virtual std::optional<std::string> getId() { return std::nullopt; }
    // The account's profile record, or null.
    virtual Value getUserData() { return nullptr; }
    // The friends' account ids (a list), or null.
    virtual Value getUserFriends() { return nullptr; }
    virtual std::optional<std::string> getAccessToken() { return std::nullopt; }
    virtual void login() {}
    virtual void logout() {}
    virtual void showLeaderboard() {}
    // The player's total of defeated opponents after a match, with the mode's label.
    virtual void updateScore(double /*addValue*/, const std::optional<std::string>& /*tag*/ = std::nullopt) {}
    virtual void showAchievements() {}
    // {achievement name: count or Boolean}.
    virtual void updateAchievements(const Value& /*data*/ = nullptr) {}
    // {api, method, url, message, track}.
    virtual void inviteFriends(const Value& /*data*/ = nullptr) {}
    // For "twitter", "sms" or "email".
    virtual bool canInviteFriends(const std::optional<std::string>& /*method*/ = std::nullopt) { return false; }
    virtual void logAppEvent(const std::string& /*name*/, double /*value*/, const Value& /*data*/ = nullptr) {}

protected:
    // Once, when the registry takes the API.
    virtual void setupApi() {}
    // Once, at start-up, from init().
    virtual void initApi() {}
    // The service's id of an achievement, from a table loaded at init; none is loaded
    // in this edition.
    virtual std::optional<std::string> getAchievementId(const std::string& /*name*/) { return std::nullopt; }

private:
    std::string name_;
};

}  // namespace zolkavra
