// The game-server link's hot paths on loopback: the round trip of "ping" and "pong" through
// SFSLink and the local game server (median printed), and the messages per second the link
// decodes and dispatches while a line server streams them as fast as the socket takes them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../tests/platform/game/LineServer.h"
#include "HttpServer.h"
#include "classes/PlayerManager.h"
#include "classes/event/SFSEvent.h"
#include "classes/sfs/SFSLink.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/Updater.h"
#include "game/GameServer.h"
#include "game/MatchData.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/game/GameClient.h"
#include "platform/net/HttpLoader.h"

using namespace zolkavra;

namespace {

// The app's frame loop on a manual clock beside an in-process local server, with one
// player logged in and the modes and credits loaded, as the link's checks need them.
struct App {
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    platform::StagePtr stage;
    server::HttpServer api;
    SFSLink::Identity me;

    // The login goes straight to the server's player store, not over HTTP. Its id and key then
    // fill `me`, and the key is set as a header before the loads start.
    App() {
        platform::setClock(clock);
        stage = platform::Stage::create(540, 960);
        Updater::init(stage);
        if (!api.start()) throw std::runtime_error(api.lastError());
        CallManager::setup(api.baseUrl(), 4, 12000);
        server::PlayerStore::LoginRequest request;
        request.mode = "guest";
        request.deviceId = "bench";
        request.locale = "en_US";
        const auto login = api.players().login(request);
        me.userId = login.answer.value("userId", 0);
        me.pseudo = "bencher";
        me.authKey = login.answer.value("authKey", "");
        CallManager::addHeader("authKey", me.authKey);
        bool loaded = false;
        PlayerManager::load(static_cast<int>(me.userId), [&] { loaded = true; });
        PlayerManager::loadModes();
        frames([&] { return loaded && PlayerManager::modes().is_object(); });
    }
    ~App() { api.stop(); }

    // The deadline reads the steady clock, so a stalled wait throws after 10 s of real time
    // however far the stage has advanced.
    void frames(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the bench's setup timed out");
            platform::waitHttp(0);
            platform::waitGameClients(1);
            stage->advance(1);
        }
    }

    // The closure holds its own copy of the identity, so the link keeps no reference to the App.
    std::unique_ptr<SFSLink> link() {
        const SFSLink::Identity id = me;
        return std::make_unique<SFSLink>([id] { return id; });
    }
    static Value record(int port) { return {{"modeId", 2}, {"sfs", {{"host", "127.0.0.1"}, {"port", port}}}}; }
};

// Built on the first call and shared by both benchmarks, so repeated runs of a benchmark don't log
// in again.
App& app() {
    static App one;
    return one;
}

void BM_PingRoundTrip(benchmark::State& state) {
    App& a = app();
    server::GameServerOptions options;
    // Raised so that the limit doesn't set the pace: round trips of 50 us send 20,000 pings a
    // second, a fiftieth of this.
    options.messagesPerSecond = 1e6;
    options.messageBurst = 1e6;
    // 1,000,000,000 ms is about 11.6 days.
    options.adjust = [](server::game::MatchData& d) { d.botFillMs = 1'000'000'000; };  // the room just waits
    server::GameServer game(a.api, options);
    if (!game.start()) return state.SkipWithError(game.lastError().c_str());
    auto link = a.link();
    // No ping carries -1: the first one sends 1.
    double pong = -1;
    bool joined = false;
    link->onEvent.add([&](const std::string& c, const Value& p) {
        if (c == SFSEvent::PONG) pong = p["time"].get<double>();
        if (c == SFSEvent::CREATE_GAME) joined = true;
    });
    link->join(App::record(game.port()));
    a.frames([&] { return joined; });

    std::vector<double> micros;
    double n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        link->sendEvent(SFSEvent::PING, {{"time", ++n}});
        // Only the game clients are polled here; the stage stands still, so no frame work enters
        // the sample.
        while (pong != n) {
            platform::waitGameClients(1);
            platform::pollGameClients();
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        // With 200 sorted samples the median is entry 100 and the p99 entry 198; a single sample
        // serves as both.
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
    link->disconnect();
    game.stop();
}
// Real time, because CPU time would leave out what the thread spends waiting for the answer.
BENCHMARK(BM_PingRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DecodedAndDispatched(benchmark::State& state) {
    App& a = app();
    test::LineServer fake;
    auto link = a.link();
    std::size_t messages = 0;
    bool joined = false;
    link->onEvent.add([&](const std::string& c, const Value&) {
        if (c == SFSEvent::JOIN_SUCCESS) joined = true;
        else ++messages;
    });
    link->join(App::record(fake.port()));
    // This thread runs both ends, so the fake server has to accept and read between frames. Its
    // answers wait until the link's first line has come in.
    a.frames([&] {
        fake.accept();
        fake.pump();
        return fake.line().has_value();
    });
    fake.send("{\"op\":\"login\",\"success\":true,\"userId\":1}\n{\"op\":\"roomJoined\",\"room\":{\"id\":1,\"name\":\"chaos-1\"}}\n");
    a.frames([&] { return joined; });

    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += R"({"op":"ext","form":"json","data":{"_cmd":"updatePositions","params":[[],["12","7"],[],["3"],[]]}})" "\n";
    // The writer needs a blocking socket: with a full buffer, a non-blocking send would return -1
    // and end its loop.
    const int fd = fake.peerFd();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // MSG_NOSIGNAL turns a send on a closed connection into an error that ends the loop, where
        // SIGPIPE would kill the process.
        while (!stop.load(std::memory_order_relaxed))
            if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
    });
    constexpr std::size_t kPerIteration = 10'000;
    const std::size_t before = messages;
    for (auto _ : state) {
        // One poll may dispatch past the target. If it ends at 10,040, the next target is 20,040,
        // which is why the total comes from the counter and not from the iterations.
        const std::size_t target = messages + kPerIteration;
        while (messages < target && link->connected()) platform::pollGameClients();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(messages - before));
    // The flag alone can't wake a writer blocked in send; the shutdown makes that send return, and
    // only then can the join finish.
    stop = true;
    ::shutdown(fd, SHUT_RDWR);
    writer.join();
    // After a drop the polling loop gives up at once in every iteration left, so the rate would
    // mean nothing.
    if (!link->connected()) state.SkipWithError("the connection was lost");
    link->disconnect();
}
BENCHMARK(BM_DecodedAndDispatched)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
