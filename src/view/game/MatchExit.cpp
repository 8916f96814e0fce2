#include "view/game/MatchExit.h"

#include <cctype>
#include <cmath>
#include <memory>

#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "classes/social/SocialAPI.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/Fn.h"
#include "platform/sound/SoundManager.h"
#include "view/fx/LoaderFX.h"
#include "view/game/MatchAchievements.h"
#include "view/popup/PopupIncent.h"

namespace zolkavra {

namespace {

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

double statNumber(const std::string& path) {
    return ValueUtil::number(MatchAchievements::stat(PlayerManager::stats(), path)).value_or(0);
}

bool hasText(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

MatchExit::MatchExit(std::function<const Value&()> gameData, std::function<void()> disconnect)
    : gameData_(std::move(gameData)), disconnect_(std::move(disconnect)) {}

MatchExit::~MatchExit() = default;

void MatchExit::cancel() {
    auto& timer = Updater::timer();
    timer.clearEvents(fn(this, &MatchExit::afterReward));
    timer.clearEvents(fn(this, &MatchExit::continueExit));
    waiting_ = false;
}

void MatchExit::step(const std::string& name) {
    steps_.push_back(name);
    Log::debug("[MatchExit]", name);
}

void MatchExit::start(bool replay, bool waitForReward) {
    replay_ = replay;
    if (started_) return;
    started_ = true;
    step("start");
    if (waitForReward) {
        // The rewards decide the rating prompt; a server that never sends them must not
        // keep the player here.
        waiting_ = true;
        step("waitReward");
        Updater::timer().addEventFromNow(REWARD_WAIT_MS, fn(this, &MatchExit::afterReward));
        return;
    }
    afterReward();
}

void MatchExit::rewardArrived() {
    if (!waiting_) return;
    Updater::timer().clearEvents(fn(this, &MatchExit::afterReward));
    afterReward();
}

void MatchExit::afterReward() {
    waiting_ = false;
    if (disconnect_) disconnect_();
    const Value& rewards = ValueUtil::field(gameData_(), "rewards");
    if (ValueUtil::truthy(ValueUtil::field(rewards, "rate"))) {
        step("rate");
        LoaderFX::start("");
        // MARKED CALL (rating popup): "/rateApp" with afterRating as its close callback
        // once the rating popup and its route are there. Until then the exit goes on.
        Navigation::go("/rateApp");
        LoaderFX::stop();
    }
    afterRating();
}

std::shared_ptr<SocialAPI> MatchExit::providerApi() { return SocialAPI::getSocialAPI(lowerCase(Device::provider())); }

MatchExit::OfferFacts MatchExit::facts() {
    const auto me = Player::me();
    OfferFacts f;
    f.mobile = Device::isMobile();
    f.provider = Device::provider();
    f.hasGoogleId = hasText(me->gpid());
    f.hasAppleId = hasText(me->gcid());
    f.games = statNumber("game.global.nbGames");
    f.sponsored = statNumber("user.nbSponsor");
    f.askAssociate = PlayerManager::getEvent("askAssociate");
    f.socialApi = providerApi() != nullptr;
    return f;
}

MatchExit::Offer MatchExit::chooseOffer(const OfferFacts& f) {
    const bool linkable =
        f.mobile && ((f.provider == "Google" && !f.hasGoogleId) || (f.provider == "Apple" && !f.hasAppleId));
    if (linkable && f.games >= Config::getInt(ASSOCIATE_MIN_GAMES, 5) && f.askAssociate == 0 && f.socialApi)
        return Offer::AccountLink;
    const int m = f.sponsored > 0 ? Config::getInt(SPONSOR_MODULO2, 20) : Config::getInt(SPONSOR_MODULO, 10);
    if (m > 0 && std::fmod(f.games, m) == Config::getInt(SPONSOR_FIRST, 3) - 1) return Offer::Sponsoring;
    return Offer::Interstitial;
}

void MatchExit::afterRating() {
    platform::SoundManager::stopGroup("fx");
    switch (chooseOffer(facts())) {
        case Offer::AccountLink: offerAccountLink(Device::provider()); return;
        case Offer::Sponsoring: offerSponsoring(); return;
        default: showInterstitial(); return;
    }
}

void MatchExit::offerAccountLink(const std::string& provider) {
    step("accountLink");
    PlayerManager::burnEvent("askAssociate");
    // MARKED CALL (account-link popups): PopupGoogle ("popup.google.connect",
    // "ui.buttons.connect") named "popup_google_connect", or PopupApple named
    // "popup_apple_connect", with continueExit as its close callback, behind the busy
    // overlay. Until they are there the exit goes on.
    Log::debug("[MatchExit::offerAccountLink] no link popup yet for", provider);
    continueExit();
}

void MatchExit::offerSponsoring() {
    step("sponsoring");
    LoaderFX::start("");
    const double reward = Player::me()->sponsorReward();
    Popup::show(std::make_shared<PopupIncent>("popup.incent.sponsoring", Value::array({reward}), reward),
                fn(this, &MatchExit::onSponsoringAnswer), "popup_incent_sponsoring");
}

void MatchExit::onSponsoringAnswer(const std::vector<Value>& result) {
    LoaderFX::stop();
    if (!result.empty() && ValueUtil::truthy(result[0])) {
        step("invite");
        // MARKED CALL (invitations): "/invite" with continueExit as its close callback
        // once the invitation popup takes one; until then the exit goes on.
        Navigation::go("/invite");
    }
    continueExit();
}

void MatchExit::showInterstitial() {
    step("interstitial");
    // MARKED CALL (top bar): MainHUD::hideBackButton().
    // MARKED CALL (ads facade): when PlayerManager::canDisplayAds(), AdsAPI::skipNextAd is
    // not set and an interstitial is ready for "AfterGame" or "AfterGameInterstitial":
    // AdsAPI::showInterstitial("AfterGame", continueExit), and AD_BACK_MS later
    // MainHUD::setupBackButton(continueExit). Without the facade there is no ad.
    continueExit();
}

void MatchExit::continueExit() {
    if (continued_) return;
    continued_ = true;
    Updater::timer().clearEvents(fn(this, &MatchExit::continueExit));
    step("refresh");
    LoaderFX::start("ui.loading");
    PlayerManager::update(Value::array({"user", "credits", "missions", "stats", "notifs"}),
                          fn(this, &MatchExit::onRefreshed));
}

void MatchExit::onRefreshed() {
    if (finished_) return;
    finished_ = true;
    LoaderFX::stop();
    if (replay_) {
        step("replay");
        Value data = Value::object();
        data["modeId"] = ValueUtil::field(gameData_(), "modeId");
        Navigation::go("/play", data);
    } else {
        step("home");
        Navigation::go("/page/home");
    }
}

}  // namespace zolkavra
