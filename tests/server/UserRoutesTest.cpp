/*
 * Drives the user, mode and push routes as the app would, with a logged-in player, and checks the
 * answers and what they leave behind. The tests change state by a route or directly in
 * server().players(), then read it back through me() or credits(). Token refills and the hourly ad
 * limit follow the time that advance() moves. Order matters inside a test: reading messages or
 * news uses them up, and balances are noted just before the step that should change them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/GameApiFixture.h"

namespace zolkavra::server {
namespace {

namespace e = api_errors;

class UserRoutes : public testing::GameApiFixture {
protected:
    void SetUp() override {
        GameApiFixture::SetUp();
        session = login("device-u");
        // A copy taken at the start; a test that changed the server's settings would have to read
        // them again.
        settings = server().players().data().settings;
    }

    long long coins() { return coinsOf(session); }
    void setCoins(long long wanted) { setCoinsOf(session, wanted); }

    Session session;
    GameSettings settings;
};

TEST_F(UserRoutes, MeAnswersEveryBlockWithoutFilters) {
    const Json all = me(session);
    const std::vector<std::string> blocks = {"credits", "user",        "stats",  "messages", "missions", "events",
                                             "news",    "permissions", "notifs", "abtests",  "friends"};
    std::vector<std::string> keys;
    // The keys are collected in the order items() gives them and compared as a list, so the order
    // of the blocks counts too. It is not alphabetical: a Json type that sorts its keys would fail
    // here, with abtests first.
    for (const auto& [key, value] : all.items()) keys.push_back(key);
    EXPECT_EQ(keys, blocks);

    const Json& credits = all["credits"];
    // The coins are compared with themselves, so this fixes the set of fields and the token
    // values, not the balance. No token is missing yet, hence 0 for dtNextToken.
    EXPECT_EQ(credits, Json({{"coins", credits["coins"]},
                             {"tokens", settings.startTokens},
                             {"maxTokens", settings.maxTokens},
                             {"refillPrice", settings.refillPrice},
                             {"dtNextToken", 0}}));
    const Json& user = all["user"];
    EXPECT_EQ(user["userId"], session.userId);
    EXPECT_EQ(user["avatar"], "0|");
    EXPECT_EQ(user["level"], 1);
    EXPECT_EQ(user["language"], "fa");
    EXPECT_EQ(user["sponsorLink"], server().url() + "/sponsor/" + user["sponsorId"].get<std::string>());
    for (const char* field : {"pseudo", "evol", "maxEvol", "rating", "nameSpace", "sponsorUserId", "vipLevel", "features"})
        EXPECT_TRUE(user.contains(field)) << field;
    EXPECT_TRUE(all["stats"].contains("game.global.nbGames"));
    EXPECT_EQ(all["missions"].size(), 3u);  // one under way per mode
    for (const Json& mission : all["missions"]) {
        for (const char* field : {"missionId", "modeId", "activity", "percent", "progress", "total", "target", "closed"})
            EXPECT_TRUE(mission.contains(field)) << field;
    }
    EXPECT_EQ(all["events"], Json::object());
    EXPECT_EQ(all["abtests"]["RATE_DISPLAY"], "A");
    EXPECT_EQ(all["friends"], Json::array());
    EXPECT_EQ(all["permissions"], Json({{"remind", true}, {"friend", true}, {"promo", true}}));
}

TEST_F(UserRoutes, FiltersAskForTheirBlocksOnly) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"credits", {"credits"}},
        {"user,credits", {"credits", "user"}},  // in the order the app applies them
        {" stats , ,notifs ", {"stats", "notifs"}},
        {"nothing,user", {"user"}},
    };
    // The answer holds just the named blocks, in a fixed order whatever the order asked for.
    // Blanks around a name are dropped, and so are an empty entry and an unknown name: " stats ,
    // ,notifs " leaves stats and notifs, and "nothing,user" leaves user.
    for (const auto& [filters, blocks] : cases) {
        const Json answer = me(session, filters);
        std::vector<std::string> keys;
        for (const auto& [key, value] : answer.items()) keys.push_back(key);
        EXPECT_EQ(keys, blocks) << filters;
    }
}

TEST_F(UserRoutes, MessagesAndNewsShowOnceAndTheWelcomeRewardIsInTheCredits) {
    // Asking for the messages is what uses them up, so they and the credits are read in one
    // request here. The same answer already counts the welcome reward in its coins.
    const Json first = me(session, "messages,news,credits");
    ASSERT_EQ(first["messages"].size(), 1u);
    const long long welcome = first["messages"][0]["reward"]["amount"];
    EXPECT_EQ(first["credits"]["coins"], settings.startCoins + welcome);
    ASSERT_EQ(first["news"].size(), 1u);
    EXPECT_EQ(first["news"][0]["id"], "welcome");

    const Json second = me(session, "messages,news");
    EXPECT_EQ(second["messages"], Json::array());
    EXPECT_EQ(second["news"], Json::array());

    // A TOKEN reward may go past the cap: the player still has the 3 starting tokens, and 2 more
    // make 5 while maxTokens is 3.
    ASSERT_TRUE(server().players().addMessage(session.userId, {{"text", "t"}, {"reward", {{"currency", "TOKEN"}, {"amount", 2}}}}));
    const Json third = me(session, "messages,credits");
    EXPECT_EQ(third["messages"].size(), 1u);
    EXPECT_EQ(third["credits"]["tokens"], settings.startTokens + 2);
}

TEST_F(UserRoutes, TokensComeBackOneEveryRefillPeriod) {
    const std::int64_t period = settings.tokenRefillMs;
    ASSERT_EQ(settings.maxTokens, 3);
    // takeTokens gives back an error that tests false when the tokens were taken, hence
    // ASSERT_FALSE for success. From 3 tokens this leaves 1 and starts a refill period.
    ASSERT_FALSE(server().players().takeTokens(session.userId, 2));
    Json c = credits(session);
    EXPECT_EQ(c["tokens"], 1);
    EXPECT_EQ(c["dtNextToken"], period / 1000);

    advance(period / 2);
    EXPECT_EQ(credits(session)["dtNextToken"], period / 2000);
    // Together with the half before, this stops one millisecond short of the period; the last one
    // is added alone to pin the exact moment the token arrives.
    advance(period / 2 - 1);
    EXPECT_EQ(credits(session)["tokens"], 1);
    EXPECT_EQ(credits(session)["dtNextToken"], 1);  // rounded up: never 0 while one is due
    advance(1);
    c = credits(session);
    EXPECT_EQ(c["tokens"], 2);
    EXPECT_EQ(c["dtNextToken"], period / 1000);  // the next one has begun

    // A token taken meanwhile does not restart the one under way.
    advance(period / 4);
    // With 2 tokens in hand and a quarter of the period gone, taking one must leave three quarters
    // to wait; a restart would show the whole period.
    ASSERT_FALSE(server().players().takeTokens(session.userId, 1));
    EXPECT_EQ(credits(session)["dtNextToken"], period * 3 / 4000);

    // A long absence fills up to the cap and no further.
    advance(10 * period);
    c = credits(session);
    EXPECT_EQ(c["tokens"], 3);
    EXPECT_EQ(c["dtNextToken"], 0);
    EXPECT_EQ(server().players().takeTokens(session.userId, 4), e::NO_TOKEN);
    EXPECT_EQ(credits(session)["tokens"], 3);
}

TEST_F(UserRoutes, TheTokensFullNotificationFollowsTheRefill) {
    const Json none = me(session, "notifs")["notifs"];
    for (const Json& notif : none) EXPECT_NE(notif["id"], 1) << "no token under way";
    ASSERT_FALSE(server().players().takeTokens(session.userId, 2));
    advance(60'000);
    const Json notifs = me(session, "notifs")["notifs"];
    ASSERT_FALSE(notifs.empty());
    EXPECT_EQ(notifs[0]["id"], 1);
    // Two tokens are missing, so the full count is two periods away from the moment they were
    // taken, less the 60 seconds already gone.
    EXPECT_EQ(notifs[0]["seconds"], 2 * settings.tokenRefillMs / 1000 - 60);
    EXPECT_FALSE(notifs[0].contains("permission"));

    // The reminders go with the player's permission only.
    EXPECT_EQ(call("/push/setPermissions", {{"hardDeviceId", "device-u"}, {"permissionRemind", "N"}, {"permissionFriend", "Y"}, {"permissionPromo", "N"}}, session.key),
              Json({{"success", true}}));
    EXPECT_EQ(me(session, "notifs")["notifs"], Json::array());
    EXPECT_EQ(call("/push/getPermissions", {{"hardDeviceId", "device-u"}}, session.key),
              Json({{"success", true}, {"permissionRemind", "N"}, {"permissionFriend", "Y"}, {"permissionPromo", "N"}}));
}

TEST_F(UserRoutes, RefillCostsTheRefillPriceOnceAndOnlyWhenTokensAreMissing) {
    // Full tokens are checked before the coins: the last refill below is asked with 0 coins and
    // still answers TOKENS_FULL, not NO_COIN.
    EXPECT_EQ(call("/user/refillTokens", {}, session.key), error(e::TOKENS_FULL));
    ASSERT_FALSE(server().players().takeTokens(session.userId, 3));
    // One coin short refuses and gives no tokens; the exact price is enough and leaves 0.
    setCoins(settings.refillPrice - 1);
    EXPECT_EQ(call("/user/refillTokens", {}, session.key), error(e::NO_COIN));
    EXPECT_EQ(credits(session)["tokens"], 0);

    setCoins(settings.refillPrice);
    EXPECT_EQ(call("/user/refillTokens", {}, session.key),
              Json({{"success", true}, {"coins", 0}, {"tokens", settings.maxTokens}}));
    const Json c = credits(session);
    EXPECT_EQ(c["tokens"], settings.maxTokens);
    EXPECT_EQ(c["dtNextToken"], 0);
    EXPECT_EQ(call("/user/refillTokens", {}, session.key), error(e::TOKENS_FULL));
    EXPECT_EQ(coins(), 0);
}

TEST_F(UserRoutes, BurnEventSetsACounterOnce) {
    EXPECT_EQ(call("/user/burnEvent", {{"name", "tutoIntro"}, {"value", "1"}}, session.key),
              Json({{"success", true}, {"name", "tutoIntro"}, {"value", 1}}));
    // The first value stays: a later 5 is answered with the stored 1. Without a value the counter
    // is set to 1.
    EXPECT_EQ(call("/user/burnEvent", {{"name", "tutoIntro"}, {"value", "5"}}, session.key)["value"], 1);
    EXPECT_EQ(call("/user/burnEvent", {{"name", "tutoAvatar"}}, session.key)["value"], 1);
    EXPECT_EQ(me(session, "events")["events"], Json({{"tutoAvatar", 1}, {"tutoIntro", 1}}));

    // The name x is a good one, so in the last two rows only the value can be at fault; the count
    // of 2 afterwards shows that x was not stored.
    const std::vector<Fields> bad = {{{"name", ""}},
                                     {{"name", "a b"}},
                                     {{"name", std::string(65, 'a')}},
                                     {{"name", "x"}, {"value", "0"}},
                                     {{"name", "x"}, {"value", "two"}}};
    for (const Fields& fields : bad) EXPECT_EQ(call("/user/burnEvent", fields, session.key), error(e::BAD_PARAMS));
    EXPECT_EQ(me(session, "events")["events"].size(), 2u);
}

TEST_F(UserRoutes, CloseMissionPaysADoneMissionOnceAndOpensTheNext) {
    const Json missions = me(session, "missions")["missions"];
    const Json global = missions[0];
    ASSERT_EQ(global["modeId"], 0);
    const std::string id = global["missionId"];
    EXPECT_EQ(call("/user/closeMission", {{"missionId", id}, {"force", "N"}}, session.key), error(e::MISSION_NOT_DONE));
    EXPECT_EQ(call("/user/closeMission", {{"missionId", "nope"}}, session.key), error(e::UNKNOWN_MISSION));

    // Global missions count in every mode.
    const long long total = global["total"];
    // Counted in mode 2 although the mission belongs to mode 0, and one short of the total, so
    // percent, a fraction, stays just below 1: with a total of 10 it would read 0.9.
    ASSERT_TRUE(server().players().countActivity(session.userId, 2, global["activity"].get<std::string>(), total - 1));
    EXPECT_DOUBLE_EQ(me(session, "missions")["missions"][0]["percent"].get<double>(), double(total - 1) / double(total));
    // Five more overshoot by 4, but progress stops at the total. The next mission starts at 0, so
    // the surplus is not carried over.
    ASSERT_TRUE(server().players().countActivity(session.userId, 1, global["activity"].get<std::string>(), 5));
    const Json done = me(session, "missions")["missions"][0];
    EXPECT_EQ(done["progress"], total);
    EXPECT_DOUBLE_EQ(done["percent"].get<double>(), 1.0);

    const long long before = coins();
    const Json closed = call("/user/closeMission", {{"missionId", id}, {"force", "N"}}, session.key);
    EXPECT_EQ(closed["success"], true);
    EXPECT_EQ(coins(), before + global["reward"]["coin"].get<long long>());
    // A mission already paid answers MISSION_CLOSED, while an id that was never open answers
    // UNKNOWN_MISSION. The balance is compared again to show that the second call pays nothing.
    EXPECT_EQ(call("/user/closeMission", {{"missionId", id}}, session.key), error(e::MISSION_CLOSED));
    EXPECT_EQ(coins(), before + global["reward"]["coin"].get<long long>());

    const Json next = me(session, "missions,user")["missions"][0];
    EXPECT_EQ(next["modeId"], 0);
    EXPECT_NE(next["missionId"], id);
    EXPECT_EQ(next["progress"], 0);
    // A mission later in a mode's list cannot be claimed before its turn.
    const GameData data = server().players().data();
    EXPECT_EQ(call("/user/closeMission", {{"missionId", data.missions.back().missionId}}, session.key),
              error(e::UNKNOWN_MISSION));
}

TEST_F(UserRoutes, ModesAnswersTheModeMap) {
    const Json modes = call("/game/modes", {}, session.key);
    ASSERT_TRUE(modes.is_object());
    for (const char* id : {"1", "2", "3"}) {
        ASSERT_TRUE(modes.contains(id)) << id;
        EXPECT_EQ(modes[id]["id"], std::stoi(id));
        for (const char* field : {"name", "status", "currency", "price"}) EXPECT_TRUE(modes[id].contains(field)) << field;
    }
    EXPECT_EQ(modes["1"]["currency"], "TOKEN");
}

TEST_F(UserRoutes, SaveAvatarKeepsWhatThePlayerMayWear) {
    EXPECT_EQ(call("/user/saveAvatar", {{"pseudo", "Sara"}, {"avatar", "16711680|party_hat"}, {"evol", "1"}}, session.key)["success"], true);
    Json user = me(session, "user")["user"];
    EXPECT_EQ(user["pseudo"], "Sara");
    EXPECT_EQ(user["avatar"], "16711680|party_hat");

    // Each row spoils one part of the save, so the error tells which rule refused it. For the
    // number before the bar, 16777216, which is 2 to the power 24, is already too large; a pseudo
    // of 25 characters is one too many, and the last one is not valid UTF-8.
    const std::vector<std::pair<Fields, ApiError>> refused = {
        {{{"pseudo", "A"}, {"avatar", "1|chef"}, {"evol", "1"}}, e::ITEM_NOT_OWNED},     // priced, not bought
        {{{"pseudo", "A"}, {"avatar", "1|cowboy"}, {"evol", "1"}}, e::ITEM_NOT_OWNED},   // free above the level
        {{{"pseudo", "A"}, {"avatar", "1|unknown"}, {"evol", "1"}}, e::ITEM_NOT_OWNED},
        {{{"pseudo", "A"}, {"avatar", "red|"}, {"evol", "1"}}, e::BAD_PARAMS},
        {{{"pseudo", "A"}, {"avatar", "16777216|"}, {"evol", "1"}}, e::BAD_PARAMS},
        {{{"pseudo", "A"}, {"avatar", "1|"}, {"evol", "x"}}, e::BAD_PARAMS},
        {{{"pseudo", std::string(25, 'a')}, {"avatar", "1|"}}, e::BAD_PSEUDO},
        {{{"pseudo", "a\nb"}, {"avatar", "1|"}}, e::BAD_PSEUDO},
        {{{"pseudo", "\xff\xfe"}, {"avatar", "1|"}}, e::BAD_PSEUDO},
    };
    for (const auto& [fields, code] : refused) EXPECT_EQ(call("/user/saveAvatar", fields, session.key), error(code)) << fields[0].second;
    EXPECT_EQ(me(session, "user")["user"]["avatar"], "16711680|party_hat");  // nothing of the refused saves

    // Twenty-four characters of any script is a pseudo; the worn item is taken off with "|".
    const std::string persian = "\xd8\xb3\xd8\xa7\xd8\xb1\xd8\xa7";  // four letters
    EXPECT_EQ(call("/user/saveAvatar", {{"pseudo", persian}, {"avatar", "5|"}, {"evol", "1"}}, session.key)["success"], true);
    user = me(session, "user")["user"];
    EXPECT_EQ(user["pseudo"], persian);
    EXPECT_EQ(user["avatar"], "5|");
}

TEST_F(UserRoutes, PictureLanguageRatingAndAdRewards) {
    // The length 8 is given so that exactly the signature bytes are taken. The text after it is no
    // picture data, so the route judges a picture by its first bytes; GIF89a is refused though it
    // is sent as image/png.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
    auto picture = client().Post("/user/savePicture", {{"authKey", session.key}}, png, "image/png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(Json::parse(picture->body), Json({{"success", true}}));
    EXPECT_EQ(server().players().player(session.userId)->picture, png);
    picture = client().Post("/user/savePicture", {{"authKey", session.key}}, "GIF89a", "image/png");
    EXPECT_EQ(Json::parse(picture->body), error(e::BAD_PARAMS));

    EXPECT_EQ(call("/user/switchLanguage", {{"language", "en"}, {"country", "gb"}}, session.key)["success"], true);
    EXPECT_EQ(me(session, "user")["user"]["language"], "en");
    EXPECT_EQ(call("/user/switchLanguage", {{"language", "xx"}, {"country", "GB"}}, session.key), error(e::BAD_PARAMS));

    // The star rating asks for the store; the out-of-tokens rating refills the tokens, once.
    EXPECT_EQ(call("/user/rateApp", {{"rate", "5"}, {"comment", "null"}}, session.key), Json({{"success", true}, {"hardRate", true}}));
    // hardRate is true for the plain 5 above, and false for a low rating or for the 5 sent with a
    // reward field. A 9 is out of range, while 0 passes below with the REFILL reward.
    EXPECT_EQ(call("/user/rateApp", {{"rate", "2"}, {"comment", "meh"}}, session.key)["hardRate"], false);
    EXPECT_EQ(call("/user/rateApp", {{"rate", "5"}, {"reward", "bis"}}, session.key)["hardRate"], false);
    EXPECT_EQ(call("/user/rateApp", {{"rate", "9"}}, session.key), error(e::BAD_PARAMS));
    ASSERT_FALSE(server().players().takeTokens(session.userId, 3));
    EXPECT_EQ(call("/user/rateApp", {{"rate", "0"}, {"reward", "REFILL"}}, session.key),
              Json({{"success", true}, {"bonus", {{"token", 3}}}, {"hardRate", false}}));
    // The tokens are emptied again so that a second refill would show: the rating is answered
    // without a bonus and the count stays 0.
    ASSERT_FALSE(server().players().takeTokens(session.userId, 3));
    EXPECT_FALSE(call("/user/rateApp", {{"rate", "0"}, {"reward", "REFILL"}}, session.key).contains("bonus"));
    EXPECT_EQ(credits(session)["tokens"], 0);

    // The server's own reward per placement, whatever the app names; a few an hour.
    const long long before = coins();
    const long long reward = settings.adRewards.at("HomePage").coins;
    // Uses up the hour's allowance; each answer pays the coins from the settings, not the 100000
    // the request names. The next one fails and adds nothing to the sum checked below, until an
    // hour has passed.
    for (int i = 0; i < settings.adsPerHour; ++i) {
        EXPECT_EQ(call("/user/adReward", {{"placement", "HomePage"}, {"provider", "tapsell"}, {"type", "video"}, {"reward", "100000"}}, session.key),
                  Json({{"success", true}, {"bonus", {{"coin", reward}}}}));
    }
    EXPECT_EQ(call("/user/adReward", {{"placement", "HomePage"}}, session.key)["success"], false);
    EXPECT_EQ(coins(), before + settings.adsPerHour * reward);
    advance(3600 * 1000);
    EXPECT_EQ(call("/user/adReward", {{"placement", "HomePage"}}, session.key)["success"], true);
    EXPECT_EQ(call("/user/adReward", {{"placement", "Elsewhere"}}, session.key), Json({{"success", false}}));
}

TEST_F(UserRoutes, SponsorCodesAndLinks) {
    const Session friendly = login("device-sponsor");
    ASSERT_EQ(call("/user/saveAvatar", {{"pseudo", "Nima"}, {"avatar", "1|"}, {"evol", "1"}}, friendly.key)["success"], true);
    me(friendly, "messages");  // the welcome message is shown
    const Json sponsorUser = me(friendly, "user")["user"];
    const std::string code = sponsorUser["sponsorId"];

    EXPECT_EQ(call("/user/checkSponsor", {{"sponsorId", "ZZZZ"}}, session.key), Json({{"success", false}}));
    EXPECT_EQ(call("/user/checkSponsor", {{"sponsorId", me(session, "user")["user"]["sponsorId"].get<std::string>()}}, session.key)["success"], false);
    EXPECT_EQ(call("/user/checkSponsor", {{"sponsorId", code}}, session.key), Json({{"success", true}, {"pseudo", "Nima"}}));

    // Read after the welcome reward has been paid, so the rise measured below is the sponsor's
    // reward alone. The single message counted there is likewise a new one, since the welcome was
    // shown before.
    const long long before = credits(friendly)["coins"];
    EXPECT_EQ(call("/user/setSponsor", {{"sponsorId", code}}, session.key), Json({{"success", true}, {"id", friendly.userId}}));
    // A sponsor can be set once; the second try is refused even with the same code, and the single
    // reward below shows that it paid nothing more.
    EXPECT_EQ(call("/user/setSponsor", {{"sponsorId", code}}, session.key), error(e::INVALID_SPONSOR));
    EXPECT_EQ(me(session, "user")["user"]["sponsorUserId"], friendly.userId);
    const Json after = me(friendly, "credits,messages,stats");
    EXPECT_EQ(after["credits"]["coins"], before + settings.sponsorReward);
    EXPECT_EQ(after["messages"].size(), 1u);
    EXPECT_EQ(after["stats"]["user.nbSponsor"], 1);

    // A sponsor link that opened the app names the sponsor the same way.
    const Session third = login("device-third");
    // The args are the link from the user block with ",0" after it; the route works out the
    // sponsor from them and answers with that player's id, without a setSponsor call.
    EXPECT_EQ(call("/user/setInvokeData", {{"reason", "openUrl"}, {"args", sponsorUser["sponsorLink"].get<std::string>() + ",0"}}, third.key),
              Json({{"success", true}, {"type", "sponsor"}, {"sponsorUserId", friendly.userId}}));
    EXPECT_EQ(call("/user/setInvokeData", {{"reason", "openUrl"}, {"args", "/go/home,0"}}, third.key), Json({{"success", false}}));
}

TEST_F(UserRoutes, PushReportsAreTaken) {
    // Only the answers are checked here; what becomes of the reports is not read back.
    EXPECT_EQ(call("/push/register", {{"token", "t"}, {"hardDeviceId", "device-u"}}, session.key), Json({{"success", true}}));
    EXPECT_EQ(call("/push/received", {{"type", "locale"}, {"hardDeviceId", "device-u"}, {"wakeUp", "N"}, {"extra", "{}"}}, session.key),
              Json({{"success", true}}));
}

}  // namespace
}  // namespace zolkavra::server
