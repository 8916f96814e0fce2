#pragma once
// The error service: every failure that the app shows or reports ends in handleError. A
// few server codes become routes (out of coins, out of tokens, outdated version) or get a
// fixed level; the level decides the toast (ErrorFX) and, from LEVEL_ERROR up, a report
// with the app's log posted to the server, at most one per cooldown. It also takes over
// the runtime's uncaught errors, and a press held still anywhere for "errors.manual.delay"
// ms opens the report popup. It never retries anything: callers do.
//
// Settings (read at each use): "errors.send_url" ("sendError"), "errors.send_cooldown"
// (60000 ms without reports after one was sent), "errors.manual.delay" (10000 ms).
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Value.h"

namespace zolkavra {

class ErrorManager {
public:
    static constexpr const char* CATEGORY_MISC = "misc";
    static constexpr const char* CATEGORY_RUNTIME_ERROR = "runtime";
    static constexpr const char* CATEGORY_JOIN_ERROR = "join";
    static constexpr const char* CATEGORY_GAME_ERROR = "game";
    static constexpr const char* CATEGORY_LOAD_ERROR = "load";
    static constexpr const char* CATEGORY_NETWORK_ERROR = "network";

    // Levels and what they do: toast ms / report.
    static constexpr int LEVEL_IGNORE = 0;     // nothing at all
    static constexpr int LEVEL_CAUTION = 10;   // 3000 / no
    static constexpr int LEVEL_WARNING = 20;   // 6000 / no
    static constexpr int LEVEL_ERROR = 30;     // none / yes
    static constexpr int LEVEL_ERROR2 = 40;    // 6000 / yes
    static constexpr int LEVEL_FATAL = 50;     // 10000 / yes

    static constexpr const char* SEND_URL_KEY = "errors.send_url";
    static constexpr const char* SEND_URL_DEFAULT = "sendError";
    static constexpr const char* SEND_COOLDOWN_KEY = "errors.send_cooldown";
    static constexpr double SEND_COOLDOWN_DEFAULT = 60000;
    static constexpr const char* MANUAL_DELAY_KEY = "errors.manual.delay";
    static constexpr double MANUAL_DELAY_DEFAULT = 10000;
    static constexpr const char* REPORT_ROUTE = "/report";

    // Once at start-up, after the frame loop: the uncaught-error hook, and the press,
    // release and pointer-out listeners of the long press on the stage.
    static void setup();

    // The one entry. `code` is a text or a number (used as its decimal text); the code
    // table is looked up in upper case and overrides `level`, while the toast shows the
    // key "errors." + the code as given. `message` goes with the report (null: "null"),
    // `params` to a route of the table.
    static void handleError(const Value& code, const std::string& category = CATEGORY_MISC,
                            int level = LEVEL_CAUTION, const Value& message = nullptr,
                            const Value& params = nullptr);
    // Error callback of a server call: a truthy code is reported at LEVEL_ERROR in the
    // network category; a time-out (code 0) is not.
    static void handleCallError(const Value& error);
    // The report popup's send: a report (under the cooldown) and a 6000 ms toast.
    static void sendManualReport(const Value& comment = nullptr);

    // The toast's time in ms for a level; 0: no toast.
    static double toastDuration(int level);
    // Whether a report would be sent now (the cooldown is open).
    static bool canSendReport();

private:
    static void handleGlobalErrors(platform::Event& e);
    static void onPress(platform::Event& e);
    static void onRelease(platform::Event& e);
    static void openManualReport();
    static void openCooldown();
    static void sendReport(const std::string& code, const std::string& category, const Value& message);

    static inline bool cooldownOpen_ = true;
};

}  // namespace zolkavra
