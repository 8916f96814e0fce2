#pragma once
// What the match's effects add to the common ground of effects (AvatarFX: the designed
// clip, the layer, screen points, the random source, the end): a hook for what each effect
// stops besides its tweens, and the check that it found its layer. Each effect is made for one showing through its
// static `show`, which puts it on its layer and starts its steps; it takes itself off when its time is over, and
// `dispose` ends it early.
#include <memory>
#include <string>

#include "platform/core/Geometry.h"
#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class MatchFX : public AvatarFX {
public:
    // Stops what the effect runs and takes it off its layer; a second call does nothing.
    void dispose() override;

    // Uniform in [from, to), from the effects' random source.
    static double random(double from, double to) { return from + (to - from) * AvatarFX::random(); }
    using AvatarFX::random;
    // A point in device pixels of the whole screen, in the units of the layers.
    static platform::Point toLayer(double x, double y);

    const char* kind() const override { return "MatchFX"; }

protected:
    MatchFX() = default;

    // Puts the effect on the layer `name`, else on `fallback`; false (logged) when neither
    // exists, and the effect is not shown.
    bool putOnLayer(const std::string& name, const std::string& fallback = "");
    // What each effect stops in its dispose besides its tweens: timed steps, listeners.
    virtual void stop() {}
};

}  // namespace zolkavra
