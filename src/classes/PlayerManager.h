#pragma once
// The player's state as the game's API server holds it, mirrored for the run: the local
// player's record (Player::me()) and the blocks of "/user/me" (credits, statistics,
// missions, messages, news, one-time events, A/B tests, friends), the game modes, and
// the calls that change that state on the server. The app computes no balance of its
// own: every change is asked of the server and the next answer shows it. Screens read
// the fields here and redraw on Player::updated.
//
// Every refresh ends in its own callback: update()'s callback runs once for the answer
// of its own request, after Player::updated on success, and also when the request
// failed, so a caller waiting for a refresh never hangs.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Fn.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class PlayerManager {
public:
    // Missions by their modeId.
    static constexpr const char* MISSION_MODES[] = {"global", "panic", "chaos"};
    // "/user/me" with an empty answer fails with this.
    static constexpr int ERROR_NO_DATA = 99;
    static constexpr const char* ERROR_NO_DATA_MSG = "no_data";
    static constexpr const char* SWITCH_LANGUAGE_FAILED = "switch_language_failed";
    // The events in use.
    static constexpr const char* EVENT_TUTO_INTRO = "tutoIntro";
    static constexpr const char* EVENT_TUTO_AVATAR = "tutoAvatar";
    static constexpr const char* EVENT_TUTO_MISSION = "tutoMission";
    static constexpr const char* EVENT_ASK_ASSOCIATE = "askAssociate";
    static constexpr double PICTURE_TIMEOUT_MS = 5000;
    static constexpr const char* PICTURE_LOADER = "picture";
    static constexpr double EVOLUTION_DELAY_MS = 1000;

    // The login's player load: Player::me()'s userId, then the whole "/user/me". Exactly
    // one of the callbacks runs, for this request's own answer.
    static void load(int userId, Fn<void()> onSuccess = nullptr, Fn<void(const std::string& code)> onError = nullptr);
    // Asks "/user/me" for the listed blocks (a list of names, or null for all). The
    // callback runs once this request has its answer, success or failure.
    static void update(const Value& filters = nullptr, Fn<void()> callback = nullptr);

    // Whole seconds until the next token; 0 when tokens have no limit or none is pending.
    static int getNextTokenDelay();

    // Saves pseudo, avatar and evolution; then, unless "picture.save" is false, the
    // profile picture. onSuccess gets the upload's answer, or its error: the avatar is
    // saved either way. onError gets the error of the avatar itself.
    static void saveAvatar(Fn<void(const Value&)> onSuccess = nullptr, Fn<void(const Value&)> onError = nullptr);
    // Posts a PNG as the profile picture on its own loader; onDone gets the answer or the error.
    static void uploadPicture(const std::string& png, Fn<void(const Value&)> onDone = nullptr);
    // On success the user block is refreshed (it carries the new language), then the callback.
    static void switchLanguage(const std::string& language, const std::string& country, Fn<void()> callback = nullptr);

    // The counter of a one-time event; 0 when it has not happened.
    static int getEvent(const std::string& name);
    // Sets a one-time event that is not set yet, at once and on the server; the callback
    // runs after the answer (either), or at once when the event was set already.
    static void burnEvent(const std::string& name, int value = 1, Fn<void()> callback = nullptr);
    // A tester's gift; the answer goes to the callback (default: a credits refresh).
    static void getFreeCoins(int amount, Fn<void(const Value&)> callback = nullptr);
    // A full token refill for refillPrice coins, or the out-of-coins popup when short.
    static bool refillTokens();
    // Tester actions; nothing outside tester mode.
    static void resetMissions();
    static void forgetDevice();

    // Closes the first done mission that is not closed yet; false when there is none.
    static bool checkMissionsCompleted();
    // Marks the mission closed at once and claims it; on success the mission-complete
    // popup, then a refresh and onMissionCompleted.
    static void closeMission(const Value& mission);
    // Reloads the modes; a mode that changes status later reloads them then.
    static void loadModes();
    // Whether a new evolution stage waits to be celebrated; the ceremony starts 1000 ms later.
    static bool checkEvolution();
    // Rates the app (comment and reward only when given). When the server asks for a
    // store rating, a yes/no popup first; the callback gets the answer of it (yes or
    // no), or nothing otherwise. A failed request calls nothing.
    static void rateApp(int rate, const Value& comment = nullptr, const Value& reward = nullptr,
                        Fn<void(std::optional<bool> yes)> callback = nullptr);
    // Posts the pending invoke data once logged in; the answer or the error goes to the
    // callback. Data that fails to go comes back for the next try.
    static void sendInvokeData(Fn<void(const Value&)> callback = nullptr);

    static bool canDisplayAds();
    static bool canWatchVideo();
    static bool canRateApp();
    // The rating popup's variant: "rate.forceMode" of the configuration, when set, first
    // replaces the A/B test value RATE_DISPLAY.
    static std::string rateDisplay();

    // The ids of the missions already seen (per user).
    static Value viewedMissions();
    static void setViewedMissions(const Value& ids);

    static std::int32_t nbCoins() { return nbCoins_; }
    // The avatar editor lowers it at once when it buys an item.
    static void setNbCoins(std::int32_t coins) { nbCoins_ = coins; }
    static std::int32_t nbTokens() { return nbTokens_; }
    static std::int32_t maxTokens() { return maxTokens_; }
    static std::int32_t refillPrice() { return refillPrice_; }
    // App clock (Updater::totalTime) of the next token; 0: none pending.
    static double dtNextToken() { return dtNextToken_; }
    static const Value& stats() { return stats_; }
    static const Value& missions() { return missions_; }
    static const Value& messages() { return messages_; }
    // The home page takes each message off the list as it shows it.
    static void setMessages(Value messages) { messages_ = std::move(messages); }
    static const Value& news() { return news_; }
    static const Value& events() { return events_; }
    static const Value& abtests() { return abtests_; }
    static const Value& friends() { return friends_; }
    // The match screen clears the friends' local flag "notified".
    static void setFriends(Value friends) { friends_ = std::move(friends); }
    static const Value& modes() { return modes_; }

    // A failed "/user/me", with the error's code as text.
    static inline Signal<const std::string&> onError;
    static inline Signal<> onModesUpdated;
    static inline Signal<> onMissionCompleted;

private:
    static void request(const Value& filters, Fn<void()> onSuccess, Fn<void(const std::string&)> onFail);
    static void applyAnswer(const Value& answer);
    static void applyCredits(const Value& credits);
    static void applyUser(const Value& user);
    static Value withTitles(const Value& missions);
    static void refreshCredits();
    static void startEvolution();
    static void onEvolutionEnded();
    static void onMissionClosed(const Value& mission);
    static bool isLoggedIn();
    static void askYesNo(const std::string& textId, const std::string& name, Fn<void(bool yes)> answer);

    static inline std::int32_t nbCoins_ = 0;
    static inline std::int32_t nbTokens_ = 0;
    static inline std::int32_t maxTokens_ = 3;
    static inline std::int32_t refillPrice_ = 60;
    static inline double dtNextToken_ = 0;
    static inline Value stats_ = Value::object();
    static inline Value missions_;
    static inline Value messages_;
    static inline Value news_;
    static inline Value events_;
    static inline Value abtests_ = Value::object();
    static inline Value friends_;
    static inline Value modes_;
};

}  // namespace zolkavra
