#pragma once
// What the game API serves besides its players: the server's own settings (server.json,
// never sent to the app) and the seed data (items, missions, modes, news, messages and
// local notifications), read from the data folder when the server starts.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ServerJson.h"

namespace zolkavra::server {

// Coins, tokens and experience given at once.
struct Reward {
    long long coins = 0;
    long long tokens = 0;
    long long xp = 0;

    bool empty() const { return coins == 0 && tokens == 0 && xp == 0; }
    // {"coin": n, "token": n, "xp": n} with only the non-zero ones.
    Json toJson() const;
    static Reward fromJson(const Json& value);
};

struct GameSettings {
    // The administrator check's password; empty refuses every check.
    std::string adminPassword;
    // A key unused this long answers "expired"; each use starts the time again.
    std::int64_t authKeyLifetimeMs = 24LL * 3600 * 1000;
    std::size_t keysPerPlayer = 8;

    int maxTokens = 3;  // 0: tokens without limit
    std::int64_t tokenRefillMs = 20LL * 60 * 1000;
    int refillPrice = 60;

    int startCoins = 100;
    int startTokens = 3;
    std::string defaultLanguage = "fa";
    int nameSpace = 1;  // sent with the user; the app sends it back with its configuration requests
    std::vector<std::string> languages{"fa", "en", "fr", "es", "pt"};
    Json features = Json::object();
    Json abtests = Json::object();
    Json permissions = Json::object();
    Json stats = Json::object();

    int xpPerLevel = 100;
    int maxLevel = 100;
    int levelsPerEvolution = 10;
    int maxEvolution = 11;

    // The avatar editor sells a priced item above the player's level; false refuses it.
    bool buyAboveLevel = true;
    int maxItemQuantity = 99;

    // "/user/freeCoins" for every player, not only for administrators.
    bool freeCoinsOpen = false;
    int freeCoinsMax = 100000;

    int adsPerHour = 6;
    std::map<std::string, Reward, std::less<>> adRewards;
    // The rating that the out-of-tokens popup asks for refills the tokens, once a player.
    bool ratingRefill = true;

    int sponsorReward = 50;

    Json status = Json{{"status", "OK"}};
};

struct CatalogItem {
    int id = 0;
    std::string type;
    std::string content;
    int minLevel = 0;
    int price = 0;
    bool hidden = false;
    bool enabled = true;
    bool inProduct = false;
    Json record;  // as the catalogue answer sends it
};

struct MissionSeed {
    std::string missionId;
    int modeId = 0;  // 0 every mode, 1 panic, 2 chaos
    std::string activity;
    long long total = 1;
    Json target;
    Reward reward;
};

struct GameData {
    GameSettings settings;
    std::vector<CatalogItem> items;
    std::vector<MissionSeed> missions;
    Json modes = Json::object();     // keyed by mode id, as "/game/modes" answers
    Json news = Json::array();       // shown once to every player
    Json welcome = Json::array();    // messages for a new player, rewards included
    Json notifs = Json::array();     // local notifications to schedule

    const CatalogItem* item(int id) const;
    const MissionSeed* mission(std::string_view missionId) const;

    // Reads the files of the folder; one that is missing leaves its part empty (or at the
    // defaults); false with the reason when one cannot be read or is wrong.
    static bool load(const std::filesystem::path& dir, GameData& out, std::string& error);
    // The same from texts, for tests; an empty text keeps that part's defaults.
    static bool parse(const std::map<std::string, std::string, std::less<>>& files, GameData& out,
                      std::string& error);

    static constexpr const char* FILES[] = {"server.json", "items.json",    "missions.json", "modes.json",
                                            "news.json",   "messages.json", "notifs.json"};
};

}  // namespace zolkavra::server
