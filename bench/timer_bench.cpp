// The frame loop's scheduler against libuv's timer heap doing the same work, with
// 10,000 timers live: scheduling, cancelling (by id and by callback) and the pass that
// runs the due ones; and one Updater frame with 100 per-frame listeners.
// After the runs, "ratio <case>: X" gives our time over libuv's for each pair.
#include <benchmark/benchmark.h>
#include <uv.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "platform/core/Alive.h"
#include "platform/core/Clock.h"

using namespace zolkavra;

namespace {

constexpr int LIVE = 10'000;  // timers scheduled before each measurement
constexpr int BATCH = 1'000;  // timers scheduled or cancelled per iteration
// Must not exceed BATCH, since both due passes borrow the batch's callbacks or handles.
constexpr int DUE = 100;      // timers due in one pass

struct Target : Alive {
    int hits = 0;
    void tick() { ++hits; }
};

// The same far-future due times for both schedulers, in milliseconds from now.
const std::vector<std::uint64_t>& delays() {
    static const std::vector<std::uint64_t> d = [] {
        // The fixed seed gives the same delays in every run, so results can be compared between
        // runs.
        std::mt19937_64 rng(42);
        // At least 1,000 seconds ahead, so these timers stay pending while the short passes are
        // measured.
        std::uniform_int_distribution<std::uint64_t> pick(1'000'000, 2'000'000);
        // Indices 0 to 9,999 belong to the long-lived timers, 10,000 to 10,999 to the batch.
        std::vector<std::uint64_t> v(LIVE + BATCH);
        for (auto& x : v) x = pick(rng);
        return v;
    }();
    return d;
}

// Ours: a scheduler holding LIVE events, each with a callback of its own object.
struct Ours {
    // Sized once and never resized, because the callbacks are bound to the elements' addresses.
    // Declared before the timer, so it is destroyed after it.
    std::vector<Target> targets = std::vector<Target>(LIVE + BATCH);
    std::vector<Fn<void()>> fns;
    EventTimer timer;
    std::vector<EventTimer::Id> batch;

    Ours() {
        fns.reserve(targets.size());
        // One object per callback keeps the callbacks distinct, so cancelling by callback matches
        // a single batch event and none of the long-lived ones.
        for (auto& t : targets) fns.push_back(fn(&t, &Target::tick));
        for (int i = 0; i < LIVE; ++i)
            timer.addEventFromNow(static_cast<double>(delays()[static_cast<std::size_t>(i)]), fns[static_cast<std::size_t>(i)]);
        batch.reserve(BATCH);
        // Steady state: the first batches move the long-lived ids out of the id window.
        for (int i = 0; i < 8; ++i) {
            scheduleBatch();
            cancelBatchById();
        }
    }
    // Skips the long-lived callbacks: batchFn(0) is fns[10000] and batchFn(999) is fns[10999].
    const Fn<void()>& batchFn(int i) const { return fns[static_cast<std::size_t>(LIVE + i)]; }
    void scheduleBatch() {
        // Clearing keeps the reserved capacity, so the push_backs below add no allocation to the
        // measured time.
        batch.clear();
        for (int i = 0; i < BATCH; ++i)
            batch.push_back(timer.addEventFromNow(static_cast<double>(delays()[static_cast<std::size_t>(LIVE + i)]), batchFn(i)));
    }
    void cancelBatchById() {
        for (auto id : batch) timer.clearEvent(id);
    }
    void cancelBatchByFn() {
        for (int i = 0; i < BATCH; ++i) timer.clearEvents(batchFn(i));
    }
};

// libuv: the same number of started timers on one loop.
struct Uv {
    uv_loop_t loop{};
    // The loop keeps pointers to started handles, so neither vector may be resized while the loop
    // is open.
    std::vector<uv_timer_t> live = std::vector<uv_timer_t>(LIVE);
    std::vector<uv_timer_t> batch = std::vector<uv_timer_t>(BATCH);
    int hits = 0;

    static void onTimer(uv_timer_t* t) { ++*static_cast<int*>(t->data); }

