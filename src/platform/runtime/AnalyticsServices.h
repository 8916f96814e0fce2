#pragma once
// The two outside analytics services as this desktop stands in for them: the mobile
// analytics service and GameAnalytics, which a phone reaches through native extensions.
// Nothing leaves the machine: every call is recorded in order, so tests can read what
// the app sent. The records stay in memory and are never logged (a game secret passes
// through here).
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace zolkavra::platform {

// One call to a service: the operation's name and its arguments by name.
struct AnalyticsCall {
    std::string op;
    Value args;
};

class AnalyticsServices {
public:
    // The mobile analytics service. Calls: "createTracker" {trackingId}, "setDryRun"
    // {dryRun}, "setDefaultField" {name, value}, "trackEvent" {category, action, label,
    // value, extra}, "trackScreenView" {screenName, extra}; a value of NaN is recorded null.
    class Mobile {
    public:
        // The default tracker's field that names where the install came from.
        static constexpr const char* CAMPAIGN_SOURCE = "campaignSource";

        // True unless a test says otherwise.
        static bool isSupported();
        static void setSupported(bool supported);
        // Makes the tracker for this id; it becomes the default tracker.
        static void createTracker(const std::string& trackingId);
        static bool hasTracker();
        static void setDryRun(bool dryRun);
        static void setDefaultField(const std::string& name, const std::string& value);
        static void trackEvent(const std::string& category, const std::string& action, const std::string& label,
                               double value, const Value& extra);
        static void trackScreenView(const std::string& screenName, const Value& extra);
        // The store's install referrer: none unless a test sets one.
        static std::optional<std::string> installReferrer();
        static void setInstallReferrer(std::optional<std::string> referrer);

        static const std::vector<AnalyticsCall>& calls();
    };

    // GameAnalytics. Calls: "configure" {platform, build, gameKey, gameSecret, logs},
    // "start" {success}, "addProgressionEvent" {status, progression01}.
    class GameAnalytics {
    public:
        static constexpr const char* PLATFORM_ANDROID = "android";
        static constexpr const char* STATUS_START = "Start";
        static constexpr const char* STATUS_COMPLETE = "Complete";
        static constexpr const char* STATUS_FAIL = "Fail";

        struct Settings {
            std::string platform = PLATFORM_ANDROID;
            std::string build;
            std::string gameKey;
            std::string gameSecret;
            bool logs = false;  // the service's own info and verbose logs
        };

        static void configure(const Settings& settings);
        // Starts with the last settings; false when the start failed (no key or secret,
        // or a test made it fail).
        static bool start();
        static bool started();
        static void setStartFails(bool fails);
        static void addProgressionEvent(const std::string& status, const std::string& progression01);

        static const std::vector<AnalyticsCall>& calls();
    };
};

}  // namespace zolkavra::platform
