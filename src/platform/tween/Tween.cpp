/*
 * Runs the tweens from one shared list. The public calls turn their arguments into an Active
 * record, and add() stamps it with an id and the clock's time; step() then works out the progress
 * of the records, writes the eased values and runs the callbacks. Update and completion callbacks
 * may add or kill tweens, so while a loop walks the list records are only marked dead, and
 * compact() erases them afterwards. The list has no lock, so calls belong on one thread.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "platform/core/Clock.h"
#include "platform/display/MovieClip.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra::platform {

namespace {

enum class Prop : std::uint8_t { X, Y, ScaleX, ScaleY, Alpha, Rotation, Width, Height, Frame, Brightness, Saturation };
constexpr std::size_t PROP_COUNT = 11;

struct Track {
    Prop prop;
    bool hasStart;  // a from-value was given
    double start, end;
};

enum class Kind : std::uint8_t { Display, Number, Array };

struct Active {
    // 0 stands for no tween: add() counts up before use, so the first id is 1 and kill(0) matches
    // nothing.
    TweenId id = 0;
    Kind kind = Kind::Display;
    const void* key = nullptr;
    // Does not keep the target alive. Once it has expired the next step drops the tween without
    // its completion, even during the delay.
    std::weak_ptr<const void> life;
    DisplayObject* object = nullptr;  // Kind::Display, valid while `life` locks
    double createdMs = 0, delayMs = 0, durationMs = 0;
    Ease ease = Ease::Default;
    bool started = false, dead = false;
    std::array<Track, PROP_COUNT> tracks{};
    std::uint8_t trackCount = 0;
    std::optional<bool> visibleAtEnd;
    Fn<void(double)> set;                      // Kind::Number: tracks[0] holds from and to
    std::span<double> values;                  // Kind::Array
    std::vector<double> arrayStart, arrayEnd;  // sized when made, so a step never allocates
    Fn<void()> onUpdate, onComplete;
};

struct Engine {
    std::vector<Active> tweens;
    TweenId nextId = 0;
    Ease defaultEase = Ease::QuadOut;
    // True while step() or killWhere() walks the list; compact() then leaves it alone and a nested
    // step() returns at once.
    bool stepping = false;
};

Engine& engine() {
    static Engine e;
    return e;
}

void guardedCall(const Fn<void()>& f) {
    if (!f) return;
    try {
        f();
    } catch (...) {
        Runtime::get().reportUncaughtError(std::current_exception());
    }
}

bool isFinite(double v) { return std::isfinite(v); }

double readProp(DisplayObject& o, Prop p) {
    switch (p) {
        case Prop::X: return o.x();
        case Prop::Y: return o.y();
        case Prop::ScaleX: return o.scaleX();
        case Prop::ScaleY: return o.scaleY();
        case Prop::Alpha: return o.alpha();
        case Prop::Rotation: return o.rotation();
        case Prop::Width: return o.width();
        case Prop::Height: return o.height();
        case Prop::Frame: {
            auto* clip = dynamic_cast<MovieClip*>(&o);
            return clip ? clip->currentFrame() : 1;
        }
        case Prop::Brightness: return o.colorMatrix() ? o.colorMatrix()->brightness : 1;
        case Prop::Saturation: return o.colorMatrix() ? o.colorMatrix()->saturation : 1;
    }
    return 0;
}

void writeProp(DisplayObject& o, Prop p, double v) {
    switch (p) {
        case Prop::X: o.setX(v); break;
        case Prop::Y: o.setY(v); break;
        case Prop::ScaleX: o.setScaleX(v); break;
        case Prop::ScaleY: o.setScaleY(v); break;
        case Prop::Alpha: o.setAlpha(v); break;
        case Prop::Rotation: o.setRotation(v); break;
        case Prop::Width: o.setWidth(v); break;
        case Prop::Height: o.setHeight(v); break;
        case Prop::Frame:
            if (auto* clip = dynamic_cast<MovieClip*>(&o)) {
                // Rounds to a whole frame inside the clip: with 10 frames, 3.4 gives 3 and 12.6
                // gives 10. A frame that is already showing is not entered again.
                int f = static_cast<int>(std::lround(std::clamp(v, 1.0, static_cast<double>(clip->totalFrames()))));
                if (f != clip->currentFrame()) clip->gotoAndStop(f);
            }
            break;
        case Prop::Brightness:
        case Prop::Saturation: {
            // Starts from the matrix in place, so that a brightness track and a saturation track
            // of one tween keep each other's value.
            ColorMatrixFilter m = o.colorMatrix().value_or(ColorMatrixFilter{});
            (p == Prop::Brightness ? m.brightness : m.saturation) = v;
            o.setColorMatrix(m);
            break;
        }
    }
}

// The properties set in `vars`, in a fixed order.
template <class F>
void forEachProp(const TweenVars& v, F&& f) {
    // The order must be that of Prop and the length PROP_COUNT, because the index is cast to Prop
    // below. NaN and infinite values count as unset.
    const std::optional<double>* fields[PROP_COUNT] = {&v.x,     &v.y,      &v.scaleX, &v.scaleY,     &v.alpha,     &v.rotation,
                                                       &v.width, &v.height, &v.frame,  &v.brightness, &v.saturation};
    for (std::size_t i = 0; i < PROP_COUNT; ++i)
        if (fields[i]->has_value() && isFinite(**fields[i])) f(static_cast<Prop>(i), **fields[i]);
}

// A negative or non-finite delay or duration becomes 0, which means no wait or a jump to the end
// at the first step. 0.25 seconds is stored as 250 ms. The returned reference holds only until the
// list grows, so callers take the id at once.
Active& add(Active&& a, double seconds, const TweenVars& settings) {
    auto& e = engine();
    a.id = ++e.nextId;
    a.createdMs = clock().runtimeMs();
    a.delayMs = isFinite(settings.delay) ? std::max(0.0, settings.delay) * 1000 : 0;
    a.durationMs = isFinite(seconds) ? std::max(0.0, seconds) * 1000 : 0;
    a.ease = settings.ease;
    a.onUpdate = settings.onUpdate;
    a.onComplete = settings.onComplete;
    e.tweens.push_back(std::move(a));
    return e.tweens.back();
}

// Reads the start values that were not given; runs once, when the delay is over.
void begin(Active& a) {
    // Reading this late lets a delayed tween start from where an earlier tween left the property.
    // Number tweens need nothing here, as their start was given.
    a.started = true;
    if (a.kind == Kind::Display) {
        for (std::size_t i = 0; i < a.trackCount; ++i)
            if (!a.tracks[i].hasStart) a.tracks[i].start = readProp(*a.object, a.tracks[i].prop);
    } else if (a.kind == Kind::Array) {
        std::size_t n = std::min(a.values.size(), a.arrayEnd.size());
        for (std::size_t i = 0; i < n; ++i) a.arrayStart[i] = a.values[i];
    }
}

void render(Active& a, double eased) {
    auto lerp = [eased](double s, double e) { return eased >= 1 ? e : s + (e - s) * eased; };
    switch (a.kind) {
        case Kind::Display:
            for (std::size_t i = 0; i < a.trackCount; ++i)
                writeProp(*a.object, a.tracks[i].prop, lerp(a.tracks[i].start, a.tracks[i].end));
            break;
        case Kind::Number:
            if (a.set) a.set(lerp(a.tracks[0].start, a.tracks[0].end));
            break;
        case Kind::Array: {
            std::size_t n = std::min(a.values.size(), a.arrayEnd.size());
            for (std::size_t i = 0; i < n; ++i) a.values[i] = lerp(a.arrayStart[i], a.arrayEnd[i]);
            break;
        }
    }
}

// Ends the tween at index i at its end values and runs its completion. The tween list may
// grow inside the completion, so nothing here holds on to the element afterwards.
void finish(std::size_t i, bool runCompletion) {
    auto& e = engine();
    {
        Active& a = e.tweens[i];
        // Marked before the completion runs, so a completion that kills its own target finds this
        // tween dead and is not run a second time.
        a.dead = true;
        if (a.object && a.visibleAtEnd) a.object->setVisible(*a.visibleAtEnd);
    }
    if (!runCompletion) return;
    // Moved out first, because a tween added by the completion can reallocate the list and move
    // the record that held it.
    Fn<void()> done = std::move(e.tweens[i].onComplete);
    guardedCall(done);
}

void compact() {
    auto& e = engine();
    if (e.stepping) return;
    std::erase_if(e.tweens, [](const Active& a) { return a.dead; });
}

// Ends the matching tweens. A plain kill leaves the values where they stand and does not apply
// visibleAtEnd. With `complete` a tween still in its delay is begun first, so that it has start
// values, then drawn at its end and completed.
template <class Match>
void killWhere(Match&& match, bool complete) {
    auto& e = engine();
    // A kill made from a callback runs inside step() or another kill, and clearing the flag there
    // would let compact() erase under the outer loop.
    bool wasStepping = e.stepping;
    e.stepping = true;  // completions may add or kill tweens: keep indices stable
    // Fixed before the loop: a tween added by a completion is not matched, so killAll(true) ends
    // even when a completion starts a new tween.
    std::size_t n = e.tweens.size();
    for (std::size_t i = 0; i < n; ++i) {
        Active& a = e.tweens[i];
        if (a.dead || !match(a)) continue;
        if (!complete) {
            a.dead = true;
            continue;
        }
        auto alive = a.life.lock();
        if (!alive) {
            a.dead = true;
            continue;
        }
        if (!a.started) begin(a);
        render(a, 1);
        finish(i, true);
    }
    e.stepping = wasStepping;
    compact();
}

Active makeDisplay(const DisplayObjectPtr& target) {
    Active a;
    a.kind = Kind::Display;
    a.key = target.get();
    a.life = std::weak_ptr<const void>(std::static_pointer_cast<const void>(target));
    a.object = target.get();
    return a;
}

}  // namespace

TweenId Tween::to(const DisplayObjectPtr& target, double seconds, TweenVars to) {
    if (!target) return 0;
    Active a = makeDisplay(target);
    forEachProp(to, [&](Prop p, double v) { a.tracks[a.trackCount++] = {p, false, 0, v}; });
    a.visibleAtEnd = to.visible;
    return add(std::move(a), seconds, to).id;
}

TweenId Tween::from(const DisplayObjectPtr& target, double seconds, TweenVars from) {
    if (!target) return 0;
    Active a = makeDisplay(target);
    forEachProp(from, [&](Prop p, double v) {
        // The current value is read before it is overwritten. An object at x = 100 with a
        // from-value of 20 gets a track from 20 to 100 and jumps to 20 now, even if there is a
        // delay.
        a.tracks[a.trackCount++] = {p, true, v, readProp(*target, p)};
        writeProp(*target, p, v);
    });
    a.visibleAtEnd = from.visible;
    return add(std::move(a), seconds, from).id;
}

TweenId Tween::fromTo(const DisplayObjectPtr& target, double seconds, const TweenVars& from, TweenVars to) {
    if (!target) return 0;
    Active a = makeDisplay(target);
    forEachProp(to, [&](Prop p, double v) {
        Track t{p, false, 0, v};
        // `to` decides which properties move: one named only in `from` is ignored, and one named
        // only in `to` gets its start in begin().
        forEachProp(from, [&](Prop q, double s) {
            if (q == p) {
                t.hasStart = true;
                t.start = s;
            }
        });
        if (t.hasStart) writeProp(*target, p, t.start);
        a.tracks[a.trackCount++] = t;
    });
    a.visibleAtEnd = to.visible;
    return add(std::move(a), seconds, to).id;
}

TweenId Tween::number(const void* key, std::weak_ptr<const void> life, double seconds, double from, double to,
                      Fn<void(double)> set, TweenVars settings) {
    if (!isFinite(from) || !isFinite(to)) return 0;
    Active a;
    a.kind = Kind::Number;
    a.key = key;
    a.life = std::move(life);
    a.set = std::move(set);
    // Prop::X only fills the field; for this kind render() reads nothing but start and end.
    a.tracks[0] = {Prop::X, true, from, to};
    a.trackCount = 1;
    return add(std::move(a), seconds, settings).id;
}

TweenId Tween::array(const void* key, std::weak_ptr<const void> life, std::span<double> values, double seconds,
                     std::vector<double> to, TweenVars settings) {
    Active a;
    a.kind = Kind::Array;
    a.key = key;
    a.life = std::move(life);
    a.values = values;
    // A non-finite target becomes 0 and is not dropped, so the others keep their index.
    for (double& v : to)
        if (!isFinite(v)) v = 0;
    a.arrayEnd = std::move(to);
    a.arrayStart.assign(a.arrayEnd.size(), 0.0);
    return add(std::move(a), seconds, settings).id;
}

void Tween::killTweensOf(const void* target, bool complete) {
    if (!target) return;
    killWhere([target](const Active& a) { return a.key == target; }, complete);
}

void Tween::kill(TweenId id, bool complete) {
    killWhere([id](const Active& a) { return a.id == id; }, complete);
}

void Tween::killAll(bool complete) {
    killWhere([](const Active&) { return true; }, complete);
}

bool Tween::isTweening(const void* target) {
    for (const auto& a : engine().tweens)
        if (!a.dead && a.key == target && !a.life.expired()) return true;
    return false;
}

bool Tween::isRunning(TweenId id) {
    // A tween still in its delay counts as running; an erased or unknown id gives false.
    for (const auto& a : engine().tweens)
        if (a.id == id) return !a.dead && !a.life.expired();
    return false;
}

std::size_t Tween::count() {
    std::size_t n = 0;
    for (const auto& a : engine().tweens)
        if (!a.dead && !a.life.expired()) ++n;
    return n;
}

// Default maps to QuadOut, so step() never hands Default to applyEase(). Tweens without an ease
// look this up at each step, so a change also reaches those under way.
void Tween::setDefaultEase(Ease ease) { engine().defaultEase = ease == Ease::Default ? Ease::QuadOut : ease; }
Ease Tween::defaultEase() { return engine().defaultEase; }

void Tween::step(double nowMs) {
    auto& e = engine();
    if (e.stepping) return;
    e.stepping = true;
    // Tweens made during this step wait for the next one.
    std::size_t n = e.tweens.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (e.tweens[i].dead) continue;
        auto alive = e.tweens[i].life.lock();
        if (!alive) {
            e.tweens[i].dead = true;
            continue;
        }
        Active& a = e.tweens[i];
        // Created at 1000 with a delay of 250 and a duration of 500, a tween seen at 1500 has
        // elapsed 250 and progress 0.5. QuadOut makes that 0.75, so an x going from 0 to 200 is
        // set to 150.
        double elapsed = nowMs - a.createdMs - a.delayMs;
        if (elapsed < 0) continue;
        if (!a.started) begin(a);
        double progress = a.durationMs <= 0 ? 1 : std::min(1.0, elapsed / a.durationMs);
        Ease ease = a.ease == Ease::Default ? e.defaultEase : a.ease;
        render(a, applyEase(ease, progress));
        if (a.onUpdate) {
            // A copy runs, as the callback may add tweens and so move the record. From here on the
            // record is reached by index only.
            Fn<void()> update = a.onUpdate;
            guardedCall(update);
        }
        // onUpdate may have killed the tween or completed it, and then its completion must not run
        // here.
        if (progress >= 1 && !e.tweens[i].dead) finish(i, true);
    }
    // Must come first, since compact() does nothing while the flag is set.
    e.stepping = false;
    compact();
}

}  // namespace zolkavra::platform
