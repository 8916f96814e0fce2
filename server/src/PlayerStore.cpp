/*
 * Keeps the players, their accounts, login keys and sponsor codes in memory behind one mutex, and
 * carries out the API's operations on them. login finds or creates a player and issues a key, and
 * checkKey later turns that key back into a user id. Operations that change a player mostly run
 * through withPlayer, which locks, finds the record and settles its tokens before the change. The
 * private helpers such as find, issueKey and sponsor take no lock and count on the caller holding
 * it. The clock, the game data and the check of outside accounts can be replaced from outside.
 */
#include "PlayerStore.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "Secrets.h"
#include "TextNumber.h"

namespace zolkavra::server {

namespace {

constexpr std::int64_t HOUR_MS = 3600LL * 1000;
// Both device modes build their account name with this prefix, so "guest" and "radova" logins with
// the same device id reach the same player.
constexpr std::string_view DEVICE_PREFIX = "device:";

// Code points of valid UTF-8 without control characters; none when it is not such a text.
std::optional<std::size_t> printableLength(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte tell the length: 0xC3 >> 5 is 0x6, so two bytes. A
        // continuation byte in first place matches no case and gives 0, which is refused.
        const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3 : (byte >> 3) == 0x1e ? 4 : 0;
        // The length test must come before the loop below, which reads that many bytes: a text cut
        // in the middle of a character is refused here.
        if (length == 0 || i + length > text.size()) return std::nullopt;
        if (length == 1 && (byte < 0x20 || byte == 0x7f)) return std::nullopt;
        // Each following byte must have the form 10xxxxxx.
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return std::nullopt;
        }
        i += length;
    }
    return count;
}

// The length is tested in bytes, 1 to 64. The lambda takes unsigned char because std::isalnum is
// undefined for negative values.
bool isEventName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.';
    });
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// An item the player may wear without buying it.
bool mayWear(const Player& player, const CatalogItem& item) {
    // Owning wins over the rest: an item bought earlier stays wearable after it is disabled,
    // hidden or given a higher level.
    if (player.owns(item.id)) return true;
    return item.enabled && !item.hidden && !item.inProduct && item.price == 0 && item.minLevel <= player.level;
}

}  // namespace

// Sets just the answer, which may still say no: associate, checkSponsor and adReward use it for
// {"success": false} where the client expects an answer and not an error.
StoreResult StoreResult::success(Json answer) {
    StoreResult result;
    result.answer = std::move(answer);
    return result;
}

StoreResult StoreResult::fail(ApiError error) {
    StoreResult result;
    result.error = error;
    return result;
}

// Wall-clock time, which can be set back while the server runs. settleTokens and checkKey are
// written to cope with that.
std::int64_t PlayerStore::systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// These modes log in by device id alone, without accountCheck_, and associate refuses them.
bool PlayerStore::isDeviceAccount(std::string_view mode) { return mode == "guest" || mode == "radova"; }

// status_ is read from data_, so data_ has to be declared before it in the class: members are
// built in declaration order.
PlayerStore::PlayerStore() : clock_(systemNowMs), status_(data_.settings.status) {}

void PlayerStore::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    // An empty clock falls back to the system one, so clock_ can be called without a test.
    clock_ = clock ? std::move(clock) : Clock(systemNowMs);
}

std::int64_t PlayerStore::nowMs() const {
    std::lock_guard lock(mutex_);
    return clock_();
}

// Replaces the password set by setAdminPassword and the status set by setStatus, so those calls
// belong after this one. Players already created keep the features, permissions and stats they
// were given. The status is copied before data is moved from.
void PlayerStore::setData(GameData data) {
    std::lock_guard lock(mutex_);
    status_ = data.settings.status;
    data_ = std::move(data);
}

// Returns a copy, so the caller can read it without the lock while setData runs.
GameData PlayerStore::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

void PlayerStore::setAdminPassword(std::string password) {
    std::lock_guard lock(mutex_);
    data_.settings.adminPassword = std::move(password);
}

void PlayerStore::setStatus(Json status) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
}

Json PlayerStore::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// The check is called with the lock held, so a slow one holds up the other operations. While none
// is set, every outside account is refused.
void PlayerStore::setAccountCheck(AccountCheck check) {
    std::lock_guard lock(mutex_);
    accountCheck_ = std::move(check);
}

void PlayerStore::setSponsorLinkBase(std::string base) {
    std::lock_guard lock(mutex_);
    sponsorLinkBase_ = std::move(base);
}

