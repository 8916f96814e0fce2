// A whole match of 20 players on the match page, headless on the manual clock: the
// messages of a real match of the local game server (bench/data/match20.jsonl, made with
// `match_bench --record=FILE`) are replayed into the page as the link would deliver them,
// each on the frame of its arrival time. Printed: the logic of the busiest frame and of
// the median frame in microseconds (goal: the busiest under 1 ms), the drawing of the
// busiest frame at 540 x 960 (goal: under 8 ms), and the heap once the page is gone
// against the start (goal: no growth after the exit), after each of three matches: the
// first keeps what the app caches once, the later ones show what each match leaves
// (`--matches=N` plays more and prints each one's). Also: the avatars' frames drawn and the
// most their shared cache held, and, for the busiest frames, the frames drawn on them.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "Main.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/SFSManager.h"
#include "classes/event/SFSEvent.h"
#include "classes/sfs/SFSLink.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/Config.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "game/GameServer.h"
#include "game/MatchData.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/game/GameClient.h"
#include "platform/net/HttpLoader.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Runtime.h"
#include "platform/sound/SoundManager.h"
#include "view/game/GameBoard.h"
#include "view/game/AvatarFrameCache.h"
#include "view/game/PlayerAvatar.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

constexpr double FRAME_MS = 1000.0 / 30;
constexpr int W = 540, H = 960;
const std::string SCRIPT = std::string(ZOLKAVRA_BENCH_DIR) + "/data/match20.jsonl";

// One message of the script: its arrival in ms after the join, as the link dispatched it.
struct Message {
    double at = 0;
    std::string command;
    Value params;
};

struct Script {
    Value me;  // {userId, pseudo}
    std::vector<Message> messages;
};

Script load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no script at " + path + " (make one with --record=FILE)");
    Script s;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Value v = Value::parse(line);
        if (v.contains("me")) s.me = v["me"];
        else s.messages.push_back({v["t"].get<double>(), v["c"].get<std::string>(), v["p"]});
    }
    return s;
}

// ---- Recording: a real match against the local game server ------------------------------

// The local player of the recording answers right on most questions (so it stays in the
// match through the cuts), walking there halfway through the answer time, and says a
// phrase now and then, as a player would.
int record(const std::string& path) {
    setClock(std::make_shared<ManualClock>());
    auto stage = Stage::create(W, H);
    Updater::init(stage);
    server::HttpServer api;
    if (!api.start()) throw std::runtime_error(api.lastError());
    CallManager::setup(api.baseUrl(), 4, 12000);
    server::PlayerStore::LoginRequest request;
    request.mode = "guest";
    request.deviceId = "match-bench";
    request.locale = "en_US";
    const auto login = api.players().login(request);
    SFSLink::Identity me;
    me.userId = login.answer.value("userId", 0);
    me.pseudo = "bencher";
    me.authKey = login.answer.value("authKey", "");
    CallManager::addHeader("authKey", me.authKey);

    auto clock = std::chrono::steady_clock::now();
    auto frames = [&](const std::function<bool()>& done, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the recording timed out");
            platform::waitHttp(0);
            platform::waitGameClients(5);
            const auto now = std::chrono::steady_clock::now();
            stage->advance(std::max(1.0, std::chrono::duration<double, std::milli>(now - clock).count()));
            clock = now;
        }
    };
    bool loaded = false;
    PlayerManager::load(static_cast<int>(me.userId), [&] { loaded = true; });
    PlayerManager::loadModes();
    frames([&] { return loaded && PlayerManager::modes().is_object(); }, 10);

    std::map<std::string, int> correct;  // English label -> right zone
    server::GameServerOptions options;
    options.seed = 20;
    options.adjust = [&](server::game::MatchData& d) {
        d.botFillMs = 1000;  // the room fills with bots at once; every time of the match stays
        for (const auto& q : d.questions)
            if (auto en = q.texts.find("en"); en != q.texts.end()) correct[en->second.label] = q.correct;
    };
    server::GameServer game(api, options);
    if (!game.start()) throw std::runtime_error(game.lastError());

    SFSLink link([me] { return me; });
    std::vector<Message> log;
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
    bool done = false;
    double moveAt = -1, sayAt = -1;
    int zone = 0, question = 0;
    link.onEvent.add([&](const std::string& c, const Value& p) {
        log.push_back({since(), c, p});
        if (c == SFSEvent::NEXT_QUESTION) {
            ++question;
            const auto right = correct.find(p.value("label", ""));
            const int r = right == correct.end() ? 1 : right->second;
            zone = question % 4 == 0 ? r % 4 + 1 : r;  // one wrong answer in four
            moveAt = since() + p.value("startDelay", 8000.0) + p.value("dispTime", 3000.0) + p.value("totalTime", 10000.0) / 2;
            if (question % 3 == 1) sayAt = since() + p.value("startDelay", 8000.0) + 1500;
        }
        if (c == SFSEvent::REWARD || c == SFSEvent::ON_ERROR) done = true;
    });
    link.join({{"modeId", 2}, {"sfs", game.addressBlock()}});
    frames(
        [&] {
            if (moveAt >= 0 && since() >= moveAt) {
                link.sendEvent(SFSEvent::MOVE, {{"pos", zone}, {"time", 5000}, {"jumps", 1}});
                moveAt = -1;
            }
            if (sayAt >= 0 && since() >= sayAt) {
                link.sendEvent(SFSEvent::CHAT, {{"text", "chat.good_luck"}});
                sayAt = -1;
            }
            return done;
        },
        900);
    link.disconnect();
    game.stop();
    api.stop();

    std::ofstream out(path);
    out << Value{{"me", {{"userId", me.userId}, {"pseudo", me.pseudo}}}}.dump() << "\n";
    for (const auto& m : log) out << Value{{"t", std::llround(m.at)}, {"c", m.command}, {"p", m.params}}.dump() << "\n";
    std::printf("%zu messages over %.0f s into %s\n", log.size(), log.empty() ? 0 : log.back().at / 1000, path.c_str());
    return 0;
}

