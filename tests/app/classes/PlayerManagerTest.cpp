// The player's state against the local server: the load, the refreshes and their
// callbacks, the credits and the token refresh on the manual clock, the user block's
// language, events, coins and the avatar.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/classes/PlayerFixture.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/render/BitmapData.h"
#include "platform/render/PngWriter.h"
#include "platform/runtime/PageBridge.h"
#include "platform/text/TextField.h"
#include "support/TempDir.h"

using namespace zolkavra;

namespace {

// Adds two recorders to the fixture, so a test can tell whether the views were told of a change
// and which error codes came out. Both begin empty for each test, because gtest builds a new
// fixture object every time.
class PlayerState : public zolkavra::testing::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked again here before the listeners are added.
        if (HasFatalFailure()) return;
        Player::updated.add([this] { ++updates; });
        PlayerManager::onError.add([this](const std::string& code) { errors.push_back(code); });
    }

    // Dispatches of `Player::updated` since SetUp, whoever caused them: an answer, or a test that
    // dispatches by hand.
    int updates = 0;
    std::vector<std::string> errors;
};

}  // namespace

TEST_F(PlayerState, TheLoadFillsThePlayerAndEveryBlock) {
    const int userId = login();
    // `updatesBefore` starts at -1, a value no count can have, so a success callback that never
    // ran cannot pass for one that ran before the views were told.
    int succeeded = 0, failed = 0, updatesBefore = -1;
    PlayerManager::load(
        userId,
        [&] {
            ++succeeded;
            updatesBefore = updates;
        },
        [&](const std::string&) { ++failed; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(updatesBefore, 1);  // the views heard of it first
    EXPECT_EQ(updates, 1);
    // A load asks for every block by sending the text "null" as its filters, where a refresh sends
    // the names of its blocks.
    EXPECT_EQ(lastField("/user/me", "filters"), "null");

    auto me = Player::me();
    EXPECT_EQ(me->userId(), userId);
    EXPECT_EQ(me->level(), 1u);
    EXPECT_EQ(me->evol(), 1u);
    EXPECT_EQ(me->get("language"), I18N::userLanguage());
    EXPECT_TRUE(PlayerManager::canDisplayAds());
    // The expected balance is read from the server's own store, so the test does not depend on how
    // many coins a new guest gets.
    const auto credits = server->players().me(userId, {"credits"}).answer["credits"];
    EXPECT_EQ(PlayerManager::nbCoins(), credits["coins"].get<int>());
    EXPECT_EQ(PlayerManager::nbTokens(), 3);
    EXPECT_EQ(PlayerManager::maxTokens(), 3);
    EXPECT_EQ(PlayerManager::refillPrice(), 60);
    // With 3 tokens of 3 there is nothing to wait for, so no time is set for a next token.
    EXPECT_EQ(PlayerManager::dtNextToken(), 0);
    EXPECT_EQ(PlayerManager::stats()["game.global.nbGames"], 0);
    EXPECT_EQ(PlayerManager::abtests()["RATE_DISPLAY"], "A");
    EXPECT_TRUE(PlayerManager::events().is_object());
    EXPECT_EQ(PlayerManager::friends(), Value::array());
    EXPECT_TRUE(PlayerManager::messages().is_array());
    EXPECT_TRUE(PlayerManager::news().is_array());
    EXPECT_EQ(LocalStorage::getGlobalOption("namespace"), 1);

    // Each mission carries the translation keys of its mode and activity.
    ASSERT_TRUE(PlayerManager::missions().is_array());
    // Counting the matches makes the test fail when the mission is absent or listed twice; the
    // loop alone would pass over an absent one in silence.
    int seen = 0;
    for (const Value& m : PlayerManager::missions()) {
        if (m["missionId"] != "panic_play_2") continue;
        ++seen;
        // For `panic_play_2` the title key uses the mode alone, `mission.panic.title`, and the
        // description key adds the activity, `mission.panic.play.title`.
        EXPECT_EQ(m["title"], "mission.panic.title");
        EXPECT_EQ(m["desc"], "mission.panic.play.title");
    }
    EXPECT_EQ(seen, 1);
}

// No case logs in. "no auth key" has to stay first, since it needs the server's own route to
// refuse the call, and each later case replaces that route for the rest of the test.
TEST_F(PlayerState, AFailedLoadRunsOnlyItsErrorCallbackWithTheCode) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* code;
    };
    const Case cases[] = {
        {"no auth key", [] {}, "40001"},
        {"empty record", [this] { cannedAnswer("/user/me", server::Json::object()); }, "99"},
        {"empty text",
         [this] {
             server->routes().post("/user/me", [](const server::ServerRequest&) { return server::ServerAnswer::text(""); });
         },
         "99"},
        {"no record", [this] { cannedAnswer("/user/me", server::Json::array({1, 2})); }, "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // `errors` is shared by the cases and must be emptied for each. `updates` is left alone,
        // because it has to stay 0 through all of them.
        errors.clear();
        int succeeded = 0;
        std::vector<std::string> codes;
        PlayerManager::load(7, [&] { ++succeeded; }, [&](const std::string& code) { codes.push_back(code); });
        ASSERT_TRUE(settle());
        EXPECT_EQ(succeeded, 0);
        EXPECT_EQ(codes, std::vector<std::string>{c.code});
        // The same code reaches both the callback of this load and the general `onError` signal,
        // once each.
        EXPECT_EQ(errors, std::vector<std::string>{c.code});
        EXPECT_EQ(updates, 0);
        EXPECT_EQ(PlayerManager::maxTokens(), 3);  // nothing else changed
    }
}

TEST_F(PlayerState, AnUpdateCallbackRunsForTheAnswerOfItsOwnRequestOnly) {
    login();
    int credits = 0, stats = 0;
    PlayerManager::update(blocks({"credits"}), [&] { ++credits; });
    // Someone else's change of the player is no answer to this refresh.
    Player::updated.dispatch();
    // The request is still open here, as nothing has stepped the frames since it was made. A
    // callback hung on `Player::updated` instead of on its own answer would already have run.
    EXPECT_EQ(credits, 0);
    PlayerManager::update(blocks({"stats"}), [&] { ++stats; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(credits, 1);
    EXPECT_EQ(stats, 1);
    // Neither a further dispatch nor the answer to a later refresh may run the two finished
    // callbacks again, so both counts stay at 1.
    Player::updated.dispatch();
    PlayerManager::update(blocks({"user"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(credits, 1);
    EXPECT_EQ(stats, 1);

    std::vector<std::string> filters;
    // A request without the field would show up as "?" and fail the comparison, rather than drop
    // out of the list.
    for (const auto& r : server->requests("/user/me")) filters.push_back(r.formField("filters").value_or("?"));
    std::sort(filters.begin(), filters.end());  // the first two run side by side
    EXPECT_EQ(filters, (std::vector<std::string>{"credits", "stats", "user"}));
}

// There is no login at first, so the server refuses the refresh with 40001. The callback means
// that the refresh is over, not that it worked, and the error itself goes to `onError`.
TEST_F(PlayerState, AFailedRefreshStillEndsItsCallbackAndKeepsTheOldValues) {
    int called = 0;
    PlayerManager::update(blocks({"credits"}), [&] { ++called; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(called, 1);
    EXPECT_EQ(errors, std::vector<std::string>{"40001"});
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(PlayerManager::nbCoins(), 0);
    // A later answer or dispatch does not run it again.
    login();
    // This refresh has no callback of its own, so a rise in `called` could only come from the
    // failed one being kept.
    PlayerManager::update(blocks({"credits"}));
    ASSERT_TRUE(settle());
    EXPECT_GT(PlayerManager::nbCoins(), 0);
    EXPECT_EQ(called, 1);
}

TEST_F(PlayerState, AMissingTokenArmsOneRefreshThatTheNextCreditsReplace) {
    const int userId = loadPlayer();
    // The store returns an error here, so a false result means that the token was taken. The
    // server now holds 2 of 3, and the client learns of it only with the next credits block.
    ASSERT_FALSE(server->players().takeTokens(userId, 1));
    PlayerManager::update(blocks({"credits"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(PlayerManager::nbTokens(), 2);
    const int delay = PlayerManager::getNextTokenDelay();
    // A new token takes 1200 s. The range leaves a few seconds for the time that passes while the
    // call is answered.
    EXPECT_GE(delay, 1195);
    EXPECT_LE(delay, 1200);
    // `dtNextToken()` is a moment on the Updater clock in milliseconds, while the delay is in
    // whole seconds left. A delay of 1200 puts it about 1,200,000 ms ahead, give or take the
    // second lost in rounding down.
    EXPECT_NEAR(PlayerManager::dtNextToken() - Updater::totalTime(), delay * 1000.0, 1000);

    // Halfway, a new credits block moves the refresh.
    const std::size_t before = sent("/user/me");
    stage->advance(600'000);
    PlayerManager::update(blocks({"credits"}));
    ASSERT_TRUE(settle());
    // The test counts on this delay being longer than what was left of the first one. Otherwise
    // the new refresh would come due within the next step and be taken for the old one.
    const int second = PlayerManager::getNextTokenDelay();
    // With a first delay of 1200 this steps 602 s, which is 1202 s after the first credits block.
    // The only request since `before` is the refresh made by hand, so the first timer is gone.
    stage->advance((delay - 600) * 1000.0 + 2000);  // where the first one was due
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/me"), before + 1);
    // If both delays are 1200, this adds 600 s to the 602 s already stepped, and 1202 s is past
    // the second due time.
    stage->advance((second - (delay - 600)) * 1000.0);
    ASSERT_TRUE(waitFor([&] { return sent("/user/me") == before + 2; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastField("/user/me", "filters"), "credits");
    // The refresh must not repeat straight away: its answer still has a token missing, but that
    // arms a refresh for later.
    stage->advance(1000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/me"), before + 2);
}

TEST_F(PlayerState, CreditsBlocksOfEveryShapeSetTheirFieldsAndAtMostOneRefresh) {
    struct Case {
        const char* name;
        server::Json credits;
        int maxTokens;
        int refillPrice;
        int delay;  // seconds; 0: no refresh
    };
    // A refresh needs a token limit and at least a whole second to wait: a limit of 0 drops it
    // despite the 90 s, and 0.5 s counts as 0. A missing `refillPrice` reads 0 and does not keep
    // the 60 of the case before. Number texts are parsed, and 7.9 is cut to 7.
    const Case cases[] = {
        {"no maxTokens", {{"coins", 5}, {"tokens", 1}, {"refillPrice", 60}, {"dtNextToken", 90}}, 3, 60, 90},
        {"no limit", {{"coins", 5}, {"tokens", 9}, {"maxTokens", 0}, {"refillPrice", 60}, {"dtNextToken", 90}}, 0, 60, 0},
        {"under a second", {{"coins", 5}, {"tokens", 1}, {"maxTokens", 3}, {"refillPrice", 60}, {"dtNextToken", 0.5}}, 3, 60,
         0},
        {"no refillPrice", {{"coins", 5}, {"tokens", 3}, {"maxTokens", 3}, {"dtNextToken", 0}}, 3, 0, 0},
        {"texts", {{"coins", "12"}, {"tokens", "lots"}, {"maxTokens", "4"}, {"refillPrice", 7.9}, {"dtNextToken", "90"}}, 4, 7,
         90},
    };
    login();
    // The cases share one player and one clock, so their order matters. The first leaves a refresh
    // armed, and "no limit" passes only if its own credits block cancels that one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cannedAnswer("/user/me", {{"credits", c.credits}});
        PlayerManager::update(blocks({"credits"}));
        ASSERT_TRUE(settle());
        EXPECT_EQ(PlayerManager::maxTokens(), c.maxTokens);
        EXPECT_EQ(PlayerManager::refillPrice(), c.refillPrice);
        // Whole seconds left, read a few frames after the answer.
        const int delay = PlayerManager::getNextTokenDelay();
        EXPECT_TRUE(delay == c.delay || delay == c.delay - 1) << delay;
        const std::size_t before = sent("/user/me");
        // The two steps enclose the due time: after 89 s nothing may have been sent, and after
        // 90.5 s the 90 s refresh must have gone out.
        stage->advance(89'000);
        ASSERT_TRUE(settle());
        EXPECT_EQ(sent("/user/me"), before);
        stage->advance(1'500);
        ASSERT_TRUE(settle());
        // One refresh 90 s later (its own answer arms the next one, 90 s on).
        EXPECT_EQ(sent("/user/me"), before + (c.delay ? 1 : 0));
    }
    // These are the values of the last case: "12" reads as 12, and "lots", which is no number, as
    // 0.
    EXPECT_EQ(PlayerManager::nbCoins(), 12);
    EXPECT_EQ(PlayerManager::nbTokens(), 0);
}

TEST_F(PlayerState, RefillTokensPostsOnlyWithTheCoinsAndShowsWhatTheServerRefuses) {
    const int userId = loadPlayer();
    // Full tokens: the server refuses, the error service shows it.
    EXPECT_TRUE(PlayerManager::refillTokens());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(logged("[ErrorManager::handleError]|TOKENS_FULL|misc|10"));
    // The one request is that of the load: a refused refill does not refresh the credits.
    EXPECT_EQ(sent("/user/me"), 1u);

    // A missing token: refilled for the price, and the refreshed credits show it.
    ASSERT_FALSE(server->players().takeTokens(userId, 2));
    const int coins = PlayerManager::nbCoins();
    EXPECT_TRUE(PlayerManager::refillTokens());
    EXPECT_EQ(PlayerManager::nbCoins(), coins);  // not lowered before the answer
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/refillTokens"), 2u);
    EXPECT_EQ(lastField("/user/me", "filters"), "credits");
    EXPECT_EQ(PlayerManager::nbCoins(), coins - 60);
    EXPECT_EQ(PlayerManager::nbTokens(), 3);

    // Short of coins: the out-of-coins route and nothing sent.
    ASSERT_FALSE(server->players().takeCoins(userId, PlayerManager::nbCoins() - 30));
    ASSERT_FALSE(server->players().takeTokens(userId, 1));
    PlayerManager::update(blocks({"credits"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(PlayerManager::nbCoins(), 30);
    EXPECT_FALSE(PlayerManager::refillTokens());
    EXPECT_TRUE(logged("[Navigation::go]|/noCoin|null"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/refillTokens"), 2u);
}

// A credits block without a price gives a price of 0, which a balance of 0 can pay, so the coin
// check does not stop the post. What the server makes of the request plays no part here.
TEST_F(PlayerState, WithoutARefillPriceRefillTokensPostsWhateverTheBalance) {
    login();
    cannedAnswer("/user/me", {{"credits", {{"coins", 0}, {"tokens", 0}, {"maxTokens", 3}}}});
    PlayerManager::update(blocks({"credits"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(PlayerManager::refillPrice(), 0);
    EXPECT_TRUE(PlayerManager::refillTokens());
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/refillTokens"), 1u);
}

TEST_F(PlayerState, TheUserBlockSwitchesTheLanguageOnlyWhenItDiffers) {
    platform::PageBridge::setAvailable(true);
    auto tf = std::make_shared<platform::TextField>();
    // The field is set by translation key and not by plain text, which is what lets a language
    // switch write it again later.
    TextUtil::setText(tf, "ui.loading");
    const std::string before = tf->text();

    // The same language: no texts again, no configuration request, no page call.
    loadPlayer();
    EXPECT_EQ(sent("/config"), 0u);
    EXPECT_TRUE(platform::PageBridge::calls().empty());
    EXPECT_EQ(tf->text(), before);

    // Another one: the texts, the configuration and the hosting page follow it.
    const std::string other = I18N::userLanguage() == "fr" ? "es" : "fr";
    // The change is made in the server's store, behind the client's back, so the user block is the
    // only way the client can hear of it.
    ASSERT_TRUE(server->players().switchLanguage(Player::me()->userId(), other, "FR").ok());
    PlayerManager::update(blocks({"user"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(I18N::userLanguage(), other);
    EXPECT_NE(tf->text(), before);
    EXPECT_EQ(tf->text(), I18N::translate("ui.loading"));
    EXPECT_EQ(sent("/config"), 1u);
    ASSERT_EQ(platform::PageBridge::calls().size(), 1u);
    EXPECT_EQ(platform::PageBridge::calls()[0].function, "updateLanguage");
    EXPECT_EQ(platform::PageBridge::calls()[0].args, (std::vector<std::string>{other, I18N::deviceCountry()}));
}

TEST_F(PlayerState, TheNamespaceFollowsEveryUserBlock) {
    login();
    cannedAnswer("/user/me", {{"user", {{"pseudo", "Sara"}, {"nameSpace", 4}}}});
    PlayerManager::update(blocks({"user"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(LocalStorage::getGlobalOption("namespace"), 4);
    EXPECT_EQ(Player::me()->pseudo(), "Sara");
    EXPECT_EQ(updates, 1);  // once, after the whole answer
    // Without the key the stored namespace becomes null; the 4 of the block before must not
    // linger.
    cannedAnswer("/user/me", {{"user", {{"pseudo", "Sara"}}}});
    PlayerManager::update(blocks({"user"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(LocalStorage::getGlobalOption("namespace"), nullptr);
}

TEST_F(PlayerState, SwitchLanguageRefreshesTheUserOrShowsItsFailure) {
    loadPlayer();
    const std::string other = I18N::userLanguage() == "fr" ? "es" : "fr";
    int called = 0;
    // The new language is not applied from this call's own answer alone: a refresh of the user
    // block follows.
    PlayerManager::switchLanguage(other, "FR", [&] { ++called; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastField("/user/switchLanguage", "language"), other);
    EXPECT_EQ(lastField("/user/switchLanguage", "country"), "FR");
    EXPECT_EQ(lastField("/user/me", "filters"), "user");
    EXPECT_EQ(I18N::userLanguage(), other);
    EXPECT_EQ(called, 1);

    const std::size_t refreshes = sent("/user/me");
    // A refused language still ends the callback, which brings `called` to 2, but it starts no
    // refresh and leaves the current language as it was.
    PlayerManager::switchLanguage("xx", "FR", [&] { ++called; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(called, 2);
    EXPECT_TRUE(logged("[ErrorManager::handleError]|switch_language_failed|misc|10"));
    EXPECT_EQ(sent("/user/me"), refreshes);
    EXPECT_EQ(I18N::userLanguage(), other);
}

TEST_F(PlayerState, AnEventBurnsOnceAtOnceAndKeepsItsMarkWhenTheRequestFails) {
    // Before any events block the record is made.
    login();
    // A login alone loads no blocks, so there is no events record yet and `burnEvent` has to make
    // one.
    EXPECT_EQ(PlayerManager::events(), nullptr);
    int first = 0, second = 0;
    PlayerManager::burnEvent(PlayerManager::EVENT_TUTO_INTRO, 1, [&] { ++first; });
    EXPECT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO), 1);
    // The mark already holds this value, so there is nothing to send and the callback runs inside
    // the call. The first callback still waits for its answer.
    PlayerManager::burnEvent(PlayerManager::EVENT_TUTO_INTRO, 1, [&] { ++second; });
    EXPECT_EQ(second, 1);  // at once
    EXPECT_EQ(first, 0);   // after the answer
    ASSERT_TRUE(settle());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(sent("/user/burnEvent"), 1u);
    EXPECT_EQ(lastField("/user/burnEvent", "name"), "tutoIntro");
    EXPECT_EQ(lastField("/user/burnEvent", "value"), "1");

    // A name the server refuses: the callback still runs, the mark stays.
    int refused = 0;
    PlayerManager::burnEvent("no spaces allowed", 3, [&] { ++refused; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(PlayerManager::getEvent("no spaces allowed"), 3);

    // The events block replaces the local marks with what the server holds. The intro event was
    // stored and stays 1, while the refused name falls back to 0, as does an event that was never
    // burnt.
    PlayerManager::update(blocks({"events"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_INTRO), 1);
    EXPECT_EQ(PlayerManager::getEvent("no spaces allowed"), 0);
    EXPECT_EQ(PlayerManager::getEvent(PlayerManager::EVENT_TUTO_AVATAR), 0);
}

TEST_F(PlayerState, FreeCoinsRefreshTheCreditsOrGoToTheCallerAndAFailureDoesNothing) {
    const int userId = loadPlayer();
    // Not an administrator: refused, nothing follows.
    PlayerManager::getFreeCoins(1000);
    ASSERT_TRUE(settle());
    // Still only the request of the load. The refusal is not sent as an error report either.
    EXPECT_EQ(sent("/user/me"), 1u);
    EXPECT_EQ(server->errorReports().count(), 0u);

    server->players().setAdminPassword("pw");
    // A correct password makes this player an administrator on the server, which the next request
    // for coins depends on.
    ASSERT_TRUE(server->players().checkAdminPassword(userId, "pw"));
    const int coins = PlayerManager::nbCoins();
    PlayerManager::getFreeCoins(1000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastField("/user/freeCoins", "amount"), "1000");
    EXPECT_EQ(lastField("/user/me", "filters"), "credits");
    EXPECT_EQ(PlayerManager::nbCoins(), coins + 1000);

    Value answer;
    // A caller with a callback gets the answer itself and no refresh follows, so `/user/me` stays
    // at 2 requests: the load and the refresh after the first gift. The balance is 1000 + 5 above
    // the start.
    PlayerManager::getFreeCoins(5, [&](const Value& a) { answer = a; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(answer["coins"], coins + 1005);
    EXPECT_EQ(sent("/user/me"), 2u);
}

TEST_F(PlayerState, SaveAvatarPostsTheLookAndPassesTheRefusalOn) {
    loadPlayer();
    // Changes only the local record. `saveAvatar` takes no look as an argument, it posts what this
    // record holds.
    Player::me()->update({{"pseudo", "Sara"}, {"avatar", "5|party_hat"}});
    Value saved, refusal;
    PlayerManager::saveAvatar([&](const Value& a) { saved = a; }, [&](const Value& e) { refusal = e; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastField("/user/saveAvatar", "pseudo"), "Sara");
    EXPECT_EQ(lastField("/user/saveAvatar", "avatar"), "5|party_hat");
    EXPECT_EQ(lastField("/user/saveAvatar", "evol"), "1");
    EXPECT_EQ(saved["success"], true);
    EXPECT_TRUE(refusal.is_null());
    // Reads the user back from the server, to show that the look was stored there and not just
    // kept locally.
    PlayerManager::update(blocks({"user"}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(Player::me()->avatar(), "5|party_hat");

    // Cleared so that a null afterwards proves the success callback did not run for the refusal.
    saved = nullptr;
    // A name of 25 characters is refused by the server, and the error callback gets the answer
    // with its code.
    Player::me()->update({{"pseudo", std::string(25, 'x')}});
    PlayerManager::saveAvatar([&](const Value& a) { saved = a; }, [&](const Value& e) { refusal = e; });
    ASSERT_TRUE(settle());
    EXPECT_TRUE(saved.is_null());
    EXPECT_EQ(refusal["code"], 40016);
}

TEST_F(PlayerState, ThePictureGoesRawOnItsOwnLoaderAndAFailedUploadStillEnds) {
    loadPlayer();
    test::TempDir dir("zk-picture");
    const std::string path = dir.path() + "/selfie.png";
    // A real picture is written and read back as bytes, because the server has to accept it and
    // the body must arrive unchanged, with no form around it.
    platform::BitmapData bitmap(200, 200, true, 0xff3366ff);
    ASSERT_TRUE(platform::PngWriter::write(bitmap, path));
    std::ifstream in(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Value done;
    PlayerManager::uploadPicture(png, [&](const Value& v) { done = v; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(done, Value({{"success", true}}));
    auto requests = server->requests("/user/savePicture");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].contentType, "image/png");
    EXPECT_EQ(requests[0].body, png);
    EXPECT_EQ(CallManager::dedicatedLoaders(PlayerManager::PICTURE_LOADER).size(), 1u);

    done = nullptr;
    // There is a single callback for both outcomes, so the caller has to tell a refusal by the
    // `code` in the answer.
    PlayerManager::uploadPicture("no picture at all", [&](const Value& v) { done = v; });
    ASSERT_TRUE(settle());
    EXPECT_EQ(done["code"], 40003);
}