    Uv() {
        uv_loop_init(&loop);
        for (int i = 0; i < LIVE; ++i) {
            uv_timer_init(&loop, &live[static_cast<std::size_t>(i)]);
            live[static_cast<std::size_t>(i)].data = &hits;
            // The last argument, a repeat of 0, makes the timer fire once.
            uv_timer_start(&live[static_cast<std::size_t>(i)], onTimer, delays()[static_cast<std::size_t>(i)], 0);
        }
        for (auto& t : batch) {
            uv_timer_init(&loop, &t);
            t.data = &hits;
        }
        // The same eight warm-up rounds as Ours, so both sides start measuring after equal work.
        for (int i = 0; i < 8; ++i) {
            startBatch(BATCH, false);
            stopBatch(BATCH);
        }
    }
    // uv_close only requests the closing. The loop has to run once more to finish it, before
    // uv_loop_close can succeed and before the vectors holding the handles are freed.
    ~Uv() {
        for (auto& t : live) uv_close(reinterpret_cast<uv_handle_t*>(&t), nullptr);
        for (auto& t : batch) uv_close(reinterpret_cast<uv_handle_t*>(&t), nullptr);
        uv_run(&loop, UV_RUN_DEFAULT);
        uv_loop_close(&loop);
    }
    // Starts the first n batch handles, n being at most BATCH. With due set the timeout is 0, so
    // the next loop pass runs them; otherwise they get the same delays as our batch.
    void startBatch(int n, bool due) {
        for (int i = 0; i < n; ++i)
            uv_timer_start(&batch[static_cast<std::size_t>(i)], onTimer, due ? 0 : delays()[static_cast<std::size_t>(LIVE + i)], 0);
    }
    void stopBatch(int n) {
        for (int i = 0; i < n; ++i) uv_timer_stop(&batch[static_cast<std::size_t>(i)]);
    }
};

// Counts timers instead of iterations: 50 iterations with n = 1,000 report 50,000 items.
void perTimer(benchmark::State& state, int n) {
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Schedule_Ours(benchmark::State& state) {
    Ours o;
    for (auto _ : state) {
        o.scheduleBatch();
        // The batch is removed off the clock, so each iteration schedules into the same 10,000
        // live timers.
        state.PauseTiming();
        o.cancelBatchById();
        state.ResumeTiming();
    }
    perTimer(state, BATCH);
}

void BM_Schedule_Uv(benchmark::State& state) {
    Uv u;
    for (auto _ : state) {
        u.startBatch(BATCH, false);
        state.PauseTiming();
        u.stopBatch(BATCH);
        state.ResumeTiming();
    }
    perTimer(state, BATCH);
}

void BM_CancelById_Ours(benchmark::State& state) {
    Ours o;
    for (auto _ : state) {
        state.PauseTiming();
        o.scheduleBatch();
        state.ResumeTiming();
        o.cancelBatchById();
    }
    perTimer(state, BATCH);
}

void BM_CancelByCallback_Ours(benchmark::State& state) {
    Ours o;
    for (auto _ : state) {
        state.PauseTiming();
        o.scheduleBatch();
        state.ResumeTiming();
        o.cancelBatchByFn();
    }
    perTimer(state, BATCH);
}

// The libuv side of both cancel comparisons, by id and by callback, since libuv stops a timer
// through its handle.
void BM_Cancel_Uv(benchmark::State& state) {
    Uv u;
    for (auto _ : state) {
        state.PauseTiming();
        u.startBatch(BATCH, false);
        state.ResumeTiming();
        u.stopBatch(BATCH);
    }
    perTimer(state, BATCH);
}

// A frame's pass: 100 of the 10,100 timers are due and run.
void BM_DuePass_Ours(benchmark::State& state) {
    Ours o;
    for (auto _ : state) {
        state.PauseTiming();
        // The warm-up left these callbacks unscheduled, so borrowing them creates no duplicates.
        for (int i = 0; i < DUE; ++i) o.timer.addEventFromNow(0, o.batchFn(i));
        state.ResumeTiming();
        o.timer.update();
    }
    perTimer(state, DUE);
}

void BM_DuePass_Uv(benchmark::State& state) {
    Uv u;
    for (auto _ : state) {
        state.PauseTiming();
        // libuv computes due times from the loop's cached time, so that is refreshed before the
        // batch starts.
        uv_update_time(&u.loop);
        u.startBatch(DUE, true);
        state.ResumeTiming();
        // NOWAIT makes one pass without blocking; the default mode would go on until the
        // long-lived timers had fired as well.
        uv_run(&u.loop, UV_RUN_NOWAIT);
    }
    perTimer(state, DUE);
}

struct Listener : Alive {
    int frames = 0;
    void onFrame() { ++frames; }
};

void BM_UpdaterFrame_100Listeners(benchmark::State& state) {
    // Static, as the library may call this function several times while it settles on an iteration
    // count.
    static std::vector<Listener> listeners(100);
    Updater::init(nullptr);
    for (auto& l : listeners) Updater::addListener(fn(&l, &Listener::onFrame));
    auto* clock = platform::manualClock();
    for (auto _ : state) {
        // One frame of 16 ms; time moves by this step alone, so the machine's speed does not
        // change what a frame sees.
        clock->advance(16);
        Updater::update();
    }
    // Undoes the registration, or the next call of this function would start with these listeners
    // still in the Updater.
    for (auto& l : listeners) Updater::removeListener(fn(&l, &Listener::onFrame));
}

BENCHMARK(BM_Schedule_Ours);
BENCHMARK(BM_Schedule_Uv);
BENCHMARK(BM_CancelById_Ours);
BENCHMARK(BM_CancelByCallback_Ours);
BENCHMARK(BM_Cancel_Uv);
BENCHMARK(BM_DuePass_Ours);
BENCHMARK(BM_DuePass_Uv);
BENCHMARK(BM_UpdaterFrame_100Listeners);

// Prints the console report and keeps each case's best time per iteration.
class Collector : public benchmark::ConsoleReporter {
public:
    // Colour goes only to a terminal, which keeps escape codes out of redirected output.
    Collector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // Skips failed runs and aggregate rows such as means, leaving only measured
            // repetitions.
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            // The bare function name, without argument or repetition suffixes, is what main's
            // pairs look up.
            std::string name = r.run_name.function_name;
            double t = r.GetAdjustedRealTime();
            auto it = best.find(name);
            // Keeps the smallest time: repetitions of 120, 115 and 118 leave 115.
            if (it == best.end() || t < it->second) best[name] = t;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Installed before any case runs, because the schedulers and the Updater case work on this
    // clock.
    platform::setClock(std::make_shared<platform::ManualClock>(0));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    struct Pair {
        const char* label;
        const char* ours;
        const char* uv;
        bool target;  // must stay within 2x
    };
    const Pair pairs[] = {
        {"schedule", "BM_Schedule_Ours", "BM_Schedule_Uv", true},
        {"cancel by id", "BM_CancelById_Ours", "BM_Cancel_Uv", true},
        {"cancel by callback", "BM_CancelByCallback_Ours", "BM_Cancel_Uv", true},
        {"due pass", "BM_DuePass_Ours", "BM_DuePass_Uv", false},
    };
    int over = 0;
    std::printf("\n");
    for (const auto& p : pairs) {
        auto a = collector.best.find(p.ours), b = collector.best.find(p.uv);
        // A pair is left out when either case did not run, for instance under a benchmark filter,
        // and a zero time is never divided by.
        if (a == collector.best.end() || b == collector.best.end() || b->second <= 0) continue;
        double ratio = a->second / b->second;
        // Only pairs marked as targets can fail, and exactly 2.0 still passes: 150 against 60
        // gives 2.5 and counts as over.
        bool bad = p.target && ratio > 2.0;
        over += bad;
        std::printf("ratio %s: %.2f%s\n", p.label, ratio, bad ? "  (over 2x)" : "");
    }
    // 2 means a ratio over its limit, apart from the 1 returned for bad arguments.
    return over ? 2 : 0;
}
