// The launcher from its start to the landing route, as a player runs it: a guest login
// against a local server, then again with the same local store. The server lives in the
// test process, so it keeps its players from one run to the next, as the real one does.
// The app's local store is read from its file once a run has ended.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "platform/runtime/Runtime.h"
#include "platform/store/KeyValueStore.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace zolkavra::test {
namespace {

class LauncherRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(api.start()) << api.lastError(); }
    void TearDown() override { api.stop(); }

    // The launcher headless against the test's server, its log mirrored to its output.
    std::unique_ptr<Subprocess> launch(const std::string& dataDir) {
        return std::make_unique<Subprocess>(
            std::vector<std::string>{ZOLKAVRA_EXE, "--headless", "--mute", "--log", "--seconds", "20", "--server",
                                     api.baseUrl(), "--data-dir", dataDir},
            std::vector<std::string>{"ZOLKAVRA_HEADLESS=1"});
    }

    // Reads the run's log until the landing page has sent the player on, then stops it.
    static std::string nextRoute(Subprocess& run) {
        static const std::string go = "[Navigation::go]|";
        std::string route;
        const bool sent = run.waitFor(
            [&](const std::string& out) {
                const auto landing = out.find(go + "/page/landing");
                if (landing == std::string::npos) return false;
                const auto at = out.find(go, landing + go.size());
                const auto end = at == std::string::npos ? at : out.find_first_of("|\r\n", at + go.size());
                if (end == std::string::npos) return false;
                route = out.substr(at + go.size(), end - at - go.size());
                return true;
            },
            Clock::now() + std::chrono::seconds(10));
        run.stop(std::chrono::seconds(2));
        EXPECT_TRUE(sent) << run.output();
        return route;
    }

    // The users that the app loaded, by the auth keys that its requests carried.
    std::set<int> loadedUsers() {
        std::set<int> users;
        for (auto& r : api.requests("/user/me")) users.insert(api.players().checkKey(r.header("authKey").value_or("")).userId);
        return users;
    }

    // A value of the app's store in `dataDir`; null when absent.
    static Value stored(const std::string& dataDir, const std::string& key) {
        platform::Runtime::get().dataDir = dataDir;
        platform::KeyValueStore store;
        store.open("ZolKavra");
        const Value* v = store.find(key);
        return v ? *v : Value();
    }
    // The user that the store last logged in, 0 for none.
    static int storedUser(const std::string& dataDir) {
        const Value id = stored(dataDir, "userId");
        return id.is_number_integer() ? id.get<int>() : 0;
    }

    server::HttpServer api;
};

// A new player goes to the tutorial. The same store brings the same player back, with
// what the server kept of them (the tutorial seen: the home page). The guest account is
// the device's: a fresh store on the same device is that player too.
TEST_F(LauncherRun, TheSameStoreBringsTheSamePlayerBack) {
    TempDir store("zk-e2e-store"), fresh("zk-e2e-fresh");
    auto first = launch(store.path());
    ASSERT_TRUE(first->started());
    EXPECT_EQ(nextRoute(*first), "/page/tuto");
    ASSERT_EQ(api.players().playerCount(), 1u);
    const std::set<int> firstUsers = loadedUsers();
    ASSERT_EQ(firstUsers.size(), 1u);
    const int user = *firstUsers.begin();
    EXPECT_GT(user, 0);
    EXPECT_EQ(storedUser(store.path()), user);
    ASSERT_TRUE(api.players().burnEvent(user, "tutoIntro", 1).ok());

    api.clearRequests();
    auto again = launch(store.path());
    auto onFreshStore = launch(fresh.path());
    EXPECT_EQ(nextRoute(*again), "/page/home");
    EXPECT_EQ(nextRoute(*onFreshStore), "/page/home");
    EXPECT_EQ(api.players().playerCount(), 1u);
    EXPECT_EQ(loadedUsers(), firstUsers) << "every player load was the first run's player's";
    EXPECT_EQ(storedUser(store.path()), user);
    EXPECT_EQ(storedUser(fresh.path()), user);
    // Guest logins with the device's id.
    auto logins = api.requests("/user/login");
    ASSERT_EQ(logins.size(), 2u);
    for (auto& login : logins) {
        EXPECT_EQ(login.formField("mode"), "guest");
        EXPECT_FALSE(login.formField("id").value_or("").empty());
    }
}

// A run that the launcher ends itself (--until here, --frames and --seconds alike) leaves
// the app stopped, as closing its window does; once the next start took it for a freeze
// and sent an error report of one.
TEST_F(LauncherRun, ARunThatTheLauncherEndsIsNoFreeze) {
    TempDir store("zk-e2e-store");
    const Finished run = runToEnd({ZOLKAVRA_EXE, "--headless", "--mute", "--until", "/page/landing", "--server",
                                   api.baseUrl(), "--data-dir", store.path()},
                                  {"ZOLKAVRA_HEADLESS=1"}, std::chrono::seconds(20));
    ASSERT_EQ(run.status, 0) << run.output;
    const Value health = stored(store.path(), "health");
    ASSERT_TRUE(health.is_object()) << "the health record is kept from the login on";
    EXPECT_EQ(health["data"]["status"], "background");
}

}  // namespace
}  // namespace zolkavra::test