// The pointer is good only while the caller holds the lock.
Player* PlayerStore::find(int userId) {
    const auto at = players_.find(userId);
    return at == players_.end() ? nullptr : &at->second;
}

const Player* PlayerStore::find(int userId) const {
    const auto at = players_.find(userId);
    return at == players_.end() ? nullptr : &at->second;
}

// The change runs under the lock and on settled tokens, so it can compare p.tokens directly, and
// it calls clock_ and find rather than the public methods that lock. An unknown player is refused
// without calling it. A change that refuses must leave the record as it was, since nothing is
// rolled back here.
StoreResult PlayerStore::withPlayer(int userId, const std::function<StoreResult(Player&)>& change) {
    std::lock_guard lock(mutex_);
    Player* player = find(userId);
    if (!player) return StoreResult::fail(api_errors::NOT_LOGGED_IN);
    player->settleTokens(data_.settings, clock_());
    return change(*player);
}

// Keeps the part before the first "_" or "-" in lower case: "pt_BR" gives "pt", and "EN" gives
// "en". A language that is not in the settings becomes the default one.
std::string PlayerStore::languageOf(std::string_view locale) const {
    std::string language(locale.substr(0, locale.find_first_of("_-")));
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto& known = data_.settings.languages;
    return std::find(known.begin(), known.end(), language) != known.end() ? language : data_.settings.defaultLanguage;
}

// --- accounts and keys

StoreResult PlayerStore::login(const LoginRequest& request) {
    const bool device = isDeviceAccount(request.mode);
    // The id field wins; the separate device id is used when id is empty or the text "null". Only
    // device logins use this value.
    const std::string deviceId = !request.id.empty() && request.id != "null" ? request.id : request.deviceId;
    std::lock_guard lock(mutex_);
    std::string account;
    if (device) {
        if (deviceId.empty() || deviceId == "null") return StoreResult::fail(api_errors::BAD_PARAMS);
        account = std::string(DEVICE_PREFIX) + deviceId;
    } else {
        // Without a check function no outside account gets in. The tests run left to right, so the
        // function is called only when it is set and both mode and id are present.
        if (request.mode.empty() || request.id.empty() || !accountCheck_ ||
            !accountCheck_(request.mode, request.id, request.token)) {
            return StoreResult::fail(api_errors::UNKNOWN_ACCOUNT_TYPE);
        }
        account = request.mode + ":" + request.id;
    }
    const std::int64_t now = clock_();
    int userId = 0;
    // An account that points to no existing player is treated as new and gets a fresh one.
    if (const auto at = accounts_.find(account); at != accounts_.end() && find(at->second)) {
        userId = at->second;
    } else {
        userId = nextUserId_++;
        Player fresh = Player::create(userId, data_, languageOf(request.locale), now);
        if (!device) fresh.accountIds[request.mode] = request.id;
        // The code has to be read before the next line moves the player away.
        sponsorCodes_[fresh.sponsorId] = userId;
        players_.emplace(userId, std::move(fresh));
        accounts_[account] = userId;
    }
    // The device follows the outside account it was linked to.
    if (!device && !request.associateDeviceId.empty() && request.associateDeviceId != "null") {
        // Replaces the device's earlier link. If device "abc" began as guest player 1 and player 2
        // now logs in with it, the next guest login from "abc" opens player 2; player 1 stays
        // stored.
        accounts_[std::string(DEVICE_PREFIX) + request.associateDeviceId] = userId;
    }
    // Old keys are cleared only at a login, and for all players at once.
    dropOldKeys(now);
    Json answer = Json::object();
    answer["userId"] = userId;
    answer["authKey"] = issueKey(userId, now);
    return StoreResult::success(std::move(answer));
}

// keysOf_ lists a player's keys in the order of issue. Past keysPerPlayer the first issued goes,
// even if it was used more recently than others, and checkKey then calls it Unknown, not Expired.
// The setting must be at least 1, or the new key itself would be dropped before it is returned.
std::string PlayerStore::issueKey(int userId, std::int64_t now) {
    std::string key = randomHex(AUTH_KEY_BYTES);
    keys_[key] = KeyEntry{userId, now, false};
    auto& own = keysOf_[userId];
    own.push_back(key);
    while (own.size() > data_.settings.keysPerPlayer) {
        keys_.erase(own.front());
        own.erase(own.begin());
    }
    return key;
}

