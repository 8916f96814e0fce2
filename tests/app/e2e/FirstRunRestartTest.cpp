// A new player's first run and a real restart. The app from a fresh store (in this
// process, on the manual clock, its loading page against the local HTTP API and game
// server of the test) through the tutorial by scripted taps into a first match of mode 1
// against the server's bots, played to its end; then the store closed as the app closes
// it and the launcher itself started on that store against the same servers, which logs
// the same player in and lands past the tutorial, on the home page.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "app/classes/sfs/LinkFixture.h"
#include "app/e2e/FirstRoad.h"
#include "app/view/page/LoadingFixture.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/SFSManager.h"
#include "classes/event/SFSEvent.h"
#include "foundation/utils/LocalStorage.h"
#include "game/GameServer.h"
#include "support/Subprocess.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

class FirstRun : public LoadingApp {
protected:
    void SetUp() override {
        LoadingApp::SetUp();
        if (HasFatalFailure()) return;
        server::GameServerOptions o;
        o.adjust = zolkavra::testing::quickMatch;
        o.seed = 11;
        game = std::make_unique<server::GameServer>(*server, std::move(o));
        ASSERT_TRUE(game->start()) << game->lastError();
    }
    void TearDown() override {
        SFSManager::disconnect();
        if (game) game->stop();
        LoadingApp::TearDown();
    }

    // The users whose records were loaded, by the auth keys of the loads.
    std::set<int> loadedUsers() {
        std::set<int> users;
        for (auto& r : server->requests("/user/me"))
            users.insert(server->players().checkKey(r.header("authKey").value_or("")).userId);
        return users;
    }

    std::unique_ptr<server::GameServer> game;
};

// The route that the landing page of a launcher run sent the player on to, or "".
std::string routeAfterLanding(const std::string& out) {
    static const std::string go = "[Navigation::go]|";
    const auto landing = out.find(go + "/page/landing");
    if (landing == std::string::npos) return "";
    const auto at = out.find(go, landing + go.size());
    const auto end = at == std::string::npos ? at : out.find_first_of("|\r\n", at + go.size());
    return end == std::string::npos ? "" : out.substr(at + go.size(), end - at - go.size());
}

}  // namespace

TEST_F(FirstRun, TheTutorialAndAWholeFirstMatchThenARestartLandsPastTheTutorial) {
    FirstRoad road(*stage);
    start();
    ASSERT_TRUE(road.run("Firstrun")) << road.failure;
    EXPECT_TRUE(routed("/page/tuto")) << "the fresh store's player starts the tutorial";
    EXPECT_EQ(road.page->parent(), nullptr) << "the match page's arrival ended the tutorial";
    EXPECT_GE(road.count(SFSEvent::NEXT_QUESTION), 1u);
    EXPECT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO), 1);
    const int user = static_cast<int>(Player::me()->userId());
    ASSERT_GT(user, 0);

    // The app closes as the runtime ends it: its store written and its run marked as ended,
    // so the next start sees neither a lost write nor a freeze.
    SFSManager::disconnect();
    platform::Runtime::get().exiting();
    LocalStorage::flushData(true);
    const std::size_t reportsBefore = server->errorReports().count();
    server->clearRequests();

    Subprocess again({ZOLKAVRA_EXE, "--headless", "--mute", "--log", "--seconds", "20", "--until", "/page/home",
                      "--server", server->baseUrl(), "--data-dir", dir.data()},
                     {"ZOLKAVRA_HEADLESS=1"});
    ASSERT_TRUE(again.started());
    // Until the landing page has sent the player on and that page has been entered.
    const bool landed = again.waitForOutput("zolkavra: reached ", Clock::now() + std::chrono::seconds(15));
    again.stop(std::chrono::seconds(2));
    const std::string out = again.output();
    ASSERT_TRUE(landed) << out;
    EXPECT_EQ(routeAfterLanding(out), "/page/home") << out;
    EXPECT_NE(out.find("reached /page/home after"), std::string::npos) << out;
    EXPECT_NE(out.find("page \"home\""), std::string::npos) << "the home page is on screen\n" << out;
    EXPECT_EQ(loadedUsers(), std::set<int>{user}) << "the restart loads the first run's player";
    EXPECT_TRUE(server->requests("/user/saveAvatar").empty());
    EXPECT_EQ(server->errorReports().count(), reportsBefore) << "no freeze or failure reported\n" << out;
}
