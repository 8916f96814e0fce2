/*
 * Tests the loading of the game's data files into GameData. The first test loads the server's own
 * data directory and checks that its parts are filled. The second gives GameData::parse file texts
 * in memory, one file at a time, and checks that wrong content is refused with a usable message
 * and that parts not given keep their defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameData.h"
#include "HttpServer.h"

namespace zolkavra::server {
namespace {

TEST(GameData, TheServersOwnSeedLoads) {
    GameData data;
    std::string error;
    ASSERT_TRUE(GameData::load(HttpServer::defaultDataDir(), data, error)) << error;
    EXPECT_FALSE(data.settings.adminPassword.empty());
    EXPECT_FALSE(data.items.empty());
    EXPECT_FALSE(data.missions.empty());
    // Missions use mode ids from 0 to 2, while the modes checked further down are keyed "1" to
    // "3"; the two ranges are not the same.
    for (int mode = 0; mode <= 2; ++mode) {
        EXPECT_TRUE(std::any_of(data.missions.begin(), data.missions.end(), [&](const MissionSeed& m) { return m.modeId == mode; }))
            << "no mission for mode " << mode;
    }
    for (const char* id : {"1", "2", "3"}) EXPECT_TRUE(data.modes.contains(id)) << id;
    EXPECT_FALSE(data.news.empty());
    EXPECT_FALSE(data.welcome.empty());
    EXPECT_FALSE(data.notifs.empty());
    EXPECT_TRUE(data.settings.adRewards.count("HomePage"));
}

TEST(GameData, WrongFilesAreRefusedWithTheirReason) {
    struct Case {
        std::string file;
        std::string text;
        std::string reason;
    };
    // The reason is a piece of the expected message. Where it is just the file name, as for the
    // text that is not JSON or the lifetime given as a word, the test asks for no particular
    // wording.
    const std::vector<Case> cases = {
        {"server.json", "{nope", "server.json"},
        {"server.json", R"({"tokens": {"refillSeconds": 0}})", "refillSeconds"},
        {"server.json", R"({"auth": {"keyLifetimeSeconds": "long"}})", "server.json"},
        {"items.json", R"([{"id": 1, "content": "a", "labels": {"en": "A"}}, {"id": 1, "content": "b", "labels": {"en": "B"}}])", "twice"},
        {"items.json", R"([{"id": 2, "content": "a", "labels": {"fr": "A"}}])", "English"},
        {"items.json", R"([{"id": 3, "content": "a", "price": -1, "labels": {"en": "A"}}])", "price"},
        {"missions.json", R"([{"missionId": "m", "modeId": 4, "activity": "play", "total": 1}])", "modeId"},
        {"missions.json", R"([{"missionId": "m", "activity": "play", "total": 1, "reward": {"coin": -3}}])", "below 0"},
        {"modes.json", R"({"1": {"id": 2, "status": "OPENED", "currency": "COIN", "price": 1}})", "its id"},
        {"modes.json", R"({"1": {"id": 1, "status": "OPEN", "currency": "COIN", "price": 1}})", "status"},
        {"news.json", R"({"id": "x"})", "list"},
    };
    for (const Case& c : cases) {
        GameData data;
        std::string error;
        EXPECT_FALSE(GameData::parse({{c.file, c.text}}, data, error)) << c.file << " " << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The message must name the file as well as the reason, so that whoever edits the data
        // knows where to look.
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
    }
    // Comments are allowed, and a part that is not given keeps its defaults.
    GameData data;
    std::string error;
    ASSERT_TRUE(GameData::parse({{"server.json", "// local\n{\"tokens\": {\"max\": 5}}"}}, data, error)) << error;
    EXPECT_EQ(data.settings.maxTokens, 5);
    // Compared with a fresh GameSettings, so the test holds when the default changes.
    EXPECT_EQ(data.settings.refillPrice, GameSettings{}.refillPrice);
    EXPECT_TRUE(data.items.empty());
}

}  // namespace
}  // namespace zolkavra::server