// With a lifetime of one hour, a key last used at 0:00 is valid to 1:00, answers Expired until
// 2:00 and may be removed by a login after that.
void PlayerStore::dropOldKeys(std::int64_t now) {
    // An expired key still answers "expired" for a lifetime more, then it is forgotten.
    const std::int64_t limit = 2 * data_.settings.authKeyLifetimeMs;
    for (auto& [userId, own] : keysOf_) {
        std::erase_if(own, [&](const std::string& key) {
            const auto at = keys_.find(key);
            // A key that is gone from keys_ leaves the player's list too, which keeps the two in
            // step.
            if (at == keys_.end()) return true;
            if (now - at->second.lastUseMs <= limit) return false;
            keys_.erase(at);
            return true;
        });
    }
}

// The lifetime counts from the last use, not from the issue, because each valid check moves
// lastUseMs. With a lifetime of 1000 ms and a last use at 5000, a check at 6000 still passes and
// extends the key to 7000. A key whose player does not exist counts as Unknown.
PlayerStore::KeyCheck PlayerStore::checkKey(std::string_view key) {
    if (key.empty()) return {};
    std::lock_guard lock(mutex_);
    const auto at = keys_.find(std::string(key));
    if (at == keys_.end() || !find(at->second.userId)) return {KeyState::Unknown, 0};
    KeyEntry& entry = at->second;
    const std::int64_t now = clock_();
    if (entry.expired || now - entry.lastUseMs > data_.settings.authKeyLifetimeMs) {
        // Remembered on the entry, so a clock set back does not revive the key. lastUseMs stays as
        // it is, which lets dropOldKeys forget the key in time.
        entry.expired = true;
        return {KeyState::Expired, entry.userId};
    }
    // The maximum keeps the last use from moving back with the clock.
    entry.lastUseMs = std::max(entry.lastUseMs, now);
    return {KeyState::Valid, entry.userId};
}

// The entry stays in keys_, so the next checkKey answers Expired and not Unknown. False means
// there is no such key.
bool PlayerStore::expireKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto at = keys_.find(std::string(key));
    if (at == keys_.end()) return false;
    at->second.expired = true;
    return true;
}

StoreResult PlayerStore::associate(int userId, std::string_view mode, std::string_view id, std::string_view token) {
    std::lock_guard lock(mutex_);
    Player* player = find(userId);
    if (!player) return StoreResult::fail(api_errors::NOT_LOGGED_IN);
    // A refusal here is an ordinary answer with a message for the client, not an API error.
    const auto refuse = [](std::string_view msg) { return StoreResult::success({{"success", false}, {"msg", msg}}); };
    if (isDeviceAccount(mode) || mode.empty() || id.empty() || !accountCheck_ || !accountCheck_(mode, id, token)) {
        return refuse("SOCIAL_ASSOCIATE_FAILED");
    }
    const std::string account = std::string(mode) + ":" + std::string(id);
    // An account that opens another player is never taken over. Linking one's own account again
    // simply succeeds.
    if (const auto at = accounts_.find(account); at != accounts_.end() && at->second != userId) {
        return refuse("USER_ASSOC_EXISTING_ACCOUNT");
    }
    accounts_[account] = userId;
    // Holds one id per mode. A second account of the same mode replaces the id that is shown,
    // while the first one's entry in accounts_ still logs in to this player.
    player->accountIds[std::string(mode)] = std::string(id);
    return StoreResult::success({{"success", true}, {"msg", ""}});
}

StoreResult PlayerStore::forgetDevice(int userId, std::string_view deviceId) {
    std::lock_guard lock(mutex_);
    const auto at = accounts_.find(std::string(DEVICE_PREFIX) + std::string(deviceId));
    // A device that is empty, unknown or another player's gets the same error. The end test must
    // precede the read of at->second.
    if (deviceId.empty() || at == accounts_.end() || at->second != userId) return StoreResult::fail(api_errors::UNKNOWN_DEVICE);
    // Just the link goes: the player and the issued keys remain, and the next guest login with
    // this device id creates a new player.
    accounts_.erase(at);
    return StoreResult::success({{"success", true}});
}

bool PlayerStore::checkAdminPassword(int userId, std::string_view password) {
    std::lock_guard lock(mutex_);
    Player* player = find(userId);
    const std::string& expected = data_.settings.adminPassword;
    // An empty password in the settings turns the check off instead of matching an empty entry.
    if (!player || expected.empty() || !sameSecret(password, expected)) return false;
    // Set on the player and not on the key, so it holds for all logins of this player.
    player->trusted = true;
    return true;
}

