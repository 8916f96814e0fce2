// The game-server client's hot paths: messages decoded and dispatched per second while a
// local server streams small "ext" lines as fast as the socket takes them (the server
// writes from a thread of its own, so what is timed is the client's poll), and the cost of
// one poll with nothing to do, with an idle connection and with none.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../tests/platform/game/LineServer.h"
#include "platform/game/GameClient.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// A client connected to a line server, with a count of the extension messages it delivered.
struct Link {
    test::LineServer server;
    GameClient client;
    std::size_t messages = 0;

    Link() {
        client.onExtension.add([this](const std::string&, const Value&) { ++messages; });
        client.connect("127.0.0.1", server.port());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!(server.accept() && client.connected()) && std::chrono::steady_clock::now() < deadline) {
            pollGameClients();
            waitGameClients(5);
        }
        if (!client.connected()) throw std::runtime_error("no connection to the line server");
    }
};

void BM_StreamedMessages(benchmark::State& state) {
    Link link;
    // One block of small lines, written again and again.
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += R"({"op":"ext","form":"json","data":{"_cmd":"updatePositions","params":[[],["12","7"],[],["3"],[]]}})" "\n";
    const int fd = link.server.peerFd();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed))
            if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
    });
    // A fixed number of messages per iteration: how many one poll takes depends on how far
    // the writer has got, so polls alone would not time the same work.
    constexpr std::size_t kPerIteration = 10'000;
    std::size_t polls = 0;
    for (auto _ : state) {
        const std::size_t target = link.messages + kPerIteration;
        while (link.messages < target && link.client.connected()) {
            pollGameClients();
            ++polls;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(link.messages));
    state.counters["msgs/poll"] = benchmark::Counter(static_cast<double>(link.messages) / static_cast<double>(polls));
    stop = true;
    ::shutdown(fd, SHUT_RDWR);
    writer.join();
    if (!link.client.connected()) state.SkipWithError("the connection was lost");
}
BENCHMARK(BM_StreamedMessages)->UseRealTime();

void BM_EmptyPollIdleConnection(benchmark::State& state) {
    Link link;
    for (auto _ : state) pollGameClients();
}
BENCHMARK(BM_EmptyPollIdleConnection);

void BM_EmptyPollNoConnection(benchmark::State& state) {
    { Link link; }  // the engine exists, its connection closed
    for (int i = 0; i < 10; ++i) pollGameClients();
    for (auto _ : state) pollGameClients();
}
BENCHMARK(BM_EmptyPollNoConnection);

}  // namespace

BENCHMARK_MAIN();
