#pragma once
// The "ga" tracker: the mobile analytics service. It needs a tracking id, a build
// setting that is empty in this edition, so it stays inert: without one, every
// operation does nothing.
#include <string>

#include "Tracker.h"

namespace zolkavra {

class GAMobileTrackerAPI : public Tracker {
public:
    static constexpr const char* NAME = "ga";
    // The build's tracking id; empty: the tracker stays inert.
    static inline std::string trackingId;

    GAMobileTrackerAPI() : Tracker(NAME) {}

    void setup() override;
    void trackEvent(const TrackingCall& call) override;
    // A screen view named category/action, then /label when there is one.
    void trackView(const TrackingCall& call) override;
    std::optional<std::string> getInstallReferrer() override;
};

}  // namespace zolkavra