bool PlayerStore::isTrusted(int userId) const {
    std::lock_guard lock(mutex_);
    const Player* player = find(userId);
    return player && player->trusted;
}

// --- the player's state

StoreResult PlayerStore::me(int userId, const std::vector<std::string>& blocks) {
    return withPlayer(userId, [&](Player& p) {
        const auto wanted = [&](std::string_view name) {
            // An empty list asks for all blocks; a name that matches no block is ignored.
            return blocks.empty() || std::find(blocks.begin(), blocks.end(), name) != blocks.end();
        };
        // Read once, so that the credits and the notifications are worked out for the same moment.
        const std::int64_t now = clock_();
        Json out = Json::object();
        if (wanted("credits")) out["credits"] = p.creditsBlock(data_.settings, now);
        if (wanted("user")) out["user"] = p.userBlock(data_.settings, sponsorLinkBase_);
        if (wanted("stats")) out["stats"] = p.stats;
        // Messages, like the news below, are marked as shown by being read, so they must be taken
        // only when asked for.
        if (wanted("messages")) out["messages"] = p.takeMessages();
        if (wanted("missions")) out["missions"] = p.missionsBlock(data_);
        if (wanted("events")) out["events"] = p.eventsBlock();
        if (wanted("news")) out["news"] = p.takeNews(data_);
        if (wanted("permissions")) out["permissions"] = p.permissions;
        if (wanted("notifs")) out["notifs"] = p.notifsBlock(data_, now);
        if (wanted("abtests")) out["abtests"] = p.abtests;
        if (wanted("friends")) out["friends"] = Json::array();
        return StoreResult::success(std::move(out));
    });
}

// Works on local copies until all checks are passed, so a refusal leaves name, colour and item
// unchanged.
StoreResult PlayerStore::saveAvatar(int userId, std::string_view pseudo, std::string_view avatar,
                                    std::optional<long long> evol) {
    return withPlayer(userId, [&](Player& p) {
        const auto length = printableLength(pseudo);
        // The limit counts characters, not bytes. An empty name passes with length 0.
        if (!length || *length > MAX_PSEUDO_CHARS) return StoreResult::fail(api_errors::BAD_PSEUDO);
        std::uint32_t color = p.color;
        std::string item = p.item;
        if (!avatar.empty()) {
            // Splits the form that avatarText writes: "255|hat" gives colour 255 and item "hat".
            // Without a bar the whole text is the colour and the item is taken off. An empty
            // avatar keeps both.
            const std::size_t bar = avatar.find('|');
            const auto value = readInt(avatar.substr(0, bar));
            if (!value || *value < 0 || *value > 0xffffff) return StoreResult::fail(api_errors::BAD_PARAMS);
            color = static_cast<std::uint32_t>(*value);
            item = bar == std::string_view::npos ? "" : std::string(avatar.substr(bar + 1));
        }
        // An item already worn is not tested again, so a later change in the catalogue does not
        // block saving a new name or colour.
        if (!item.empty() && item != p.item) {
            const auto wearable = std::find_if(data_.items.begin(), data_.items.end(), [&](const CatalogItem& entry) {
                return entry.content == item && mayWear(p, entry);
            });
            if (wearable == data_.items.end()) return StoreResult::fail(api_errors::ITEM_NOT_OWNED);
        }
        // Past the stage reached only for an administrator; anyone else stops at it.
        const int limit = p.trusted ? data_.settings.maxEvolution : p.maxEvol;
        p.pseudo = std::string(pseudo);
        p.color = color;
        p.item = std::move(item);
        // With a limit of 3, a request for 5 gives 3 and one for 0 gives 1. Without a value the
        // stage stays.
        if (evol) p.evol = static_cast<int>(std::clamp<long long>(*evol, 1, limit));
        return StoreResult::success({{"success", true}, {"avatar", p.avatarText()}, {"evol", p.evol}});
    });
}

StoreResult PlayerStore::savePicture(int userId, std::string png) {
    static constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
    // Compares the 8 bytes that start a PNG; a shorter text differs and is refused. The rest of
    // the data is stored as it came.
    if (png.compare(0, signature.size(), signature) != 0) return StoreResult::fail(api_errors::BAD_PARAMS);
    return withPlayer(userId, [&](Player& p) {
        p.picture = std::move(png);
        return StoreResult::success({{"success", true}});
    });
}

