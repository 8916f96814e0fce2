/*
 * Holds the local player's server-side state and runs the account actions around it. A load or
 * refresh posts to /user/me; the blocks of the answer are spread over the credits, Player::me()
 * and the shared lists, then listeners are told, then the caller's callback runs. Several actions
 * do not work out the new state themselves: they post a request and then refresh the blocks it
 * touched. Timers on Updater reload the credits when a token falls due and the game modes when a
 * waiting time ends. Due times are kept as points on the Updater::totalTime() clock, in
 * milliseconds, not as time left.
 */
#include "classes/PlayerManager.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Main.h"
#include "classes/ErrorManager.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/Popup.h"
#include "classes/tracker/TrackerAPI.h"
#include "classes/social/SocialAPI.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/runtime/PageBridge.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra {

namespace {

const Value& field(const Value& record, const char* key) { return ValueUtil::field(record, key); }

// The "filters" field: the block names joined by ",", or null for every block.
Value filtersField(const Value& filters) {
    // A filter that is no list goes out as its text. An empty list gives an empty text, which is
    // not the same as the null for every block.
    if (!filters.is_array()) return filters.is_null() ? Value() : Value(ValueUtil::text(filters));
    std::string joined;
    for (const Value& name : filters) {
        if (!joined.empty()) joined += ",";
        joined += ValueUtil::text(name);
    }
    return joined;
}

// A block that replaces its field whole; one of the wrong kind leaves the field's default.
void replaceBlock(Value& target, const Value& answer, const char* name, bool isList, const Value& fallback) {
    // An absent block leaves the field as it was, so a refresh of the credits alone does not wipe
    // missions or friends. A block present as null resets the field to its fallback without an
    // error.
    if (!answer.contains(name)) return;
    const Value& block = answer[name];
    if (isList ? block.is_array() : block.is_object()) {
        target = block;
        return;
    }
    if (!block.is_null()) Log::error("[PlayerManager::update] bad block", name);
    target = fallback;
}

// A server switch that equals true (1 counts, as a number or its text).
bool switchOn(const Value& v) {
    if (v.is_boolean()) return v.get<bool>();
    // 1, 1.0 and "1" are on, while 2 is off. Null, lists and records fall through to off.
    if (v.is_number() || v.is_string()) return ValueUtil::number(v) == 1.0;
    return false;
}

// Read from the player at each call, so a new user block takes effect at the next question.
bool featureOn(const char* name) { return switchOn(field(Player::me()->features(), name)); }

// The profile picture as PNG bytes; empty while there is none to send.
std::string profilePicture() {
    // The 200x200 selfie of a temporary PlayerAvatar of Player::me() (scale 3.8, context
    // "selfie", disposed once drawn), encoded as PNG, joins here.
    return {};
}

// Builds the filter list that filtersField() joins: "user" and "credits" go out as "user,credits".
Value list(std::initializer_list<const char*> names) {
    Value out = Value::array();
    for (const char* n : names) out.push_back(n);
    return out;
}

}  // namespace

// --- the player load and refreshes

void PlayerManager::load(int userId, Fn<void()> onSuccess, Fn<void(const std::string&)> onError) {
    // The setter does not dispatch; listeners hear of the new id once the answer has been applied.
    Player::me()->setUserId(userId);
    request(nullptr, std::move(onSuccess), std::move(onError));
}

void PlayerManager::update(const Value& filters, Fn<void()> callback) {
    // The callback is this request's own: it runs for this answer, whichever it is.
    Fn<void(const std::string&)> onFail;
    // A failure runs the same callback, so a caller waiting for the refresh goes on either way.
    // The error code still reaches the onError listeners.
    if (callback) onFail = [callback](const std::string&) { callback(); };
    request(filters, callback, std::move(onFail));
}

