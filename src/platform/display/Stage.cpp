#include "platform/display/Stage.h"

#include <algorithm>
#include <exception>

#include "platform/core/Clock.h"
#include "platform/core/FocusEvent.h"
#include "platform/core/GestureEvent.h"
#include "platform/net/HttpLoader.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/MovieClip.h"
#include "platform/game/GameClient.h"
#include "platform/runtime/Runtime.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "platform/net/WallTimer.h"

namespace zolkavra::platform {

namespace {
std::weak_ptr<Stage>& currentStage() {
    static std::weak_ptr<Stage> s;
    return s;
}

// The events the stage dispatches go to every listener: one that throws is reported and
// the others still hear.
void reportThrown(std::exception_ptr error) { Runtime::get().reportUncaughtError(error); }

Event& guardedEvent(Event& e) {
    e.setThrowHandler(&reportThrown);
    return e;
}

enum class HitKind { None, Leaf, Target };
struct Hit {
    HitKind kind = HitKind::None;
    DisplayObjectPtr target;
};

// From the mask's own coordinates to the stage's, where the mask stands: in its own tree,
// or beside the masked object (in its parent's coordinates) when it is elsewhere. The
// renderer places it the same way.
Matrix maskToStage(const DisplayObject& obj) {
    const DisplayObject& mask = *obj.mask();
    if (mask.root() == obj.root()) return mask.concatenatedMatrix();
    return obj.concatenatedMatrix().after(obj.matrix().inverted()).after(mask.matrix());
}

// Whether a stage point lies on a drawn part of `part` or of its children.
bool covers(const DisplayObject& part, const Matrix& toStage, double x, double y) {
    Rect own = part.contentBounds();
    if (!own.isEmpty()) {
        Point p = toStage.inverted().apply(Point{x, y});
        if (own.contains(p.x, p.y)) return true;
    }
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&part))
        for (const auto& k : c->children())
            if (covers(*k, toStage.after(k->matrix()), x, y)) return true;
    return false;
}

Rect intersection(const Rect& a, const Rect& b) {
    double l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    double r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    if (r <= l || btm <= t) return {};
    return {l, t, r - l, btm - t};
}

// What takes a tap at a stage point inside `obj`: a Leaf is drawn content that takes no
// taps itself, so its nearest ancestor that takes taps receives them. A mask is not
// drawn and takes none; what a mask hides takes none either.
Hit findHit(const DisplayObjectPtr& obj, double x, double y) {
    if (!obj->visible() || obj->isMask()) return {};
    if (obj->mask() && !covers(*obj->mask(), maskToStage(*obj), x, y)) return {};
    auto* c = dynamic_cast<DisplayObjectContainer*>(obj.get());
    if (!c) {
        if (!obj->hitTestPoint(x, y)) return {};
        bool interactive = dynamic_cast<TextField*>(obj.get()) != nullptr;
        if (interactive && obj->mouseEnabled()) return {HitKind::Target, obj};
        return {HitKind::Leaf, nullptr};
    }
    // A container that neither it nor its children take taps lets them through.
    if (!c->mouseEnabled() && !c->mouseChildren()) return {};
    auto kids = c->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        Hit h = findHit(*it, x, y);
        if (h.kind == HitKind::None) continue;
        if (h.kind == HitKind::Target && c->mouseChildren()) return h;
        if (c->mouseEnabled()) return {HitKind::Target, obj};
        if (h.kind == HitKind::Target) continue;
        return h;
    }
    if (c->contentBounds().isEmpty()) return {};
    if (!c->getBounds(nullptr).contains(x, y)) return {};
    // Only the container's own drawing counts here, not its children's bounds.
    Rect own = c->concatenatedMatrix().apply(c->contentBounds());
    if (!own.contains(x, y)) return {};
    if (c->mouseEnabled()) return {HitKind::Target, obj};
    return {HitKind::Leaf, nullptr};
}
}  // namespace

Stage::Stage(double width, double height, double frameRate) : width_(width), height_(height), frameRate_(frameRate) {}

std::shared_ptr<Stage> Stage::create(double width, double height, double frameRate) {
    auto s = std::make_shared<Stage>(width, height, frameRate);
    s->setName("stage");
    currentStage() = s;
    return s;
}

Stage* Stage::current() { return currentStage().lock().get(); }

void Stage::registerPlaying(const std::shared_ptr<MovieClip>& clip) {
    auto* s = current();
    if (!s) return;
    for (auto& w : s->playing_)
        if (w.lock() == clip) return;
    s->playing_.push_back(clip);
}

void Stage::guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        reportThrown(std::current_exception());
    }
}

void Stage::runFrame() {
    ++frames_;
    // Answers first, so one that came in time beats a time-out falling due in the same frame.
    guarded([] { pollHttp(); });
    guarded([] { pollGameClients(); });
    guarded([] { WallTimer::poll(); });
    Runtime::get().runPosted();
    guarded([&] {
        // Clips that stopped or left are dropped; clips started during this step wait.
        auto clips = playing_;
        for (auto& w : clips) {
            auto c = w.lock();
            if (c && c->isPlaying() && c->stage() == this) c->advancePlayback();
        }
        std::erase_if(playing_, [](auto& w) {
            auto c = w.lock();
            return !c || !c->isPlaying();
        });
    });
    guarded([] { Tween::step(clock().runtimeMs()); });
    guarded([&] {
        Event e(Event::ENTER_FRAME);
        dispatchEvent(guardedEvent(e));
    });
}

void Stage::advance(double ms) {
    if (auto* m = manualClock()) m->advance(ms);
    runFrame();
}

bool Stage::advanceUntil(const std::function<bool()>& done, int maxFrames, double ms) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        advance(ms);
    }
    return done();
}

