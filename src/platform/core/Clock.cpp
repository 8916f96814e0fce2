/*
 * Hands out one shared clock, a RealClock made on first use, until setClock puts another in its
 * place.
 */
#include "platform/core/Clock.h"

#include <chrono>

namespace zolkavra::platform {

namespace {
// The steady clock's zero point is unspecified, so a reading has meaning just as a difference,
// here from origin_.
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
std::shared_ptr<Clock>& current() {
    static std::shared_ptr<Clock> c = std::make_shared<RealClock>();
    return c;
}
}  // namespace

RealClock::RealClock() : origin_(steadyMs()) {}

double RealClock::runtimeMs() const { return steadyMs() - origin_; }

double RealClock::wallMs() const {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

Clock& clock() { return *current(); }

void setClock(std::shared_ptr<Clock> c) {
    // Null is ignored because clock() dereferences the pointer unchecked.
    if (c) current() = std::move(c);
}

ManualClock* manualClock() { return dynamic_cast<ManualClock*>(current().get()); }

}  // namespace zolkavra::platform