void PlayerManager::request(const Value& filters, Fn<void()> onSuccess, Fn<void(const std::string&)> onFail) {
    // Used both for a failed call and for an answer without data. The onError listeners hear the
    // code before the caller's own handler does.
    auto fail = [onFail](const Value& error) {
        const std::string code = ValueUtil::text(field(error, "code"));
        Log::warning("[PlayerManager::update] failed", code);
        onError.dispatch(code);
        if (onFail) onFail(code);
    };
    auto complete = [onSuccess, fail](const Value& answer) {
        // An empty record counts as a failure too. Null and the empty text are expected forms of
        // "no data" and are not logged; another kind of non-record is.
        if (!answer.is_object() || answer.empty()) {
            if (!answer.is_object() && !answer.is_null() && answer != "")
                Log::error("[PlayerManager::update] answer is no record");
            fail({{"msg", ERROR_NO_DATA_MSG}, {"code", ERROR_NO_DATA}});
            return;
        }
        // The blocks are applied before the dispatch, so a listener finds credits, missions and
        // player from the same answer. The signal goes out even when the answer held no user
        // block.
        applyAnswer(answer);
        Player::updated.dispatch();
        if (onSuccess) onSuccess();
    };
    CallManager::httpPost("/user/me", {{"filters", filtersField(filters)}}, complete, fail);
}

void PlayerManager::applyAnswer(const Value& answer) {
    if (answer.contains("credits")) applyCredits(answer["credits"]);
    if (answer.contains("user")) applyUser(answer["user"]);
    replaceBlock(stats_, answer, "stats", false, Value::object());
    replaceBlock(messages_, answer, "messages", true, nullptr);
    // The check keeps withTitles() to lists that have just arrived; an answer without missions
    // leaves the titled list alone.
    if (answer.contains("missions")) {
        replaceBlock(missions_, answer, "missions", true, nullptr);
        if (missions_.is_array()) missions_ = withTitles(missions_);
    }
    // This replaces the whole record, including marks that burnEvent() set locally.
    replaceBlock(events_, answer, "events", false, nullptr);
    replaceBlock(news_, answer, "news", true, nullptr);
    // NotifAPI::updatePermissions(answer["permissions"], false) joins here, stored without being sent back.
    // NotifAPI::scheduleLocalNotifs(answer["notifs"]) joins here.
    replaceBlock(abtests_, answer, "abtests", false, Value::object());
    replaceBlock(friends_, answer, "friends", true, nullptr);
}

void PlayerManager::applyCredits(const Value& credits) {
    if (!credits.is_object()) {
        Log::error("[PlayerManager::update] bad block", "credits");
        return;
    }
    nbCoins_ = Player::toInt(field(credits, "coins"));
    nbTokens_ = Player::toInt(field(credits, "tokens"));
    refillPrice_ = Player::toInt(field(credits, "refillPrice"));
    // A missing maximum means 3, but a 0 that was sent stays 0 and makes getNextTokenDelay()
    // report no wait.
    maxTokens_ = credits.contains("maxTokens") ? Player::toInt(credits["maxTokens"]) : 3;
    const double seconds = Player::toNumber(field(credits, "dtNextToken"));
    // The server gives seconds from now, stored here as a point in time: at clock 10000 a value of
    // 90 becomes 100000. 0 stands for "no token due", which is also what NaN and infinity become.
    dtNextToken_ = seconds != 0 && std::isfinite(seconds) ? Updater::totalTime() + seconds * 1000 : 0;

    // One refresh at most, up to a second before the token is due.
    Updater::timer().clearEvents(fn(&PlayerManager::refreshCredits));
    if (const int delay = getNextTokenDelay(); delay > 0)
        Updater::timer().addEventFromNow(delay * 1000.0, fn(&PlayerManager::refreshCredits));
}

void PlayerManager::applyUser(const Value& user) {
    if (!user.is_object()) {
        Log::error("[PlayerManager::update] bad block", "user");
        return;
    }
    // Dispatching is off because request() dispatches once, after the remaining blocks are in
    // place.
    Player::me()->update(user, false);
    const Value& nameSpace = field(user, "nameSpace");
    // A user without a name space must not keep the one stored earlier, so null deletes the
    // option.
    if (nameSpace.is_null()) LocalStorage::deleteGlobalOption("namespace");
    else LocalStorage::setGlobalOption("namespace", nameSpace);

    const Value& language = field(user, "language");
    if (!language.is_string() || language.get_ref<const std::string&>().empty()) return;
    // Refreshes usually bring the language already in use; stopping here spares reloading texts
    // and config each time.
    if (language.get_ref<const std::string&>() == I18N::userLanguage()) return;
    // The language is set first because the page call below reads it back from I18N, and the texts
    // are applied again after the change.
    I18N::setUserLanguage(language.get<std::string>());
    TextUtil::applyAllTexts();
    Config::load("config");
    if (platform::PageBridge::available())
        platform::PageBridge::call("updateLanguage", {I18N::userLanguage(), I18N::deviceCountry()});
}

