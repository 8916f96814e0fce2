#include "MemoryTracker.h"

#include <algorithm>
#include <map>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/Log.h"
#include "platform/net/WallTimer.h"

namespace zolkavra {

namespace {

constexpr double COUNT_DELAY = 40;
constexpr std::size_t FIRST_SWEEP = 64;

struct State {
    // Keyed by the token's control block, which the weak handle keeps from being reused.
    std::map<std::weak_ptr<const void>, std::string, std::owner_less<>> tracked;
    std::size_t sweepAt = FIRST_SWEEP;
    std::weak_ptr<platform::TextField> debugField;
};

State& state() {
    static State s;
    return s;
}

std::size_t sweep() {
    auto& s = state();
    std::erase_if(s.tracked, [](const auto& entry) { return entry.first.expired(); });
    return s.tracked.size();
}

void log(const std::string& line) { Log::debug("[MemoryTracker::_log]", line); }

}  // namespace

void MemoryTracker::track(const Alive& obj, const std::string& label) {
    auto& s = state();
    s.tracked[obj.lifeToken()] = label;
    // Objects made and released all run long (avatars, effects) leave spent handles
    // behind; they go whenever the registry has doubled since the last sweep.
    if (s.tracked.size() >= s.sweepAt) s.sweepAt = std::max(FIRST_SWEEP, sweep() * 2);
}

void MemoryTracker::gcAndCheck() { Updater::timer().addEventNextFrame(fn(&MemoryTracker::collect)); }

void MemoryTracker::setDebugTextField(const std::shared_ptr<platform::TextField>& field) {
    state().debugField = field;
}

std::size_t MemoryTracker::count() { return sweep(); }

void MemoryTracker::collect() {
    // Objects here are freed when their last owner lets go, so there is no collector to
    // run; the frame's wait and the delay let what was released this frame go first.
    platform::WallTimer::start(COUNT_DELAY, [] { report(); });
}

void MemoryTracker::report() {
    const std::size_t found = count();
    const std::string rule(49, '-');
    log(rule);
    log("Remaining references in the MemoryTracker:");
    log("===> Found " + std::to_string(found) + " references");
    log(rule);
    if (auto field = state().debugField.lock()) field->setText(std::to_string(found));
}

}  // namespace zolkavra
