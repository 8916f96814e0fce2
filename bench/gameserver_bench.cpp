// The game server under 1,000 connected clients in rooms of 20 (mode 2, no bots), all
// playing a match at once on loopback: each client logs in, joins, and taps a zone at a
// random moment of every answer time. The server runs in a child process of its own, so
// its memory is its own; it notes in shared memory when each room's "nextQuestion" goes
// out (both processes read the same monotonic clock), and the clients, on four threads,
// note when it arrives.
//
// Reported: the delay from a question's broadcast to its arrival at each client, median,
// 99th percentile and worst ("p50_ms", "p99_ms", "max_ms"; the goal is a p99 under 20 ms),
// and the server's resident memory per connected client ("server_kib_per_client": what
// 1,000 clients in their rooms add to a server that already holds their players).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "ServerJson.h"
#include "game/GameServer.h"
#include "game/MatchData.h"

using namespace zolkavra;
using server::Json;

namespace {

// Each client holds one socket and one guest account, and each of the CLIENT_THREADS threads
// drives an equal share of them, 1000 / 4 = 250.
constexpr int CLIENTS = 1000;
// Only used for the "rooms" figure, 1000 / 20 = 50; changing it does not change how many players
// the server seats in a room.
constexpr int ROOM_SIZE = 20;
// Both the number of questions asked of the server and the bound of the second index of sentNs, so
// the two stay in step.
constexpr int QUESTIONS = 6;
constexpr int CLIENT_THREADS = 4;
// The bound of the first index of sentNs. Questions of a game whose id reaches it are played but
// give no delay sample.
constexpr int MAX_GAMES = 256;
constexpr double TIME_SCALE = 0.1;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the server process and the clients share.
struct Shared {
    std::atomic<int> httpPort{0};
    std::atomic<int> gamePort{0};
    std::atomic<int> failed{0};
    std::atomic<int> stop{0};
    // When each question went out, by game id and question order. The order is the index itself,
    // up to and including QUESTIONS, hence the extra slot: 6 questions need indexes 0 to 6. A 0
    // means that no time was noted.
    std::atomic<std::int64_t> sentNs[MAX_GAMES][QUESTIONS + 1];
};

// Resident memory of a process in KiB, or -1 if its status cannot be read or has no such line. The
// six characters of "VmRSS:" are cut off, and stol skips the blanks before the number and stops at
// the unit after it.
long residentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// The child's whole life: it starts both servers, sleeps until the parent sets stop, then shuts
// them down. It leaves by _exit, so it neither returns into the benchmark loop copied by the fork
// nor runs the parent's exit handlers.
[[noreturn]] void runServer(Shared& shared) {
    server::HttpServerOptions http;
    http.recordRequests = false;
    server::HttpServer api(http);
    if (!api.start()) {
        std::fprintf(stderr, "http: %s\n", api.lastError().c_str());
        shared.failed = 1;
        _exit(1);
    }
    server::GameServerOptions options;
    options.timeScale = TIME_SCALE;
    // Mode 2 is the one the clients ask for in their "join" message, so the two numbers must
    // change together.
    options.adjust = [](server::game::MatchData& d) {
        d.modes[2].bots = false;
        d.modes[2].questions = QUESTIONS;
    };
    // Notes the start of the delay that play() measures. The bounds are the same as those checked
    // by the reader.
    options.questionSent = [&shared](int gameId, int questOrder) {
        if (gameId < MAX_GAMES && questOrder <= QUESTIONS) shared.sentNs[gameId][questOrder] = nowNs();
    };
    server::GameServer game(api, options);
    if (!game.start()) {
        std::fprintf(stderr, "game: %s\n", game.lastError().c_str());
        shared.failed = 1;
        _exit(1);
    }
    shared.gamePort = game.port();
    shared.httpPort = api.port();
    while (!shared.stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    game.stop();
    api.stop();
    _exit(0);
}

// One simulated player. The main thread fills in the account and the socket, then a single play()
// thread owns it until that thread is joined, so its fields need no lock.
struct Client {
    int fd = -1;
    int userId = 0;
    std::string key;
    // Bytes received after the last complete line, kept until the rest of that line arrives.
    std::string partial;
    int gameId = 0;
    bool ended = false;
    std::int64_t moveAtNs = 0;  // 0: no move pending
    // The zone of the pending tap, drawn anew from 1 to 4 with each question.
    int zone = 1;
};

// One per thread, written without a lock and read by the main thread only after the join. A client
// counts as lost when its connection closes or fails before its match ended.
struct Results {
    std::vector<double> delaysMs;
    int ended = 0;
    int lost = 0;
};

// Writes one JSON message and its newline. send may take only part of the text, so the loop goes
// on from where it stopped; EAGAIN is tried again, and any other failure gives up without telling
// the caller. MSG_NOSIGNAL keeps a closed connection from killing the process with SIGPIPE.
void sendLine(Client& c, const Json& message) {
    const std::string text = message.dump() + "\n";
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(c.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (errno == EAGAIN) continue;
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

Json ext(const std::string& cmd, const Json& params) {
    return {{"op", "ext"}, {"ext", "zolkavra"}, {"cmd", cmd}, {"params", params}};
}

// One thread's share of the clients, driven by epoll until every one of them saw its match
// end (or the time is up).
void play(std::vector<Client*> clients, const Shared& shared, Results& out, std::atomic<int>& loggedIn,
          std::atomic<int>& goJoin, std::int64_t deadlineNs) {
    const int poll = ::epoll_create1(0);
    std::map<int, Client*> byFd;
    for (Client* c : clients) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = c->fd;
        ::epoll_ctl(poll, EPOLL_CTL_ADD, c->fd, &event);
        byFd[c->fd] = c;
        // The password field is a string that itself holds JSON, so the key is dumped to text here
        // and escaped once more when the whole message is dumped.
        const Json password = {{"authKey", c->key}};
        sendLine(*c, {{"op", "login"},
                      {"zone", "zolkavra"},
                      {"user", std::to_string(c->userId) + "#$$#bench" + std::to_string(c->userId) + "#$$#N"},
                      {"password", password.dump()}});
    }
    // Seeded from the share's size and its first user id, so threads whose first ids differ draw
    // different moments and zones.
    std::mt19937 random(static_cast<unsigned>(clients.size() + clients.front()->userId));
    bool joined = false;
    // Clients that are done, by match end or by loss. The loop ends when it reaches the size of
    // the share, so each client must be counted once.
    int finished = 0;
    // Room for 256 events a call, enough for all 250 clients of a thread to be reported at once.
    std::vector<epoll_event> events(256);
    char buffer[65536];
    while (finished < static_cast<int>(clients.size()) && nowNs() < deadlineNs) {
        // Joins go out once, after the main thread has seen every login or has run out of time.
        if (!joined && goJoin) {
            for (Client* c : clients) sendLine(*c, ext("join", {{"modeId", 2}}));
            joined = true;
        }
        // The earliest tap still to come, 0 if there is none; it sets how long epoll may sleep.
        std::int64_t nextMove = 0;
        const std::int64_t now = nowNs();
        for (Client* c : clients) {
            if (c->moveAtNs == 0) continue;
            if (c->moveAtNs <= now) {
                sendLine(*c, ext("move", {{"pos", c->zone}, {"time", 0}, {"jumps", 2}}));
                c->moveAtNs = 0;
            } else if (nextMove == 0 || c->moveAtNs < nextMove) {
                nextMove = c->moveAtNs;
            }
        }
        // Sleeps until the next tap but at most 20 ms, so that goJoin and the deadline are noticed
        // in time. A tap 35 ms away gives a wait of 20; one 7.9 ms away gives 7, and the loop then
        // turns without sleeping until it is due.
        const int waitMs = nextMove ? static_cast<int>(std::max<std::int64_t>(0, (nextMove - now) / 1'000'000)) : 20;
        const int n = ::epoll_wait(poll, events.data(), static_cast<int>(events.size()), std::min(waitMs, 20));
        for (int i = 0; i < n; ++i) {
            Client& c = *byFd[events[static_cast<std::size_t>(i)].data.fd];
            // One read per event is enough: epoll is level-triggered here, so bytes beyond the
            // buffer are reported again at the next wait.
            const ssize_t got = ::recv(c.fd, buffer, sizeof(buffer), 0);
            // Taken before parsing, so the cost of decoding this client's lines stays out of its
            // delay. Lines of one read share the stamp, and time spent on clients earlier in the
            // same batch does count.
            const std::int64_t arrived = nowNs();
            if (got <= 0) {
                ::epoll_ctl(poll, EPOLL_CTL_DEL, c.fd, nullptr);
                // A connection that closes after its match ended was already counted and is no
                // loss.
                if (!c.ended) {
                    ++out.lost;
                    ++finished;
                }
                continue;
            }
            // TCP keeps no line boundaries: a read may hold several lines or end in the middle of
            // one.
            c.partial.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = c.partial.find('\n')) != std::string::npos) {
                const Json message = Json::parse(c.partial.substr(0, end), nullptr, false);
                c.partial.erase(0, end + 1);
                if (message.value("op", "") == "login") {
                    // The main thread waits for this total, over all threads, to reach CLIENTS.
                    ++loggedIn;
                    continue;
                }
                if (message.value("op", "") != "ext") continue;
                const std::string cmd = message["data"].value("_cmd", "");
                const Json& params = message["data"]["params"];
                if (cmd == "createGame") {
                    // Kept because the lookup of a question's send time needs the game id, so this
                    // message has to come before the first question.
                    c.gameId = params["gameId"];
                } else if (cmd == "nextQuestion") {
                    const int order = params["questOrder"];
                    const std::int64_t sent = c.gameId < MAX_GAMES && order <= QUESTIONS ? shared.sentNs[c.gameId][order].load() : 0;
                    // Without a noted send time there is no sample, rather than a huge delay
                    // counted from 0.
                    if (sent > 0) out.delaysMs.push_back(static_cast<double>(arrived - sent) / 1e6);
                    const double total = params["totalTime"].get<double>();
                    // The tap falls after both delays, at 5 to 80 % of the answer time, all in
                    // milliseconds. With a startDelay of 100, a dispTime of 200, a totalTime of
                    // 1000 and a draw of 0.5, it is due 800 ms after arrival, stored as
                    // 800,000,000 ns.
                    const double at = params["startDelay"].get<double>() + params["dispTime"].get<double>() +
                                      std::uniform_real_distribution<double>(0.05, 0.8)(random) * total;
                    c.moveAtNs = arrived + static_cast<std::int64_t>(at * 1e6);
                    c.zone = std::uniform_int_distribution<int>(1, 4)(random);
                } else if (cmd == "endGame") {
                    c.ended = true;
                    ++out.ended;
                    ++finished;
                }
            }
        }
    }
    ::close(poll);
}

// Sorts the caller's vector in place and takes the value at the rounded-down rank, with no
// interpolation: of 6000 values, 0.99 * 5999 = 5939.01 picks index 5939. Gives -1 when there are
// no values.
double percentile(std::vector<double>& values, double share) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

void BM_GameServer1000Clients(benchmark::State& state) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit on open files, never lowers it, and stays within the hard one: soft
    // 1024 and hard 4096 give 4096. It is done before the fork so the child, which holds the other
    // end of each connection, inherits it.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
    ::setrlimit(RLIMIT_NOFILE, &files);

