#pragma once
// The platform's two clocks behind one interface: the runtime's millisecond counter
// since start (monotonic) and the wall clock (epoch milliseconds). Tests swap in a
// ManualClock and step it with Stage::advance.
#include <memory>

namespace zolkavra::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double runtimeMs() const = 0;  // milliseconds since the app started
    virtual double wallMs() const = 0;     // milliseconds since the epoch
    virtual bool isManual() const { return false; }
};

class RealClock : public Clock {
public:
    RealClock();
    double runtimeMs() const override;
    double wallMs() const override;

private:
    double origin_;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(double runtimeMs = 0, double wallMs = 1'700'000'000'000.0)
        : runtime_(runtimeMs), wall_(wallMs) {}
    double runtimeMs() const override { return runtime_; }
    double wallMs() const override { return wall_; }
    bool isManual() const override { return true; }
    // Moves both clocks.
    void advance(double ms) {
        runtime_ += ms;
        wall_ += ms;
    }
    // Moves only the wall clock, as a change of the device clock would.
    void setWall(double ms) { wall_ = ms; }

private:
    double runtime_;
    double wall_;
};

// The clock in force; a RealClock until a test installs another.
Clock& clock();
void setClock(std::shared_ptr<Clock> c);
// The installed clock when it is manual, else null.
ManualClock* manualClock();

}  // namespace zolkavra::platform
