/*
 * Fans each tracked view and event out to a fixed list of trackers and notes its path in the
 * health record. The session id and the tracker list sit in one state object shared by the static
 * methods. setup() fills the list and must come before init(), which walks it. Calls made before
 * setup() reach no tracker, though the health record still notes them.
 */
#include "TrackerAPI.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>

#include "GAMobileTrackerAPI.h"
#include "GameAnalyticsTrackerAPI.h"
#include "Main.h"
#include "foundation/utils/HealthTracker.h"
#include "ZKTrackerAPI.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/Clock.h"

namespace zolkavra {

namespace {

struct State {
    std::string sessionId;
    std::vector<std::unique_ptr<Tracker>> trackers;
    bool setUp = false;
};

// Lives for the run and is never destroyed: the trackers hold timers and listeners of
// services whose own statics may already be gone when the program ends.
State& state() {
    static State* s = new State;
    return *s;
}

// Digits are put in front, lowest first: 46656 gives "1000". The do-while makes 0 come out as "0"
// rather than as an empty text.
std::string base36(std::uint64_t n) {
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        out.insert(out.begin(), digits[n % 36]);
        n /= 36;
    } while (n);
    return out;
}

// The negated test also catches NaN, which, like a negative number, must not reach the cast to an
// unsigned type.
std::uint64_t wholeNonNegative(double d) {
    if (!(d > 0)) return 0;
    return static_cast<std::uint64_t>(std::floor(d));
}

}  // namespace

// With epochMs 46656 and random 0.5, the parts are "1000" and, from 839808, "i000", so the id is
// "1000I000". Without padding the length varies, and the border between the parts cannot be read
// back from the id.
std::string TrackerAPI::makeSessionId(double epochMs, double random) {
    std::string id = base36(wholeNonNegative(epochMs)) + base36(wholeNonNegative(random * 1679616));
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

void TrackerAPI::earlySetup() {
    auto& s = state();
    // An id already made is kept, so a second call cannot change it in the middle of a run.
    if (!s.sessionId.empty()) return;
    std::random_device device;
    std::mt19937_64 engine(device());
    const double random = std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    s.sessionId = makeSessionId(platform::clock().wallMs(), random);
}

const std::string& TrackerAPI::sessionId() {
    // A caller that comes before earlySetup() still gets an id, and later callers get the same
    // one.
    if (state().sessionId.empty()) earlySetup();
    return state().sessionId;
}

void TrackerAPI::setup() {
    auto& s = state();
    if (s.setUp) return;
    s.setUp = true;
    s.trackers.push_back(std::make_unique<GAMobileTrackerAPI>());
    s.trackers.push_back(std::make_unique<GameAnalyticsTrackerAPI>());
    s.trackers.push_back(std::make_unique<ZKTrackerAPI>());
    for (auto& t : s.trackers) t->setup();
    // Tracked only after every setup has run, because a tracker that is not yet initialised drops
    // the view.
    trackView("app", "start");
}

void TrackerAPI::init() {
    for (auto& t : state().trackers) t->init();
    // Comes after the loop, so each tracker has read its settings before it is given the referrer.
    if (auto referrer = getInstallReferrer()) setInstallReferrer(*referrer);
}

void TrackerAPI::trackEvent(const std::string& category, const std::string& action, const std::string& label,
                            double value, const Value& extra) {
    const TrackingCall call{category, action, label, value, extra};
    for (auto& t : state().trackers) t->trackEvent(call);
    HealthTracker::setData("event", pathText(call));
}

void TrackerAPI::trackView(const std::string& category, const std::string& action, const std::string& label,
                           double value, const Value& extra) {
    const TrackingCall call{category, action, label, value, extra};
    for (auto& t : state().trackers) t->trackView(call);
    HealthTracker::setData("view", pathText(call));
}

std::optional<std::string> TrackerAPI::getInstallReferrer() {
    // The start parameter wins over the trackers, which are then not asked at all.
    if (auto referrer = Main::getStartParameter("referrer")) return referrer;
    for (auto& t : state().trackers)
        if (auto referrer = t->getInstallReferrer(); referrer && !referrer->empty()) return referrer;
    return std::nullopt;
}

void TrackerAPI::setInstallReferrer(const std::string& referrer) {
    for (auto& t : state().trackers) t->setInstallReferrer(referrer);
}

void TrackerAPI::trackUser(const std::string& userId, const Value& userData) {
    for (auto& t : state().trackers) t->trackUser(userId, userData);
}

std::string TrackerAPI::pathText(const TrackingCall& call) {
    std::string path = call.category + "/" + call.action;
    if (call.hasLabel()) path += "/" + call.label;
    // A value of 0 is left out just like none: ("app", "start") with value 0 gives "app/start".
    if (call.hasValue() && call.value != 0) path += "/" + ValueUtil::numberText(call.value);
    return path;
}

const std::vector<std::unique_ptr<Tracker>>& TrackerAPI::trackers() { return state().trackers; }

Tracker* TrackerAPI::getTracker(const std::string& name) {
    for (auto& t : state().trackers)
        if (t->name() == name) return t.get();
    return nullptr;
}

}  // namespace zolkavra