// ---- Replay --------------------------------------------------------------------------

// The app on the manual clock, as the launcher starts it, with the loading page gone.
StagePtr app() {
    static StagePtr stage = [] {
        setClock(std::make_shared<ManualClock>(0, 1'700'000'000'000.0));
        char pattern[] = "/tmp/zk-match-bench-XXXXXX";
        const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
        Runtime::get().dataDir = dir + "/data";
        LocalStorage::setup("ZolKavra");
        I18N::setRandomSource([] { return 0.0; });
        Assets::loadDirectory(Assets::defaultDirectory());
        // A configuration's server, as the app has one before any match, so the tracker posts
        // its batches rather than keeping them for a server to come; a closed port, so that
        // no server in this process keeps what it is sent.
        Config::setValue("server.url", "http://127.0.0.1:9");
        auto s = Stage::create(W, H, 30);
        s->addChild(std::make_shared<Main>());
        if (auto page = std::dynamic_pointer_cast<DisplayObject>(Navigation::currentPage())) {
            Navigation::switchPage(nullptr);
            if (auto layer = page->parent()) layer->removeChild(page);
        }
        s->advance(FRAME_MS);
        return s;
    }();
    return stage;
}

std::size_t heapBytes() { return mallinfo2().uordblks; }

int extraMatches = 3;

struct Replay {
    std::vector<double> logicUs;  // per frame
    std::vector<std::string> handled;  // per frame: the messages taken on it
    std::vector<double> framesMs;      // per frame: the avatars' frames drawn on it
    std::vector<int> framesDrawnOn;
    double drawMs = -1;           // the frame drawn, when one was asked for
    std::size_t frames = 0;
    bool boardLeft = false;  // the page is gone after its exit
    std::size_t cacheEntries = 0;  // the avatars' cached frames at the end
    std::uint64_t framesDrawn = 0;  // cached frames drawn over the match
    std::size_t peakCacheKb = 0;    // the most the frame cache held
    std::size_t cacheLeft = 0;      // cached frames still held once the page is gone
};

// The match from "/page/game" to its exit and a few seconds after; draws frame `draw`.
Replay play(const Script& s, long draw = -1, Renderer* renderer = nullptr) {
    auto stage = app();
    Player::me()->update(s.me, false);
    Navigation::go("/page/game");
    Replay r;
    std::size_t next = 0;
    double now = 0;
    // The player leaves once the end banner is over (the reward has come). Without the HTTP
    // API the exit stops at its refresh of the player; the page is then replaced below.
    const double last = s.messages.empty() ? 0 : s.messages.back().at;
    const double end = last + 25000;
    bool left = false;
    const std::uint64_t draws = AvatarFrameCache::draws();
    for (long f = 0; now < end; ++f, now += FRAME_MS) {
        if (auto* board = GameBoard::instance(); board && !left && now > last + GameBoard::END_BANNER_MS + 1000) {
            board->exitGame(false);
            left = true;
        }
        std::string handled;
        const double drawnBefore = AvatarFrameCache::drawnMs();
        const std::uint64_t drawsBefore = AvatarFrameCache::draws();
        const auto t0 = std::chrono::steady_clock::now();
        while (next < s.messages.size() && s.messages[next].at <= now) {
            SFSManager::onEvent.dispatch(s.messages[next].command, s.messages[next].params);
            handled += s.messages[next].command + " ";
            ++next;
        }
        stage->advance(FRAME_MS);
        r.logicUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        r.handled.push_back(std::move(handled));
        r.framesMs.push_back(AvatarFrameCache::drawnMs() - drawnBefore);
        r.framesDrawnOn.push_back(static_cast<int>(AvatarFrameCache::draws() - drawsBefore));
        if (f == draw && renderer) {
            // The least of a few whole drawings of it: the machine's other work left out.
            for (int i = 0; i < 5; ++i) {
                const auto d0 = std::chrono::steady_clock::now();
                renderer->render(*stage, true);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - d0).count();
                if (r.drawMs < 0 || ms < r.drawMs) r.drawMs = ms;
            }
        }
        if (f % 300 == 0) SoundManager::clearCalls();  // the stand-in records every sound
        r.peakCacheKb = std::max(r.peakCacheKb, AvatarFrameCache::bytes() / 1024);
    }
    r.frames = r.logicUs.size();
    r.framesDrawn = AvatarFrameCache::draws() - draws;
    r.boardLeft = GameBoard::instance() == nullptr;
    if (auto* board = GameBoard::instance())
        for (const auto& a : board->avatars()) r.cacheEntries += a->cacheSize();
    // The exit's route may not be there yet (it is logged): the page then stays until
    // another takes its place, as here.
    if (auto page = std::dynamic_pointer_cast<DisplayObject>(Navigation::currentPage())) {
        Navigation::switchPage(nullptr);
        if (auto layer = page->parent()) layer->removeChild(page);
    }
    stage->advance(FRAME_MS);
    r.cacheLeft = AvatarFrameCache::entries();
    return r;
}

