/*
 * Turns an error code into a route, a log line, a server report and a toast, in that order. Failed
 * server calls, uncaught runtime errors and manual reports all pass through handleError, where the
 * rule table may replace the caller's level before that level decides the rest. One cooldown flag,
 * closed by sendReport and reopened by a timer event, holds back reports but neither toasts nor
 * routes. A separate timer, started by a press and cleared by a release or pointer-out, opens the
 * report route.
 */
#include "classes/ErrorManager.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "Main.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/SFSManager.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/HealthTracker.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/MouseEvent.h"
#include "platform/core/UncaughtErrorEvent.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Runtime.h"
#include "view/fx/ErrorFX.h"

namespace zolkavra {

using namespace platform;

namespace {

struct Rule {
    std::string_view code;  // upper case
    int level;
    const char* route;  // null: none
};

// Applied to the code in upper case; the level overrides the caller's.
constexpr Rule RULES[] = {
    {"NO_COIN", ErrorManager::LEVEL_IGNORE, "/noCoin"},
    {"NO_TOKEN", ErrorManager::LEVEL_IGNORE, "/noToken"},
    {"VERSION_OUTDATED", ErrorManager::LEVEL_IGNORE, "/newVersion"},
    {"BAD_PSEUDO", ErrorManager::LEVEL_CAUTION, nullptr},
    {"BAD_NETWORK", ErrorManager::LEVEL_CAUTION, nullptr},
    {"MODE_CLOSED", ErrorManager::LEVEL_CAUTION, nullptr},
    {"MODE_NOT_AVAILABLE", ErrorManager::LEVEL_CAUTION, nullptr},
    {"MODE_MAINTENANCE", ErrorManager::LEVEL_CAUTION, nullptr},
    {"NO_NETWORK", ErrorManager::LEVEL_WARNING, nullptr},
    {"BETA_CLOSED", ErrorManager::LEVEL_WARNING, nullptr},
    {"MAINTENANCE", ErrorManager::LEVEL_WARNING, nullptr},
};

// Works on its own copy, so "no_coin" finds the NO_COIN row while handleError keeps the original
// spelling for the log, the report and the toast. Whole codes are compared; a mere prefix does not
// match.
const Rule* ruleFor(std::string code) {
    // toupper is undefined for negative values, hence the unsigned char parameter.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const Rule& r : RULES)
        if (r.code == code) return &r;
    return nullptr;
}

}  // namespace

void ErrorManager::setup() {
    // Listeners are kept once each, so a second setup changes nothing.
    Runtime::get().addEventListener(UncaughtErrorEvent::UNCAUGHT_ERROR, fn(&ErrorManager::handleGlobalErrors));
    Stage* stage = Updater::stage();
    // Without a stage the uncaught-error hook above stays active, but the long press is not
    // available.
    if (!stage) {
        Log::error("[ErrorManager::setup]", "no stage");
        return;
    }
    stage->addEventListener(MouseEvent::MOUSE_DOWN, fn(&ErrorManager::onPress));
    stage->addEventListener(MouseEvent::MOUSE_UP, fn(&ErrorManager::onRelease));
    // Pointer-out cancels the pending timer just as a release does.
    stage->addEventListener(MouseEvent::MOUSE_OUT, fn(&ErrorManager::onRelease));
}

void ErrorManager::handleError(const Value& code, const std::string& category, int level, const Value& message,
                               const Value& params) {
    // A null code becomes an empty text, which skips the table and keeps the caller's level.
    const std::string codeText = code.is_null() ? std::string() : ValueUtil::text(code);
    if (!codeText.empty()) {
        if (const Rule* rule = ruleFor(codeText)) {
            level = rule->level;
            // Must come before the level check: the rows with a route carry LEVEL_IGNORE, so the
            // return below would otherwise skip them.
            if (rule->route) Navigation::go(rule->route, params);
        }
    }
    Log::debug("[ErrorManager::handleError]", codeText, category, level, params);
    if (level == LEVEL_IGNORE) return;
    // Report and toast are decided separately: LEVEL_ERROR (30) reports without a toast, while
    // LEVEL_ERROR2 (40) during a cooldown shows its 6000 ms toast without a report.
    if (level >= LEVEL_ERROR && cooldownOpen_) sendReport(codeText, category, message);
    if (const double duration = toastDuration(level); duration > 0) ErrorFX::show(codeText, duration);
}

void ErrorManager::handleCallError(const Value& error) {
    const Value& code = ValueUtil::field(error, "code");
    // LEVEL_ERROR is only the starting level: the table lowers BAD_NETWORK to LEVEL_CAUTION, which
    // gives a 3000 ms toast and no report.
    if (ValueUtil::truthy(code)) handleError(code, CATEGORY_NETWORK_ERROR, LEVEL_ERROR);
}

void ErrorManager::sendManualReport(const Value& comment) {
    Log::debug("[ErrorManager::sendManualReport]", comment);
    handleError("manual", CATEGORY_MISC, LEVEL_ERROR2, comment);
}

double ErrorManager::toastDuration(int level) {
    switch (level) {
        case LEVEL_CAUTION: return 3000;
        case LEVEL_WARNING:
        case LEVEL_ERROR2: return 6000;
        case LEVEL_FATAL: return 10000;
        default: return 0;
    }
}

bool ErrorManager::canSendReport() { return cooldownOpen_; }

void ErrorManager::sendReport(const std::string& code, const std::string& category, const Value& message) {
    // The health record goes into the log first, so the report carries it.
    HealthTracker::dump();
    Value form = Value::object();
    form["userId"] = Player::me()->userId();
    form["version"] = Main::VERSION;
    form["code"] = code;
    form["category"] = category;
    form["text"] = Log::bufferToString();
    form["message"] = message;
    form["gameId"] = SFSManager::lastGameId();
    // No callbacks: a failed report is neither retried nor shown.
    CallManager::httpPost(Config::getStr(SEND_URL_KEY, SEND_URL_DEFAULT), form);
    // Closed as soon as the post is issued, without waiting for an answer, so a burst of errors
    // yields one report. With the default of 60000 ms, an error 20 seconds later is not reported.
    cooldownOpen_ = false;
    Updater::timer().addEventFromNow(Config::getNum(SEND_COOLDOWN_KEY, SEND_COOLDOWN_DEFAULT),
                                     fn(&ErrorManager::openCooldown));
}

void ErrorManager::openCooldown() { cooldownOpen_ = true; }

void ErrorManager::handleGlobalErrors(Event& e) {
    auto* error = e.as<UncaughtErrorEvent>();
    if (!error) return;
    Log::error("[ErrorManager::handleGlobalErrors]", error->stackTrace);
    // Taken over here: no system error dialog, and the app runs on.
    e.preventDefault();
    handleError(error->errorID, CATEGORY_RUNTIME_ERROR, LEVEL_ERROR);
}

void ErrorManager::onPress(Event&) {
    Updater::timer().addEventFromNow(Config::getNum(MANUAL_DELAY_KEY, MANUAL_DELAY_DEFAULT),
                                     fn(&ErrorManager::openManualReport));
}

// The pending event is found by its callback, so this must name the same method that onPress
// scheduled.
void ErrorManager::onRelease(Event&) { Updater::timer().clearEvents(fn(&ErrorManager::openManualReport)); }

void ErrorManager::openManualReport() { Navigation::go(REPORT_ROUTE); }

}  // namespace zolkavra
