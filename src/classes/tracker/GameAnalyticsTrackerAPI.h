#pragma once
// The "gameanalytics" tracker: GameAnalytics, which receives only mission completions,
// as progression events. It runs only when the server configuration gives its key and
// secret ("tracker.gameanalytics.config": {appId, appSecret}) and the service starts.
// The configuration is never written to the log.
#include "Tracker.h"

namespace zolkavra {

class GameAnalyticsTrackerAPI : public Tracker {
public:
    static constexpr const char* NAME = "gameanalytics";
    static constexpr const char* CONFIG_KEY = "tracker.gameanalytics.config";

    GameAnalyticsTrackerAPI() : Tracker(NAME) {}

    void init() override;
    // ("mission", "complete", mission id, player level): "level_" + level, then
    // "mission_" + mission id, both completed progressions.
    void trackEvent(const TrackingCall& call) override;

    bool enabled() const { return enabled_; }

private:
    bool enabled_ = false;
};

}  // namespace zolkavra
