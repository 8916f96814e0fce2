/*
 * Runs the announcement of a special question from a table of times per type. The start looks the
 * type up, sets frame and texts, docks the clip in the middle, begins the type's entrance and
 * queues goOut and dispose, which the timer runs later. The bomb adds a shake listener fed by two
 * values, amplitude_ and baseScale_, each driven by its own number tween. Whatever is queued or
 * listening is withdrawn in stop, so the announcement can also end early.
 */
#include "view/fx/match/QuestionJingleFX.h"

#include <map>

#include "Main.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/avatar/GenericFX.h"

namespace zolkavra {

using namespace platform;

namespace {

constexpr double FLICKER_SECONDS = 0.1;
constexpr double SHAKE_FROM_MS = 1700;
constexpr double SHAKE_RISE_SECONDS = 2.5;
constexpr double SHAKE_AMPLITUDE = 0.3;
// The shrinking takes 0.2 s and so runs from 3400 to 3600 ms; the explosion at 3500 comes in the
// middle of it.
constexpr double BOMB_SHRINK_MS = 3400;
constexpr double BOMB_EXPLOSION_MS = 3500;

// When each type goes out, and when it is gone.
struct Timing {
    // The gap between the two times equals the length of the type's tween in goOut: glu has 500 ms
    // for 0.5 s, panic 400 ms for 0.4 s. Change one without the other and the clip is removed in
    // mid-movement or lingers after it.
    double outMs, endMs;
};
const std::map<std::string, Timing, std::less<>>& timings() {
    static const std::map<std::string, Timing, std::less<>> t = {
        {"glu", {3500, 4000}},   {"blind", {4000, 4200}}, {"ghost", {4000, 4500}},
        {"panic", {3700, 4100}}, {"bad", {3700, 4100}},   {"bomb", {BOMB_SHRINK_MS, 3600}},
    };
    return t;
}

}  // namespace

const std::vector<QuestionJingleFX::Flicker>& QuestionJingleFX::blindFlicker() {
    // Steps lie at least 100 ms apart, the length of one fade, so a fade has its time before the
    // next step takes over. The closest pairs, 800 and 900 or 1200 and 1300, leave just that.
    static const std::vector<Flicker> steps = {{130, 1, 0.6}, {300, 0.8, 0.2}, {500, 0.8, 0.2},
                                               {800, 1, 0.7}, {900, 1, 1},     {1200, 1, 0.8},
                                               {1300, 1, 1},  {2200, 1, 0.3},  {2400, 1, 1}};
    return steps;
}

double QuestionJingleFX::lifetime(const std::string& type) {
    auto it = timings().find(type);
    return it == timings().end() ? 0 : it->second.endMs;
}

QuestionJingleFX::QuestionJingleFX(Key) {}

std::shared_ptr<QuestionJingleFX> QuestionJingleFX::show(const std::string& type, const Value& params) {
    auto fx = std::make_shared<QuestionJingleFX>(Key{});
    fx->start(type, params);
    return fx;
}

DisplayObjectPtr QuestionJingleFX::header() const { return clip()->getChildByName("header"); }

void QuestionJingleFX::setTexts(const Value& params) {
    const std::string title = "jingle." + type_ + ".title";
    if (auto tf = clip()->getChild<TextField>("txtTitle")) TextUtil::setText(tf, title);
    // The title goes both to the clip's own field and to the one inside the header; either may be
    // absent. The header is fetched as a plain display object, hence the cast before its children
    // can be reached.
    if (auto band = std::dynamic_pointer_cast<DisplayObjectContainer>(header()))
        if (auto tf = band->getChild<TextField>("txtTitle")) TextUtil::setText(tf, title);
    if (auto tf = clip()->getChild<TextField>("txtDesc"))
        TextUtil::setHtmlText(tf, "jingle." + type_ + ".desc", params, {{"verticalCenter", true}});
}

void QuestionJingleFX::start(const std::string& type, const Value& params) {
    setClip("mcQuestionJingleFX");
    type_ = type;
    MemoryTracker::track(*this, "QuestionJingleFX");
    setName("questionJingleFX");
    auto timing = timings().find(type_);
    if (timing == timings().end()) {
        // The type comes from the game server: an unknown one shows nothing.
        Log::error("[QuestionJingleFX::start]", "unknown special", type_);
        // This leads to stop, which looks for the header through clip(), so setClip has to come
        // before this exit.
        dispose();
        return;
    }
    clip()->gotoAndStop(type_);
    setTexts(params);
    Screen::attach(this, Screen::MIDDLE_CENTER);
    // The resting place is read before an entrance tween moves y. The shake offsets from it and
    // not from the current position, so its jolts do not add up to a drift.
    docked_ = {x(), y()};

    auto self = shared_from_this();
    auto& timer = Updater::timer();
    if (type_ == "glu") {
        Tween::fromTo(self, 0.4, TweenVars{}.scale(0.5), TweenVars{}.scale(1));
    } else if (type_ == "blind") {
        // All nine events share one callback and differ only in time and in the two opacities
        // passed on.
        for (const auto& step : blindFlicker())
            timer.addEventFromNow(step.atMs, fn(this, &QuestionJingleFX::flicker), step.from, step.to);
    } else if (type_ == "ghost") {
        // Two tweens run side by side: the fade is over after 1 s, while the drop swings on until
        // 4 s, the moment goOut is due for this type.
        Tween::from(self, 1, {.alpha = 0, .ease = Ease::Linear});
        Tween::from(self, 4, {.y = docked_.y - 100, .ease = Ease::ElasticOut});
    } else if (type_ == "panic" || type_ == "bad") {
        // The background keeps its panic frame until the match screen resets it.
        if (type_ == "panic")
            if (auto* main = Main::instance(); main && main->bg) main->bg->gotoAndStop(PANIC_BACKGROUND_FRAME);
        Tween::from(self, 0.3, {.y = DROP_FROM_Y, .ease = Ease::BackOut});
    } else if (type_ == "bomb") {
        Tween::from(self, 0.2, {.y = DROP_FROM_Y, .ease = Ease::QuadOut});
        timer.addEventFromNow(SHAKE_FROM_MS, fn(this, &QuestionJingleFX::startShake));
        timer.addEventFromNow(BOMB_EXPLOSION_MS, fn(this, &QuestionJingleFX::explode));
    }
    timer.addEventFromNow(timing->second.outMs, fn(this, &QuestionJingleFX::goOut));
    timer.addEventFromNow(timing->second.endMs, fn(this, &QuestionJingleFX::dispose));
    // The steps are queued before the layer is checked, so only the jingle depends on finding one.
    if (!putOnLayer(GAME_FX, FX)) return;
    SoundManager::play("fx", "jingle_" + type_);
}

void QuestionJingleFX::goOut() {
    auto self = shared_from_this();
    if (type_ == "glu") {
        Tween::to(self, 0.5, {.y = Screen::screenHeight() + 200, .ease = Ease::BackIn});
    } else if (type_ == "blind") {
        Tween::to(self, 0.2, {.alpha = 0});
    } else if (type_ == "ghost") {
        Tween::to(self, 0.5, {.alpha = 0});
    } else if (type_ == "panic" || type_ == "bad") {
        Tween::to(self, 0.4, TweenVars{.ease = Ease::BackIn}.scale(4));
    } else if (type_ == "bomb") {
        // Shrinks under the shake, which scales around this base.
        Tween::number(static_cast<const DisplayObject*>(this), lifeToken(), 0.2, baseScale_, 0.1,
                      Fn<void(double)>([this](double s) { baseScale_ = s; }));
    }
}

void QuestionJingleFX::flicker(double from, double to) {
    auto band = header();
    if (!band) return;
    // The previous fade is removed first, so that two tweens never pull at the header's opacity
    // together.
    Tween::killTweensOf(band);
    band->setAlpha(from);
    Tween::to(band, FLICKER_SECONDS, {.alpha = to, .ease = Ease::Linear});
}

// The amplitude would need until 4200 ms to reach 0.3, but the bomb is disposed at 3600 ms, 1.9 s
// into the 2.5 s rise, so the shake gets to about 0.23.
void QuestionJingleFX::startShake() {
    Tween::number(static_cast<const DisplayObject*>(this), lifeToken(), SHAKE_RISE_SECONDS, 0, SHAKE_AMPLITUDE,
                  Fn<void(double)>([this](double a) { amplitude_ = a; }), {.ease = Ease::Linear});
    Updater::addListener(fn(this, &QuestionJingleFX::shake));
}

void QuestionJingleFX::shake() {
    // The random offset lies between -5 and 5, so at amplitude 0.2 the clip strays at most 1 unit
    // from its dock on each axis, and its scale at most 2 % from baseScale_.
    setX(docked_.x + (random() * 10 - 5) * amplitude_);
    setY(docked_.y + (random() * 10 - 5) * amplitude_);
    const double s = baseScale_ * (1 + (random() * 0.2 - 0.1) * amplitude_);
    setScaleX(s);
    setScaleY(s);
}

// The explosion plays to its end on its own, whatever becomes of the announcement.
void QuestionJingleFX::explode() {
    // Multiplying by the zoom reverses toLayer: the middle of the screen goes from layer units to
    // device pixels.
    const double zoom = Screen::zoom();
    auto boom = GenericFX::create("mcExplosionFX", Screen::screenWidth() / 2 * zoom, Screen::screenHeight() / 2 * zoom,
                                  EXPLOSION_SCALE);
    boom->setName("explosionFX");
}

// The list must match what start and startShake register: a new timed step or listener needs its
// line here too. The header is a tween target of its own, so its fade is ended separately.
void QuestionJingleFX::stop() {
    auto& timer = Updater::timer();
    timer.clearEvents(fn(this, &QuestionJingleFX::flicker));
    timer.clearEvents(fn(this, &QuestionJingleFX::startShake));
    timer.clearEvents(fn(this, &QuestionJingleFX::explode));
    timer.clearEvents(fn(this, &QuestionJingleFX::goOut));
    timer.clearEvents(fn(this, &QuestionJingleFX::dispose));
    Updater::removeListener(fn(this, &QuestionJingleFX::shake));
    if (auto band = header()) Tween::killTweensOf(band);
}

}  // namespace zolkavra
