#pragma once
// The busy overlay: while the app waits for the game server, a login or a page of data,
// it covers the whole screen on top of the layer "popup" with a background, a moving busy
// animation and a short translated text, so no tap reaches what lies below. Built on the
// designed clip mcLoaderFX (bg, bg2, tf, anim). One at a time: start while one is shown
// only changes its text; any stop ends it, whoever started it.
#include <memory>
#include <string>

#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class LoaderFX : public platform::Sprite {
    struct Key {};

public:
    // Shows the overlay with the translation of textId ("" for none), or, when one is
    // shown, changes its text.
    static void start(const std::string& textId);
    // Takes the overlay off the screen; nothing when none is shown.
    static void stop();
    static std::shared_ptr<LoaderFX> current() { return current_; }

    explicit LoaderFX(Key) {}

    // The text field shows the translation of textId, vertically centred; "" shows nothing.
    void setText(const std::string& textId);
    const std::string& textId() const { return textId_; }
    const platform::MovieClipPtr& clip() const { return clip_; }

    const char* kind() const override { return "LoaderFX"; }

private:
    void build();

    static inline std::shared_ptr<LoaderFX> current_;
    platform::MovieClipPtr clip_;
    std::string textId_;
};

}  // namespace zolkavra
