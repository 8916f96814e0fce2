#pragma once
// The analytics facade. It makes the run's session id, keeps the trackers in their
// order ("ga", "gameanalytics", "internal"), passes every view and event to each of
// them and finds the install referrer.
//
//   TrackerAPI::trackView("page", "enter", "home");
//   TrackerAPI::trackEvent("mission", "complete", missionId, level);
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tracker.h"
#include "platform/core/Value.h"

namespace zolkavra {

class TrackerAPI {
public:
    static constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();

    // The app's first act: makes the session id (once per run).
    static void earlySetup();
    // Epoch ms in base 36, then floor(random × 36^4) in base 36, upper-cased, unpadded.
    static const std::string& sessionId();
    static std::string makeSessionId(double epochMs, double random);

    // After the local store opens: makes the trackers in order, runs each one's setup,
    // then tracks the view ("app", "start"). Once per run.
    static void setup();
    // After the server configuration: each tracker reads its settings; then the install
    // referrer, when there is one, goes to every tracker.
    static void init();

    static void trackEvent(const std::string& category, const std::string& action, const std::string& label = "",
                           double value = NO_VALUE, const Value& extra = nullptr);
    static void trackView(const std::string& category, const std::string& action, const std::string& label = "",
                          double value = NO_VALUE, const Value& extra = nullptr);

    // The start parameter "referrer", else the first tracker's answer that is not
    // empty, else none.
    static std::optional<std::string> getInstallReferrer();
    static void setInstallReferrer(const std::string& referrer);
    // The logged-in user, for every tracker.
    static void trackUser(const std::string& userId, const Value& userData = nullptr);

    // What the health record notes of a call: category/action, then /label when there
    // is one, then /value when it is a number other than 0.
    static std::string pathText(const TrackingCall& call);

    static const std::vector<std::unique_ptr<Tracker>>& trackers();
    // The tracker of this name, or null.
    static Tracker* getTracker(const std::string& name);
};

}  // namespace zolkavra
