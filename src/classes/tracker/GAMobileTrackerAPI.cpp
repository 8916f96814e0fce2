/*
 * Passes views and events on to the mobile analytics service. setup() opens the gate: it creates
 * the service's tracker, applies its fields and only then marks this object initialised. Until
 * that happens, events, views and the referrer query return without reaching the service.
 */
#include "GAMobileTrackerAPI.h"

#include "foundation/utils/Device.h"
#include "platform/runtime/AnalyticsServices.h"

namespace zolkavra {

using Mobile = platform::AnalyticsServices::Mobile;

void GAMobileTrackerAPI::setup() {
    if (!Mobile::isSupported() || trackingId.empty()) return;
    Mobile::createTracker(trackingId);
    Mobile::setDryRun(false);
    Mobile::setDefaultField(Mobile::CAMPAIGN_SOURCE, Device::provider());
    setInitialized(true);
}

void GAMobileTrackerAPI::trackEvent(const TrackingCall& call) {
    if (!initialized()) return;
    Mobile::trackEvent(call.category, call.action, call.label, call.value, call.extra);
}

void GAMobileTrackerAPI::trackView(const TrackingCall& call) {
    if (!initialized()) return;
    // The call ("page", "enter", "home") becomes the screen name "page/enter/home".
    std::string screen = call.category + "/" + call.action;
    if (call.hasLabel()) screen += "/" + call.label;
    // A copy: the value must not leak into the caller's record, which the trackers
    // after this one also receive.
    Value extra = call.extra.is_object() ? call.extra : Value::object();
    // A value of 0 is still sent, since only NaN counts as none.
    if (call.hasValue()) extra["value"] = call.value;
    Mobile::trackScreenView(screen, extra);
}

std::optional<std::string> GAMobileTrackerAPI::getInstallReferrer() {
    if (!initialized()) return std::nullopt;
    return Mobile::installReferrer();
}

}  // namespace zolkavra
