#pragma once
// The way out of a match, run once per match page: the wait for the rewards of a player
// who leaves a started match before they came (with a time-out: a player still in the
// match gets none), the end of the link, the rating prompt, at most one of an account-link offer, a sponsoring offer
// or an interstitial, the refresh of the player state, then "/play" for a replay or
// "/page/home". Only the replay flag of later calls is kept; the continuation after the
// offer runs once, whichever of the ad's close and the back button comes first.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Alive.h"
#include "platform/core/Value.h"

namespace zolkavra {

class SocialAPI;

class MatchExit : public Alive {
public:
    // How long the exit waits for a "reward" that has not come when the player leaves.
    static constexpr double REWARD_WAIT_MS = 5000;
    // When the back button offers the way on past an interstitial that never closes.
    static constexpr double AD_BACK_MS = 3000;

    static constexpr const char* ASSOCIATE_MIN_GAMES = "associate.min_games";
    static constexpr const char* SPONSOR_FIRST = "sponsoring.incent.first";
    static constexpr const char* SPONSOR_MODULO = "sponsoring.incent.modulo";
    static constexpr const char* SPONSOR_MODULO2 = "sponsoring.incent.modulo2";

    enum class Offer { None, AccountLink, Sponsoring, Interstitial };

    // `gameData` reads the match data at each step (the rewards may come while it waits);
    // `disconnect` ends the link once nothing more is awaited from it.
    MatchExit(std::function<const Value&()> gameData, std::function<void()> disconnect);
    ~MatchExit() override;
    MatchExit(const MatchExit&) = delete;
    MatchExit& operator=(const MatchExit&) = delete;

    // Each call records `replay`; only the first starts the sequence. With
    // `waitForReward` it first waits for rewardArrived(), at most REWARD_WAIT_MS.
    void start(bool replay, bool waitForReward = false);
    void rewardArrived();
    bool started() const { return started_; }
    bool replay() const { return replay_; }
    // Where the sequence stands, for the board's tests and logs.
    const std::vector<std::string>& steps() const { return steps_; }

    // The social API named by the device's provider in lower case, or null.
    static std::shared_ptr<SocialAPI> providerApi();

    // What the choice of the offer reads.
    struct OfferFacts {
        bool mobile = false;
        std::string provider;
        bool hasGoogleId = false, hasAppleId = false;
        double games = 0;        // game.global.nbGames
        double sponsored = 0;    // user.nbSponsor
        int askAssociate = 0;    // the server event
        bool socialApi = false;  // a social API of the provider is registered
    };
    // The facts of the player's state now.
    static OfferFacts facts();
    // Which offer follows the rating prompt, with the settings' values.
    static Offer chooseOffer(const OfferFacts& facts);
    // Cancels what is pending (the page goes away).
    void cancel();

private:
    void afterReward();
    void afterRating();
    void offerAccountLink(const std::string& provider);
    void offerSponsoring();
    void onSponsoringAnswer(const std::vector<Value>& result);
    void showInterstitial();
    void continueExit();
    void onRefreshed();
    void step(const std::string& name);

    std::function<const Value&()> gameData_;
    std::function<void()> disconnect_;
    bool started_ = false;
    bool replay_ = false;
    bool waiting_ = false;
    bool continued_ = false;
    bool finished_ = false;
    std::vector<std::string> steps_;
};

}  // namespace zolkavra
