/*
 * Applies the rules of one player's record: credits, experience, missions, messages and the JSON
 * blocks shown to the client. Time comes in as nowMs, so nothing here reads a clock. Token changes
 * hinge on settleTokens, which turns elapsed time into tokens and leaves refillFromMs at 0 when
 * the purse is full or unlimited. The const readers do not settle, so their callers do it first.
 * Rewards from messages pass through give, which also feeds addXp.
 */
#include "Player.h"

#include <algorithm>
#include <cmath>

namespace zolkavra::server {

namespace {

// Bounds the loop in activeMissions: a seed whose modeId is 3 or more would never become active.
constexpr int MODE_COUNT = 3;  // missions of mode 0 (every mode), 1 (panic) and 2 (chaos)

// Digits come lowest first, so each goes in front: 100 leaves 28 (S), then 2, giving "2S". The
// do-while makes 0 give "0". A negative value would index outside the digits.
std::string base36(long long value) {
    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 36]);
        value /= 36;
    } while (value > 0);
    return out;
}

// Arrays and objects count as true even when empty, and so does a text such as "0" or "false".
bool truthy(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return !value.get<std::string>().empty();
    return !value.is_null();
}

}  // namespace

// Start credits are set before the welcome messages because receive adds rewards on top of them.
// The last settleTokens starts the refill even when no message carried a reward.
Player Player::create(int userId, const GameData& data, std::string language, std::int64_t nowMs) {
    const GameSettings& s = data.settings;
    Player player;
    player.userId = userId;
    player.sponsorId = "ZK" + base36(userId);
    player.language = std::move(language);
    player.nameSpace = s.nameSpace;
    player.coins = s.startCoins;
    player.tokens = s.startTokens;
    player.features = s.features;
    player.abtests = s.abtests;
    player.permissions = s.permissions;
    player.stats = s.stats;
    for (const Json& message : data.welcome) player.receive(data, message, nowMs);
    player.settleTokens(s, nowMs);
    return player;
}

void Player::settleTokens(const GameSettings& s, std::int64_t nowMs) {
    if (s.maxTokens == 0 || tokens >= s.maxTokens) {
        refillFromMs = 0;
        return;
    }
    if (refillFromMs == 0) {
        refillFromMs = nowMs;
        return;
    }
    // A clock that went back gives nothing and keeps the start of the token under way.
    if (nowMs <= refillFromMs) return;
    const long long gained = (nowMs - refillFromMs) / s.tokenRefillMs;
    if (gained <= 0) return;
    // The cap is reached, so time beyond it is dropped and no token stays under way.
    if (gained >= s.maxTokens - tokens) {
        tokens = s.maxTokens;
        refillFromMs = 0;
    } else {
        tokens += gained;
        // Only whole periods are used up: with 600000 ms a token, 1500000 ms give 2 tokens and
        // leave 300000 ms counting toward the next.
        refillFromMs += gained * s.tokenRefillMs;
    }
}

long long Player::secondsToNextToken(const GameSettings& s, std::int64_t nowMs) const {
    if (s.maxTokens == 0 || tokens >= s.maxTokens || refillFromMs == 0) return 0;
    const long long left = refillFromMs + s.tokenRefillMs - nowMs;
    return left > 0 ? (left + 999) / 1000 : 0;
}

long long Player::secondsToFullTokens(const GameSettings& s, std::int64_t nowMs) const {
    const long long next = secondsToNextToken(s, nowMs);
    if (next == 0) return 0;
    // The token under way plus a whole period for each further one: 2 of 5 tokens, 100 s left and
    // 600 s a token give 100 + 2 * 600 = 1300.
    return next + (s.maxTokens - tokens - 1) * (s.tokenRefillMs / 1000);
}

