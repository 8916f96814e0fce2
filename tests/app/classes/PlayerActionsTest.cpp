// The player state's actions against the local server: missions, modes and their
// reloads on the manual clock, the evolution check, rating, invoke data, tester actions
// and the server's switches.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Main.h"
#include "app/classes/PlayerFixture.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "classes/tracker/TrackerAPI.h"
#include "classes/tracker/ZKTrackerAPI.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/runtime/Runtime.h"

using namespace zolkavra;

namespace {

class PlayerActions : public zolkavra::testing::PlayerFixture {
protected:
    // Tester mode has two sides: the flag lets the client offer the actions, and the password
    // check makes the server accept them from this user.
    void trust(int userId) {
        Config::setTrusted(true);
        server->players().setAdminPassword("pw");
        ASSERT_TRUE(server->players().checkAdminPassword(userId, "pw"));
    }
    // Gives null for a mission that is not in the player's list, which the tests use to see that
    // one has gone.
    static Value mission(const std::string& id) {
        for (const Value& m : PlayerManager::missions())
            if (m["missionId"] == id) return m;
        return nullptr;
    }
    // What the game's own tracker holds of that category, in order.
    static std::vector<Value> tracked(const std::string& category) {
        std::vector<Value> out;
        auto* internal = static_cast<ZKTrackerAPI*>(TrackerAPI::getTracker(ZKTrackerAPI::NAME));
        for (const Value& r : internal->buffer())
            if (r["category"] == category) out.push_back(r);
        return out;
    }
    void setModes(const server::Json& modes) {
        // Changes a copy and puts it back whole, so the server's other data stays as it was.
        auto data = server->players().data();
        data.modes = modes;
        server->players().setData(data);
    }
};

}  // namespace

TEST_F(PlayerActions, ADoneMissionIsClosedAtOnceClaimedTrackedAndRefreshed) {
    const int userId = loadPlayer();
    // With no mission done the check returns false and sends no claim.
    EXPECT_FALSE(PlayerManager::checkMissionsCompleted());
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/closeMission"), 0u);

    ASSERT_TRUE(server->players().countActivity(userId, 1, "play", 2));
    // The play was counted on the server, so the client has to fetch its missions again before it
    // can see the progress.
    PlayerManager::update(blocks({"missions"}));
    ASSERT_TRUE(settle());
    // The progress is a fraction, so 1 means done, not 1 percent.
    ASSERT_GE(mission("panic_play_2")["percent"].get<double>(), 1);
    int completed = 0;
    PlayerManager::onMissionCompleted.add([&] { ++completed; });

    const int coins = PlayerManager::nbCoins();
    EXPECT_TRUE(PlayerManager::checkMissionsCompleted());
    // Closing the mission locally before the answer keeps a repeated check from claiming it again.
    EXPECT_EQ(mission("panic_play_2")["closed"], true);  // before the answer
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastField("/user/closeMission", "missionId"), "panic_play_2");
    EXPECT_EQ(lastField("/user/closeMission", "force"), "N");
    EXPECT_EQ(lastField("/user/me", "filters"), "user,missions,credits");
    EXPECT_EQ(completed, 1);
    // The coins come with the refresh after the claim, whose filters include the credits.
    EXPECT_EQ(PlayerManager::nbCoins(), coins + 20);  // the mission's reward
    EXPECT_TRUE(mission("panic_play_2").is_null());  // the mode's next mission has come
    const auto events = tracked("mission");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["action"], "complete");
    EXPECT_EQ(events[0]["label"], "panic_play_2");
    EXPECT_EQ(events[0]["value"], Player::me()->level());
}