StoreResult PlayerStore::switchLanguage(int userId, std::string_view language, std::string_view country) {
    return withPlayer(userId, [&](Player& p) {
        const auto& known = data_.settings.languages;
        // An exact match, unlike languageOf: "EN" is refused when the settings list "en".
        if (std::find(known.begin(), known.end(), language) == known.end()) return StoreResult::fail(api_errors::BAD_PARAMS);
        p.language = std::string(language);
        // A country that is not two letters is ignored without an error, and the earlier one
        // stays.
        if (country.size() == 2 && std::isalpha(static_cast<unsigned char>(country[0])) &&
            std::isalpha(static_cast<unsigned char>(country[1]))) {
            p.country = upper(country);
        }
        return StoreResult::success({{"success", true}, {"language", p.language}});
    });
}

StoreResult PlayerStore::burnEvent(int userId, std::string_view name, long long value) {
    if (!isEventName(name) || value < 1) return StoreResult::fail(api_errors::BAD_PARAMS);
    return withPlayer(userId, [&](Player& p) {
        // A name not seen before gets an entry holding 0. Burned values are at least 1, so 0 below
        // means new.
        long long& counter = p.events[std::string(name)];
        // Once only: a second burn keeps the first value.
        if (counter == 0) {
            // The size already includes the entry just made, so MAX_EVENTS names fit and one more
            // is taken out again. Names already burned still answer when the limit is reached.
            if (p.events.size() > MAX_EVENTS) {
                p.events.erase(std::string(name));
                return StoreResult::fail(api_errors::BAD_PARAMS);
            }
            counter = value;
        }
        return StoreResult::success({{"success", true}, {"name", name}, {"value", counter}});
    });
}

StoreResult PlayerStore::freeCoins(int userId, long long amount) {
    return withPlayer(userId, [&](Player& p) {
        if (!p.trusted && !data_.settings.freeCoinsOpen) return StoreResult::fail(api_errors::NOT_ALLOWED);
        // The maximum holds for administrators too.
        if (amount < 1 || amount > data_.settings.freeCoinsMax) return StoreResult::fail(api_errors::BAD_PARAMS);
        p.coins += amount;
        return StoreResult::success({{"success", true}, {"amount", amount}, {"coins", p.coins}});
    });
}

StoreResult PlayerStore::refillTokens(int userId) {
    return withPlayer(userId, [&](Player& p) {
        const GameSettings& s = data_.settings;
        // Tested before the payment, so that nobody pays for a purse that is full or has no limit.
        if (s.maxTokens == 0 || p.tokens >= s.maxTokens) return StoreResult::fail(api_errors::TOKENS_FULL);
        // One price, however many tokens are missing. The tokens change only once the coins are
        // taken.
        if (const auto refused = p.takeCoins(s.refillPrice)) return StoreResult::fail(*refused);
        p.tokens = s.maxTokens;
        p.refillFromMs = 0;
        return StoreResult::success({{"success", true}, {"coins", p.coins}, {"tokens", p.tokens}});
    });
}

StoreResult PlayerStore::resetMissions(int userId) {
    return withPlayer(userId, [&](Player& p) {
        if (!p.trusted) return StoreResult::fail(api_errors::NOT_ALLOWED);
        // Clears progress and closed marks alike, so finished missions start over and their
        // rewards can be claimed again. Rewards already given stay.
        p.missions.clear();
        return StoreResult::success({{"success", true}});
    });
}

StoreResult PlayerStore::closeMission(int userId, std::string_view missionId, bool force) {
    return withPlayer(userId, [&](Player& p) {
        const MissionSeed* seed = data_.mission(missionId);
        if (!seed) return StoreResult::fail(api_errors::UNKNOWN_MISSION);
        // May add an entry with no progress, which activeMissions treats just like a missing one.
        MissionProgress& state = p.missions[seed->missionId];
        // Must come before the search below: activeMissions leaves closed missions out, so a
        // second claim would otherwise be answered as an unknown mission.
        if (state.closed) return StoreResult::fail(api_errors::MISSION_CLOSED);
        const auto active = p.activeMissions(data_);
        // A mission that waits behind an open one of the same mode cannot be claimed yet. The
        // search compares addresses, so both pointers have to lead into data_.missions.
        if (std::find(active.begin(), active.end(), seed) == active.end()) return StoreResult::fail(api_errors::UNKNOWN_MISSION);
        // A forced claim is a tester's: it counts only for an administrator.
        if (state.progress < seed->total && !(force && p.trusted)) return StoreResult::fail(api_errors::MISSION_NOT_DONE);
        // Closing is what lets the next seed of this mode become active.
        state.closed = true;
        p.give(data_, seed->reward, clock_());
        return StoreResult::success({{"success", true}, {"missionId", seed->missionId}, {"reward", seed->reward.toJson()}});
    });
}

