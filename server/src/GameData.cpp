/*
 * Turns the texts of the seed files into one GameData, or into the reason why that failed. load
 * reads the folder through DataFiles, which calls parse with the texts; parse hands them to
 * parseAll, which picks a reader by file name. The readers check values as they go and throw
 * through fail, parseAll puts the file's name before the reason, and parse catches it and returns
 * false. All of it is built in a local GameData, so a failed parse leaves the caller's data as it
 * was.
 */
#include "GameData.h"

#include <exception>
#include <set>
#include <stdexcept>

#include "DataFiles.h"

namespace zolkavra::server {

namespace {

// A broken seed file stops the start with a reason, never a half-read game.
[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// A missing or null value gives the fallback, but one of the wrong type throws from get, so "max":
// "3" stops the start instead of passing for the default. contains has to come first, as the const
// [] may not be used with an absent key.
template <class T>
T read(const Json& record, const char* key, T fallback) {
    if (!record.is_object() || !record.contains(key) || record[key].is_null()) return fallback;
    return record[key].get<T>();
}

// An absent member comes back as one shared null, which read and member both take as a record
// without fields, so a missing section falls back value by value. The reference points into record
// and must not outlive it.
const Json& member(const Json& record, const char* key) {
    static const Json none;
    return record.is_object() && record.contains(key) ? record[key] : none;
}

Json objectOr(const Json& value, Json fallback) { return value.is_object() ? value : fallback; }

// s arrives holding the defaults and each one is passed as its own fallback, so the file needs to
// name only what it changes.
void readSettings(const Json& root, GameSettings& s) {
    if (!root.is_object()) fail("not a JSON object");
    s.adminPassword = read<std::string>(member(root, "admin"), "password", s.adminPassword);
    const Json& auth = member(root, "auth");
    // The file counts in seconds and the settings in milliseconds: the default 86400000 becomes
    // the fallback 86400 and is multiplied back, while 60 in the file gives 60000.
    s.authKeyLifetimeMs = read<std::int64_t>(auth, "keyLifetimeSeconds", s.authKeyLifetimeMs / 1000) * 1000;
    s.keysPerPlayer = read<std::size_t>(auth, "keysPerPlayer", s.keysPerPlayer);
    if (s.authKeyLifetimeMs <= 0) fail("auth.keyLifetimeSeconds must be above 0");
    if (s.keysPerPlayer == 0) fail("auth.keysPerPlayer must be above 0");

    const Json& tokens = member(root, "tokens");
    s.maxTokens = read<int>(tokens, "max", s.maxTokens);
    s.tokenRefillMs = read<std::int64_t>(tokens, "refillSeconds", s.tokenRefillMs / 1000) * 1000;
    s.refillPrice = read<int>(tokens, "refillPrice", s.refillPrice);
    // A maximum of 0 passes, since it means tokens without limit, but a refill time of 0 does not.
    if (s.maxTokens < 0 || s.tokenRefillMs <= 0 || s.refillPrice < 0) fail("tokens: bad max, refillSeconds or refillPrice");

    const Json& fresh = member(root, "newPlayer");
    s.startCoins = read<int>(fresh, "coins", s.startCoins);
    s.startTokens = read<int>(fresh, "tokens", s.startTokens);
    s.defaultLanguage = read<std::string>(fresh, "language", s.defaultLanguage);
    s.nameSpace = read<int>(fresh, "nameSpace", s.nameSpace);
    // A given record replaces the default whole, without merging. Unlike in read, a value of
    // another type is passed over without an error.
    s.features = objectOr(member(fresh, "features"), s.features);
    s.abtests = objectOr(member(fresh, "abtests"), s.abtests);
    s.permissions = objectOr(member(fresh, "permissions"), s.permissions);
    s.stats = objectOr(member(fresh, "stats"), s.stats);
    if (root.contains("languages")) s.languages = root["languages"].get<std::vector<std::string>>();

    const Json& levels = member(root, "levels");
    s.xpPerLevel = read<int>(levels, "xpPerLevel", s.xpPerLevel);
    s.maxLevel = read<int>(levels, "max", s.maxLevel);
    s.levelsPerEvolution = read<int>(levels, "perEvolution", s.levelsPerEvolution);
    s.maxEvolution = read<int>(levels, "maxEvolution", s.maxEvolution);
    if (s.xpPerLevel <= 0 || s.maxLevel < 1 || s.levelsPerEvolution <= 0 || s.maxEvolution < 1) fail("levels: bad values");

    const Json& items = member(root, "items");
    s.buyAboveLevel = read<bool>(items, "buyAboveLevel", s.buyAboveLevel);
    s.maxItemQuantity = read<int>(items, "maxQuantity", s.maxItemQuantity);

    const Json& freeCoins = member(root, "freeCoins");
    s.freeCoinsOpen = read<bool>(freeCoins, "open", s.freeCoinsOpen);
    s.freeCoinsMax = read<int>(freeCoins, "max", s.freeCoinsMax);

    const Json& ads = member(root, "ads");
    s.adsPerHour = read<int>(ads, "perHour", s.adsPerHour);
    if (const Json& rewards = member(ads, "rewards"); rewards.is_object()) {
        // A negative amount in a reward throws from fromJson, so one bad placement refuses the
        // whole file.
        for (const auto& [placement, reward] : rewards.items()) s.adRewards[placement] = Reward::fromJson(reward);
    }
    s.ratingRefill = read<bool>(member(root, "rating"), "refill", s.ratingRefill);
    s.sponsorReward = read<int>(member(root, "sponsor"), "reward", s.sponsorReward);
    if (root.contains("status")) {
        // The default is replaced whole, so the new record has to bring its own "status" member.
        s.status = root["status"];
        if (!s.status.is_object() || !s.status.contains("status")) fail("status must be a record with a status");
    }
}

void readItems(const Json& root, std::vector<CatalogItem>& out) {
    if (!root.is_array()) fail("not a JSON list");
    std::set<int> ids;
    for (const Json& record : root) {
        CatalogItem item;
        item.id = read<int>(record, "id", 0);
        item.type = read<std::string>(record, "type", "costume");
        item.content = read<std::string>(record, "content", "");
        item.minLevel = read<int>(record, "minLevel", 0);
        item.price = read<int>(record, "price", 0);
        item.hidden = read<bool>(record, "hidden", false);
        item.enabled = read<bool>(record, "enabled", true);
        item.inProduct = read<bool>(record, "inProduct", false);
        // The id is checked first so that the messages below can name the item. insert reports
        // false for an id seen before. A record that is no object reads as id 0 and ends here, so
        // from this point on record is known to be an object.
        if (item.id <= 0 || !ids.insert(item.id).second) fail("an item id is missing, not above 0 or taken twice");
        if (item.content.empty()) fail("item " + std::to_string(item.id) + " has no content");
        if (item.price < 0) fail("item " + std::to_string(item.id) + " has a price below 0");
        const Json& labels = member(record, "labels");
        if (!labels.is_object() || !labels.contains("en")) fail("item " + std::to_string(item.id) + " has no English label");
        item.record = record;
        // The catalogue sends the record, so a type left out of the file is filled in there too;
        // the other defaults stay only in the item's own fields.
        item.record["type"] = item.type;
        out.push_back(std::move(item));
    }
}

void readMissions(const Json& root, std::vector<MissionSeed>& out) {
    if (!root.is_array()) fail("not a JSON list");
    std::set<std::string> ids;
    for (const Json& record : root) {
        MissionSeed mission;
        mission.missionId = read<std::string>(record, "missionId", "");
        mission.modeId = read<int>(record, "modeId", 0);
        mission.activity = read<std::string>(record, "activity", "");
        mission.total = read<long long>(record, "total", 1);
        // A mission without a target gets null here, and one without a reward gets a reward of
        // zeros.
        mission.target = member(record, "target");
        mission.reward = Reward::fromJson(member(record, "reward"));
        if (mission.missionId.empty() || !ids.insert(mission.missionId).second)
            fail("a mission id is missing or taken twice");
        if (mission.modeId < 0 || mission.modeId > 2) fail("mission " + mission.missionId + ": modeId is 0, 1 or 2");
        if (mission.activity.empty() || mission.total <= 0) fail("mission " + mission.missionId + ": no activity or total");
        out.push_back(std::move(mission));
    }
}

void readModes(const Json& root, Json& out) {
    if (!root.is_object()) fail("not a JSON object");
    static const std::set<std::string> statuses = {"OPENED", "CLOSED", "NOT_AVAILABLE", "MAINTENANCE"};
    for (const auto& [key, mode] : root.items()) {
        // Comparing texts makes the key the plain decimal form of the id: id 1 fits "1" but not
        // "01".
        if (!mode.is_object() || read<int>(mode, "id", 0) <= 0 || std::to_string(read<int>(mode, "id", 0)) != key)
            fail("mode " + key + ": its key must be its id");
        if (!statuses.count(read<std::string>(mode, "status", ""))) fail("mode " + key + ": unknown status");
        const std::string currency = read<std::string>(mode, "currency", "");
        // The fallbacks "" and -1 are values that fail the test, so a mode that leaves out its
        // currency or price is refused rather than given a default.
        if ((currency != "COIN" && currency != "TOKEN") || read<int>(mode, "price", -1) < 0)
            fail("mode " + key + ": currency is COIN or TOKEN, price 0 or more");
    }
    out = root;
}

// Only the shape is checked, a list of records; what the records hold is passed on as it came.
Json readList(const Json& root) {
    if (!root.is_array()) fail("not a JSON list");
    for (const Json& entry : root) {
        if (!entry.is_object()) fail("an entry is not a record");
    }
    return root;
}

// Each file by name: its text, or empty to keep the defaults.
void parseAll(const std::map<std::string, std::string, std::less<>>& files, GameData& data) {
    // The map runs in name order, so server.json comes after the others; that does not matter
    // while each reader fills only its own part of data.
    for (const auto& [name, text] : files) {
        if (text.empty()) continue;
        try {
            // The last two arguments make a syntax error throw and let the files carry comments. A
            // file with an unknown name is still parsed, so bad JSON in it fails the start, but
            // its content is dropped.
            const Json root = Json::parse(text, nullptr, true, true);
            if (name == "server.json") readSettings(root, data.settings);
            else if (name == "items.json") readItems(root, data.items);
            else if (name == "missions.json") readMissions(root, data.missions);
            else if (name == "modes.json") readModes(root, data.modes);
            else if (name == "news.json") data.news = readList(root);
            else if (name == "messages.json") data.welcome = readList(root);
            else if (name == "notifs.json") data.notifs = readList(root);
        } catch (const std::exception& e) {
            // Parser, type and rule errors all leave with the file's name in front, such as
            // "items.json: item 7 has no content"; DataFiles::load then adds the folder.
            fail(name + ": " + e.what());
        }
    }
}

}  // namespace

// Uses the same keys as fromJson, which reads a left-out amount as 0, so a reward survives the
// trip both ways. An empty reward gives {}.
Json Reward::toJson() const {
    Json out = Json::object();
    if (coins) out["coin"] = coins;
    if (tokens) out["token"] = tokens;
    if (xp) out["xp"] = xp;
    return out;
}

Reward Reward::fromJson(const Json& value) {
    Reward reward;
    reward.coins = read<long long>(value, "coin", 0);
    reward.tokens = read<long long>(value, "token", 0);
    reward.xp = read<long long>(value, "xp", 0);
    if (reward.coins < 0 || reward.tokens < 0 || reward.xp < 0) fail("a reward below 0");
    return reward;
}

// The pointer leads into items and is good only while that list is left unchanged; an unknown id
// gives null.
const CatalogItem* GameData::item(int id) const {
    for (const CatalogItem& entry : items) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

const MissionSeed* GameData::mission(std::string_view missionId) const {
    for (const MissionSeed& entry : missions) {
        if (entry.missionId == missionId) return &entry;
    }
    return nullptr;
}

bool GameData::parse(const std::map<std::string, std::string, std::less<>>& files, GameData& out, std::string& error) {
    // Starting from a fresh GameData means that parts without a text get the defaults, not what
    // out held before.
    GameData data;
    try {
        parseAll(files, data);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    out = std::move(data);
    return true;
}

bool GameData::load(const std::filesystem::path& dir, GameData& out, std::string& error) {
    return DataFiles::load(dir, out, error);
}

}  // namespace zolkavra::server
