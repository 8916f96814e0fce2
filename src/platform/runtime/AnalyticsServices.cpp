/*
 * Keeps two in-memory states, one per service, and sends nothing out. Recording methods append an
 * operation name with its named arguments to their service's list, so order is kept within a
 * service but not between the two. Flags and settings sit beside the lists and answer the queries.
 * GameAnalytics needs configure before start, since start judges the settings stored last.
 */
#include "platform/runtime/AnalyticsServices.h"

#include <cmath>
#include <utility>

namespace zolkavra::platform {

namespace {

struct MobileState {
    bool supported = true;
    bool hasTracker = false;
    std::optional<std::string> referrer;
    std::vector<AnalyticsCall> calls;
};

struct GameAnalyticsState {
    AnalyticsServices::GameAnalytics::Settings settings;
    bool configured = false;
    bool started = false;
    bool startFails = false;
    std::vector<AnalyticsCall> calls;
};

// Built on first use, so a caller that runs during another source file's static initialisation
// still finds a constructed state.
MobileState& mobile() {
    static MobileState s;
    return s;
}

GameAnalyticsState& gameAnalytics() {
    static GameAnalyticsState s;
    return s;
}

// Only NaN turns into null; zero, negative numbers and infinities are recorded as they are.
Value numberOrNull(double value) { return std::isnan(value) ? Value(nullptr) : Value(value); }

}  // namespace

bool AnalyticsServices::Mobile::isSupported() { return mobile().supported; }
// Changes only what isSupported answers: the other methods do not look at it and record their
// calls either way.
void AnalyticsServices::Mobile::setSupported(bool supported) { mobile().supported = supported; }

void AnalyticsServices::Mobile::createTracker(const std::string& trackingId) {
    mobile().hasTracker = true;
    mobile().calls.push_back({"createTracker", {{"trackingId", trackingId}}});
}

bool AnalyticsServices::Mobile::hasTracker() { return mobile().hasTracker; }

void AnalyticsServices::Mobile::setDryRun(bool dryRun) {
    mobile().calls.push_back({"setDryRun", {{"dryRun", dryRun}}});
}

void AnalyticsServices::Mobile::setDefaultField(const std::string& name, const std::string& value) {
    mobile().calls.push_back({"setDefaultField", {{"name", name}, {"value", value}}});
}

// The extra value is nested under its own key instead of being merged, so its fields cannot
// overwrite category, action, label or value.
void AnalyticsServices::Mobile::trackEvent(const std::string& category, const std::string& action,
                                           const std::string& label, double value, const Value& extra) {
    mobile().calls.push_back({"trackEvent",
                              {{"category", category},
                               {"action", action},
                               {"label", label},
                               {"value", numberOrNull(value)},
                               {"extra", extra}}});
}

void AnalyticsServices::Mobile::trackScreenView(const std::string& screenName, const Value& extra) {
    mobile().calls.push_back({"trackScreenView", {{"screenName", screenName}, {"extra", extra}}});
}

std::optional<std::string> AnalyticsServices::Mobile::installReferrer() { return mobile().referrer; }

void AnalyticsServices::Mobile::setInstallReferrer(std::optional<std::string> referrer) {
    mobile().referrer = std::move(referrer);
}

// The reference shows later calls too, but a later recording may move the elements, so do not keep
// iterators or references to single records.
const std::vector<AnalyticsCall>& AnalyticsServices::Mobile::calls() { return mobile().calls; }

// Replaces the settings as a whole and leaves the started flag alone, even after an earlier
// successful start.
void AnalyticsServices::GameAnalytics::configure(const Settings& settings) {
    auto& s = gameAnalytics();
    s.settings = settings;
    s.configured = true;
    s.calls.push_back({"configure",
                       {{"platform", settings.platform},
                        {"build", settings.build},
                        {"gameKey", settings.gameKey},
                        {"gameSecret", settings.gameSecret},
                        {"logs", settings.logs}}});
}

bool AnalyticsServices::GameAnalytics::start() {
    auto& s = gameAnalytics();
    // With a key set but an empty secret this is false, and the attempt is still recorded with
    // success false.
    const bool ok = s.configured && !s.startFails && !s.settings.gameKey.empty() && !s.settings.gameSecret.empty();
    // Once true it stays true: a failed second start returns false while started() goes on
    // answering true.
    s.started = s.started || ok;
    s.calls.push_back({"start", {{"success", ok}}});
    return ok;
}

bool AnalyticsServices::GameAnalytics::started() { return gameAnalytics().started; }

void AnalyticsServices::GameAnalytics::setStartFails(bool fails) { gameAnalytics().startFails = fails; }

// Recorded whether or not start has succeeded, and the status is not checked against the STATUS_
// constants.
void AnalyticsServices::GameAnalytics::addProgressionEvent(const std::string& status,
                                                           const std::string& progression01) {
    gameAnalytics().calls.push_back({"addProgressionEvent", {{"status", status}, {"progression01", progression01}}});
}

const std::vector<AnalyticsCall>& AnalyticsServices::GameAnalytics::calls() { return gameAnalytics().calls; }

}  // namespace zolkavra::platform
