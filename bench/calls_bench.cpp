// The call layer against the local server: 1,000 calls through CallManager (pool of 4,
// JSON answers decoded, log lines written) side by side with the same 1,000 requests
// made straight on libcurl's multi interface with four handles. Frames run back to back,
// each one step of a manual clock, so the next-frame queue check costs one frame; the
// loop waits on the network only when no timed callback is due in the next frame.
// Also the cost of one frame's poll with four calls in flight, and the frame that takes a
// text answer of the largest size a call accepts (16 MiB, CR LF line ends).
// After the runs, "calls per second" and "ratio layer/curl" sum up the side-by-side case.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "HttpServer.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/Log.h"
#include "platform/core/Clock.h"
#include "platform/net/HttpLoader.h"
#include "platform/display/Stage.h"
#include "platform/net/WallTimer.h"

using namespace zolkavra;

namespace {

constexpr int CALLS = 1000;
constexpr int HANDLES = 4;

struct World {
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::StagePtr stage;
    std::unique_ptr<server::HttpServer> server;
    std::string url;

    World() {
        platform::setClock(clock);
        stage = platform::Stage::create(540, 960);
        Updater::init(stage);
        server = std::make_unique<server::HttpServer>();
        if (!server->start()) {
            std::fprintf(stderr, "server: %s\n", server->lastError().c_str());
            std::abort();
        }
        server->routes().post("/bench", [](const server::ServerRequest& r) {
            return server::ServerAnswer::json({{"ok", true}, {"i", r.formField("i").value_or("")}});
        });
        server->routes().post("/bench/large", [](const server::ServerRequest&) {
            static const std::string text = [] {
                std::string t;
                std::string line(64, 'a');
                line[62] = '\r';
                line[63] = '\n';
                while (t.size() + line.size() <= CallManager::maxAnswerBytes) t += line;
                return t;
            }();
            return server::ServerAnswer::text(text);
        });
        url = server->baseUrl() + "bench";
        CallManager::setup(server->baseUrl(), HANDLES, 10000, [](const std::string& line) { Log::add(line); });
    }
    ~World() { server->stop(); }

    void frame() { stage->advance(1); }
};

World& world() {
    static World w;
    return w;
}

long layerFrames = 0;

// Seconds for CALLS calls through the layer.
double runLayer() {
    World& w = world();
    int done = 0, failed = 0;
    auto onDone = [&](const Value&) { ++done; };
    auto onError = [&](const Value&) { ++failed; };
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < CALLS; ++i) CallManager::httpPost("bench", {{"i", i}}, onDone, onError);
    while (done + failed < CALLS) {
        if (Updater::timer().numEvents() == 0) platform::waitHttp(5);
        w.frame();
        ++layerFrames;
    }
    const auto t1 = std::chrono::steady_clock::now();
    // Lets the last queue checks run, outside the measured time.
    w.frame();
    if (failed) std::fprintf(stderr, "layer: %d calls failed\n", failed);
    return std::chrono::duration<double>(t1 - t0).count();
}

struct Transfer {
    CURL* easy = nullptr;
    std::string body;
    std::string answer;
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* self) {
    static_cast<Transfer*>(self)->answer.append(data, size * n);
    return size * n;
}