std::optional<ApiError> Player::takeTokens(const GameSettings& s, long long amount, std::int64_t nowMs) {
    if (amount < 0) return api_errors::BAD_PARAMS;
    if (s.maxTokens == 0) return std::nullopt;  // tokens without limit
    settleTokens(s, nowMs);
    if (tokens < amount) return api_errors::NO_TOKEN;
    tokens -= amount;
    // Starts a period only when the count falls below the maximum; one already running keeps its
    // start, so spending never delays the next token.
    if (tokens < s.maxTokens && refillFromMs == 0) refillFromMs = nowMs;
    return std::nullopt;
}

std::optional<ApiError> Player::takeCoins(long long amount) {
    // A negative amount would add coins in the subtraction below.
    if (amount < 0) return api_errors::BAD_PARAMS;
    if (coins < amount) return api_errors::NO_COIN;
    coins -= amount;
    return std::nullopt;
}

// Settles first so that past time is credited at the old count, and again because the reward may
// fill the purse and end the refill. Tokens may pass the maximum this way. Amounts are not checked
// for sign.
void Player::give(const GameData& data, const Reward& reward, std::int64_t nowMs) {
    settleTokens(data.settings, nowMs);
    coins += reward.coins;
    tokens += reward.tokens;
    settleTokens(data.settings, nowMs);
    addXp(data.settings, reward.xp);
}

void Player::addXp(const GameSettings& s, long long gained) {
    if (gained <= 0) return;
    xp += gained;
    // With 100 xp a level, 250 xp reach level 1 + 2 = 3. The maximum on the next line keeps a
    // level already held from dropping.
    const long long reached = std::min<long long>(s.maxLevel, 1 + xp / s.xpPerLevel);
    level = std::max<int>(level, static_cast<int>(reached));
    maxEvol = std::max(maxEvol, std::min(s.maxEvolution, 1 + level / s.levelsPerEvolution));
}

void Player::receive(const GameData& data, Json message, std::int64_t nowMs) {
    const Json& reward = message.contains("reward") ? message["reward"] : Json();
    if (reward.is_object() && reward.contains("amount") && reward["amount"].is_number()) {
        // A negative amount counts as 0, and a currency other than "TOKEN" is paid in coins. The
        // credit happens now, not when the message is shown.
        const long long amount = std::max(0LL, reward["amount"].get<long long>());
        const bool tokens = reward.value("currency", "") == "TOKEN";
        give(data, Reward{tokens ? 0 : amount, tokens ? amount : 0, 0}, nowMs);
    }
    messages.push_back(std::move(message));
}

// The pointers lead into data.missions and last only as long as that list is unchanged. A mission
// without a progress entry counts as open.
std::vector<const MissionSeed*> Player::activeMissions(const GameData& data) const {
    std::vector<const MissionSeed*> out;
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        for (const MissionSeed& seed : data.missions) {
            if (seed.modeId != mode) continue;
            const auto at = missions.find(seed.missionId);
            if (at != missions.end() && at->second.closed) continue;
            out.push_back(&seed);
            break;
        }
    }
    return out;
}

void Player::countActivity(const GameData& data, int modeId, std::string_view activity, long long amount) {
    if (amount <= 0) return;
    for (const MissionSeed* seed : activeMissions(data)) {
        if (seed->activity != activity || (seed->modeId != 0 && seed->modeId != modeId)) continue;
        MissionProgress& state = missions[seed->missionId];
        // The amount is cut to the total before the addition, so a huge one cannot overflow: 8 of
        // 10 plus 50 becomes min(10, 8 + 10) = 10. Reaching the total does not close the mission.
        state.progress = std::min(seed->total, state.progress + std::min(amount, seed->total));
    }
}

// The colour is written in decimal: 255 with no item gives "255|".
std::string Player::avatarText() const { return std::to_string(color) + "|" + item; }

bool Player::owns(int itemId) const {
    const auto at = inventory.find(itemId);
    return at != inventory.end() && at->second > 0;
}