DisplayObjectPtr Stage::hitTarget(double x, double y) {
    auto self = shared_from_this();
    Hit h = findHit(self, x, y);
    return h.kind == HitKind::Target ? h.target : self;
}

void Stage::dispatchMouse(const DisplayObjectPtr& target, const char* type, double x, double y, int delta) {
    if (!target) return;
    Point local = target->globalToLocal({x, y});
    MouseEvent e(type, x, y, local.x, local.y, delta);
    guarded([&] { target->dispatchEvent(guardedEvent(e)); });
}

bool Stage::tap(const DisplayObjectPtr& obj) {
    if (!obj || obj->stage() != this || !obj->isShown()) return false;
    // Aimed at the part that the masks on its way let show.
    Rect b = obj->getBounds(nullptr);
    for (const DisplayObject* o = obj.get(); o; o = o->parent().get())
        if (o->mask()) b = intersection(b, maskToStage(*o).apply(o->mask()->localBounds()));
    if (b.isEmpty()) return false;
    double x = b.x + b.width / 2, y = b.y + b.height / 2;
    auto t = hitTarget(x, y);
    auto* asContainer = dynamic_cast<DisplayObjectContainer*>(obj.get());
    bool reaches = t == obj || (asContainer && asContainer->contains(t.get()));
    if (!reaches) return false;
    tapAt(x, y);
    return true;
}

DisplayObjectPtr Stage::tapAt(double x, double y) {
    auto t = hitTarget(x, y);
    dispatchMouse(t, MouseEvent::MOUSE_DOWN, x, y);
    dispatchMouse(t, MouseEvent::MOUSE_UP, x, y);
    dispatchMouse(t, MouseEvent::CLICK, x, y);
    return t;
}

void Stage::mouseDown(double x, double y) {
    auto t = hitTarget(x, y);
    pressed_ = t;
    under_ = t;
    fingerDown_ = true;
    dispatchMouse(t, MouseEvent::MOUSE_DOWN, x, y);
}

void Stage::mouseMove(double x, double y) {
    auto t = hitTarget(x, y);
    // A touch screen knows no hover: objects are entered and left only by a pressed finger.
    if (fingerDown_) rollTo(t, x, y);
    dispatchMouse(t, MouseEvent::MOUSE_MOVE, x, y);
}

void Stage::rollTo(const DisplayObjectPtr& target, double x, double y) {
    auto before = under_.lock();
    under_ = target;
    if (before == target) return;
    auto chain = [](const DisplayObjectPtr& o) {
        std::vector<DisplayObjectPtr> path;
        for (auto p = o; p; p = p->parent()) path.push_back(p);
        return path;
    };
    auto left = chain(before), entered = chain(target);
    // The objects both paths share are neither left nor entered.
    while (!left.empty() && !entered.empty() && left.back() == entered.back()) {
        left.pop_back();
        entered.pop_back();
    }
    auto roll = [&](const DisplayObjectPtr& o, const char* type, bool bubbles = false) {
        Point local = o->globalToLocal({x, y});
        MouseEvent e(type, x, y, local.x, local.y, 0, bubbles);
        guarded([&] { o->dispatchEvent(guardedEvent(e)); });
    };
    // The innermost object left hears a pointer-out that bubbles up to the stage.
    if (before) roll(before, MouseEvent::MOUSE_OUT, true);
    for (auto& o : left) roll(o, MouseEvent::ROLL_OUT);
    for (auto it = entered.rbegin(); it != entered.rend(); ++it) roll(*it, MouseEvent::ROLL_OVER);
}

void Stage::mouseUp(double x, double y) {
    auto t = hitTarget(x, y);
    fingerDown_ = false;
    under_.reset();
    dispatchMouse(t, MouseEvent::MOUSE_UP, x, y);
    if (auto p = pressed_.lock(); p && p == t) dispatchMouse(t, MouseEvent::CLICK, x, y);
    pressed_.reset();
}

void Stage::wheel(double x, double y, int delta) { dispatchMouse(hitTarget(x, y), MouseEvent::MOUSE_WHEEL, x, y, delta); }

void Stage::swipe(int offsetX, int offsetY) {
    if (!gestures_) return;
    GestureEvent e(GestureEvent::GESTURE_SWIPE, offsetX, offsetY);
    guarded([&] { dispatchEvent(guardedEvent(e)); });
}

bool Stage::pressKey(unsigned keyCode, unsigned charCode) {
    DisplayObjectPtr target = focus();
    if (!target || target->stage() != this) target = shared_from_this();
    KeyboardEvent down(KeyboardEvent::KEY_DOWN, keyCode, charCode);
    guarded([&] { target->dispatchEvent(guardedEvent(down)); });
    KeyboardEvent up(KeyboardEvent::KEY_UP, keyCode, charCode);
    guarded([&] { target->dispatchEvent(guardedEvent(up)); });
    return down.isDefaultPrevented();
}

void Stage::setFocus(const DisplayObjectPtr& obj) {
    auto old = focus_.lock();
    if (old == obj) return;
    focus_ = obj;
    if (old) {
        FocusEvent out(FocusEvent::FOCUS_OUT);
        guarded([&] { old->dispatchEvent(out); });
    }
    if (obj) {
        FocusEvent in(FocusEvent::FOCUS_IN);
        guarded([&] { obj->dispatchEvent(in); });
    }
}

bool Stage::pressBack() { return pressKey(KeyboardEvent::BACK); }

bool Stage::typeText(const std::string& text) {
    auto tf = std::dynamic_pointer_cast<TextField>(focus());
    if (!tf || tf->stage() != this) return false;
    bool typed = false;
    guarded([&] { typed = tf->typeText(text); });
    return typed;
}

}  // namespace zolkavra::platform