// Seconds for the same CALLS requests on four reused handles of one multi.
double runCurl() {
    World& w = world();
    static CURLM* multi = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return curl_multi_init();
    }();
    static std::array<Transfer, HANDLES> transfers;
    static curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    int next = 0, done = 0;
    auto start = [&](Transfer& t) {
        if (!t.easy) t.easy = curl_easy_init();
        t.body = "i=" + std::to_string(next++);
        t.answer.clear();
        curl_easy_setopt(t.easy, CURLOPT_URL, w.url.c_str());
        curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, t.body.c_str());
        curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(t.body.size()));
        curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
        curl_multi_add_handle(multi, t.easy);
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (auto& t : transfers) start(t);
    while (done < CALLS) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            CURL* easy = m->easy_handle;
            Transfer* t = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
            curl_multi_remove_handle(multi, easy);
            ++done;
            benchmark::DoNotOptimize(t->answer.data());
            if (next < CALLS) start(*t);
        }
        if (done < CALLS) curl_multi_poll(multi, nullptr, 0, 5, nullptr);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU seconds of this thread (the app's one thread; the server runs on its own).
double threadCpu() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double layerSeconds = 0, curlSeconds = 0, layerCpu = 0, curlCpu = 0;
int rounds = 0;

void timeLayer() {
    const double c = threadCpu();
    layerSeconds += runLayer();
    layerCpu += threadCpu() - c;
}
void timeCurl() {
    const double c = threadCpu();
    curlSeconds += runCurl();
    curlCpu += threadCpu() - c;
}

void BM_ThousandCallsLayerVsCurl(benchmark::State& state) {
    world();
    for (auto _ : state) {
        // Alternating the order keeps warm caches and connections from favouring one side.
        if (rounds % 2 == 0) {
            timeLayer();
            timeCurl();
        } else {
            timeCurl();
            timeLayer();
        }
        ++rounds;
    }
    state.counters["layer_calls_per_s"] = CALLS * rounds / layerSeconds;
    state.counters["curl_calls_per_s"] = CALLS * rounds / curlSeconds;
    state.counters["ratio"] = layerSeconds / curlSeconds;
    state.counters["frames_per_call"] = static_cast<double>(layerFrames) / (CALLS * rounds);
    state.counters["layer_cpu_us_per_call"] = layerCpu * 1e6 / (CALLS * rounds);
    state.counters["curl_cpu_us_per_call"] = curlCpu * 1e6 / (CALLS * rounds);
}
BENCHMARK(BM_ThousandCallsLayerVsCurl)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One frame's network poll (and the wall-clock timers) while four calls wait on a slow answer.
void BM_PollWithFourCallsInFlight(benchmark::State& state) {
    World& w = world();
    int ended = 0;
    auto onEnd = [&](const Value&) { ++ended; };
    for (int i = 0; i < HANDLES; ++i)
        CallManager::httpGet("test/slow", {{"ms", 60000}}, onEnd, onEnd, {{"timeout", 0}});
    // Until every connection is open and waiting for the answer.
    for (int i = 0; i < 50; ++i) {
        platform::waitHttp(2);
        w.frame();
    }
    for (auto _ : state) {
        platform::pollHttp();
        platform::WallTimer::poll();
    }
    state.counters["in_flight"] = static_cast<double>(CallManager::runningCalls());
    if (ended) state.SkipWithError("a slow call ended early");
}
BENCHMARK(BM_PollWithFourCallsInFlight);

// The longest frame of a call whose answer is a 16 MiB text that is no JSON: the frame
// that receives it removes the CR LF pairs, tries the parser and hands on the text.
void BM_LargeTextAnswerFrame(benchmark::State& state) {
    World& w = world();
    double longest = 0, total = 0;
    int calls = 0;
    for (auto _ : state) {
        bool done = false;
        std::size_t size = 0;
        CallManager::httpPost("bench/large", nullptr, [&](const Value& v) {
            size = v.is_string() ? v.get_ref<const std::string&>().size() : 0;
            done = true;
        }, [&](const Value&) { done = true; }, {{"timeout", 0}});
        double frameMax = 0;
        while (!done) {
            platform::waitHttp(5);
            const auto t0 = std::chrono::steady_clock::now();
            w.frame();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
            frameMax = std::max(frameMax, took.count());
        }
        w.frame();
        if (size == 0) state.SkipWithError("the large answer did not arrive as text");
        longest = std::max(longest, frameMax);
        total += frameMax;
        ++calls;
        state.SetIterationTime(frameMax / 1000);
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["mean_frame_ms"] = total / calls;
}
BENCHMARK(BM_LargeTextAnswerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (rounds > 0) {
        const double layer = CALLS * rounds / layerSeconds, curl = CALLS * rounds / curlSeconds;
        std::printf("calls per second: layer %.0f, curl %.0f (%d rounds of %d)\n", layer, curl, rounds, CALLS);
        std::printf("ratio layer/curl (time): %.3f\n", layerSeconds / curlSeconds);
        std::printf("app-thread CPU per call: layer %.1f us, curl %.1f us\n", layerCpu * 1e6 / (CALLS * rounds),
                    curlCpu * 1e6 / (CALLS * rounds));
    }
    benchmark::Shutdown();
    return 0;
}
