#pragma once
// The tweening engine. A tween moves properties of a target from where they stand (or
// from given values) to given values over a time, eased, after an optional delay. The
// stage steps every running tween once a frame on the platform's runtime clock.
//
// Tweens of one target run side by side: a newer tween of a property does not stop an
// older one (each frame the newer writes last). Callers that want one tween at a time
// kill the target's tweens first. Killing ends a tween without its completion;
// completing jumps it to its end and runs its completion.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/Fn.h"
#include "platform/display/DisplayObject.h"
#include "platform/tween/Ease.h"

namespace zolkavra::platform {

using TweenId = std::uint64_t;

// Properties to tween and the tween's settings; unset properties are left alone. Named
// initialisers follow the order of the fields: {.x = 5, .alpha = 0, .ease = Ease::BackOut}.
struct TweenVars {
    std::optional<double> x{}, y{}, scaleX{}, scaleY{}, alpha{}, rotation{}, width{}, height{};
    std::optional<double> frame{};                 // a clip's frame, rounded to whole frames
    std::optional<double> brightness{}, saturation{};  // the object's colour matrix
    std::optional<bool> visible{};                 // set when the tween ends
    double delay = 0;                              // seconds
    Ease ease = Ease::Default;
    Fn<void()> onUpdate{};  // after each step that moved the values
    Fn<void()> onComplete{};  // once, after the last step

    TweenVars& scale(double s) {
        scaleX = scaleY = s;
        return *this;
    }
};

class Tween {
public:
    // From the current values to `to`, over `seconds`.
    static TweenId to(const DisplayObjectPtr& target, double seconds, TweenVars to);
    // From `from` (set at once) to the values the target has now. Settings come from `from`.
    static TweenId from(const DisplayObjectPtr& target, double seconds, TweenVars from);
    // From `from` (set at once) to `to`. Settings come from `to`.
    static TweenId fromTo(const DisplayObjectPtr& target, double seconds, const TweenVars& from, TweenVars to);

    // A custom numeric property: `set` receives the value from `from` to `to`. `key` names
    // the target for killing; the tween ends silently once `life` has expired.
    static TweenId number(const void* key, std::weak_ptr<const void> life, double seconds, double from, double to,
                          Fn<void(double)> set, TweenVars settings = {});
    // Numbers of an array moved in place from their values at the tween's start to `to`
    // (as many as both have). `values` must stay valid while `life` lives.
    static TweenId array(const void* key, std::weak_ptr<const void> life, std::span<double> values, double seconds,
                         std::vector<double> to, TweenVars settings = {});

    // Ends the target's tweens; with `complete` they first jump to their end values and run
    // their completions.
    static void killTweensOf(const void* target, bool complete = false);
    static void killTweensOf(const DisplayObjectPtr& target, bool complete = false) {
        killTweensOf(static_cast<const void*>(target.get()), complete);
    }
    static void kill(TweenId id, bool complete = false);
    static void killAll(bool complete = false);
    static bool isTweening(const void* target);
    static bool isTweening(const DisplayObjectPtr& target) { return isTweening(static_cast<const void*>(target.get())); }
    static bool isRunning(TweenId id);
    // Tweens not yet ended.
    static std::size_t count();

    // The ease of tweens that name none (Ease::Default). Starts as QuadOut.
    static void setDefaultEase(Ease ease);
    static Ease defaultEase();

    // One step at the runtime clock's time `nowMs`; the stage calls it once a frame.
    // An exception from a callback goes to the uncaught-error handling; the others go on.
    static void step(double nowMs);
};

}  // namespace zolkavra::platform