// Adds the text keys for a mission's title and description. With mode name M and activity A they
// are mission.M.title and mission.M.A.title. Entries that are no records are dropped, so the
// result can be shorter than the input.
Value PlayerManager::withTitles(const Value& missions) {
    Value out = Value::array();
    for (const Value& entry : missions) {
        if (!entry.is_object()) {
            Log::error("[PlayerManager::update] mission is no record");
            continue;
        }
        Value mission = entry;
        // This refers into mission, so its last use comes before the new keys are added below.
        const Value& modeId = field(mission, "modeId");
        const double id = ValueUtil::number(modeId).value_or(-1);
        std::string mode;
        // The id must be a whole number inside the table. 1.5, a negative id or one past the end
        // gives a warning, and the mission stays in the list with the raw id in its keys.
        if (id >= 0 && id < std::size(MISSION_MODES) && id == std::trunc(id)) {
            mode = MISSION_MODES[static_cast<std::size_t>(id)];
        } else {
            Log::warning("[PlayerManager::update] unknown mission mode", ValueUtil::text(modeId));
            mode = ValueUtil::text(modeId);
        }
        mission["title"] = "mission." + mode + ".title";
        mission["desc"] = "mission." + mode + "." + ValueUtil::text(field(mission, "activity")) + ".title";
        out.push_back(std::move(mission));
    }
    return out;
}

void PlayerManager::refreshCredits() {
    // Drops a planned refresh when this is called directly; the credits in the answer plan the
    // next one.
    Updater::timer().clearEvents(fn(&PlayerManager::refreshCredits));
    update(list({"credits"}));
}

// Whole seconds until the next token, cut down: 90500 ms left gives 90. 0 means there is nothing
// to wait for, whether no token is due, the time has passed or less than a second is left.
int PlayerManager::getNextTokenDelay() {
    if (maxTokens_ == 0 || dtNextToken_ == 0) return 0;
    const double left = dtNextToken_ - Updater::totalTime();
    if (!(left > 0)) return 0;
    // The cap comes before the cast because a double beyond the int range has no defined
    // conversion.
    return static_cast<int>(std::fmin(left / 1000, std::numeric_limits<int>::max()));
}

// --- avatar, picture, language

void PlayerManager::saveAvatar(Fn<void(const Value&)> onSuccess, Fn<void(const Value&)> onError) {
    auto me = Player::me();
    // The values are taken now, so a change made while the request runs is not part of this save.
    const Value params = {{"pseudo", me->pseudo()}, {"avatar", me->avatar()}, {"evol", me->evol()}};
    auto saved = [onSuccess](const Value& answer) {
        if (!Config::getBoolean("picture.save", true)) {
            if (onSuccess) onSuccess(answer);
            return;
        }
        const std::string png = profilePicture();
        // Without a picture onSuccess gets the answer of the avatar save; after an upload it gets
        // the upload's answer or error instead.
        if (png.empty()) {
            if (onSuccess) onSuccess(answer);
            return;
        }
        uploadPicture(png, onSuccess);
    };
    auto failed = [onError](const Value& error) {
        if (onError) onError(error);
    };
    CallManager::httpPost("/user/saveAvatar", params, saved, failed);
}

void PlayerManager::uploadPicture(const std::string& png, Fn<void(const Value&)> onDone) {
    // The avatar is saved already: a failed upload ends like a good one, with its error.
    auto done = [onDone](const Value& answerOrError) {
        if (onDone) onDone(answerOrError);
    };
    // PNG bytes are not valid UTF-8 text, so they travel as a binary value. The same handler
    // serves success and failure.
    CallManager::postData("/user/savePicture", Value::binary(std::vector<std::uint8_t>(png.begin(), png.end())),
                          "image/png", done, done, {{"loaderId", PICTURE_LOADER}, {"timeout", PICTURE_TIMEOUT_MS}});
}

