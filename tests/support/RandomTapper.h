#pragma once
// A seeded monkey for long runs of the whole app: every few frames it taps one shown,
// tappable object picked at random, and now and then presses the back key; with typing on,
// it also types short random texts into the input field that has the focus (a tap on a
// field gives it the focus). The same seed on the same app gives the same run, so a
// failing seed can be kept as a named test.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/KeyboardEvent.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"
#include "platform/runtime/WebViewService.h"
#include "platform/text/TextField.h"

namespace zolkavra::testing {

struct RandomTapperOptions {
    int tapEvery = 6;          // frames between two turns
    double backChance = 0.03;  // chance that a turn presses back instead
    // Chance that a turn which finds nothing to tap presses back, as a person would
    // (0: never, and no turn draws for it).
    double idleBackChance = 0;
    // Chance that a turn, while an input field has the focus, types into it instead
    // (0: never, and no turn draws for it, so runs without typing stay as they were).
    double typeChance = 0;
    int maxTyped = 8;          // characters typed in one turn, at most
    // Objects it never taps (a run that must not end: the quit dialog's yes).
    std::function<bool(const platform::DisplayObject&)> avoid = nullptr;
};

class RandomTapper {
public:
    using Options = RandomTapperOptions;
    static constexpr std::size_t historySize = 20;

    RandomTapper(platform::Stage& stage, std::uint32_t seed, Options options = {})
        : stage_(stage), random_(seed), options_(options) {}

    // Objects that a finger could tap now: shown, with a tap listener (or an input field,
    // which a tap focuses), every container on the way down letting taps through to its
    // children. Whether one is covered is only known by tapping it (Stage::tap says, and
    // the system's web views, which lie over the display, take the presses on them).
    std::vector<platform::DisplayObjectPtr> candidates() const {
        std::vector<platform::DisplayObjectPtr> out;
        collect(stage_.shared_from_this(), out);
        if (options_.avoid) std::erase_if(out, [&](const auto& obj) { return options_.avoid(*obj); });
        return out;
    }

    // One frame of the monkey; call it before each stage frame. True when it acted.
    bool step() {
        if (++frame_ % options_.tapEvery != 0) return false;
        if (std::bernoulli_distribution(options_.backChance)(random_)) {
            stage_.pressBack();
            ++backs_;
            note("back");
            return true;
        }
        if (options_.typeChance > 0)
            if (auto field = focusedInput(); field && std::bernoulli_distribution(options_.typeChance)(random_)) {
                typeInto(*field);
                return true;
            }
        auto pool = candidates();
        // Tried in a random order until one is not covered.
        while (!pool.empty()) {
            std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
            const std::size_t at = pick(random_);
            auto obj = pool[at];
            if (!underWebView(*obj) && stage_.tap(obj)) {
                ++taps_;
                lastTapped_ = obj->name();
                idleTurns_ = 0;
                note("tap " + path(*obj));
                return true;
            }
            pool[at] = pool.back();
            pool.pop_back();
        }
        ++idleTurns_;
        if (options_.idleBackChance > 0 && std::bernoulli_distribution(options_.idleBackChance)(random_)) {
            stage_.pressBack();
            ++backs_;
            note("back, nothing to tap");
            return true;
        }
        return false;
    }

    int taps() const { return taps_; }
    int backs() const { return backs_; }
    int typed() const { return typed_; }
    // Tap turns in a row that found nothing to tap: a dead end when it keeps growing.
    int idleTurns() const { return idleTurns_; }
    const std::string& lastTapped() const { return lastTapped_; }
    // The last actions, oldest first, each with the frame it came on: "tap a.b.c", "back",
    // "type 'xy'", "enter".
    const std::deque<std::string>& history() const { return history_; }

    // The names from the stage down to the object, joined by ".".
    static std::string path(const platform::DisplayObject& obj) {
        std::string out = obj.name().empty() ? "?" : obj.name();
        for (auto p = obj.parent(); p && p->stage() != p.get(); p = p->parent())
            out = (p->name().empty() ? "?" : p->name()) + "." + out;
        return out;
    }

private:
    static bool tappable(const platform::DisplayObject& obj) {
        if (auto* field = dynamic_cast<const platform::TextField*>(&obj); field && field->isInput()) return true;
        return obj.hasEventListener(platform::MouseEvent::CLICK) ||
               obj.hasEventListener(platform::MouseEvent::MOUSE_UP) ||
               obj.hasEventListener(platform::MouseEvent::MOUSE_DOWN);
    }

    static void collect(const platform::DisplayObjectPtr& obj, std::vector<platform::DisplayObjectPtr>& out) {
        if (!obj->visible() || obj->alpha() <= 0 || obj->isMask()) return;
        if (obj->mouseEnabled() && tappable(*obj) && obj->stage() != obj.get()) out.push_back(obj);
        auto container = std::dynamic_pointer_cast<platform::DisplayObjectContainer>(obj);
        if (!container || !container->mouseChildren()) return;
        for (const auto& child : container->children()) collect(child, out);
    }

    // The system's web views lie over the app's display: a finger there presses the page.
    static bool underWebView(const platform::DisplayObject& obj) {
        const platform::Rect b = obj.getBounds(nullptr);
        return platform::WebViewService::viewAt(b.x + b.width / 2, b.y + b.height / 2) != 0;
    }

    std::shared_ptr<platform::TextField> focusedInput() const {
        auto field = std::dynamic_pointer_cast<platform::TextField>(stage_.focus());
        return field && field->isInput() && field->stage() == &stage_ && field->isShown() ? field : nullptr;
    }

    // A few characters from Latin, Persian, markup and emoji, then Enter half the time.
    void typeInto(platform::TextField& field) {
        static const std::vector<std::string> glyphs = {"a", "k", "z", "Q", "7", " ", "_", "-", "<", ">", "&",
                                                        "'", "\"", "é", "س", "ل", "ا", "م", "\xF0\x9F\x98\x80"};
        std::uniform_int_distribution<int> count(1, options_.maxTyped);
        std::uniform_int_distribution<std::size_t> glyph(0, glyphs.size() - 1);
        std::string text;
        for (int i = count(random_); i > 0; --i) text += glyphs[glyph(random_)];
        stage_.typeText(text);
        ++typed_;
        note("type '" + text + "' into " + path(field));
        if (std::bernoulli_distribution(0.5)(random_)) {
            stage_.pressKey(platform::KeyboardEvent::ENTER, 13);
            note("enter");
        }
    }

    void note(std::string action) {
        history_.push_back(std::to_string(frame_) + ": " + std::move(action));
        if (history_.size() > historySize) history_.pop_front();
    }

    platform::Stage& stage_;
    std::mt19937 random_;
    Options options_;
    long frame_ = 0;
    int taps_ = 0, backs_ = 0, typed_ = 0, idleTurns_ = 0;
    std::string lastTapped_;
    std::deque<std::string> history_;
};

}  // namespace zolkavra::testing
