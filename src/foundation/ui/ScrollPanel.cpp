/*
 * Scrolls a container inside a fixed window by drag, wheel, glide or timed tween. Mouse handlers
 * merely note the pointer or set a speed; the container is moved once per frame in update, which
 * follows the drag, springs back from an overshoot and then lets the speed run down. A tween
 * switches active off, which pauses update, and gives the earlier value back when it ends. Frame
 * and stage listeners come and go with the container's place on the stage, and dispose removes
 * them before the references are dropped.
 */
#include "ScrollPanel.h"

#include <algorithm>
#include <cmath>

#include "Screen.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/Stage.h"

namespace zolkavra {

using platform::Event;
using platform::MouseEvent;
using platform::Point;

namespace {
constexpr double MOVE_THRESHOLD = 3;
constexpr double WHEEL_SPEED = 50;
// Shares of the old speed and of the newest movement in the drag speed; they add up to 1, so a
// steady drag settles at its true speed.
constexpr double DRAG_KEEP = 0.3, DRAG_TAKE = 0.7;
constexpr double FRICTION = 0.8;
constexpr double MIN_SPEED = 2;
}  // namespace

ScrollPanel::ScrollPanel(std::shared_ptr<platform::DisplayObjectContainer> ctn, std::optional<platform::Rect> bounds,
                         bool vertical, bool horizontal, platform::DisplayObjectPtr arrowUp,
                         platform::DisplayObjectPtr arrowDown)
    : ctn_(std::move(ctn)), arrowUp_(std::move(arrowUp)), arrowDown_(std::move(arrowDown)), vertical_(vertical),
      horizontal_(horizontal) {
    if (!ctn_) return;
    // Sources in order of preference: the given window, the mask's area, the container's area in
    // its parent, its area in itself. The container's y is later compared with this rectangle
    // directly.
    if (bounds) bounds_ = *bounds;
    else if (const auto& mask = ctn_->mask()) bounds_ = mask->getBounds(ctn_.get());
    else if (auto parent = ctn_->parent()) bounds_ = ctn_->getBounds(parent.get());
    else bounds_ = ctn_->getBounds(ctn_.get());
    // Content height as measured now. The scroll limits rest on it, so content that grows later
    // does not move them until h is updated.
    h = ctn_->height();

    ctn_->addEventListener(MouseEvent::MOUSE_DOWN, fn(this, &ScrollPanel::onPress));
    ctn_->addEventListener(Event::ADDED_TO_STAGE, fn(this, &ScrollPanel::onAddedToStage));
    ctn_->addEventListener(Event::REMOVED_FROM_STAGE, fn(this, &ScrollPanel::onRemovedFromStage));
    if (vertical_) ctn_->addEventListener(MouseEvent::MOUSE_WHEEL, fn(this, &ScrollPanel::onWheel));
    // A container already on the stage sends no added event for it, so the work of onAddedToStage
    // is done here.
    if (auto* stage = ctn_->stage()) {
        listenToStage(stage);
        Updater::addListener(fn(this, &ScrollPanel::update));
        updating_ = true;
        active = true;
    }
    clamp();
}

ScrollPanel::~ScrollPanel() { dispose(); }

void ScrollPanel::listenToStage(platform::DisplayObject* stage) {
    if (auto old = stage_.lock()) {
        // The same stage again keeps its listeners, which avoids registering them twice.
        if (old.get() == stage) return;
        old->removeEventListener(MouseEvent::MOUSE_UP, fn(this, &ScrollPanel::onMouseUp));
        old->removeEventListener(MouseEvent::MOUSE_DOWN, fn(this, &ScrollPanel::onStageMouse));
        old->removeEventListener(MouseEvent::MOUSE_MOVE, fn(this, &ScrollPanel::onStageMouse));
    }
    stage_.reset();
    if (!stage) return;
    // Mouse events bubble up to the stage from wherever they land: the pointer is followed
    // there, and a release anywhere ends the drag.
    stage->addEventListener(MouseEvent::MOUSE_UP, fn(this, &ScrollPanel::onMouseUp));
    stage->addEventListener(MouseEvent::MOUSE_DOWN, fn(this, &ScrollPanel::onStageMouse));
    stage->addEventListener(MouseEvent::MOUSE_MOVE, fn(this, &ScrollPanel::onStageMouse));
    stage_ = stage->weak_from_this();
}

void ScrollPanel::onPress(Event& e) {
    auto* m = e.as<MouseEvent>();
    if (!active || !m) return;
    pointer_ = {m->stageX, m->stageY};
    // A set last_ means that a drag is running; update measures the movement from it.
    last_ = pointer_;
    hasMoved = false;
}

void ScrollPanel::onStageMouse(Event& e) {
    if (auto* m = e.as<MouseEvent>()) pointer_ = {m->stageX, m->stageY};
}

void ScrollPanel::onMouseUp(Event& e) {
    onStageMouse(e);
    // Ends the drag but keeps inertia_, so the content glides on from the speed gathered while
    // dragging.
    last_.reset();
}

void ScrollPanel::onWheel(Event& e) {
    auto* m = e.as<MouseEvent>();
    if (!active || !m || !vertical_) return;
    // A notch sets the speed instead of adding to it. Update multiplies by 0.8 before moving, so
    // with a ratio of 1 the steps are 40, 32, 25.6 and so on, about 193 units in total if no limit
    // is met.
    if (m->delta < 0) inertia_.y = -WHEEL_SPEED;
    else if (m->delta > 0) inertia_.y = WHEEL_SPEED;
}

void ScrollPanel::onAddedToStage(Event& e) {
    // Ignores such events when they come from a child rather than the container itself.
    if (e.target() != ctn_.get()) return;
    listenToStage(ctn_->stage());
    if (!updating_) {
        Updater::addListener(fn(this, &ScrollPanel::update));
        updating_ = true;
    }
    // During a tween active has to stay off, so the new value goes where stopTween will pick it
    // up.
    if (tween_) tween_->activeBefore = true;
    else active = true;
}

void ScrollPanel::onRemovedFromStage(Event& e) {
    if (e.target() != ctn_.get()) return;
    Updater::removeListener(fn(this, &ScrollPanel::update));
    updating_ = false;
    listenToStage(nullptr);
    last_.reset();
    if (tween_) tween_->activeBefore = false;
    active = false;
}

void ScrollPanel::update() {
    if (!active || !ctn_) return;
    // The y range of the container. A window from 100 to 500 with content 1000 high gives top =
    // 100 and bottomLimit = -500; scrolling down makes y smaller.
    const double top = bounds_.y, bottomLimit = bounds_.bottom() - h;
    if (bounds_.height - h > 0) {
        // All of it fits: it never scrolls.
        ctn_->setY(top);
        return;
    }
    if (last_) {
        // Pointer positions are stage pixels; dividing by the zoom and the panel's scale turns
        // them into content units.
        double divisor = Screen::zoom() * scale;
        if (divisor == 0 || !std::isfinite(divisor)) divisor = 1;
        const Point offset{horizontal_ ? (pointer_.x - last_->x) / divisor : 0,
                           vertical_ ? (pointer_.y - last_->y) / divisor : 0};
        // Compared per frame, since last_ moves along below. Once set, the flag holds until the
        // next press.
        if (std::abs(offset.x) > MOVE_THRESHOLD || std::abs(offset.y) > MOVE_THRESHOLD) hasMoved = true;
        if (horizontal_) ctn_->setX(ctn_->x() + ctn_->scaleX() * offset.x);
        if (vertical_) ctn_->setY(ctn_->y() + ctn_->scaleY() * offset.y);
        last_ = pointer_;
        // Holding the pointer still lets the speed fade: 10 becomes 3, then 0.9, so a release
        // after a pause hardly glides.
        inertia_ = {DRAG_KEEP * inertia_.x + DRAG_TAKE * offset.x, DRAG_KEEP * inertia_.y + DRAG_TAKE * offset.y};
        clamp();
        return;
    }
    if (vertical_) {
        double y = ctn_->y();
        if (y > top) {
            // Halves the overshoot each frame and snaps once it is below 1: with top = 100, y goes
            // 140, 120, 110, 105, 102.5, 101.25, 100. Clearing the speed keeps the glide from
            // working against the spring.
            y = (y + top) / 2;
            if (y - top < 1) y = top;
            ctn_->setY(y);
            inertia_ = {};
            clamp();
        } else if (y < bottomLimit) {
            // Springs back like the top: halfway each frame, then onto the limit.
            y = (y + bottomLimit) / 2;
            if (bottomLimit - y < 1) y = bottomLimit;
            ctn_->setY(y);
            inertia_ = {};
            clamp();
        }
    }
    if (inertia_.x != 0 || inertia_.y != 0) {
        inertia_.x *= FRICTION;
        inertia_.y *= FRICTION;
        const double ratio = Updater::ratio();
        if (horizontal_) ctn_->setX(ctn_->x() + inertia_.x * ratio);
        if (vertical_) ctn_->setY(ctn_->y() + inertia_.y * ratio);
        if (std::hypot(inertia_.x, inertia_.y) < MIN_SPEED) inertia_ = {};
        clamp();
    }
}

void ScrollPanel::clamp() {
    if (!ctn_ || !vertical_) return;
    const double top = bounds_.y, bottomLimit = bounds_.bottom() - h;
    double y = ctn_->y();
    if (bounds_.height - h > 0) {
        // Content shorter than the window stays at its top (the two limits cross).
        y = top;
    } else {
        // Allows an overshoot of up to margin past either limit, which update then springs back.
        y = std::min(y, top + margin);
        y = std::max(y, bottomLimit - margin);
    }
    ctn_->setY(y);
    showArrows();
}

void ScrollPanel::showArrows() {
    if (!ctn_ || !vertical_) return;
    const double y = ctn_->y();
    // Rounding down keeps fractions from showing an arrow: with the limit at -500, y = -499.5
    // counts as the end.
    if (arrowUp_) arrowUp_->setVisible(std::floor(y) < std::floor(bounds_.y));
    if (arrowDown_) arrowDown_->setVisible(std::floor(y) > std::floor(bounds_.bottom() - h));
}

double ScrollPanel::progress() const {
    if (!ctn_) return 0;
    const double range = bounds_.bottom() - h;
    // The share is y over the lower limit, counted from 0 as in setProgress, while setScrollV
    // counts from the window's top. At a limit of -500, y = -250 gives 0.5.
    return range == 0 ? 0 : ctn_->y() / range;
}

void ScrollPanel::setProgress(double value) {
    if (!ctn_) return;
    ctn_->setY((bounds_.bottom() - h) * value);
    showArrows();
}

void ScrollPanel::setScrollV(double scrollV, double time) {
    if (!ctn_) return;
    const double top = bounds_.y;
    // 0 is the top and 1 the lower limit: between 100 and -500, a value of 0.5 gives -200. The
    // value is not clamped.
    const double target = top + (bounds_.bottom() - h - top) * scrollV;
    if (time > 0) {
        Tween t;
        t.from = ctn_->y();
        t.to = target;
        t.start = Updater::timer().currentTime();
        t.time = time;
        // A running tween has already switched active off, so its remembered value is carried
        // over; reading active here would leave the panel stuck after the second tween.
        t.activeBefore = tween_ ? tween_->activeBefore : active;
        tween_ = t;
        active = false;
        Updater::addListener(fn(this, &ScrollPanel::tweenStep));
        return;
    }
    stopTween();
    ctn_->setY(target);
    showArrows();
}

void ScrollPanel::tweenStep() {
    if (!tween_ || !ctn_) {
        stopTween();
        return;
    }
    // Limiting k to 1 makes a late frame land exactly on the target. The time is above 0, as
    // setScrollV makes no tween otherwise.
    const double k = std::clamp((Updater::timer().currentTime() - tween_->start) / tween_->time, 0.0, 1.0);
    ctn_->setY(tween_->from + (tween_->to - tween_->from) * k);
    showArrows();
    if (k >= 1) stopTween();
}

void ScrollPanel::stopTween() {
    Updater::removeListener(fn(this, &ScrollPanel::tweenStep));
    if (!tween_) return;
    active = tween_->activeBefore;
    tween_.reset();
}

bool ScrollPanel::isVisible(const platform::DisplayObject& obj) const {
    if (!ctn_) return false;
    platform::Rect r = obj.getBounds(ctn_.get());
    r.x += ctn_->x();
    r.y += ctn_->y();
    // Strict comparisons: with a window starting at y = 100, an object that ends at exactly 100 is
    // not visible.
    return r.x < bounds_.right() && r.right() > bounds_.x && r.y < bounds_.bottom() && r.bottom() > bounds_.y;
}

void ScrollPanel::dispose() {
    Updater::removeListener(fn(this, &ScrollPanel::update));
    Updater::removeListener(fn(this, &ScrollPanel::tweenStep));
    updating_ = false;
    tween_.reset();
    active = false;
    last_.reset();
    listenToStage(nullptr);
    // Empty after an earlier dispose or when built without a container, so the destructor can call
    // this again.
    if (ctn_) {
        ctn_->removeEventListener(MouseEvent::MOUSE_DOWN, fn(this, &ScrollPanel::onPress));
        ctn_->removeEventListener(Event::ADDED_TO_STAGE, fn(this, &ScrollPanel::onAddedToStage));
        ctn_->removeEventListener(Event::REMOVED_FROM_STAGE, fn(this, &ScrollPanel::onRemovedFromStage));
        ctn_->removeEventListener(MouseEvent::MOUSE_WHEEL, fn(this, &ScrollPanel::onWheel));
    }
    ctn_.reset();
    arrowUp_.reset();
    arrowDown_.reset();
}

}  // namespace zolkavra
