#pragma once
// Every player of the game API, in memory: accounts and the devices bound to them, auth
// keys, credits, items, missions and the rest of "/user/me". Prices and rewards come from
// the seed data, never from a request. One lock keeps each operation whole, so the HTTP
// workers and the game server may call it from any thread at once.
//
// The game server uses the same store: checkKey() for a player's key, takeJoinPrice() and
// give() around a match, countActivity() and addStat() for missions and statistics.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ApiErrors.h"
#include "GameData.h"
#include "Player.h"
#include "ServerJson.h"

namespace zolkavra::server {

// A refusal, or what the request answers.
struct StoreResult {
    std::optional<ApiError> error;
    Json answer = Json::object();

    bool ok() const { return !error; }
    static StoreResult success(Json answer = Json::object());
    static StoreResult fail(ApiError error);
};

class PlayerStore {
public:
    using Clock = std::function<std::int64_t()>;  // epoch milliseconds
    // Vouches for an outside account (mode, id, access token). None is set by default, so
    // only the device's own accounts log in: nothing here can ask those services.
    using AccountCheck = std::function<bool(std::string_view mode, std::string_view id, std::string_view token)>;

    static constexpr std::size_t AUTH_KEY_BYTES = 32;
    static constexpr std::size_t MAX_PSEUDO_CHARS = 24;
    static constexpr std::size_t MAX_EVENTS = 256;
    static constexpr std::size_t MAX_COMMENT_BYTES = 4000;

    static std::int64_t systemNowMs();
    // "guest" and "radova": accounts of the device itself, bound by its device id.
    static bool isDeviceAccount(std::string_view mode);

    PlayerStore();

    void setClock(Clock clock);
    std::int64_t nowMs() const;
    void setData(GameData data);
    GameData data() const;
    void setAdminPassword(std::string password);
    void setStatus(Json status);
    Json status() const;
    void setAccountCheck(AccountCheck check);
    // What a sponsor code is put behind in the player's sponsor link.
    void setSponsorLinkBase(std::string base);

    // --- accounts and keys
    struct LoginRequest {
        std::string mode;               // "guest", "radova" or an outside account type
        std::string id;                 // the account id; a device account may leave it empty
        std::string deviceId;           // the device id from the device facts
        std::string token;              // an outside account's access token
        std::string associateDeviceId;  // bind this device to the account as well
        std::string locale;             // "fa_IR": the language of a new player
    };
    // {userId, authKey}: the player bound to the account, made when there is none, and a new key.
    StoreResult login(const LoginRequest& request);
    // {success, msg}: links an outside account to the player.
    StoreResult associate(int userId, std::string_view mode, std::string_view id, std::string_view token);
    StoreResult forgetDevice(int userId, std::string_view deviceId);

    enum class KeyState { Missing, Unknown, Expired, Valid };
    struct KeyCheck {
        KeyState state = KeyState::Missing;
        int userId = 0;
    };
    // A valid key's lifetime starts again.
    KeyCheck checkKey(std::string_view key);
    // The key answers "expired" from now on (for tests); false when it is not known.
    bool expireKey(std::string_view key);

    bool checkAdminPassword(int userId, std::string_view password);
    bool isTrusted(int userId) const;

    // --- the player's state
    // The blocks asked for (all of them when none): credits, user, stats, messages,
    // missions, events, news, permissions, notifs, abtests, friends.
    StoreResult me(int userId, const std::vector<std::string>& blocks);
    StoreResult saveAvatar(int userId, std::string_view pseudo, std::string_view avatar, std::optional<long long> evol);
    StoreResult savePicture(int userId, std::string png);
    StoreResult switchLanguage(int userId, std::string_view language, std::string_view country);
    StoreResult burnEvent(int userId, std::string_view name, long long value);
    StoreResult freeCoins(int userId, long long amount);
    StoreResult refillTokens(int userId);
    StoreResult resetMissions(int userId);
    StoreResult closeMission(int userId, std::string_view missionId, bool force);
    StoreResult rateApp(int userId, long long rate, std::string_view comment, std::string_view reward);
    StoreResult adReward(int userId, std::string_view placement);
    StoreResult checkSponsor(int userId, std::string_view code);
    StoreResult setSponsor(int userId, std::string_view code);
    StoreResult setInvokeData(int userId, std::string_view reason, std::string_view args);
    StoreResult setPermissions(int userId, bool remind, bool friendly, bool promo);
    StoreResult permissions(int userId) const;
    StoreResult modes() const;

    // --- items
    StoreResult catalog() const;
    StoreResult inventory(int userId) const;
    // Takes the catalogue's price for qty items; refuses short coins, a level too low
    // (see buyAboveLevel), an item not for sale and a costume owned already.
    StoreResult buyItem(int userId, int itemId, long long qty);

    // --- for the game server
    // The mode's price in its currency; a mode that is not open joins only with `force`
    // from an administrator. {modeId, currency, price}.
    StoreResult takeJoinPrice(int userId, int modeId, bool force);
    std::optional<ApiError> takeCoins(int userId, long long amount);
    std::optional<ApiError> takeTokens(int userId, long long amount);
    bool give(int userId, const Reward& reward);
    bool countActivity(int userId, int modeId, std::string_view activity, long long amount);
    bool addStat(int userId, const std::string& key, long long delta);
    // A message shown once at the next "messages" block; its reward is given now.
    bool addMessage(int userId, Json message);
    // A copy, tokens brought up to now; none for an unknown user.
    std::optional<Player> player(int userId);
    std::size_t playerCount() const;

private:
    struct KeyEntry {
        int userId = 0;
        std::int64_t lastUseMs = 0;
        bool expired = false;
    };

    Player* find(int userId);
    const Player* find(int userId) const;
    // Runs `change` on the player under the lock; an unknown user is not logged in.
    StoreResult withPlayer(int userId, const std::function<StoreResult(Player&)>& change);
    std::string issueKey(int userId, std::int64_t now);
    void dropOldKeys(std::int64_t now);
    int sponsorOf(std::string_view code) const;
    StoreResult sponsor(Player& player, std::string_view code);
    std::string languageOf(std::string_view locale) const;

    mutable std::mutex mutex_;
    Clock clock_;
    GameData data_;
    Json status_;
    AccountCheck accountCheck_;
    std::string sponsorLinkBase_;
    int nextUserId_ = 1;
    std::map<int, Player> players_;
    std::map<std::string, int, std::less<>> accounts_;  // "device:<id>" or "<mode>:<id>" -> userId
    std::map<std::string, int, std::less<>> sponsorCodes_;
    std::unordered_map<std::string, KeyEntry> keys_;
    std::map<int, std::vector<std::string>> keysOf_;  // oldest first
};

}  // namespace zolkavra::server
