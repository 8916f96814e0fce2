#pragma once
// Drags a tall container up and down inside a fixed window: throws with inertia, lets
// it run a little past its ends and springs it back, scrolls with the mouse wheel, and
// shows arrows while more content lies beyond an edge. hasMoved tells a list whether a
// press turned into a drag, so it can ignore taps on its items while the player scrolls.
//
// One panel per scrolled container; the owner disposes it when its view closes.
#include <memory>
#include <optional>

#include "platform/core/Alive.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/core/Event.h"
#include "platform/core/Geometry.h"

namespace zolkavra {

class ScrollPanel : public Alive {
public:
    // bounds: the window in the container's parent's coordinates; by default the
    // container's mask's bounds in the container's coordinates, else the container's
    // bounds in its parent's, else in its own.
    explicit ScrollPanel(std::shared_ptr<platform::DisplayObjectContainer> ctn,
                         std::optional<platform::Rect> bounds = std::nullopt, bool vertical = true,
                         bool horizontal = false, platform::DisplayObjectPtr arrowUp = nullptr,
                         platform::DisplayObjectPtr arrowDown = nullptr);
    ~ScrollPanel() override;
    ScrollPanel(const ScrollPanel&) = delete;
    ScrollPanel& operator=(const ScrollPanel&) = delete;

    // false at each press, true once the drag moved more than 3 units in a frame.
    bool hasMoved = false;
    // true while the container is on the stage and no animated scroll runs.
    bool active = false;
    // Overscroll allowed past each end.
    double margin = 50;
    // Divides drag distances, besides Screen::zoom().
    double scale = 1;
    // The content height, measured once at construction.
    double h = 0;

    // y / (bounds bottom - h); writing sets y = (bounds bottom - h) x value.
    double progress() const;
    void setProgress(double value);
    // Moves to the fraction scrollV of the range, at once or by a linear tween of `time`
    // ms, during which the panel is inactive.
    void setScrollV(double scrollV = 0, double time = 0);
    // The bounds of obj (inside the container), shifted by the container's position,
    // meet the window.
    bool isVisible(const platform::DisplayObject& obj) const;
    // Stops everything and lets the container and the arrows go.
    void dispose();

    const platform::Rect& bounds() const { return bounds_; }
    // The two-dimensional speed of a throw, in units per frame.
    platform::Point inertia() const { return inertia_; }
    bool dragging() const { return last_.has_value(); }

    // One frame's step; the frame loop calls it while the container is on the stage.
    void update();

private:
    void clamp();
    // The arrows follow every move, not only the clamped ones.
    void showArrows();
    void listenToStage(platform::DisplayObject* stage);
    void onPress(platform::Event& e);
    void onStageMouse(platform::Event& e);
    void onMouseUp(platform::Event& e);
    void onWheel(platform::Event& e);
    void onAddedToStage(platform::Event& e);
    void onRemovedFromStage(platform::Event& e);
    void tweenStep();
    void stopTween();

    std::shared_ptr<platform::DisplayObjectContainer> ctn_;
    platform::DisplayObjectPtr arrowUp_, arrowDown_;
    std::weak_ptr<platform::DisplayObject> stage_;
    platform::Rect bounds_;
    bool vertical_, horizontal_;
    bool updating_ = false;
    std::optional<platform::Point> last_;  // the pointer at the last step, while dragging
    platform::Point pointer_;              // the pointer now, in stage coordinates
    platform::Point inertia_;

    struct Tween {
        double from = 0, to = 0, start = 0, time = 0;
        bool activeBefore = false;
    };
    std::optional<Tween> tween_;
};

}  // namespace zolkavra