// The language in use is not changed here. After the server accepts it, the refreshed user block
// carries it and applyUser() makes the switch. The callback runs after that refresh, or after the
// error has been handled.
void PlayerManager::switchLanguage(const std::string& language, const std::string& country, Fn<void()> callback) {
    CallManager::httpPost(
        "/user/switchLanguage", {{"language", language}, {"country", country}},
        [callback](const Value&) { update(list({"user"}), callback); },
        [callback](const Value&) {
            ErrorManager::handleError(SWITCH_LANGUAGE_FAILED);
            if (callback) callback();
        });
}

// --- events, coins, tokens

int PlayerManager::getEvent(const std::string& name) {
    // 0 stands for an event not yet burnt, an unknown name, and events that have not been loaded.
    if (!events_.is_object()) return 0;
    auto it = events_.find(name);
    return it == events_.end() ? 0 : Player::toInt(*it);
}

void PlayerManager::burnEvent(const std::string& name, int value, Fn<void()> callback) {
    // A burn before the first events block still needs a record to hold its mark.
    if (!events_.is_object()) events_ = Value::object();
    // The first non-zero value stays. Burning with 1 and later with 2 keeps 1 and sends no second
    // request, yet the callback still runs.
    if (getEvent(name) != 0) {
        if (callback) callback();
        return;
    }
    // Seen at once, before the server answers; kept even when the request fails.
    events_[name] = value;
    auto done = [callback](const Value&) {
        if (callback) callback();
    };
    CallManager::httpPost("/user/burnEvent", {{"name", name}, {"value", value}}, done, done);
}

void PlayerManager::getFreeCoins(int amount, Fn<void(const Value&)> callback) {
    CallManager::httpPost("/user/freeCoins", {{"amount", amount}}, [callback](const Value& answer) {
        // A caller with a callback takes over: it gets the raw answer, and the credits are not
        // refreshed here.
        if (callback) callback(answer);
        else update(list({"credits"}));
    });
}

bool PlayerManager::refillTokens() {
    // Exactly enough is enough: 50 coins pay a price of 50. True means the request went out, not
    // that the tokens have arrived.
    if (nbCoins_ < refillPrice_) {
        Navigation::go("/noCoin");
        return false;
    }
    // Coins are not lowered here: the refreshed credits show the new balance.
    CallManager::httpPost(
        "/user/refillTokens", nullptr, [](const Value&) { update(list({"credits"})); },
        [](const Value& error) { ErrorManager::handleError(field(error, "msg")); });
    // The "facebook" account API's app event "fb_mobile_spent_credits" (value refillPrice,
    // {fb_content_type: "COIN", fb_content_id: "refill"}) joins here.
    return true;
}

// --- tester actions

void PlayerManager::resetMissions() {
    if (!Config::trusted()) return;
    // With the stored value gone, the next checkEvolution() uses the current maxEvol as its
    // starting point and reports no rise.
    LocalStorage::deleteUserOption("maxEvol");
    LocalStorage::deleteUserOption("viewedMissions");
    CallManager::httpPost(
        "/user/resetMissions", nullptr, [](const Value&) { update(); }, fn(&ErrorManager::handleCallError));
}

void PlayerManager::forgetDevice() {
    if (!Config::trusted()) return;
    // The steps are chained: the confirmation, the server's answer, the logout of the accounts,
    // then the exit. A "no" or a failed request stops before the logout.
    askYesNo("popup.forget_device.confirm", "popup_forget_device_confirm", [](bool yes) {
        if (!yes) return;
        CallManager::httpPost(
            "/user/forgetDevice", {{"hardDeviceId", Device::id()}},
            [](const Value&) {
                // Every connected account API logs out first.
                SocialAPI::logoutAll([] {
                    // Looked up when the logout ends, since the instance may be gone by then.
                    if (auto* main = Main::instance()) main->exit(false);
                });
            },
            fn(&ErrorManager::handleCallError));
    });
}

void PlayerManager::askYesNo(const std::string& textId, const std::string& name, Fn<void(bool)> answer) {
    // No result (the back key) counts as no.
    Popup::show(
        std::make_shared<PopupYesNo>(textId),
        [answer](const std::vector<Value>& results) { answer(!results.empty() && results[0] == true); }, name);
}

