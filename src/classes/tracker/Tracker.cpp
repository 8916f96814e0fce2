/*
 * Default bodies for a tracker's operations: they do nothing, and the referrer query answers none,
 * so a subclass overrides selectively.
 */
#include "Tracker.h"

namespace zolkavra {

Tracker::~Tracker() = default;

void Tracker::setup() {}
void Tracker::init() {}
void Tracker::trackEvent(const TrackingCall&) {}
void Tracker::trackView(const TrackingCall&) {}
std::optional<std::string> Tracker::getInstallReferrer() { return std::nullopt; }
void Tracker::setInstallReferrer(const std::string&) {}
void Tracker::trackUser(const std::string&, const Value&) {}

}  // namespace zolkavra
