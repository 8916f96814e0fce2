/*
 * Checks the way out of a match: waiting for rewards, closing the link, refreshing the player
 * state and ending at home or at a replay, and the choice of the offer shown on the way. The exit
 * records each step by name, and the tests follow it through that list and a count of disconnects.
 * While it waits for rewards the link stays open; the arrival of the reward or the time-out closes
 * it, once.
 */
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "classes/Popup.h"
#include "view/game/MatchExit.h"

using namespace zolkavra;
using Offer = MatchExit::Offer;

namespace {

// The exit of a match page over the whole app and the local server: the refresh of the
// player state is a real call, its answer (a failure here, without a login) a real one.
class Exit : public zolkavra::testing::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the app would start on a fixture that is half set up.
        if (HasFatalFailure()) return;
        startApp();
    }
    std::unique_ptr<MatchExit> make() {
        // The explicit reference return type avoids a copy, so the exit reads the fixture's
        // current gameData and sees rewards that a test adds later. The fixture must outlive the
        // exit, since both callbacks use it.
        return std::make_unique<MatchExit>([this]() -> const Value& { return gameData; }, [this] { disconnects++; });
    }
    // Searches the whole history and not just the last step, so a step already passed still counts
    // as reached.
    bool reached(const MatchExit& exit, const std::string& step) {
        return waitFor([&] { return std::find(exit.steps().begin(), exit.steps().end(), step) != exit.steps().end(); });
    }
    static int count(const MatchExit& exit, const std::string& step) {
        return static_cast<int>(std::count(exit.steps().begin(), exit.steps().end(), step));
    }
    Value gameData = {{"modeId", 2}};
    int disconnects = 0;
};

}  // namespace

TEST_F(Exit, LeavingBeforeTheRewardsWaitsForThemThenGoesHome) {
    auto exit = make();
    // The first argument asks for a replay and the second for a wait for the rewards; left out,
    // the second means no wait.
    exit->start(false, true);
    EXPECT_EQ(exit->steps().back(), "waitReward");
    stage->advance(1000);
    EXPECT_EQ(disconnects, 0) << "the rewards still come through the link";
    // The rewards go into the game record first and the exit is told afterwards, so they are there
    // when it goes on.
    gameData["rewards"] = {{"mode", "COIN"}, {"amount", 20}};
    exit->rewardArrived();
    EXPECT_EQ(disconnects, 1);
    ASSERT_TRUE(reached(*exit, "home"));
    EXPECT_EQ(count(*exit, "refresh"), 1);
}

TEST_F(Exit, ARewardThatNeverComesDoesNotHoldThePlayer) {
    auto exit = make();
    exit->start(false, true);
    // One millisecond short of the limit the link must still be open; the next one closes it.
    stage->advance(MatchExit::REWARD_WAIT_MS - 1);
    EXPECT_EQ(disconnects, 0);
    stage->advance(1);
    EXPECT_EQ(disconnects, 1);
    ASSERT_TRUE(reached(*exit, "home"));
    // A reward after the time-out changes nothing.
    exit->rewardArrived();
    EXPECT_EQ(disconnects, 1);
}

TEST_F(Exit, OnlyTheLastReplayFlagCountsAndTheSequenceRunsOnce) {
    auto exit = make();
    exit->start(true);
    exit->start(false);
    // The flag changes from true to false and back while the first sequence is under way. Only
    // this last value decides the end, and the repeated calls add no second start, disconnect or
    // refresh.
    exit->start(true);
    EXPECT_EQ(count(*exit, "start"), 1);
    EXPECT_EQ(disconnects, 1);
    ASSERT_TRUE(reached(*exit, "replay"));
    EXPECT_EQ(count(*exit, "refresh"), 1);
}

TEST_F(Exit, TheRatingPromptDoesNotStopTheWayOut) {
    gameData["rewards"] = {{"rate", true}};
    auto exit = make();
    exit->start(false);
    ASSERT_TRUE(reached(*exit, "home"));
    // The prompt comes second in the list, and home is reached without anyone answering it.
    EXPECT_EQ(exit->steps()[1], "rate");
}

TEST_F(Exit, OfferChoice) {
    struct Case {
        MatchExit::OfferFacts facts;
        Offer want;
    };
    // Every fact here favours the account link; the cases made with the lambda change a single
    // one, so each shows that this fact alone rules the link out.
    MatchExit::OfferFacts google{true, "Google", false, false, 6, 0, 0, true};
    auto with = [](MatchExit::OfferFacts f, auto change) {
        change(f);
        return f;
    };
    // In the last three rows the fifth and sixth facts decide: 12 with 0 and 22 with 1 give
    // Sponsoring, but 12 with 1 falls back to Interstitial.
    const std::vector<Case> cases = {
        {google, Offer::AccountLink},
        {with(google, [](auto& f) { f.hasGoogleId = true; }), Offer::Interstitial},
        {with(google, [](auto& f) { f.askAssociate = 1; }), Offer::Interstitial},
        {with(google, [](auto& f) { f.games = 4; }), Offer::Interstitial},
        {with(google, [](auto& f) { f.mobile = false; }), Offer::Interstitial},
        {with(google, [](auto& f) { f.socialApi = false; }), Offer::Interstitial},
        // Another provider never gets the link offer.
        {with(google, [](auto& f) { f.provider = "Radova"; }), Offer::Interstitial},
        {{false, "Radova", false, false, 12, 0, 0, false}, Offer::Sponsoring},
        {{false, "Radova", false, false, 22, 1, 0, false}, Offer::Sponsoring},
        {{false, "Radova", false, false, 12, 1, 0, false}, Offer::Interstitial},
    };
    // The index is printed on failure because it is what tells the rows apart.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(MatchExit::chooseOffer(cases[i].facts), cases[i].want) << i;
}