// --- missions, modes, evolution

bool PlayerManager::checkMissionsCompleted() {
    // Closes at most one mission per call and returns true for it; further completed ones wait for
    // later calls.
    if (!missions_.is_array()) return false;
    for (const Value& mission : missions_) {
        if (!mission.is_object() || ValueUtil::truthy(field(mission, "closed"))) continue;
        // percent is a fraction, so 1 is complete and 0.99 is not. The negated test also skips NaN
        // from an unreadable value.
        if (!(Player::toNumber(field(mission, "percent")) >= 1)) continue;
        const Value copy = mission;  // closeMission marks the entry in the list
        closeMission(copy);
        return true;
    }
    return false;
}

void PlayerManager::closeMission(const Value& mission) {
    // A copy, because the loop below writes into the list. Marking before the request keeps
    // checkMissionsCompleted() from choosing the same mission while the answer is pending.
    const Value missionId = field(mission, "missionId");
    // Closed at once; the next missions block tells what the server made of it.
    if (missions_.is_array())
        for (Value& m : missions_)
            if (m.is_object() && field(m, "missionId") == missionId) m["closed"] = true;
    CallManager::httpPost(
        "/user/closeMission", {{"missionId", missionId}, {"force", Config::trusted() ? "Y" : "N"}},
        [mission](const Value&) { onMissionClosed(mission); }, fn(&ErrorManager::handleCallError));
}

// Runs once the server has closed the mission. update() calls its callback on failure too, so
// onMissionCompleted goes out even when the refresh fails.
void PlayerManager::onMissionClosed(const Value& mission) {
    TrackerAPI::trackEvent("mission", "complete", ValueUtil::text(field(mission, "missionId")),
                           Player::me()->level());
    // The mission-complete popup of this mission (named "popup_mission_complete") joins
    // here; what follows runs when it closes.
    update(list({"user", "missions", "credits"}), [] { onMissionCompleted.dispatch(); });
}

void PlayerManager::loadModes() {
    // Planned reloads are dropped first, since the answer to this one plans its own.
    Updater::timer().clearEvents(fn(&PlayerManager::loadModes));
    auto loaded = [](const Value& answer) {
        if (!answer.is_object()) {
            Log::error("[PlayerManager::loadModes] answer is no record");
            return;
        }
        Value modes = answer;
        const double now = Updater::totalTime();
        for (auto it = modes.begin(); it != modes.end(); ++it) {
            Value& mode = *it;
            if (!mode.is_object()) continue;
            // Here the modes are opened with no time left, so the check below plans no reload for
            // them.
            if (Config::trusted()) {
                mode["status"] = "OPENED";
                mode["timeLeft"] = 0;
            }
            // timeLeft is in seconds from now. At clock 5000 a value of 60 gives dtNext 65000 and
            // a reload in 60000 ms. Zero, negative and unreadable values are passed over.
            const double left = Player::toNumber(field(mode, "timeLeft"));
            if (!(left > 0)) continue;
            mode["dtNext"] = now + left * 1000;
            // The first reload to run cancels the others.
            Updater::timer().addEventFromNow(left * 1000, fn(&PlayerManager::loadModes));
        }
        // The list is swapped in whole before the signal, so listeners read the new modes. A bad
        // answer returns earlier and leaves the old ones.
        modes_ = std::move(modes);
        onModesUpdated.dispatch();
    };
    CallManager::httpPost("/game/modes", nullptr, loaded, fn(&ErrorManager::handleCallError));
}

// True when maxEvol has risen since the last check. With 2 stored and 3 reached it returns true
// and plans the ceremony; the next call compares 3 with 3 and returns false. With nothing stored
// the current value is the default, so a first check reports no rise.
bool PlayerManager::checkEvolution() {
    const double reached = Player::me()->maxEvol();
    const double stored = Player::toNumber(LocalStorage::getUserOption("maxEvol", reached));
    // Stored before the comparison returns, so one rise is reported once even if the ceremony does
    // not get to run.
    LocalStorage::setUserOption("maxEvol", reached);
    if (!(stored < reached)) return false;
    Updater::timer().addEventFromNow(EVOLUTION_DELAY_MS, fn(&PlayerManager::startEvolution));
    return true;
}