void BM_MatchReplay(benchmark::State& state) {
    const Script s = load(SCRIPT);
    Renderer renderer(W, H);
    renderer.render(*app(), true);
    malloc_trim(0);
    const std::size_t before = heapBytes();
    for (auto _ : state) {
        Replay first = play(s);
        malloc_trim(0);
        const std::size_t afterFirst = heapBytes();
        const auto busiest = std::max_element(first.logicUs.begin(), first.logicUs.end());
        const long at = static_cast<long>(busiest - first.logicUs.begin());
        // The same match again, drawing the frame that was the busiest.
        Replay second = play(s, at, &renderer);
        malloc_trim(0);
        const std::size_t afterSecond = heapBytes();
        play(s);
        malloc_trim(0);
        const std::size_t afterThird = heapBytes();
        // More matches when asked (--matches=N): whether what each leaves flattens out.
        std::size_t last = afterThird;
        for (int m = 4; m <= extraMatches; ++m) {
            play(s);
            malloc_trim(0);
            const std::size_t now = heapBytes();
            std::fprintf(stderr, "heap after match %d: %+.1f kB (%+.1f kB since the start)\n", m,
                         (static_cast<double>(now) - static_cast<double>(last)) / 1024,
                         (static_cast<double>(now) - static_cast<double>(before)) / 1024);
            last = now;
        }

        // The busiest frames and what arrived on them (a frame's work may come from a step
        // scheduled earlier: the reveal, the ranking, the exit).
        std::vector<long> order(first.logicUs.size());
        std::iota(order.begin(), order.end(), 0);
        std::partial_sort(order.begin(), order.begin() + std::min<long>(8, static_cast<long>(order.size())), order.end(),
                          [&](long a, long b) { return first.logicUs[a] > first.logicUs[b]; });
        for (long i = 0; i < std::min<long>(8, static_cast<long>(order.size())); ++i)
            std::fprintf(stderr, "frame at %7.2f s: %8.0f us (%d avatar frames drawn, %5.0f us)  %s\n",
                         order[i] * FRAME_MS / 1000, first.logicUs[order[i]], first.framesDrawnOn[order[i]],
                         first.framesMs[order[i]] * 1000, first.handled[order[i]].c_str());
        std::vector<double> sorted = first.logicUs;
        std::sort(sorted.begin(), sorted.end());
        state.SetIterationTime(std::accumulate(sorted.begin(), sorted.end(), 0.0) / 1e6);
        state.counters["board_left"] = first.boardLeft && second.boardLeft;
        state.counters["frames"] = static_cast<double>(first.frames);
        state.counters["frames_over_1ms"] =
            static_cast<double>(std::count_if(sorted.begin(), sorted.end(), [](double us) { return us > 1000; }));
        state.counters["avatar_cache_entries"] = static_cast<double>(first.cacheEntries);
        state.counters["frames_drawn"] = static_cast<double>(first.framesDrawn);
        state.counters["frames_drawn_2"] = static_cast<double>(second.framesDrawn);
        state.counters["cache_peak_kb"] = static_cast<double>(first.peakCacheKb);
        state.counters["cache_left_after_exit"] = static_cast<double>(first.cacheLeft);
        state.counters["busiest_us"] = *busiest;
        state.counters["busiest_at_s"] = at * FRAME_MS / 1000;
        state.counters["median_us"] = sorted[sorted.size() / 2];
        state.counters["p99_us"] = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        state.counters["second_busiest_us"] = *std::max_element(second.logicUs.begin(), second.logicUs.end());
        state.counters["draw_busiest_ms"] = second.drawMs;
        state.counters["heap_match1_kb"] = (static_cast<double>(afterFirst) - static_cast<double>(before)) / 1024;
        state.counters["heap_match2_kb"] = (static_cast<double>(afterSecond) - static_cast<double>(afterFirst)) / 1024;
        state.counters["heap_match3_kb"] = (static_cast<double>(afterThird) - static_cast<double>(afterSecond)) / 1024;
    }
}
BENCHMARK(BM_MatchReplay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--record=", 9) == 0) return record(argv[i] + 9);
        else if (std::strncmp(argv[i], "--matches=", 10) == 0) extraMatches = std::atoi(argv[i] + 10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
