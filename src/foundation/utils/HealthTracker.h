#pragma once
// Keeps a small health record in the local store (global option "health") while the app
// runs: foreground or background, the last tracked view and event, the match mode, and a
// short ring of periodic pulses (frame rate, memory, call time). The record is rewritten
// at every change, so a run that is killed or freezes leaves its last state behind; the
// next run's init finds it still marked "foreground" and reports a freeze.
//
// Off unless the server setting "health.tracker.config" (a JSON text) says
// {"enabled": true}; then optional bufferSize (3), interval (10000 ms) and debug (false).
//
// The app layer fills the hooks (the foundation cannot reach it) and feeds the app status:
//   Main::onAppStatus.add(fn(&HealthTracker::onAppStatus));
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Value.h"

namespace zolkavra {

class HealthTracker {
public:
    static constexpr const char* STORAGE_KEY = "health";
    static constexpr const char* CONFIG_KEY = "health.tracker.config";
    static constexpr int DEFAULT_BUFFER_SIZE = 3;
    static constexpr double DEFAULT_INTERVAL = 10000;

    // The analytics session id of this run; none: "".
    static inline std::function<std::string()> sessionIdSource;
    // Reports the freeze of the previous run through the error service, with that run's
    // last view (empty when it had none). It may call dump(): the store still holds the
    // previous record then.
    static inline std::function<void(const std::string& previousView)> freezeReporter;
    // The call layer's running average call time in ms; none: 0.
    static inline std::function<double()> callTimeSource;

    // Once, after the login. With the tracker enabled: starts the pulse and the frame
    // counter, checks the previous run's record, then starts a new record. Otherwise
    // nothing at all.
    static void init();
    // Sets one field of the record's data and stores the record; nothing until init ran
    // with the tracker enabled.
    static void setData(const std::string& key, const Value& value);
    // The stored record into the log at debug level; nothing until initialised.
    static void dump();

    // The app status: true in the foreground (the pulse goes on with the time it had
    // left), false in the background (the pulse waits). Nothing until initialised.
    static void onAppStatus(bool active);

    static bool initialized();

private:
    static void pulse();
    static void countFrame();
    static void checkPrevious();
};

}  // namespace zolkavra