void PlayerManager::startEvolution() {
    // The evolution ceremony effect joins here; onEvolutionEnded runs when it ends.
    onEvolutionEnded();
}

void PlayerManager::onEvolutionEnded() {
    auto me = Player::me();
    // evol catches up with maxEvol before saveAvatar(), which sends evol along. This update
    // dispatches, so displays of the local player follow.
    me->update({{"evol", me->maxEvol()}});
    saveAvatar();
}

// --- rating, invoke data, switches

void PlayerManager::rateApp(int rate, const Value& comment, const Value& reward,
                            Fn<void(std::optional<bool>)> callback) {
    Value params = {{"rate", rate}, {"comment", comment}};
    // The reward key is left out when there is none, while comment is sent even as null.
    if (!reward.is_null()) params["reward"] = reward;
    CallManager::httpPost("/user/rateApp", params, [callback](const Value& answer) {
        // An empty optional tells the caller that the store question was not asked; otherwise the
        // callback gets the player's yes or no.
        if (!ValueUtil::truthy(field(answer, "hardRate")) || !Device::isMobile()) {
            if (callback) callback(std::nullopt);
            return;
        }
        TrackerAPI::trackView("popup", "open", "appStore");
        askYesNo("popup.rate.appstore", "popup_rate_appstore", [callback](bool yes) {
            TrackerAPI::trackView("popupAppStore", "result", yes ? "yes" : "no");
            if (yes) Navigation::go("/go/appstore");
            if (callback) callback(yes);
        });
    });
}

// An authKey header with an empty value counts as logged out.
bool PlayerManager::isLoggedIn() {
    // The login's auth key is among the shared headers from the login on.
    for (const auto& [name, value] : CallManager::headers)
        if (name == "authKey" && !value.empty()) return true;
    return false;
}

void PlayerManager::sendInvokeData(Fn<void(const Value&)> callback) {
    Main* main = Main::instance();
    // With nothing to send, or no login yet, this returns without running the callback.
    if (!main || !isLoggedIn() || !main->invokeData.is_object()) return;
    // The data is taken out before the request, so a second call in the meantime finds no record
    // and does not send it twice.
    const Value data = std::move(main->invokeData);
    main->invokeData = nullptr;
    auto sent = [callback](const Value& answer) {
        if (callback) callback(answer);
    };
    auto failed = [callback, data](const Value& error) {
        // The deep link is not lost: it waits for the next try, unless a newer one came.
        if (Main* m = Main::instance(); m && m->invokeData.is_null()) m->invokeData = data;
        if (callback) callback(error);
    };
    CallManager::httpPost("/user/setInvokeData", data, sent, failed);
}

bool PlayerManager::canDisplayAds() { return featureOn("displayAds"); }

bool PlayerManager::canWatchVideo() { return featureOn("watchVideo"); }

// The store question makes sense on a mobile device alone, whatever the server's switch says.
bool PlayerManager::canRateApp() { return Device::isMobile() && featureOn("rateApp"); }

std::string PlayerManager::rateDisplay() {
    // The forced mode is written into this record, so it has to be one first.
    if (!abtests_.is_object()) abtests_ = Value::object();
    // A configured mode replaces the server's choice inside abtests_. It is written again at each
    // call, so it also holds after a new abtests block.
    if (Config::exists("rate.forceMode")) abtests_["RATE_DISPLAY"] = Config::getObject("rate.forceMode");
    const Value& mode = field(abtests_, "RATE_DISPLAY");
    return mode.is_null() ? std::string() : ValueUtil::text(mode);
}

Value PlayerManager::viewedMissions() {
    Value ids = LocalStorage::getUserOption("viewedMissions", Value::array());
    // A stored value of another kind counts as no missions viewed, so callers can rely on a list.
    return ids.is_array() ? ids : Value::array();
}

// Replaces the stored list whole; a caller adding one id has to pass the earlier ones too.
void PlayerManager::setViewedMissions(const Value& ids) { LocalStorage::setUserOption("viewedMissions", ids); }

}  // namespace zolkavra