Json Player::creditsBlock(const GameSettings& s, std::int64_t nowMs) const {
    Json out = Json::object();
    out["coins"] = coins;
    out["tokens"] = tokens;
    out["maxTokens"] = s.maxTokens;
    out["refillPrice"] = s.refillPrice;
    out["dtNextToken"] = secondsToNextToken(s, nowMs);
    return out;
}

Json Player::userBlock(const GameSettings& s, std::string_view sponsorLinkBase) const {
    Json out = Json::object();
    out["userId"] = userId;
    out["pseudo"] = pseudo;
    out["avatar"] = avatarText();
    out["level"] = level;
    out["xp"] = xp;
    out["evol"] = evol;
    out["maxEvol"] = maxEvol;
    out["rating"] = rating;
    out["language"] = language;
    out["nameSpace"] = nameSpace;
    out["sponsorId"] = sponsorId;
    out["sponsorLink"] = std::string(sponsorLinkBase) + sponsorId;
    out["sponsorReward"] = s.sponsorReward;
    out["sponsorUserId"] = sponsorUserId;
    out["vipLevel"] = vipLevel;
    out["features"] = features;
    static const std::map<std::string, std::string, std::less<>> accountFields = {
        {"facebook", "fuid"}, {"google", "gpid"}, {"apple", "gcid"}};
    for (const auto& [mode, id] : accountIds) {
        // An account kind without a field in the table stays out of the block.
        if (const auto field = accountFields.find(mode); field != accountFields.end()) out[field->second] = id;
    }
    return out;
}

Json Player::missionsBlock(const GameData& data) const {
    Json out = Json::array();
    for (const MissionSeed* seed : activeMissions(data)) {
        const auto at = missions.find(seed->missionId);
        const long long progress = at == missions.end() ? 0 : at->second.progress;
        Json mission = Json::object();
        mission["missionId"] = seed->missionId;
        mission["modeId"] = seed->modeId;
        mission["activity"] = seed->activity;
        // A fraction from 0 to 1 despite the key: 3 of 12 gives 0.25. The seed's total must not be
        // 0.
        mission["percent"] = static_cast<double>(progress) / static_cast<double>(seed->total);
        mission["progress"] = progress;
        mission["total"] = seed->total;
        mission["target"] = seed->target;
        mission["closed"] = false;
        mission["reward"] = seed->reward.toJson();
        out.push_back(std::move(mission));
    }
    return out;
}

Json Player::takeMessages() {
    Json out = std::move(messages);
    // Put back as an empty array so that the next call still answers a list.
    messages = Json::array();
    return out;
}

Json Player::takeNews(const GameData& data) {
    Json out = Json::array();
    for (const Json& entry : data.news) {
        const std::string id = entry.value("id", "");
        // Marks and tests in one step. Entries without an id share one mark, so just the first of
        // them is given.
        if (newsSeen.insert(id).second) out.push_back(entry);
    }
    return out;
}

Json Player::notifsBlock(const GameData& data, std::int64_t nowMs) const {
    Json out = Json::array();
    // Taken by value, because the fields are edited for this player and the seed must stay as it
    // is.
    for (Json notif : data.notifs) {
        if (notif.contains("permission")) {
            const std::string name = notif["permission"].is_string() ? notif["permission"].get<std::string>() : "";
            notif.erase("permission");
            if (!permissions.contains(name) || !truthy(permissions[name])) continue;
        }
        if (notif.value("seconds", Json()) == "tokensFull") {
            const long long seconds = secondsToFullTokens(data.settings, nowMs);
            // Nothing to announce when the tokens are full or have no limit.
            if (seconds == 0) continue;
            notif["seconds"] = seconds;
        }
        out.push_back(std::move(notif));
    }
    return out;
}

Json Player::eventsBlock() const {
    Json out = Json::object();
    for (const auto& [name, value] : events) out[name] = value;
    return out;
}

}  // namespace zolkavra::server
