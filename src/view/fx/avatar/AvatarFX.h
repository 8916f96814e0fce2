#pragma once
// The common ground of the small effects around an avatar: a designed clip shown once on a
// named layer, placed at a screen point (device pixels, divided by the zoom), playing its
// frames and taking itself off at the end. Effects are made by their static `create`,
// which puts them on their layer; the layer holds them. `dispose` takes one off at once.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Fn.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/tween/Ease.h"

namespace zolkavra {

class AvatarFX : public platform::Sprite {
public:
    static constexpr double FPS = 30;
    // The match's own effect layer, and the app's.
    static constexpr const char* GAME_FX = "game_fx";
    static constexpr const char* FX = "fx";
    // Dispatched by an object that effects follow when it ends, so they end with it.
    static constexpr const char* TARGET_GONE = "fxTargetGone";

    // Uniform in [0, 1): the random angles, scales and choices of the effects (and of the
    // avatar). Null restores the default (a generator seeded per run).
    using RandomSource = std::function<double()>;
    static void setRandomSource(RandomSource source);
    static double random();

    const platform::MovieClipPtr& clip() const { return clip_; }
    // Takes the effect off its layer and stops its tweens, timed calls and following.
    virtual void dispose();
    bool disposed() const { return disposed_; }

protected:
    // The designed clip (an empty clip when the asset is missing), stopped, as its child.
    void setClip(const std::string& asset);
    void setClip(platform::MovieClipPtr clip);
    // On the layer `name`, else on `fallback`; on none when both are missing.
    void putOn(const std::string& name, const std::string& fallback = "");
    // At a screen point in device pixels.
    void placeAt(double screenX, double screenY);
    // The clip's frame from where it stands to its last in `seconds`; then `done`.
    void playFrames(double seconds, platform::Ease ease, Fn<void()> done);
    // The clip's frames at 30 frames a second.
    double framesSeconds() const;
    // Where an object's origin stands in units of the layers (its screen point / zoom).
    static platform::Point unitsOf(const platform::DisplayObject& target);

private:
    platform::MovieClipPtr clip_;
    bool disposed_ = false;
};

}  // namespace zolkavra
