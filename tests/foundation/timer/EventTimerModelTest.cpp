// Random schedules against a plain list that follows the pass rules one step at a time:
// the scheduler's heap and indexes must give the very same calls in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "TimerFixture.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

// One scheduled event as the model sees it. An interval of 0 means it runs once; a repeat of 0
// beside a real interval means it has no end. The key is the index of the sink it calls, and the
// tag names it in the trace.
struct ModelEvent {
    EventTimer::Id id;
    std::int64_t time;
    std::int64_t interval;
    int repeat;
    int key;
    int tag;
    bool paused = false;
    double pauseTimeLeft = 0;
};

// A plain list of events in no useful order: `pass` finds the next one by scanning them all, which
// is slow but leaves no index that could get out of step.
class Model {
public:
    std::vector<ModelEvent> events;
    std::vector<std::string> trace;

    ModelEvent* find(EventTimer::Id id) {
        for (auto& e : events)
            if (e.id == id) return &e;
        return nullptr;
    }
    void remove(EventTimer::Id id) {
        std::erase_if(events, [&](const ModelEvent& e) { return e.id == id; });
    }
    // Runs the due events by time, then by id, at most once each. Take an event due at 100 with
    // interval 50 and repeat 2, met by a pass at 200: it is called once and moves to 150. That is
    // still due, but `taken` holds it back until the next pass, which calls it, logs done and
    // removes it.
    void pass(std::int64_t now) {
        std::vector<EventTimer::Id> taken;
        for (;;) {
            ModelEvent* next = nullptr;
            for (auto& e : events) {
                if (e.paused || e.time > now || std::count(taken.begin(), taken.end(), e.id)) continue;
                if (!next || e.time < next->time || (e.time == next->time && e.id < next->id)) next = &e;
            }
            if (!next) return;
            taken.push_back(next->id);
            trace.push_back("call " + std::to_string(next->tag));
            if (next->repeat > 0 && --next->repeat == 0) {
                // An interval of 0 sends a completed count down the same removal path as a
                // one-shot.
                next->interval = 0;
                trace.push_back("done " + std::to_string(next->tag));
            }
            if (next->interval == 0) remove(next->id);
            else next->time += next->interval;
        }
    }
};

// Receives the real timer's calls and logs them in the model's wording, so the two traces compare
// as plain text.
struct Sink : Alive {
    std::vector<std::string>* trace;
    explicit Sink(std::vector<std::string>* t) : trace(t) {}
    void call(int tag) { trace->push_back("call " + std::to_string(tag)); }
    void done(int tag) { trace->push_back("done " + std::to_string(tag)); }
};

}  // namespace

using EventTimerModelTest = TimerFixture;

TEST_F(EventTimerModelTest, RandomSchedulesMatchThePassRules) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The seed settles every draw, so a failing run repeats exactly with the same standard
        // library.
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        std::vector<std::string> trace;
        std::vector<std::unique_ptr<Sink>> sinks;
        for (int i = 0; i < 6; ++i) sinks.push_back(std::make_unique<Sink>(&trace));
        Model model;
        int tag = 0;

        for (int step = 0; step < 3000; ++step) {
            const auto now = static_cast<std::int64_t>(timer().currentTime());
            auto anyLive = [&]() -> std::optional<EventTimer::Id> {
                if (model.events.empty()) return std::nullopt;
                return model.events[static_cast<std::size_t>(pick(0, static_cast<int>(model.events.size()) - 1))].id;
            };
            int op = pick(0, 99);
            if (op < 35) {
                int key = pick(0, 5), delay = pick(-20, 400), interval = pick(0, 3) == 0 ? 0 : pick(1, 120),
                    repeat = pick(0, 3);
                Sink& s = *sinks[static_cast<std::size_t>(key)];
                EventTimer::Id id = interval == 0
                    ? timer().addEventFromNow(delay, fn(&s, &Sink::call), tag)
                    : timer().addInterval(interval, repeat, fn(&s, &Sink::call), fn(&s, &Sink::done), tag);
                std::int64_t time = now + (interval == 0 ? delay : interval);
                model.events.push_back({id, time, interval, interval == 0 ? 0 : repeat, key, tag});
                ++tag;
            } else if (op < 45) {
                if (auto id = anyLive()) {
                    timer().clearEvent(*id);
                    model.remove(*id);
                }
            } else if (op < 50) {
                int key = pick(0, 5);
                timer().clearEvents(fn(sinks[static_cast<std::size_t>(key)].get(), &Sink::call));
                std::erase_if(model.events, [&](const ModelEvent& e) { return e.key == key; });
            } else if (op < 58) {
                if (auto id = anyLive()) {
                    int t = static_cast<int>(now) + pick(-50, 300);
                    timer().moveEvent(*id, t);
                    model.find(*id)->time = t;
                }
            } else if (op < 64) {
                if (auto id = anyLive()) {
                    int d = pick(-30, 200);
                    timer().delayEvent(*id, d);
                    // The time left of a paused event stays as it was: due at 1100 and paused at
                    // 1000 it keeps 100, so after a delay of 50 and a resume at 1200 it is due at
                    // 1300, not 1350.
                    model.find(*id)->time += d;
                }
            } else if (op < 70) {
                if (auto id = anyLive()) {
                    timer().pauseEvent(*id);
                    auto* e = model.find(*id);
                    e->paused = true;
                    e->pauseTimeLeft = static_cast<double>(e->time - now);
                }
            } else if (op < 76) {
                if (auto id = anyLive()) {
                    timer().resumeEvent(*id);
                    auto* e = model.find(*id);
                    e->paused = false;
                    // An event that is not paused moves as well: to now if it was never paused,
                    // otherwise to now plus the time left from its last pause.
                    e->time = now + static_cast<std::int64_t>(e->pauseTimeLeft);
                }
            } else {
                // A step of 0 ms gives another pass at the same time, in which an interval that is
                // still behind runs once more.
                int ms = pick(0, 60);
                frame(ms);
                model.pass(now + ms);
                ASSERT_EQ(trace, model.trace) << "after step " << step;
                ASSERT_EQ(timer().numEvents(), model.events.size());
            }
        }
        // The traces say nothing about events that have yet to run, so their due times and pause
        // states are compared directly.
        for (auto& e : model.events) {
            auto* ev = timer().getEventById(e.id);
            ASSERT_NE(ev, nullptr);
            EXPECT_EQ(ev->time(), e.time);
            EXPECT_EQ(ev->paused(), e.paused);
        }
        // The timer lives on into the next seed while the sinks and the model do not, so nothing
        // may stay scheduled.
        timer().clearAllEvents();
    }
}
