#pragma once
// The root of the display: the device screen, the frame event and injected input.
// Tests step frames with advance(ms), which moves a manual clock and runs one frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/DisplayObjectContainer.h"

namespace zolkavra::platform {

class MovieClip;

class Stage : public DisplayObjectContainer {
public:
    // The one stage of the run; a new one replaces the old as `current`.
    static std::shared_ptr<Stage> create(double width, double height, double frameRate = 30);
    static Stage* current();

    double stageWidth() const { return width_; }
    double stageHeight() const { return height_; }
    double frameRate() const { return frameRate_; }
    void setFrameRate(double f) { frameRate_ = f; }
    const std::string& scaleMode() const { return scaleMode_; }
    void setScaleMode(std::string m) { scaleMode_ = std::move(m); }
    const std::string& align() const { return align_; }
    void setAlign(std::string a) { align_ = std::move(a); }
    bool gesturesEnabled() const { return gestures_; }
    void setGesturesEnabled(bool v) { gestures_ = v; }

    DisplayObjectPtr focus() const { return focus_.lock(); }
    // Moves the focus (null: none), telling the object that lost it and then the one that
    // has it (FocusEvent); nothing happens when it stays where it is.
    void setFocus(const DisplayObjectPtr& obj);

    // One frame: answers and wall timers, posted work, playing clips, tweens, then the
    // frame event. Exceptions that escape a listener go to the uncaught-error handling
    // and the loop goes on.
    void runFrame();
    // Moves the manual clock (when one is installed) by ms, then runs one frame.
    void advance(double ms);
    // Frames until `done` holds or `maxFrames` ran, each `ms` apart; true when it held.
    bool advanceUntil(const std::function<bool()>& done, int maxFrames = 1000, double ms = 1000.0 / 30);
    std::uint64_t frameCount() const { return frames_; }

    // Input, as the touch screen and keys would give it.
    // The topmost object that takes taps at a stage point (the stage itself when none);
    // a mask, and whatever a mask hides, takes none.
    DisplayObjectPtr hitTarget(double x, double y);
    // Taps the middle of the part of an object that its masks let show; true when the tap
    // reached it or one of its children (false when it is hidden, masked out, off stage
    // or covered).
    bool tap(const DisplayObjectPtr& obj);
    // Taps a stage point; returns the object that received it.
    DisplayObjectPtr tapAt(double x, double y);
    void mouseDown(double x, double y);
    // While a finger is down, the objects it slides off get a roll-out and those it slides
    // onto a roll-over (each object once, no bubbling), before the move itself.
    void mouseMove(double x, double y);
    void mouseUp(double x, double y);
    void wheel(double x, double y, int delta);
    void swipe(int offsetX, int offsetY);
    // keyDown then keyUp, at the focused object or the stage. Returns whether a listener
    // prevented the system's own handling.
    bool pressKey(unsigned keyCode, unsigned charCode = 0);
    bool pressBack();
    // Text typed on the keyboard, into the focused input field; false when none took it.
    bool typeText(const std::string& text);

    Rect localBounds() const override { return {0, 0, width_, height_}; }
    const char* kind() const override { return "Stage"; }

    static void registerPlaying(const std::shared_ptr<MovieClip>& clip);

    Stage(double width, double height, double frameRate);

private:
    void dispatchMouse(const DisplayObjectPtr& target, const char* type, double x, double y, int delta = 0);
    // Roll-out to the objects the pressed finger left, roll-over to those it entered.
    void rollTo(const DisplayObjectPtr& target, double x, double y);
    void guarded(const std::function<void()>& f);

    double width_, height_, frameRate_;
    std::string scaleMode_ = "showAll", align_;
    bool gestures_ = false;
    std::weak_ptr<DisplayObject> focus_;
    std::weak_ptr<DisplayObject> pressed_;
    std::weak_ptr<DisplayObject> under_;  // what the pressed finger is on
    bool fingerDown_ = false;
    std::uint64_t frames_ = 0;
    std::vector<std::weak_ptr<MovieClip>> playing_;
};

using StagePtr = std::shared_ptr<Stage>;

}  // namespace zolkavra::platform
