// A running tween's step touches no heap: a match screen runs hundreds of them a frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/tween/Tween.h"
#include "support/CountingAllocator.h"

using namespace zolkavra;
using namespace zolkavra::platform;

TEST(TweenAllocation, StepsOfRunningTweensNeverAllocate) {
    auto clock = std::make_shared<ManualClock>();
    setClock(clock);
    std::vector<std::shared_ptr<Sprite>> objects;
    struct Holder : Alive {
        double value = 0;
        std::vector<double> numbers{0, 0, 0};
    } holder;
    int updates = 0;
    for (int i = 0; i < 100; ++i) {
        auto s = std::make_shared<Sprite>();
        objects.push_back(s);
        // Ten seconds outlast the 51 steps of 16 ms, 816 ms in all, so no tween ends while
        // allocations are counted.
        Tween::to(s, 10, {.x = 100, .y = 5, .scaleX = 2, .alpha = 0, .brightness = 1.5, .saturation = 0,
                          .ease = Ease::ElasticOut, .onUpdate = [&updates] { ++updates; }});
    }
    Tween::number(&holder, holder.lifeToken(), 10, 0, 1, [&holder](double v) { holder.value = v; });
    Tween::array(&holder.numbers, holder.lifeToken(), holder.numbers, 10, {1, 2, 3});
    clock->advance(16);
    Tween::step(clock->runtimeMs());  // the first step reads the start values

    long made;
    {
        Counting on;
        for (int frame = 0; frame < 50; ++frame) {
            clock->advance(16);
            Tween::step(clock->runtimeMs());
        }
        // Read while Counting is still in scope; the checks come after it, so whatever they
        // allocate stays out of the number.
        made = allocations;
    }
    EXPECT_EQ(made, 0);
    // A hundred tweens report on each step, so a total above 100 shows that they really ran during
    // more than one.
    EXPECT_GT(updates, 100);
    EXPECT_GT(holder.value, 0);
    // The 100 sprite tweens, the number and the array are all still running.
    EXPECT_EQ(Tween::count(), 102u);
}
