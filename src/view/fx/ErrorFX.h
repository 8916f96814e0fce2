#pragma once
// The toast: a short message docked at the bottom of the screen on the layer "fx" (which
// takes no taps), built on the designed clip mcErrorFX (frames "error" and "info", text
// field "tf"). One at a time: a new toast replaces the one shown at once. It rises and
// fades in, stays `duration` ms, then fades out and takes itself off. For its first
// 3000 ms hide() leaves it; after that a press on a button with a pressed look hides it.
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class ErrorFX : public platform::Sprite {
    struct Key {};

public:
    static constexpr const char* TYPE_ERROR = "error";
    static constexpr const char* TYPE_INFO = "info";
    static constexpr double DEFAULT_DURATION = 8000;
    static constexpr double HIDE_DELAY = 3000;      // ms before hide() may remove it
    static constexpr double BOTTOM_OFFSET = 80;     // units above the bottom edge
    static constexpr double RISE = 120;             // units it rises while fading in
    static constexpr double FADE_IN_SECONDS = 0.5;
    static constexpr double FADE_OUT_SECONDS = 1;
    static constexpr const char* GENERIC_KEY = "errors.GENERIC";

    // Shows the translation of "errors." + errorId (when no language has that key,
    // "errors.GENERIC") with textParams, in the look of `type`.
    static std::shared_ptr<ErrorFX> show(const std::string& errorId, double duration = DEFAULT_DURATION,
                                         const std::string& type = TYPE_ERROR, const Value& textParams = nullptr);
    // Removes the current toast at once when it may be hidden; otherwise nothing.
    static void hide();
    static std::shared_ptr<ErrorFX> current() { return current_; }

    explicit ErrorFX(Key) {}

    // Stops its animations and its pending step, takes it off the screen and clears the
    // current toast.
    void dispose();
    bool canHide() const { return canHide_; }
    // The translation key shown.
    const std::string& textId() const { return textId_; }
    const platform::MovieClipPtr& clip() const { return clip_; }

    const char* kind() const override { return "ErrorFX"; }

private:
    void start(const std::string& errorId, double duration, const std::string& type, const Value& textParams);
    void allowHide() { canHide_ = true; }
    void fadeOut();

    static inline std::shared_ptr<ErrorFX> current_;
    platform::MovieClipPtr clip_;
    std::string textId_;
    bool canHide_ = false;
};

}  // namespace zolkavra