StoreResult PlayerStore::rateApp(int userId, long long rate, std::string_view comment, std::string_view reward) {
    if (rate < 0 || rate > 5 || comment.size() > MAX_COMMENT_BYTES) return StoreResult::fail(api_errors::BAD_PARAMS);
    return withPlayer(userId, [&](Player& p) {
        Json answer = {{"success", true}};
        // The refill is given once per player, and never when tokens have no limit.
        if (reward == "REFILL" && data_.settings.ratingRefill && !p.ratingRewarded && data_.settings.maxTokens > 0) {
            p.ratingRewarded = true;
            // Tokens were settled by withPlayer, so this is exactly what is missing: 2 of 5 gives
            // 3. A purse above the maximum gives 0, yet the one refill is still used up.
            const long long given = std::max<long long>(0, data_.settings.maxTokens - p.tokens);
            p.give(data_, Reward{0, given, 0}, clock_());
            answer["bonus"] = {{"token", given}};
        }
        // Only the star rating asks for the store; the other forms have asked already.
        answer["hardRate"] = reward.empty() && rate >= 4;
        return StoreResult::success(std::move(answer));
    });
}

StoreResult PlayerStore::adReward(int userId, std::string_view placement) {
    return withPlayer(userId, [&](Player& p) {
        const auto reward = data_.settings.adRewards.find(placement);
        // Tested before adViews is touched, so unknown placement names leave no entries behind.
        if (reward == data_.settings.adRewards.end()) return StoreResult::success({{"success", false}});
        // Hours are fixed slots counted from the epoch, not the last 60 minutes: 7199999 ms is in
        // hour 1 and 7200000 ms in hour 2, where the count starts again.
        const std::int64_t hour = clock_() / HOUR_MS;
        auto& [slot, count] = p.adViews[std::string(placement)];
        if (slot != hour) {
            slot = hour;
            count = 0;
        }
        if (count >= data_.settings.adsPerHour) return StoreResult::success({{"success", false}, {"msg", "AD_LIMIT"}});
        ++count;
        p.give(data_, reward->second, clock_());
        return StoreResult::success({{"success", true}, {"bonus", reward->second.toJson()}});
    });
}

// Codes are stored in capitals, so the input is raised first: "zk2s" finds "ZK2S". 0 stands for
// nobody, and callers hand it straight to find.
int PlayerStore::sponsorOf(std::string_view code) const {
    const auto at = sponsorCodes_.find(upper(code));
    return at == sponsorCodes_.end() ? 0 : at->second;
}

StoreResult PlayerStore::checkSponsor(int userId, std::string_view code) {
    return withPlayer(userId, [&](Player& p) {
        const Player* sponsor = find(sponsorOf(code));
        // One's own code is refused. Nothing changes here, and a player who already has a sponsor
        // gets the same answer as one who has none.
        if (!sponsor || sponsor->userId == p.userId) return StoreResult::success({{"success", false}});
        return StoreResult::success({{"success", true}, {"pseudo", sponsor->pseudo}});
    });
}

// Runs inside the caller's withPlayer. It changes two records: p remembers the sponsor, and the
// sponsor gets the count, the message and the coins.
StoreResult PlayerStore::sponsor(Player& p, std::string_view code) {
    Player* sponsor = find(sponsorOf(code));
    // A sponsor can be set once; a non-zero sponsorUserId blocks any later code.
    if (!sponsor || sponsor->userId == p.userId || p.sponsorUserId != 0) return StoreResult::fail(api_errors::INVALID_SPONSOR);
    p.sponsorUserId = sponsor->userId;
    sponsor->stats["user.nbSponsor"] = sponsor->stats.value("user.nbSponsor", 0LL) + 1;
    Json message = {{"text", "message.sponsor.reward"}, {"params", Json::array({p.pseudo})}};
    if (const int reward = data_.settings.sponsorReward; reward > 0) {
        // receive credits these coins to the sponsor at once, so they must not be added here as
        // well.
        message["reward"] = {{"currency", "COIN"}, {"amount", reward}};
    }
    // withPlayer settled only p. The sponsor's tokens are settled by give when the message carries
    // a reward.
    sponsor->receive(data_, std::move(message), clock_());
    return StoreResult::success({{"success", true}, {"id", sponsor->userId}});
}

