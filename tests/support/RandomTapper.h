#pragma once
// A seeded monkey for long runs of the whole app: every few frames it taps one shown,
// tappable object picked at random, and now and then presses the back key. The same seed
// on the same app gives the same run, so a failing seed can be kept as a named test.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/core/MouseEvent.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"

namespace zolkavra::testing {

struct RandomTapperOptions {
    int tapEvery = 6;          // frames between two taps
    double backChance = 0.03;  // chance that a tap turn presses back instead
};

class RandomTapper {
public:
    using Options = RandomTapperOptions;

    RandomTapper(platform::Stage& stage, std::uint32_t seed, Options options = {})
        : stage_(stage), random_(seed), options_(options) {}

    // Objects that a finger could tap now: shown, with a tap listener, every container on
    // the way down letting taps through to its children. Whether one is covered is only
    // known by tapping it (Stage::tap says).
    std::vector<platform::DisplayObjectPtr> candidates() const {
        std::vector<platform::DisplayObjectPtr> out;
        collect(stage_.shared_from_this(), out);
        return out;
    }

    // One frame of the monkey; call it before each stage frame. True when it acted.
    bool step() {
        if (++frame_ % options_.tapEvery != 0) return false;
        if (std::bernoulli_distribution(options_.backChance)(random_)) {
            stage_.pressBack();
            ++backs_;
            return true;
        }
        auto pool = candidates();
        // Tried in a random order until one is not covered.
        while (!pool.empty()) {
            std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
            const std::size_t at = pick(random_);
            auto obj = pool[at];
            if (stage_.tap(obj)) {
                ++taps_;
                lastTapped_ = obj->name();
                idleTurns_ = 0;
                return true;
            }
            pool[at] = pool.back();
            pool.pop_back();
        }
        ++idleTurns_;
        return false;
    }

    int taps() const { return taps_; }
    int backs() const { return backs_; }
    // Tap turns in a row that found nothing to tap: a dead end when it keeps growing.
    int idleTurns() const { return idleTurns_; }
    const std::string& lastTapped() const { return lastTapped_; }

private:
    static bool tappable(const platform::DisplayObject& obj) {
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

    platform::Stage& stage_;
    std::mt19937 random_;
    Options options_;
    long frame_ = 0;
    int taps_ = 0, backs_ = 0, idleTurns_ = 0;
    std::string lastTapped_;
};

}  // namespace zolkavra::testing
