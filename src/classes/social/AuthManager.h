#pragma once
// The login service. A login goes through an account API (SocialAPI): the API logs in
// with its service, then "user/login" gives the app a user id and an auth key, which every
// later request carries in the header "authKey"; then the player is loaded.
//
//   AuthManager::login(std::nullopt, false, onLoaded, [](const std::string& code, const std::string& type) {
//       // "API_NOT_FOUND", "SOCIAL_LOGIN_FAILED", "LOGIN_ERROR" or the player load's code
//   });
//
// One login and one account link can be under way at a time: starting another replaces
// the callbacks of the one pending. Nothing of the login request or of its answer (the
// access token, the auth key) is written to the log.
#include <optional>
#include <string>

#include "platform/core/Fn.h"
#include "platform/core/Value.h"

namespace zolkavra {

class SocialAPI;

class AuthManager {
public:
    static constexpr const char* AUTHTYPE_GUEST = "guest";
    static constexpr const char* AUTHTYPE_FACEBOOK = "facebook";
    static constexpr const char* AUTHTYPE_GOOGLE = "google";
    static constexpr const char* AUTHTYPE_APPLE = "apple";

    // Logs in with the account type `type`, or the one chosen by the registry when none
    // is given. onSuccess once the player is loaded; onFailed(code, type tried).
    // forceLogin is not consulted.
    static void login(std::optional<std::string> type = std::nullopt, bool forceLogin = false,
                      Fn<void()> onSuccess = nullptr,
                      Fn<void(const std::string& code, const std::string& type)> onFailed = nullptr,
                      bool associateDevice = false);
    // Links the outside account of the API `name` to the current user.
    static void associate(const std::string& name, Fn<void()> onSuccess = nullptr,
                          Fn<void(const std::string& code)> onFailed = nullptr);

    static bool isLoggedIn();
    // The auth key of the current user; none until a login succeeds.
    static const std::optional<std::string>& authKey();
    // The user id of the last successful login of this run; 0 before.
    static int userId();

    // The type a login without one takes, by the registered APIs and the options.
    static std::string chooseType();

private:
    static void onSocialLogin(SocialAPI* api, bool success);
    static void onLoginAnswer(const Value& answer);
    static void onLoginError(const Value& error);
    static void onPlayerLoaded();
    static void onPlayerLoadFailed(const std::string& code);
    static void loginFailed(const std::string& code);

    static void onAssociateLogin(SocialAPI* api, bool success);
    static void onAssociateAnswer(const Value& answer);
    static void onAssociateError(const Value& error);
    static void onAssociateUpdated();
    static void associateFailed(const std::string& code);
};

}  // namespace zolkavra