StoreResult PlayerStore::setSponsor(int userId, std::string_view code) {
    return withPlayer(userId, [&](Player& p) { return sponsor(p, code); });
}

StoreResult PlayerStore::setInvokeData(int userId, std::string_view reason, std::string_view args) {
    return withPlayer(userId, [&](Player& p) {
        // A sponsor link ("<base><code>"), opened by the app, names the sponsor.
        const std::string_view link = args.substr(0, args.find(','));
        // The last "/sponsor/" counts, and 9 is its length: "<base>/sponsor/ZK2S,x" is cut at the
        // comma and leaves "ZK2S".
        const std::size_t mark = link.rfind("/sponsor/");
        if (reason == "openUrl" && mark != std::string_view::npos) {
            StoreResult done = sponsor(p, link.substr(mark + 9));
            // A refused code falls through to {"success": false}, as any other reason does, so the
            // client sees no error.
            if (done.ok()) return StoreResult::success({{"success", true}, {"type", "sponsor"}, {"sponsorUserId", p.sponsorUserId}});
        }
        return StoreResult::success({{"success", false}});
    });
}

StoreResult PlayerStore::setPermissions(int userId, bool remind, bool friendly, bool promo) {
    return withPlayer(userId, [&](Player& p) {
        // Replaces the whole object, so other switches that came from the settings are dropped.
        // notifsBlock tests these names.
        p.permissions = {{"remind", remind}, {"friend", friendly}, {"promo", promo}};
        return StoreResult::success({{"success", true}});
    });
}

StoreResult PlayerStore::permissions(int userId) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(userId);
    if (!p) return StoreResult::fail(api_errors::NOT_LOGGED_IN);
    // A switch that was never set reads as "N".
    const auto flag = [&](const char* name) { return p->permissions.value(name, false) ? "Y" : "N"; };
    return StoreResult::success({{"success", true},
                                 {"permissionRemind", flag("remind")},
                                 {"permissionFriend", flag("friend")},
                                 {"permissionPromo", flag("promo")}});
}

StoreResult PlayerStore::modes() const {
    std::lock_guard lock(mutex_);
    return StoreResult::success(data_.modes);
}

// --- items

StoreResult PlayerStore::catalog() const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    // Disabled and hidden items are listed too; buyItem is what refuses them.
    for (const CatalogItem& item : data_.items) list.push_back(item.record);
    return StoreResult::success({{"success", true}, {"catalog", std::move(list)}});
}

StoreResult PlayerStore::inventory(int userId) const {
    std::lock_guard lock(mutex_);
    const Player* p = find(userId);
    if (!p) return StoreResult::fail(api_errors::NOT_LOGGED_IN);
    Json list = Json::array();
    for (const auto& [itemId, qty] : p->inventory) {
        // An entry with quantity 0 is left out, matching owns.
        if (qty > 0) list.push_back({{"itemId", itemId}, {"qty", qty}});
    }
    return StoreResult::success({{"success", true}, {"userInventory", std::move(list)}});
}

StoreResult PlayerStore::buyItem(int userId, int itemId, long long qty) {
    return withPlayer(userId, [&](Player& p) {
        const GameSettings& s = data_.settings;
        const CatalogItem* item = data_.item(itemId);
        if (!item || !item->enabled) return StoreResult::fail(api_errors::UNKNOWN_ITEM);
        // The quantity is bounded before it is added to the stock or multiplied by the price.
        if (qty < 1 || qty > s.maxItemQuantity) return StoreResult::fail(api_errors::BAD_PARAMS);
        if (item->hidden || item->inProduct) return StoreResult::fail(api_errors::NOT_FOR_SALE);
        // count avoids creating an entry with quantity 0 when the purchase is refused later.
        const long long owned = p.inventory.count(itemId) ? p.inventory[itemId] : 0;
        // A costume is worn, not stacked: a second one would only cost coins.
        if (item->type == "costume" && owned + qty > 1) return StoreResult::fail(api_errors::ALREADY_OWNED);
        // Limits the stock as well as the single purchase: with a maximum of 10, owning 8 and
        // buying 3 is refused.
        if (owned + qty > s.maxItemQuantity) return StoreResult::fail(api_errors::BAD_PARAMS);
        // buyAboveLevel lets coins stand in for the level, so a free item still needs the level
        // even when that setting is on.
        if (item->minLevel > p.level && (item->price == 0 || !s.buyAboveLevel)) {
            return StoreResult::fail(api_errors::MIN_LEVEL_REQUIRED);
        }
        // Last of the checks because it takes the coins: nothing after it can refuse, so no refund
        // is needed.
        if (const auto refused = p.takeCoins(item->price * qty)) return StoreResult::fail(*refused);
        p.inventory[itemId] = owned + qty;
        return StoreResult::success({{"success", true}, {"itemId", itemId}, {"qty", owned + qty}, {"coins", p.coins}});
    });
}

