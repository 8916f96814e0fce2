/*
 * Signs the player in through a social provider, trades that for a user id and auth key from the
 * server, and links further accounts to the user. A login runs from the provider to "user/login",
 * then stores the id and key, then loads the player, and only then calls the caller's success
 * callback. An account link takes the same kind of path through "user/associate" and ends when the
 * user block has been refreshed. The steps are static callbacks that share one State, so there is
 * one pending login and one pending link at a time, and a newer request replaces the callbacks of
 * the older.
 */
#include "classes/social/AuthManager.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Main.h"
#include "classes/social/PlayerLink.h"
#include "classes/social/SocialAPI.h"
#include "classes/tracker/TrackerAPI.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "view/fx/LoaderFX.h"

namespace zolkavra {

namespace {

// The id and key outlast the login that set them: a later login that fails before a valid answer
// leaves them untouched. Login and link have their own names and callbacks, so one does not
// overwrite the other's.
struct State {
    std::optional<std::string> authKey;
    int userId = 0;

    std::string loginType;
    Fn<void()> onLoginSuccess;
    Fn<void(const std::string&, const std::string&)> onLoginFailed;
    bool associateDevice = false;

    std::string associateName;
    Fn<void()> onAssociateSuccess;
    Fn<void(const std::string&)> onAssociateFailed;
};

// Built on first use, so code that runs during static initialisation can call AuthManager too.
State& state() {
    static State s;
    return s;
}

// A user id as the answer gives it: a whole number in the signed 32-bit range, else 0.
int userIdOf(const Value& answer) {
    // The range is checked before the cast, because casting a double that does not fit an int is
    // undefined. 42 is kept, while 42.5 and 3000000000 both give 0, which callers read as "no
    // user".
    auto n = ValueUtil::number(ValueUtil::field(answer, "userId"));
    if (!n || !std::isfinite(*n) || std::trunc(*n) != *n || *n < std::numeric_limits<int>::min() ||
        *n > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(*n);
}

// A text field that is set: not null and, for a text, not empty.
void putText(Value& fields, const char* name, const std::optional<std::string>& value) {
    if (value && !value->empty()) fields[name] = *value;
}

// Structured values travel as JSON text inside one form field; a null leaves the field out
// altogether.
void putJson(Value& fields, const char* name, const Value& value) {
    if (!value.is_null()) fields[name] = JSONUtil::encode(value);
}

// The friend list of an account link goes as a plain form value, its ids joined by ",".
Value plainList(const Value& list) {
    // Null stays null and a single value becomes its text; the ids 12 and 34 in an array become
    // "12,34", and an empty array gives an empty text.
    if (list.is_null()) return nullptr;
    if (!list.is_array()) return ValueUtil::text(list);
    std::string out;
    for (const auto& item : list) {
        if (!out.empty()) out += ",";
        out += ValueUtil::text(item);
    }
    return out;
}

}  // namespace

bool AuthManager::isLoggedIn() { return state().authKey.has_value(); }
const std::optional<std::string>& AuthManager::authKey() { return state().authKey; }
int AuthManager::userId() { return state().userId; }

// The first match wins, so the order is the preference. On a mobile device Google comes first
// unless its option is switched off; elsewhere it needs a live connection. Apple needs its option
// switched on. Facebook is taken when connected, or when there is no guest provider to fall back
// on.
std::string AuthManager::chooseType() {
    auto google = SocialAPI::getSocialAPI(AUTHTYPE_GOOGLE);
    auto apple = SocialAPI::getSocialAPI(AUTHTYPE_APPLE);
    auto facebook = SocialAPI::getSocialAPI(AUTHTYPE_FACEBOOK);
    if (google && ValueUtil::truthy(LocalStorage::getGlobalOption("google_connect", true)) && Device::isMobile())
        return AUTHTYPE_GOOGLE;
    if (google && google->isConnected()) return AUTHTYPE_GOOGLE;
    if (apple && ValueUtil::truthy(LocalStorage::getGlobalOption("apple_connect", false))) return AUTHTYPE_APPLE;
    if (facebook && facebook->isConnected()) return AUTHTYPE_FACEBOOK;
    if (facebook && !SocialAPI::getSocialAPI(AUTHTYPE_GUEST)) return AUTHTYPE_FACEBOOK;
    return AUTHTYPE_GUEST;
}

// --- login

void AuthManager::login(std::optional<std::string> type, bool /*forceLogin*/, Fn<void()> onSuccess,
                        Fn<void(const std::string& code, const std::string& type)> onFailed, bool associateDevice) {
    auto& s = state();
    // The type is stored before the provider is asked, since onSocialLogin() compares the
    // provider's name with it.
    s.loginType = type ? std::move(*type) : chooseType();
    s.onLoginSuccess = std::move(onSuccess);
    s.onLoginFailed = std::move(onFailed);
    s.associateDevice = associateDevice;
    Log::debug("[AuthManager::login]", s.loginType);

    auto api = SocialAPI::getSocialAPI(s.loginType);
    if (!api) {
        loginFailed("API_NOT_FOUND");
        return;
    }
    api->onLogin.addOnce(fn(&AuthManager::onSocialLogin));
    // The listener is in place before this call, so a provider that answers at once is still
    // heard.
    api->login();
}

void AuthManager::onSocialLogin(SocialAPI* api, bool success) {
    auto& s = state();
    if (api->name() != s.loginType) return;  // a login that another has replaced
    if (!success) {
        loginFailed("SOCIAL_LOGIN_FAILED");
        return;
    }
    // Without an account id the server would have to guess whose account this is.
    auto id = api->getId();
    if (!id || id->empty()) {
        Log::warning("[AuthManager::login] no account id", api->name());
        loginFailed("LOGIN_ERROR");
        return;
    }

    Value fields = Value::object();
    fields["mode"] = api->name();
    fields["id"] = *id;
    fields["deviceData"] = JSONUtil::encode(Device::summary());
    putJson(fields, "userFriends", api->getUserFriends());
    putJson(fields, "userData", api->getUserData());
    putText(fields, "token", api->getAccessToken());
    // The device id is sent only when the caller asked for the device to be associated with the
    // account.
    if (s.associateDevice) putText(fields, "associateDeviceId", Device::id());
    putText(fields, "installReferrer", TrackerAPI::getInstallReferrer());
    putJson(fields, "identifiers", Device::identifiers());
    // Sent as it is and kept: the player state posts it again later.
    if (auto* main = Main::instance()) putJson(fields, "invokeData", main->invokeData);
    CallManager::httpPost("user/login", fields, fn(&AuthManager::onLoginAnswer), fn(&AuthManager::onLoginError));
}

void AuthManager::onLoginAnswer(const Value& answer) {
    auto& s = state();
    const int id = userIdOf(answer);
    const Value& key = ValueUtil::field(answer, "authKey");
    // Both the id and the key are checked before anything is stored, so a bad answer leaves an
    // earlier login as it was.
    if (id == 0 || !key.is_string() || key.get_ref<const std::string&>().empty()) {
        Log::warning("[AuthManager::onLoginAnswer] no user in the answer");
        loginFailed("LOGIN_ERROR");
        return;
    }
    // Read before s.userId is overwritten below: it is true only when a user was already logged in
    // during this run, and the first login leaves the stored level alone.
    const bool again = s.userId != 0;
    LocalStorage::setCurrentUserId(id);
    // The progression map shows the new user's level from the start.
    if (again) LocalStorage::setUserOption("myLevel", 0);
    s.userId = id;
    s.authKey = key.get<std::string>();
    // One key at a time: a later login's key takes the place of the earlier one.
    CallManager::setHeader("authKey", *s.authKey);
    Log::debug("[AuthManager::onLoginAnswer] logged in", s.loginType);
    // Comes after the header is set, so the player request already carries the new key.
    // isLoggedIn() is true from here on, while the caller hears of success only once the player
    // has loaded.
    PlayerLink::loadPlayer(id, fn(&AuthManager::onPlayerLoaded), fn(&AuthManager::onPlayerLoadFailed));
}

void AuthManager::onLoginError(const Value& /*error*/) { loginFailed("LOGIN_ERROR"); }

void AuthManager::onPlayerLoaded() {
    auto& s = state();
    // Moved out before the call, so it runs once at most, and a success callback that starts
    // another login does not have its new callbacks wiped.
    auto success = std::exchange(s.onLoginSuccess, nullptr);
    s.onLoginFailed = nullptr;
    if (success) success();
    // AdsAPI::updateUser() joins here.
}

// The id and key stay stored in this case, so the caller learns of the failure from its callback
// and not from isLoggedIn().
void AuthManager::onPlayerLoadFailed(const std::string& code) { loginFailed(code); }

void AuthManager::loginFailed(const std::string& code) {
    auto& s = state();
    // Taken before the call: a caller that logs in again from its failure keeps the new
    // login's callbacks.
    auto failed = std::exchange(s.onLoginFailed, nullptr);
    s.onLoginSuccess = nullptr;
    // A copy, because the callback may start another login, which changes s.loginType while the
    // callback still holds a reference to its argument.
    const std::string type = s.loginType;
    Log::debug("[AuthManager::loginFailed]", code, type);
    if (failed) failed(code, type);
}

// --- account link

void AuthManager::associate(const std::string& name, Fn<void()> onSuccess, Fn<void(const std::string& code)> onFailed) {
    auto& s = state();
    s.associateName = name;
    s.onAssociateSuccess = std::move(onSuccess);
    s.onAssociateFailed = std::move(onFailed);
    Log::debug("[AuthManager::associate]", name);
    // Every way out of the link that ends it must stop this loader; the failure branches do so
    // before they call back, so a caller's callback may start it again.
    LoaderFX::start("ui.connecting");

    auto api = SocialAPI::getSocialAPI(name);
    if (!api) {
        LoaderFX::stop();
        associateFailed("API_NOT_FOUND");
        return;
    }
    api->onLogin.addOnce(fn(&AuthManager::onAssociateLogin));
    api->login();
}

void AuthManager::onAssociateLogin(SocialAPI* api, bool success) {
    if (api->name() != state().associateName) return;  // a link that another has replaced
    if (!success) {
        LoaderFX::stop();
        associateFailed("SOCIAL_LOGIN_FAILED");
        return;
    }
    auto id = api->getId();
    auto token = api->getAccessToken();
    Value fields = Value::object();
    fields["mode"] = api->name();
    // Unlike a login, a link does not stop on a missing id or token: both are sent as null and the
    // server decides.
    fields["id"] = id ? Value(*id) : Value(nullptr);
    fields["token"] = token ? Value(*token) : Value(nullptr);
    fields["userData"] = JSONUtil::encode(api->getUserData());
    // The friends go as a comma-separated text here, where "user/login" takes them as JSON.
    fields["userFriends"] = plainList(api->getUserFriends());
    CallManager::httpPost("user/associate", fields, fn(&AuthManager::onAssociateAnswer),
                          fn(&AuthManager::onAssociateError));
}

void AuthManager::onAssociateAnswer(const Value& answer) {
    LoaderFX::stop();
    if (ValueUtil::truthy(ValueUtil::field(answer, "success"))) {
        // The linked account shows in the user block: done once it has come.
        PlayerLink::updated.addOnce(fn(&AuthManager::onAssociateUpdated));
        // Asks for the user block alone. The listener above is added first, so a quick update is
        // not missed, and the success callback waits for it.
        PlayerLink::updatePlayer(Value::array({"user"}), nullptr);
        return;
    }
    const Value& msg = ValueUtil::field(answer, "msg");
    // The server's own message serves as the failure code when it is a text that is not empty;
    // otherwise the general code stands in for it.
    associateFailed(msg.is_string() && !msg.get_ref<const std::string&>().empty() ? msg.get<std::string>()
                                                                                  : "SOCIAL_ASSOCIATE_FAILED");
}

void AuthManager::onAssociateError(const Value& error) {
    LoaderFX::stop();
    associateFailed(ValueUtil::text(ValueUtil::field(error, "msg")));
}

void AuthManager::onAssociateUpdated() {
    auto& s = state();
    // Taken out and cleared before the call, as in onPlayerLoaded(), so that a callback may start
    // the next link.
    auto success = std::exchange(s.onAssociateSuccess, nullptr);
    s.onAssociateFailed = nullptr;
    if (success) success();
}

void AuthManager::associateFailed(const std::string& code) {
    auto& s = state();
    // Only one of the two link callbacks is ever called: this one is moved out and the success one
    // is dropped with it.
    auto failed = std::exchange(s.onAssociateFailed, nullptr);
    s.onAssociateSuccess = nullptr;
    Log::debug("[AuthManager::associateFailed]", code);
    if (failed) failed(code);
}

}  // namespace zolkavra
