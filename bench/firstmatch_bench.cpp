// firstmatch_bench: the peak memory of a new player's whole first run in one process. The
// app as the launcher starts it (its designed assets, Main on a 540 x 960 stage, every
// frame drawn as a window shows it), its loading page against the local HTTP API and game
// server started here, then the tutorial by scripted taps, the pseudo saved and a first
// match of mode 1 against the server's bots played to its end, answering right. The
// match keeps its ten questions, its cuts and its players; only its waits are cut to a
// tenth so the run takes half a minute, not five. Frames step a manual clock as far as
// real time went, as the end-to-end test does. The servers run in a child process, so
// the figures are the app's own.
//
//   ./build/bench/firstmatch_bench [--no-draw]    (no drawing, as the headless launcher runs)
//
// Printed: the process's peak resident memory (VmHWM) before the app starts (the program
// and its libraries), at the tutorial, as the match page opens and at the match's end,
// and its resident memory then. Goal: a peak under 60 MB.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "HttpServer.h"
#include "Main.h"
#include "app/e2e/FirstRoad.h"
#include "classes/Navigation.h"
#include "game/GameServer.h"
#include "game/MatchData.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Runtime.h"
#include "support/TempDir.h"
#include "view/page/LoadingPage.h"

using namespace zolkavra;

namespace {

// A figure of /proc/self/status in MB (VmHWM, VmRSS); 0 where it is not told.
double statusMB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024;
    return 0;
}

void shorten(server::game::MatchData& d, std::map<std::string, int>& correct) {
    for (auto* ms : {&d.botFillMs, &d.botJoinGapMinMs, &d.botJoinGapMaxMs, &d.countdownMs, &d.startGameMs,
                     &d.startDelayMs, &d.dispTimeMs, &d.totalTimeMs, &d.panicTotalTimeMs, &d.endDelayMs, &d.rankingMs,
                     &d.quotaWarningMs, &d.endGameMs, &d.justInTimeMs})
        *ms /= 10;
    for (const auto& q : d.questions)
        if (auto en = q.texts.find("en"); en != q.texts.end()) correct[en->second.label] = q.correct;
}

// The local HTTP API and game server, in a child process of their own so that the
// figures are the app's alone; it tells the API's address and each question's right zone
// (by its English text), and ends when the bench does.
struct Servers {
    std::string url;
    std::map<std::string, int> correct;
    pid_t pid = -1;
    int keepAlive = -1;  // closed by the bench's end, which ends the servers
};

bool startServers(Servers& out) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return false;
    out.pid = ::fork();
    if (out.pid < 0) return false;
    if (out.pid == 0) {
        ::close(up[0]);
        ::close(down[1]);
        server::HttpServerOptions apiOptions;
        apiOptions.recordRequests = false;
        apiOptions.testRoutes = false;
        server::HttpServer api(apiOptions);
        std::map<std::string, int> correct;
        server::GameServerOptions gameOptions;
        gameOptions.seed = 7;
        gameOptions.adjust = [&](server::game::MatchData& d) { shorten(d, correct); };
        server::GameServer game(api, gameOptions);
        std::string told;
        if (api.start() && game.start()) {
            told = api.baseUrl() + "\n";
            for (const auto& [label, zone] : correct) told += std::to_string(zone) + "\t" + label + "\n";
        } else {
            std::cerr << "firstmatch_bench: the local servers did not start: " << api.lastError() << game.lastError()
                      << "\n";
        }
        for (std::size_t at = 0; at < told.size();) {
            const ssize_t n = ::write(up[1], told.data() + at, told.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(up[1]);
        char c;
        while (::read(down[0], &c, 1) > 0) {
        }
        game.stop();
        api.stop();
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    out.keepAlive = down[1];
    std::string told;
    char chunk[4096];
    for (ssize_t n; (n = ::read(up[0], chunk, sizeof chunk)) > 0;) told.append(chunk, static_cast<std::size_t>(n));
    ::close(up[0]);
    std::istringstream lines(told);
    std::getline(lines, out.url);
    for (std::string line; std::getline(lines, line);)
        if (auto tab = line.find('\t'); tab != std::string::npos) out.correct[line.substr(tab + 1)] = std::atoi(line.c_str());
    return !out.url.empty();
}

}  // namespace

int main(int argc, char** argv) {
    const bool draw = !(argc > 1 && std::string(argv[1]) == "--no-draw");
    Servers servers;
    if (!startServers(servers)) {
        std::cerr << "firstmatch_bench: no local servers\n";
        return 1;
    }
    const auto& correct = servers.correct;

    test::TempDir store("zk-firstmatch");
    auto& rt = platform::Runtime::get();
    rt.dataDir = store.path() + "/data";
    rt.setParameter(LoadingPage::GATEWAY_PARAMETER, servers.url);
    platform::setClock(std::make_shared<platform::ManualClock>());
    const double atStart = statusMB("VmHWM");

    platform::Assets::preloadDirectory(rt.packagedDir + "/assets");  // as the launcher does
    auto stage = platform::Stage::create(540, 960, 30);
    platform::Renderer renderer(540, 960);
    test::FirstRoad road(*stage);
    if (draw) road.onFrame = [&] { renderer.render(*stage); };
    road.answer = [&](const Value& q) {
        const auto right = correct.find(q.value("label", ""));
        return right == correct.end() ? 1 : right->second;
    };
    double atTutorial = 0, atMatch = 0;
    Navigation::onChange.add([&](const std::string& uri) {
        if (uri == "/page/tuto") atTutorial = statusMB("VmHWM");
        if (uri == "/page/game") atMatch = statusMB("VmHWM");
    });
    stage->addChild(std::make_shared<Main>());
    if (!road.run("Benchmark")) {
        std::cerr << "firstmatch_bench: " << road.failure << "\n";
        return 1;
    }
    road.wait(2000);  // the end banner and the rewards button
    const double peak = statusMB("VmHWM"), resident = statusMB("VmRSS");
    std::printf("first run: tutorial and a first match of mode 1 (%zu questions), %s\n",
                road.count(SFSEvent::NEXT_QUESTION), draw ? "every frame drawn at 540 x 960" : "no frame drawn");
    std::printf("peak memory (VmHWM): %5.1f MB before the app, %5.1f MB at the tutorial, %5.1f MB as the match "
                "opens, %5.1f MB at its end (resident then %5.1f MB)\n",
                atStart, atTutorial, atMatch, peak, resident);
    std::printf("goal: a peak under 60 MB %s\n", peak < 60 ? "met" : "NOT met");
    ::close(servers.keepAlive);
    ::waitpid(servers.pid, nullptr, 0);
    return 0;
}