// --- for the game server

StoreResult PlayerStore::takeJoinPrice(int userId, int modeId, bool force) {
    return withPlayer(userId, [&](Player& p) {
        const std::string key = std::to_string(modeId);
        if (!data_.modes.contains(key)) return StoreResult::fail(api_errors::UNKNOWN_MODE);
        const Json& mode = data_.modes[key];
        const std::string status = mode.value("status", "");
        // An administrator can force the way into a mode that is not open, but still pays the
        // price below.
        if (status != "OPENED" && !(force && p.trusted)) {
            if (status == "MAINTENANCE") return StoreResult::fail(api_errors::MODE_MAINTENANCE);
            if (status == "NOT_AVAILABLE") return StoreResult::fail(api_errors::MODE_NOT_AVAILABLE);
            return StoreResult::fail(api_errors::MODE_CLOSED);
        }
        const std::string currency = mode.value("currency", "TOKEN");
        const long long price = mode.value("price", 0LL);
        // A currency other than "COIN" is paid in tokens. When tokens have no limit nothing is
        // taken, though the answer still names the price.
        const auto refused = currency == "COIN" ? p.takeCoins(price) : p.takeTokens(data_.settings, price, clock_());
        if (refused) return StoreResult::fail(*refused);
        return StoreResult::success({{"modeId", modeId}, {"currency", currency}, {"price", price}});
    });
}

// No value means the coins were taken. An unknown player comes back as NOT_LOGGED_IN.
std::optional<ApiError> PlayerStore::takeCoins(int userId, long long amount) {
    return withPlayer(userId, [&](Player& p) {
               const auto refused = p.takeCoins(amount);
               return refused ? StoreResult::fail(*refused) : StoreResult::success();
           })
        .error;
}

std::optional<ApiError> PlayerStore::takeTokens(int userId, long long amount) {
    return withPlayer(userId, [&](Player& p) {
               const auto refused = p.takeTokens(data_.settings, amount, clock_());
               return refused ? StoreResult::fail(*refused) : StoreResult::success();
           })
        .error;
}

bool PlayerStore::give(int userId, const Reward& reward) {
    // Player::give adds without testing the sign, so a negative reward would take credits away.
    if (reward.coins < 0 || reward.tokens < 0 || reward.xp < 0) return false;
    return withPlayer(userId, [&](Player& p) {
               p.give(data_, reward, clock_());
               return StoreResult::success();
           })
        .ok();
}

// True means the player exists, even if no active mission counts this activity. The reward waits
// for closeMission.
bool PlayerStore::countActivity(int userId, int modeId, std::string_view activity, long long amount) {
    return withPlayer(userId, [&](Player& p) {
               p.countActivity(data_, modeId, activity, amount);
               return StoreResult::success();
           })
        .ok();
}

bool PlayerStore::addStat(int userId, const std::string& key, long long delta) {
    return withPlayer(userId, [&](Player& p) {
               // Both branches produce a value, so old is a copy and not a view into stats. A
               // missing or non-numeric stat starts at 0, and a fraction is cut: 2.5 plus 1 gives
               // 3.
               const Json& old = p.stats.contains(key) ? p.stats[key] : Json();
               p.stats[key] = (old.is_number() ? old.get<long long>() : 0) + delta;
               return StoreResult::success();
           })
        .ok();
}

bool PlayerStore::addMessage(int userId, Json message) {
    if (!message.is_object()) return false;
    return withPlayer(userId, [&](Player& p) {
               p.receive(data_, std::move(message), clock_());
               return StoreResult::success();
           })
        .ok();
}

// Not const, because withPlayer settles the tokens first and so the copy is up to date. For an
// unknown player the change never runs and the result stays empty.
std::optional<Player> PlayerStore::player(int userId) {
    std::optional<Player> copy;
    withPlayer(userId, [&](Player& p) {
        copy = p;
        return StoreResult::success();
    });
    return copy;
}

std::size_t PlayerStore::playerCount() const {
    std::lock_guard lock(mutex_);
    return players_.size();
}

}  // namespace zolkavra::server
