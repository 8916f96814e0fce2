// startup_bench: how long the app takes from its process start to "/page/landing", and
// how much memory it holds when it gets there. Runs the launcher headless 20 times
// against a local server on loopback (started here, so its own start is not counted;
// the same store each run, so after the first run the same player comes back), then 20
// times with the local server that the launcher starts itself. Last, a new player's
// start: 20 runs with the launcher's own servers, each on a fresh store, from the process
// start to the tutorial's first step (step 2, half a second after the tutorial opened).
//
//   ./build/bench/startup_bench [runs]
//
// Goals: a median under 300 ms and a peak under 60 MB. The sequence itself waits: each
// step starts 50 ms after the one before (two frames at 30 a second) and on the frame after
// that, every answer it waits for (the packaged file, the device id, each request) comes
// at the earliest on the next frame, the login takes two requests, and the landing page
// opens 100 ms (three frames) after the login. From the first frame that is 38 frames,
// about 1270 ms (printed as "fixed waits"); the tutorial adds its own 500 ms, and the
// rest is the process's own start (libraries, the designed assets, the store) before
// that first frame, which is also printed: the time until Main opened the loading page,
// its last act before the launcher runs the first frame.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "view/page/TutoPage.h"
#include "support/Subprocess.h"

namespace {

using Clock = zolkavra::test::Clock;

struct Run {
    double ms = 0;         // from the spawn to the launcher's report of the route
    double peakKiB = 0;    // the launcher's peak resident memory at the route
    bool reached = false;
};

// Starts the launcher and reads its output until it reports the landing route.
Run launch(const std::vector<std::string>& options) {
    std::vector<std::string> argv{ZOLKAVRA_EXE, "--headless", "--mute", "--until", "/page/landing", "--seconds", "20"};
    argv.insert(argv.end(), options.begin(), options.end());
    Run run;
    const auto started = Clock::now();
    zolkavra::test::Subprocess launcher(argv);
    const auto reported = [](const std::string& out) {
        const auto at = out.find("zolkavra: reached ");
        return at != std::string::npos && out.find('\n', at) != std::string::npos;
    };
    run.reached = launcher.started() && launcher.waitFor(reported, started + std::chrono::seconds(30));
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const std::string& out = launcher.output();
    if (const auto peak = out.find("peak memory "); peak != std::string::npos) run.peakKiB = std::atof(out.c_str() + peak + 12);
    launcher.waitForExit(Clock::now() + std::chrono::seconds(5));
    if (!run.reached) std::cerr << "startup_bench: the launcher did not reach /page/landing:\n" << out << "\n";
    return run;
}

// A new player's launcher, on a fresh store with its own servers, read from its log until
// the tutorial shows its first step; also when Main opened the loading page.
struct TutoRun {
    double loadingMs = 0, stepMs = 0;
    bool reached = false;
};

TutoRun launchToTutorial(const std::string& store) {
    TutoRun run;
    const auto started = Clock::now();
    zolkavra::test::Subprocess launcher(
        {ZOLKAVRA_EXE, "--headless", "--mute", "--log", "--seconds", "20", "--data-dir", store});
    const auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); };
    if (launcher.started() && launcher.waitForOutput("[Navigation::go]|/page/loading", started + std::chrono::seconds(30)))
        run.loadingMs = since();
    run.reached = launcher.started() &&
                  launcher.waitForOutput("[TutoPage::nextStep]|" + std::to_string(zolkavra::TutoPage::FIRST_STEP),
                                         started + std::chrono::seconds(30));
    run.stepMs = since();
    if (!run.reached) std::cerr << "startup_bench: the launcher did not show the tutorial:\n" << launcher.output() << "\n";
    launcher.stop(std::chrono::seconds(2));
    return run;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool tutorialSeries(int runs, const std::string& stores) {
    std::vector<double> steps, loadings;
    for (int i = 0; i < runs; ++i) {
        TutoRun r = launchToTutorial(stores + "/t" + std::to_string(i));
        if (!r.reached) return false;
        steps.push_back(r.stepMs);
        loadings.push_back(r.loadingMs);
    }
    const double t = median(steps);
    std::printf("%-28s median %6.0f ms (min %4.0f, max %4.0f)   to the loading page: median %4.0f ms\n",
                "new player, to tutorial step", t, *std::min_element(steps.begin(), steps.end()),
                *std::max_element(steps.begin(), steps.end()), median(loadings));
    std::printf("%-28s goal: under 300 ms %s (fixed waits of the sequence and the tutorial: about 1770 ms)\n", "",
                t < 300 ? "met" : "NOT met");
    return true;
}

bool series(const char* name, int runs, const std::vector<std::string>& options) {
    std::vector<double> times, peaks;
    for (int i = 0; i < runs; ++i) {
        Run r = launch(options);
        if (!r.reached) return false;
        times.push_back(r.ms);
        peaks.push_back(r.peakKiB / 1024);
    }
    const double t = median(times), m = median(peaks);
    std::printf("%-28s median %6.0f ms (min %4.0f, max %4.0f)   peak memory median %5.1f MB (max %5.1f)\n", name, t,
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()), m,
                *std::max_element(peaks.begin(), peaks.end()));
    std::printf("%-28s goals: under 300 ms %s, under 60 MB %s\n", "", t < 300 ? "met" : "NOT met",
                m < 60 ? "met" : "NOT met");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::string store = (std::filesystem::temp_directory_path() / "zolkavra-startup-XXXXXX").string();
    if (!::mkdtemp(store.data())) {
        std::cerr << "startup_bench: no temporary folder\n";
        return 1;
    }
    zolkavra::server::HttpServerOptions options;
    options.recordRequests = false;
    options.testRoutes = false;
    zolkavra::server::HttpServer api(options);
    if (!api.start()) {
        std::cerr << "startup_bench: the local server did not start: " << api.lastError() << "\n";
        return 1;
    }
    std::printf("start-up to /page/landing, %d runs each; fixed waits of the sequence at 30 frames a second: "
                "38 frames, about 1270 ms\n",
                runs);
    bool ok = series("against a server on loopback", runs, {"--server", api.baseUrl(), "--data-dir", store + "/a"});
    ok = ok && series("with its own local server", runs, {"--data-dir", store + "/b"});
    ok = ok && tutorialSeries(runs, store);
    std::error_code ec;
    std::filesystem::remove_all(store, ec);
    return ok ? 0 : 1;
}
