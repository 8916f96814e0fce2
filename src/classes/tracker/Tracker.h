#pragma once
// One analytics tracker behind TrackerAPI. Every operation is a slot that does nothing
// here; each tracker overrides the ones it acts on. (The facade's static operations
// carry the same names, so the trackers' common base is a class of its own.)
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/Alive.h"
#include "platform/core/Value.h"

namespace zolkavra {

// A tracked view or event.
struct TrackingCall {
    std::string category;
    std::string action;
    std::string label;                                       // empty: none
    double value = std::numeric_limits<double>::quiet_NaN();  // NaN: none
    Value extra;                                             // null: none

    bool hasLabel() const { return !label.empty(); }
    bool hasValue() const { return !std::isnan(value); }
};

class Tracker : public Alive {
public:
    explicit Tracker(std::string name) : name_(std::move(name)) {}
    ~Tracker() override;
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    const std::string& name() const { return name_; }
    bool initialized() const { return initialized_; }

    virtual void setup();
    virtual void init();
    virtual void trackEvent(const TrackingCall& call);
    virtual void trackView(const TrackingCall& call);
    virtual std::optional<std::string> getInstallReferrer();
    virtual void setInstallReferrer(const std::string& referrer);
    virtual void trackUser(const std::string& userId, const Value& userData);

protected:
    void setInitialized(bool initialized) { initialized_ = initialized; }

private:
    std::string name_;
    bool initialized_ = false;
};

}  // namespace zolkavra