TEST_F(PlayerActions, AClaimTheServerRefusesIsANetworkErrorAndStaysClosedLocally) {
    const int userId = loadPlayer();
    int completed = 0;
    PlayerManager::onMissionCompleted.add([&] { ++completed; });
    // This mission is not done, so the server refuses the claim.
    PlayerManager::closeMission(mission("global_play_3"));
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(lastField("/user/closeMission", "force"), "N");
    EXPECT_EQ(reports()[0].field("category"), "network");
    EXPECT_EQ(reports()[0].field("code"), "40013");
    // The refusal does not undo the local mark. The player sees the mission as closed, but no
    // completion is signalled.
    EXPECT_EQ(mission("global_play_3")["closed"], true);
    EXPECT_EQ(completed, 0);

    // A tester closes it anyway.
    trust(userId);
    PlayerManager::closeMission(mission("global_play_3"));
    ASSERT_TRUE(settle());
    // For a tester the claim is sent with force, even though the mission is already marked closed
    // on the client.
    EXPECT_EQ(lastField("/user/closeMission", "force"), "Y");
    EXPECT_EQ(completed, 1);
}

TEST_F(PlayerActions, ModesReloadWhenTheFirstOfThemChangesStatus) {
    loadPlayer();
    // Mode 2 changes first, after 30 seconds, and mode 1 after 90. Mode 3 has no time left given,
    // so it asks for no reload.
    setModes({{"1", {{"id", 1}, {"name", "panic"}, {"status", "OPENED"}, {"timeLeft", 90}}},
              {"2", {{"id", 2}, {"name", "chaos"}, {"status", "CLOSED"}, {"timeLeft", 30}}},
              {"3", {{"id", 3}, {"name", "private"}, {"status", "OPENED"}}}});
    int signals = 0;
    PlayerManager::onModesUpdated.add([&] { ++signals; });
    PlayerManager::loadModes();
    ASSERT_TRUE(settle());
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(PlayerManager::modes()["2"]["status"], "CLOSED");
    // The server's seconds become a moment on the app's own clock: 90 seconds left give the
    // current time plus 90000 ms.
    const double dtNext = PlayerManager::modes()["1"]["dtNext"].get<double>() - Updater::totalTime();
    EXPECT_GT(dtNext, 89'000);  // a few frames after the answer
    EXPECT_LE(dtNext, 90'000);
    EXPECT_FALSE(PlayerManager::modes()["3"].contains("dtNext"));

    // These answers carry no time left, so the reload that fetches them plans no further one.
    setModes({{"1", {{"id", 1}, {"name", "panic"}, {"status", "OPENED"}}},
              {"2", {{"id", 2}, {"name", "chaos"}, {"status", "OPENED"}}}});
    stage->advance(29'000);
    ASSERT_TRUE(settle());
    // One second before mode 2's change there must be no new request. The next second brings it.
    EXPECT_EQ(sent("/game/modes"), 1u);
    stage->advance(1'000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/game/modes"), 2u);
    EXPECT_EQ(signals, 2);
    EXPECT_EQ(PlayerManager::modes()["2"]["status"], "OPENED");
    // The reload cancelled the other mode's.
    stage->advance(61'000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/game/modes"), 2u);
}

TEST_F(PlayerActions, InTesterModeEveryModeIsOpenWithoutACountdown) {
    loadPlayer();
    Config::setTrusted(true);
    setModes({{"1", {{"id", 1}, {"name", "panic"}, {"status", "MAINTENANCE"}, {"timeLeft", 90}}},
              {"2", {{"id", 2}, {"name", "chaos"}, {"status", "CLOSED"}, {"timeLeft", 30}}}});
    PlayerManager::loadModes();
    ASSERT_TRUE(settle());
    for (const char* id : {"1", "2"}) {
        // The server's statuses and times are replaced on the client, so neither the 30 nor the 90
        // seconds lead to a reload during the 100 seconds below.
        EXPECT_EQ(PlayerManager::modes()[id]["status"], "OPENED") << id;
        EXPECT_EQ(PlayerManager::modes()[id]["timeLeft"], 0) << id;
        EXPECT_FALSE(PlayerManager::modes()[id].contains("dtNext")) << id;
    }
    stage->advance(100'000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/game/modes"), 1u);
}

TEST_F(PlayerActions, AFailedModesLoadIsANetworkErrorAndChangesNothing) {
    int signals = 0;
    PlayerManager::onModesUpdated.add([&] { ++signals; });
    // No player is logged in, so the request fails and the modes stay null.
    PlayerManager::loadModes();
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(reports()[0].field("category"), "network");
    EXPECT_EQ(PlayerManager::modes(), nullptr);
    EXPECT_EQ(signals, 0);
}

TEST_F(PlayerActions, TheEvolutionCheckCelebratesOnlyANewStage) {
    struct Case {
        const char* name;
        Value stored;  // null: none yet
        bool celebrated;
    };
    // The player's highest stage is 3. Nothing stored means a first run, which is noted without a
    // celebration; a stored 2 is below 3 and celebrated; a stored 5 is not, and is brought down to
    // 3.
    const Case cases[] = {{"first run", nullptr, false}, {"new stage", 2, true}, {"higher stored", 5, false}};
    loadPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player::me()->update({{"maxEvol", 3}, {"evol", 1}}, false);
        // A null has to be an absent option, not a stored value, to stand for the first run.
        if (c.stored.is_null()) LocalStorage::deleteUserOption("maxEvol");
        else LocalStorage::setUserOption("maxEvol", c.stored);
        const std::size_t saves = sent("/user/saveAvatar");

        EXPECT_EQ(PlayerManager::checkEvolution(), c.celebrated);
        // The new highest stage is stored in each case, so the same stage is not celebrated again
        // at the next check.
        EXPECT_EQ(LocalStorage::getUserOption("maxEvol"), 3);
        // The avatar changes about one second after the check. It still has stage 1 at 990 ms, and
        // at 1010 ms has stage 3, which is then saved on the server.
        stage->advance(990);
        EXPECT_EQ(Player::me()->evol(), 1u);
        stage->advance(20);
        ASSERT_TRUE(settle());
        EXPECT_EQ(Player::me()->evol(), c.celebrated ? 3u : 1u);
        EXPECT_EQ(sent("/user/saveAvatar"), saves + (c.celebrated ? 1 : 0));
        if (c.celebrated) {
            EXPECT_EQ(lastField("/user/saveAvatar", "evol"), "3");
        }
    }
}

TEST_F(PlayerActions, RatingAsksForTheStoreOnlyWhenTheServerSaysSo) {
    // The result has three states: yes, no, and empty when the player was not asked about the
    // store.
    struct Case {
        const char* name;
        int rate;
        Value reward;
        std::optional<bool> answer;  // the popup's button; none: no popup
        std::optional<bool> result;
    };
    const Case cases[] = {
        {"five stars, yes", 5, nullptr, true, true},
        {"four stars, no", 4, nullptr, false, false},
        {"three stars", 3, nullptr, std::nullopt, std::nullopt},
        {"with a reward", 5, "bis", std::nullopt, std::nullopt},
    };
    loadPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t links = platform::Runtime::get().openedLinks().size();
        int calls = 0;
        // Starts as something other than the expected result, so the callback has to write it:
        // false where true or empty is expected, and true where false is.
        std::optional<bool> result = !c.result.value_or(true);
        PlayerManager::rateApp(c.rate, "nice", c.reward, [&](std::optional<bool> yes) {
            ++calls;
            result = yes;
        });
        ASSERT_TRUE(settle());
        EXPECT_EQ(lastField("/user/rateApp", "rate"), std::to_string(c.rate));
        EXPECT_EQ(lastField("/user/rateApp", "comment"), "nice");
        EXPECT_EQ(lastField("/user/rateApp", "reward"), c.reward.is_null() ? "<none>" : c.reward.get<std::string>());
        if (c.answer) {
            // While the popup is open the callback waits. Without a popup it comes with the
            // server's answer.
            EXPECT_EQ(calls, 0);
            answerPopup("popup_rate_appstore", *c.answer);
        }
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(result, c.result);
        const auto& opened = platform::Runtime::get().openedLinks();
        // The store opens after a yes alone. A no and an empty result leave the links as they
        // were.
        EXPECT_EQ(opened.size(), links + (c.result == true ? 1 : 0));
        if (c.result == true) {
            EXPECT_EQ(opened.back().request.url.rfind("market://details?id=", 0), 0u);
        }
    }
    const auto views = tracked("popupAppStore");
    // Two of the four cases showed the popup, and their answers are tracked in that order.
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]["label"], "yes");
    EXPECT_EQ(views[1]["label"], "no");
    EXPECT_EQ(tracked("popup").size(), 2u);

    // A request the server refuses calls nothing.
    int calls = 0;
    // A rating of 9 is refused by the server, so there is neither a callback nor a popup.
    PlayerManager::rateApp(9, nullptr, nullptr, [&](std::optional<bool>) { ++calls; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Popup::numPopups(), 0);
}

TEST_F(PlayerActions, InvokeDataWaitsForTheLoginAndIsPostedAndClearedOnce) {
    main->invokeData = {{"reason", "openUrl"}, {"args", "https://example.org/news,0"}};
    int calls = 0;
    Value answer;
    const auto callback = [&](const Value& a) {
        ++calls;
        answer = a;
    };
    PlayerManager::sendInvokeData(callback);
    ASSERT_TRUE(settle());
    // Without a login nothing is sent, and the data stays for a later attempt.
    EXPECT_EQ(sent("/user/setInvokeData"), 0u);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(main->invokeData["reason"], "openUrl");

    login();
    PlayerManager::sendInvokeData(callback);
    // Taken out as soon as it is sent, so another call before the answer cannot post it twice.
    EXPECT_TRUE(main->invokeData.is_null());  // before the answer
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastField("/user/setInvokeData", "reason"), "openUrl");
    EXPECT_EQ(lastField("/user/setInvokeData", "args"), "https://example.org/news,0");
    EXPECT_EQ(calls, 1);
    // An answer with success false still counts as delivered: it goes to the callback and the data
    // is not put back.
    EXPECT_EQ(answer, Value({{"success", false}}));
    EXPECT_TRUE(main->invokeData.is_null());

    // Nothing pending: nothing sent, nothing called.
    PlayerManager::sendInvokeData(callback);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/setInvokeData"), 1u);
    EXPECT_EQ(calls, 1);
}

TEST_F(PlayerActions, InvokeDataThatFailsToGoComesBackUnlessANewerCame) {
    login();
    // Replaces the server's route with one that fails, so the request is sent but does not
    // succeed.
    server->routes().post("/user/setInvokeData", [](const server::ServerRequest&) {
        return server::ServerAnswer::apiError("internal error", 500);
    });
    const Value link = {{"reason", "openUrl"}, {"args", "https://example.org/a,0"}};
    main->invokeData = link;
    Value error;
    PlayerManager::sendInvokeData([&](const Value& e) { error = e; });
    EXPECT_TRUE(main->invokeData.is_null());
    ASSERT_TRUE(settle());
    EXPECT_EQ(error["code"], 500);
    // The data was cleared at the send and is put back on failure, so a later attempt can deliver
    // it.
    EXPECT_EQ(main->invokeData, link);

    // A newer link that came while the old one was under way is the one kept.
    PlayerManager::sendInvokeData();
    platform::Runtime::get().invoke("openUrl", {"https://example.org/b", "0"});
    ASSERT_TRUE(settle());
    // The failed send restores the old link if nothing has taken its place. The newer one is there
    // already, with its two arguments joined by a comma.
    EXPECT_EQ(main->invokeData["args"], "https://example.org/b,0");
}

TEST_F(PlayerActions, TesterActionsDoNothingOutsideTesterMode) {
    loadPlayer();
    LocalStorage::setUserOption("maxEvol", 4);
    PlayerManager::resetMissions();
    PlayerManager::forgetDevice();
    // Gives a popup time to open, had one been asked for.
    stage->advance(600);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/resetMissions"), 0u);
    EXPECT_EQ(Popup::numPopups(), 0);
    // The local marks stay too: outside tester mode the reset stops before it clears them.
    EXPECT_EQ(LocalStorage::getUserOption("maxEvol"), 4);
}

TEST_F(PlayerActions, ResetMissionsForgetsTheLocalMarksAndReloadsEverything) {
    trust(loadPlayer());
    LocalStorage::setUserOption("maxEvol", 4);
    PlayerManager::setViewedMissions(Value::array({"global_play_3"}));
    PlayerManager::resetMissions();
    // The local marks go at once, without waiting for the server's answer.
    EXPECT_EQ(LocalStorage::getUserOption("maxEvol"), nullptr);
    EXPECT_EQ(PlayerManager::viewedMissions(), Value::array());
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/resetMissions"), 1u);
    // One request came from loading the player and one from the reset. The second has no filter,
    // so the whole player is reloaded and not just the missions.
    EXPECT_EQ(sent("/user/me"), 2u);
    EXPECT_EQ(lastField("/user/me", "filters"), "null");
}

TEST_F(PlayerActions, ForgetDeviceAsksFirstThenEndsTheApp) {
    // The device id arrives some time after the call, so the test waits for it before logging in
    // with the same id.
    Device::loadInfo(nullptr);
    ASSERT_TRUE(stage->advanceUntil([] { return !Device::id().empty(); }, 10));
    const std::string deviceId = Device::id();
    trust(loadPlayer(deviceId));
    PlayerManager::forgetDevice();
    answerPopup("popup_forget_device_confirm", false);
    ASSERT_TRUE(settle());
    // Declining the question must leave the device known to the server.
    EXPECT_EQ(sent("/user/forgetDevice"), 0u);

    PlayerManager::forgetDevice();
    answerPopup("popup_forget_device_confirm", true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastField("/user/forgetDevice", "hardDeviceId"), deviceId);
    EXPECT_TRUE(platform::Runtime::get().exitRequested());
}

TEST_F(PlayerActions, TheServerSwitchesCountTrueAndOneOnly) {
    struct Case {
        Value value;
        bool on;
    };
    // The switches do not follow ordinary truth values: 2 and "yes" are off, while 1, 1.0 and "1"
    // are on.
    const Case cases[] = {{true, true}, {1, true}, {"1", true}, {1.0, true}, {false, false}, {0, false},
                          {"yes", false}, {2, false}, {nullptr, false}, {Value::object(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        Player::me()->update({{"features", {{"displayAds", c.value}, {"watchVideo", c.value}, {"rateApp", c.value}}}},
                             false);
        EXPECT_EQ(PlayerManager::canDisplayAds(), c.on);
        EXPECT_EQ(PlayerManager::canWatchVideo(), c.on);
        // Rating needs a mobile device as well, so where the tests run on another kind it stays
        // off whatever the switch says.
        EXPECT_EQ(PlayerManager::canRateApp(), c.on && Device::isMobile());
    }
    // A null in place of the whole group of switches counts as off.
    Player::me()->update({{"features", nullptr}}, false);
    EXPECT_FALSE(PlayerManager::canDisplayAds());
}

TEST_F(PlayerActions, TheConfigurationsForcedRatingModeOverridesTheABTest) {
    loadPlayer();
    EXPECT_EQ(PlayerManager::rateDisplay(), "A");
    Config::setValue("rate.forceMode", "B");
    EXPECT_EQ(PlayerManager::rateDisplay(), "B");
    // The forced mode also shows in the list of tests, so code that reads the list agrees with
    // rateDisplay().
    EXPECT_EQ(PlayerManager::abtests()["RATE_DISPLAY"], "B");
}

TEST_F(PlayerActions, ViewedMissionsAreKeptPerUser) {
    LocalStorage::setCurrentUserId(12);
    // A user without a stored list gets an empty array, not null, so callers can loop over it
    // directly.
    EXPECT_EQ(PlayerManager::viewedMissions(), Value::array());
    PlayerManager::setViewedMissions(Value::array({"panic_play_2", "global_play_3"}));
    EXPECT_EQ(PlayerManager::viewedMissions(), Value::array({"panic_play_2", "global_play_3"}));
    LocalStorage::setCurrentUserId(34);
    EXPECT_EQ(PlayerManager::viewedMissions(), Value::array());
    // A stored value of the wrong type is read as an empty list.
    LocalStorage::setUserOption("viewedMissions", "not a list");
    EXPECT_EQ(PlayerManager::viewedMissions(), Value::array());
    LocalStorage::setCurrentUserId(12);
    // The first user's list is unharmed by what was stored for the second.
    EXPECT_EQ(PlayerManager::viewedMissions().size(), 2u);
}
