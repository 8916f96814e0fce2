#pragma once
// One player as the game API keeps it, and the rules on that one record: tokens that come
// back with time, level from experience, missions, and the blocks of "/user/me". Not safe
// to share between threads by itself: PlayerStore holds every player under its lock.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ApiErrors.h"
#include "GameData.h"
#include "ServerJson.h"

namespace zolkavra::server {

struct MissionProgress {
    long long progress = 0;
    bool closed = false;
};

struct Player {
    int userId = 0;
    std::string pseudo;
    std::uint32_t color = 0;
    std::string item;  // the worn item's content, empty for none
    long long xp = 0;
    int level = 1;
    int evol = 1;
    int maxEvol = 1;
    double rating = 5;
    std::string language;
    std::string country;
    int nameSpace = 1;
    std::string sponsorId;     // the player's own code
    int sponsorUserId = 0;     // who sponsored the player
    int vipLevel = 0;
    bool trusted = false;      // passed the administrator check
    std::map<std::string, std::string, std::less<>> accountIds;  // "facebook" -> id, shown as fuid, gpid, gcid

    long long coins = 0;
    long long tokens = 0;
    std::int64_t refillFromMs = 0;  // when the token under way began; 0: none under way

    Json stats = Json::object();
    Json features = Json::object();
    Json abtests = Json::object();
    Json permissions = Json::object();
    std::map<std::string, long long, std::less<>> events;
    std::map<std::string, MissionProgress, std::less<>> missions;
    Json messages = Json::array();  // waiting to be shown once
    std::set<std::string, std::less<>> newsSeen;
    std::map<int, long long> inventory;
    std::string picture;            // the last profile picture, PNG
    bool ratingRewarded = false;
    std::map<std::string, std::pair<std::int64_t, int>, std::less<>> adViews;  // placement -> (hour, count)

    // A new player: start credits, the seed's switches, the welcome messages.
    static Player create(int userId, const GameData& data, std::string language, std::int64_t nowMs);

    // Tokens that came back since the last look; call before reading or changing them.
    void settleTokens(const GameSettings& settings, std::int64_t nowMs);
    // Seconds until the next token, rounded up; 0 when none is under way.
    long long secondsToNextToken(const GameSettings& settings, std::int64_t nowMs) const;
    // Seconds until the tokens are full again; 0 when they are.
    long long secondsToFullTokens(const GameSettings& settings, std::int64_t nowMs) const;
    std::optional<ApiError> takeTokens(const GameSettings& settings, long long amount, std::int64_t nowMs);
    std::optional<ApiError> takeCoins(long long amount);
    void give(const GameData& data, const Reward& reward, std::int64_t nowMs);
    void addXp(const GameSettings& settings, long long xp);
    // Queues a message for the next "messages" block; what its reward announces
    // ({"currency": "COIN" or "TOKEN", "amount": n}) is in the credits when it shows.
    void receive(const GameData& data, Json message, std::int64_t nowMs);

    // The mission of each mode that is under way (the first of its seed not yet closed).
    std::vector<const MissionSeed*> activeMissions(const GameData& data) const;
    // Counts `amount` of an activity in a mode (and in the missions of every mode).
    void countActivity(const GameData& data, int modeId, std::string_view activity, long long amount);

    std::string avatarText() const;
    bool owns(int itemId) const;

    // The blocks of "/user/me". `messages` and `news` give what waits and mark it shown.
    Json creditsBlock(const GameSettings& settings, std::int64_t nowMs) const;
    Json userBlock(const GameSettings& settings, std::string_view sponsorLinkBase) const;
    Json missionsBlock(const GameData& data) const;
    Json takeMessages();
    Json takeNews(const GameData& data);
    Json notifsBlock(const GameData& data, std::int64_t nowMs) const;
    Json eventsBlock() const;
};

}  // namespace zolkavra::server