    double p50 = 0, p99 = 0, worst = 0, perClientKib = 0, samples = 0, lost = 0, ended = 0;
    for (auto _ : state) {
        // Mapped shared and before the fork, so both processes see the same pages; ordinary memory
        // would split into two copies at the first write.
        auto* shared = static_cast<Shared*>(
            ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        new (shared) Shared();
        // Forked before the client threads start, since a child gets only the thread that called
        // fork.
        const pid_t child = ::fork();
        if (child == 0) runServer(*shared);
        while (!shared->gamePort && !shared->failed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (shared->failed) {
            state.SkipWithError("the server did not start");
            ::waitpid(child, nullptr, 0);
            return;
        }

        std::vector<Client> clients(CLIENTS);
        {
            // The guests log in over HTTP one after the other, and this block closes the HTTP
            // client before the baseline is read.
            httplib::Client api("127.0.0.1", shared->httpPort);
            for (int i = 0; i < CLIENTS; ++i) {
                auto answer = api.Post("/user/login", "mode=guest&id=bench-" + std::to_string(i),
                                       "application/x-www-form-urlencoded");
                const Json session = answer ? Json::parse(answer->body, nullptr, false) : Json();
                clients[static_cast<std::size_t>(i)].userId = session.value("userId", 0);
                clients[static_cast<std::size_t>(i)].key = session.value("authKey", "");
            }
        }
        // Read when the accounts exist but no game connection does, so the later difference leaves
        // the accounts out.
        const long baseline = residentKib(child);
        for (Client& c : clients) {
            c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
            // Sends small lines such as taps at once instead of letting the kernel hold them back
            // to fill a packet.
            const int yes = 1;
            ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(shared->gamePort.load()));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }

        std::atomic<int> loggedIn{0};
        std::atomic<int> goJoin{0};
        std::vector<Results> results(CLIENT_THREADS);
        std::vector<std::thread> threads;
        // 120 seconds from now, one limit for the logins and the matches together.
        const std::int64_t deadline = nowNs() + 120'000'000'000LL;
        for (int t = 0; t < CLIENT_THREADS; ++t) {
            std::vector<Client*> mine;
            // Deals the clients out in turn: thread 0 gets 0, 4, 8 and so on, 250 each.
            for (int i = t; i < CLIENTS; i += CLIENT_THREADS) mine.push_back(&clients[static_cast<std::size_t>(i)]);
            threads.emplace_back(play, std::move(mine), std::cref(*shared), std::ref(results[static_cast<std::size_t>(t)]),
                                 std::ref(loggedIn), std::ref(goJoin), deadline);
        }
        // Everyone logs in first, then everyone joins: the rooms fill one after the other.
        while (loggedIn < CLIENTS && nowNs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        goJoin = 1;
        // Memory once every client holds a seat and the matches run.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(6000 * TIME_SCALE) + 2000));
        // Read 6000 * 0.1 + 2000 = 2600 ms after the join signal, and before the threads are
        // joined, while the clients' sockets are still open.
        const long loaded = residentKib(child);
        for (auto& thread : threads) thread.join();

        std::vector<double> delays;
        lost = ended = 0;
        for (Results& r : results) {
            delays.insert(delays.end(), r.delaysMs.begin(), r.delaysMs.end());
            lost += r.lost;
            ended += r.ended;
        }
        samples = static_cast<double>(delays.size());
        p50 = percentile(delays, 0.5);
        p99 = percentile(delays, 0.99);
        // The last value is the worst only because percentile() has just sorted the vector.
        worst = delays.empty() ? -1 : delays.back();
        perClientKib = static_cast<double>(loaded - baseline) / CLIENTS;

        for (Client& c : clients) ::close(c.fd);
        // The child looks at this every 20 ms, then stops its servers and exits; the mapping is
        // released only after that exit.
        shared->stop = 1;
        ::waitpid(child, nullptr, 0);
        ::munmap(shared, sizeof(Shared));
    }
    state.counters["clients"] = CLIENTS;
    state.counters["rooms"] = CLIENTS / ROOM_SIZE;
    state.counters["deliveries"] = samples;
    // Counts clients that saw their match end, not rooms: a full run gives 1000, not 50.
    state.counters["matches_ended"] = ended;
    state.counters["lost"] = lost;
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = worst;
    state.counters["server_kib_per_client"] = perClientKib;
}

// One iteration is a whole run with its own server, so the count is fixed instead of left to the
// library. Real time is used because the main thread mostly sleeps while others work.
BENCHMARK(BM_GameServer1000Clients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
