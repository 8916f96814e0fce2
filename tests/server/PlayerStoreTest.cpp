/*
 * Checks how PlayerStore spends, rewards and counts, by direct calls with no HTTP server running.
 * Each test starts with a fresh store that holds the seed data and one logged-in guest, so
 * balances are compared with what the store reports and not with fixed numbers. A test that needs
 * other settings changes the fixture's data and hands it over again through setData. The take
 * calls return an error that is empty on success, so a false result from them means the spending
 * worked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GameData.h"
#include "HttpServer.h"
#include "PlayerStore.h"

namespace zolkavra::server {
namespace {

namespace e = api_errors;

// The store as the game server uses it, on the seed data of the server's own folder.
class PlayerStoreApi : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(GameData::load(HttpServer::defaultDataDir(), data, error)) << error;
        store.setData(data);
        // The store asks this clock for the time, possibly from several threads at once, which is
        // why the value is atomic. No test moves it, so time stands still.
        store.setClock([this] { return now.load(); });
        PlayerStore::LoginRequest request;
        request.mode = "guest";
        request.id = "device-1";
        const StoreResult login = store.login(request);
        ASSERT_TRUE(login.ok());
        userId = login.answer["userId"];
    }

    GameData data;
    PlayerStore store;
    std::atomic<std::int64_t> now{1'700'000'000'000};
    int userId = 0;
};

TEST_F(PlayerStoreApi, JoinPricesComeFromTheModes) {
    const Json& panic = data.modes["1"];
    const Json& chaos = data.modes["2"];
    ASSERT_EQ(panic["currency"], "TOKEN");
    ASSERT_EQ(chaos["currency"], "COIN");
    // A copy from before the joins, since the prices are checked as differences between two
    // balances.
    const Player before = *store.player(userId);

    EXPECT_EQ(store.takeJoinPrice(userId, 1, false).answer, Json({{"modeId", 1}, {"currency", "TOKEN"}, {"price", panic["price"]}}));
    EXPECT_TRUE(store.takeJoinPrice(userId, 2, false).ok());
    const Player after = *store.player(userId);
    EXPECT_EQ(after.tokens, before.tokens - panic["price"].get<long long>());
    EXPECT_EQ(after.coins, before.coins - chaos["price"].get<long long>());

    EXPECT_EQ(store.takeJoinPrice(userId, 99, false).error, e::UNKNOWN_MODE);
    // Joins until the tokens no longer cover the price; a remainder smaller than one price may
    // stay behind.
    while (store.takeJoinPrice(userId, 1, false).ok()) {
    }
    EXPECT_EQ(store.takeJoinPrice(userId, 1, false).error, e::NO_TOKEN);
    // Empties the coins in one call, so that even a single coin is refused below.
    ASSERT_FALSE(store.takeCoins(userId, store.player(userId)->coins));
    EXPECT_EQ(store.takeJoinPrice(userId, 2, false).error, e::NO_COIN);
    EXPECT_EQ(store.takeCoins(userId, 1), e::NO_COIN);
    // A negative amount is refused as a bad parameter, not as a lack of coins; subtracting it
    // would add coins.
    EXPECT_EQ(store.takeCoins(userId, -1), e::BAD_PARAMS);
}

TEST_F(PlayerStoreApi, RewardsRaiseLevelAndEvolution) {
    const GameSettings& s = data.settings;
    // The experience is exactly enough for one evolution: with 100 per level and 5 levels per
    // evolution, 500 points lead from level 1 to level 6 and open stage 2.
    ASSERT_TRUE(store.give(userId, Reward{10, 1, s.xpPerLevel * s.levelsPerEvolution}));
    const Player p = *store.player(userId);
    EXPECT_EQ(p.level, 1 + s.levelsPerEvolution);
    EXPECT_EQ(p.maxEvol, 2);
    EXPECT_EQ(p.evol, 1);  // the player picks the stage shown
    // Far more experience than the levels need, to show that level and stage stop at their limits.
    ASSERT_TRUE(store.give(userId, Reward{0, 0, 1'000'000'000}));
    EXPECT_EQ(store.player(userId)->level, s.maxLevel);
    EXPECT_EQ(store.player(userId)->maxEvol, s.maxEvolution);
    EXPECT_FALSE(store.give(userId, Reward{-5, 0, 0}));

    ASSERT_TRUE(store.addStat(userId, "game.global.nbGames", 2));
    ASSERT_TRUE(store.addStat(userId, "game.global.nbGames", 1));
    EXPECT_EQ(store.player(userId)->stats["game.global.nbGames"], 3);
}

TEST_F(PlayerStoreApi, UnknownPlayersGetNothing) {
    EXPECT_FALSE(store.player(999));
    EXPECT_FALSE(store.give(999, Reward{1, 0, 0}));
    EXPECT_EQ(store.takeTokens(999, 1), e::NOT_LOGGED_IN);
    EXPECT_FALSE(store.countActivity(999, 1, "play", 1));
    EXPECT_FALSE(store.addMessage(999, Json::object()));
    // An absent key and a wrong key are told apart by their state.
    EXPECT_EQ(store.checkKey("").state, PlayerStore::KeyState::Missing);
    EXPECT_EQ(store.checkKey("abc").state, PlayerStore::KeyState::Unknown);
}

TEST_F(PlayerStoreApi, ManyThreadsSpendExactlyWhatThereIs) {
    // Tokens without a cap on time: a long refill period keeps the count still.
    data.settings.tokenRefillMs = 1LL << 40;
    // The cap is raised above 500 so that the top-up below fits under it.
    data.settings.maxTokens = 1000;
    store.setData(data);
    // Gives only the difference, so the count is 500 whatever the guest started with.
    ASSERT_TRUE(store.give(userId, Reward{0, 500 - store.player(userId)->tokens, 0}));
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    // Eight threads make 800 attempts on 500 tokens, so 300 must be refused. If the check and the
    // subtraction were not one step, more than 500 could succeed.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (!store.takeTokens(userId, 1)) ++taken;
                store.countActivity(userId, 1, "play", 1);
                store.checkKey("nothing");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(taken, 500);
    EXPECT_EQ(store.player(userId)->tokens, 0);
}

TEST_F(PlayerStoreApi, UnlimitedTokensAreNeverTaken) {
    // A limit of zero means unlimited: spending succeeds, the balance stays as it was, and no next
    // refill time is reported.
    data.settings.maxTokens = 0;
    store.setData(data);
    const long long tokens = store.player(userId)->tokens;
    EXPECT_FALSE(store.takeTokens(userId, 100));
    EXPECT_EQ(store.player(userId)->tokens, tokens);
    EXPECT_EQ(store.me(userId, {"credits"}).answer["credits"]["dtNextToken"], 0);
}

}  // namespace
}  // namespace zolkavra::server
