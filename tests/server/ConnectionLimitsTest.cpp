// The server keeps answering whatever its clients do: quiet and slow connections are
// closed, they never hold the workers, and request bodies of every kind have a limit.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "FormCodec.h"
#include "HttpServer.h"
#include "server/RawConnection.h"

namespace zolkavra::server {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using Clock = std::chrono::steady_clock;

// The clock is a steady one, so a change of the system time during a test cannot bend the result.
std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Waits for `done`, up to the deadline.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    // The condition is tried before the deadline is looked at, so it runs at least once even with
    // a limit of zero. A slow condition can overrun the limit, because nothing interrupts it.
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// How long a fresh request takes to be answered; the client gives up after 3 s.
std::chrono::milliseconds timeARequest(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(3, 0);
    client.set_read_timeout(3, 0);
    const auto start = Clock::now();
    auto answer = client.Post("/config");
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. Without an answer the time spent waiting is still returned, and the
    // caller's bound is checked against it.
    EXPECT_TRUE(answer);
    if (answer) {
        EXPECT_EQ(answer->status, 200);
    }
    return since(start);
}

// Opens n connections one after another and sends `first` on each, unless it is empty. They are
// held by pointer, so the growing vector moves only the pointers and a connection stays at its
// address.
std::vector<std::unique_ptr<RawConnection>> open(int port, int n, const std::string& first = "") {
    std::vector<std::unique_ptr<RawConnection>> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(std::make_unique<RawConnection>(port));
        EXPECT_TRUE(out.back()->connected());
        if (!first.empty()) {
            EXPECT_TRUE(out.back()->send(first));
        }
    }
    return out;
}

TEST(ServerConnections, ManyQuietOrSlowClientsDoNotHoldBackARequest) {
    struct Case {
        const char* name;
        int connections;
        std::string sent;  // what each has sent so far
    };
    // None of these requests can complete. The small body, for example, announces 10 bytes and
    // sends 3, and the one further byte of the drip leaves 6 still owed.
    const std::vector<Case> cases = {
        {"idle", 300, ""},
        {"half a request head", 40, "POST /config HTTP/1.1\r\nHost: x\r\nContent-Le"},
        {"half a request body", 40, "POST /config HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc"},
        {"half a big body", 40, "POST /test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 200000\r\n\r\nabc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server;  // the default time-outs: idle 2 s, a request 5 s
        ASSERT_TRUE(server.start()) << server.lastError();
        auto clients = open(server.port(), c.connections, c.sent);
        // A connect can succeed while the connection still waits in the system's queue. Waiting
        // for the server's own count makes sure the crowd is really held when the request is
        // timed. The count has to be reached before the idle time-out starts closing the first
        // ones.
        ASSERT_TRUE(waitUntil([&] { return server.openConnections() == static_cast<std::size_t>(c.connections); }))
            << server.openConnections();
        // They go on dripping.
        for (auto& client : clients) client->send(" ");
        // One second is below both time-outs, so a request that had to sit out a full time-out of
        // the crowd would fail here.
        EXPECT_LT(timeARequest(server.port()), 1000ms);
        server.stop();
    }
}

TEST(ServerConnections, QuietAndSlowConnectionsAreClosed) {
    HttpServerOptions options;
    options.idleTimeout = 200ms;
    options.readTimeout = 300ms;
    HttpServer server(options);
    ASSERT_TRUE(server.start()) << server.lastError();
    struct Case {
        const char* name;
        std::string first;  // sent at once
        std::string drip;   // then one byte of it every 50 ms
    };
    // The drips send a byte about every 50 ms, well inside the idle time of 200 ms, so a limit on
    // the time between bytes would not end them; the limit on the whole request must. Left alone,
    // the 60 bytes of body would take about 60 x 50 ms = 3 s, past the 2 s allowed below.
    const std::vector<Case> cases = {
        {"silent", "", ""},
        {"quiet after an answer", "POST /config HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", ""},
        {"dripping a head", "POST /config HTTP/1.1\r\n", "X-Slow: ............................................"},
        {"dripping a body", "POST /config HTTP/1.1\r\nContent-Length: 60\r\n\r\n",
         "............................................................"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection client(server.port());
        ASSERT_TRUE(client.connected());
        const auto start = Clock::now();
        if (!c.first.empty()) {
            ASSERT_TRUE(client.send(c.first));
        }
        // Ends when the drip is used up, when the server has closed, or after 3 s, so a server
        // that never closes fails the checks below instead of hanging the test.
        for (std::size_t i = 0; i < c.drip.size() && !client.closedByPeer() && since(start) < 3s; ++i) {
            client.send(c.drip.substr(i, 1));
            client.read("\r\n\r\n{", 50ms);  // the drip's pace; an answer or the close ends it early
        }
        // What is awaited here is the close. The 3 s only keep the test from hanging; the real
        // bound is the 2 s check below, measured from the connect.
        client.read("", 3s);
        EXPECT_TRUE(client.closedByPeer());
        EXPECT_LT(since(start), 2000ms);
    }
    // All four cases share this server, so a count of zero shows that closed connections are also
    // forgotten. It is waited for because the client can see the close before the server has
    // counted it.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

TEST(ServerConnections, PastTheLimitTheOldestIdleConnectionsMakeRoom) {
    HttpServerOptions options;
    options.maxConnections = 20;
    // Longer than the 5 s that waitUntil allows, so the closes counted below come from the limit
    // on connections and not from idleness.
    options.idleTimeout = 10s;
    HttpServer server(options);
    ASSERT_TRUE(server.start()) << server.lastError();
    auto clients = open(server.port(), 60);
    // Counts the connections closed by the server. Each gets a read of at most 1 ms first, so one
    // pass over all 60 stays short.
    auto closed = [&] {
        int n = 0;
        for (auto& client : clients) {
            client->read("x", 1ms);
            n += client->closedByPeer();
        }
        return n;
    };
    // 60 opened less the 20 allowed leaves at least 40 to be closed.
    ASSERT_TRUE(waitUntil([&] { return closed() >= 40; }));
    EXPECT_LE(server.openConnections(), 20u);
    // This is one more connection on a server that the crowd may still fill, so it too has to be
    // given room to be answered.
    EXPECT_LT(timeARequest(server.port()), 1000ms);
    // The newest are the ones kept.
    EXPECT_FALSE(clients.back()->closedByPeer());
}

TEST(ServerConnections, RequestBodiesOfEveryKindHaveALimit) {
    HttpServerOptions options;
    options.maxBodyBytes = 1 << 20;
    HttpServer server(options);
    ASSERT_TRUE(server.start()) << server.lastError();
    // One byte over the limit, to test the boundary itself.
    const std::string big((1 << 20) + 1, 'x');
    struct Case {
        const char* name;
        std::string head;  // the request up to its body
        std::string body;
        int status;
    };
    // About 100 KiB: far over the 8 KiB named in the first case and far under the limit of 1 MiB,
    // so it must be accepted.
    const std::string form = FormCodec::build({{"events", std::string(100 << 10, 'e')}});
    // The length is announced as given and not taken from a body, so a case can announce more than
    // it sends.
    auto head = [](const std::string& type, std::size_t length) {
        return "POST /test/echo HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    // Writes the bytes as chunks of at most 65536, each led by its size in hex, and ends with the
    // empty chunk. `big` becomes sixteen chunks of size 10000, one of size 1 and the closing 0. No
    // total is announced, so the server has to count while it reads.
    auto chunked = [](const std::string& bytes) {
        std::string out;
        for (std::size_t at = 0; at < bytes.size(); at += 65536) {
            const std::string part = bytes.substr(at, 65536);
            char size[16];
            std::snprintf(size, sizeof(size), "%zx\r\n", part.size());
            out += size + part + "\r\n";
        }
        return out + "0\r\n\r\n";
    };
    // The 300 MB case sends no body, so its 413 must come from the announced length alone. The
    // case after it turns "Content-Length: 0" into "Content-Length: 9x" by replacing the three
    // characters ": 0". In the last case the chunk size is the 3 before the semicolon.
    const std::vector<Case> cases = {
        {"a form past httplib's own 8 KiB", head("application/x-www-form-urlencoded", form.size()), form, 200},
        {"a form past the limit", head("application/x-www-form-urlencoded", big.size()), big, 413},
        {"raw bytes past the limit", head("application/octet-stream", big.size()), big, 413},
        {"300 MB announced, none sent", head("image/png", 300u << 20), "", 413},
        {"a length that is no number", head("text/plain", 0).replace(head("text/plain", 0).find(": 0"), 3, ": 9x"), "",
         400},
        {"chunked past the limit",
         "POST /test/echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
         chunked(big), 413},
        {"chunked within it",
         "POST /test/echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
         chunked("small"), 200},
        {"chunked with an extension",
         "POST /test/echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
         "3;name=x\r\nabc\r\n0\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log, so the count below is about this case only.
        server.clearRequests();
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(c.head));
        client.send(c.body);  // the server may close before all of it is taken
        const std::string answer = client.read("\r\n\r\n", 3s);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << answer.substr(0, 80);
        // A refused request must not reach the log; an accepted one is there exactly once.
        EXPECT_EQ(server.requests("/test/echo").size(), c.status == 200 ? 1u : 0u);
        if (c.status != 200) {
            // After a refusal the connection must end: body bytes still under way would otherwise
            // be read as the start of a next request.
            client.read("", 3s);
            EXPECT_TRUE(client.closedByPeer());
        }
    }
    // A client that waits for "100 Continue" is asked for its body, unless the body is refused.
    for (const auto& [length, status] : {std::pair<std::size_t, int>{5, 200}, {big.size(), 413}}) {
        SCOPED_TRACE(length);
        RawConnection client(server.port());
        ASSERT_TRUE(client.send("POST /test/echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                                "Expect: 100-continue\r\nContent-Length: " +
                                std::to_string(length) + "\r\n\r\n"));
        // The body is held back until this first head has come, which is either the interim 100 or
        // the final refusal.
        std::string answer = client.read("\r\n\r\n", 3s);
        if (status == 200) {
            EXPECT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\n");
            ASSERT_TRUE(client.send("hello"));
            answer = client.read("hello", 3s);
            EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
            // In a status line "100 Continue" begins at position 9, so a search from 10 steps over
            // one at the very start of the text and finds a later one.
            EXPECT_EQ(answer.find("100 Continue", 10), std::string::npos) << answer;  // asked once
        } else {
            EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
        }
    }
    // The server goes on.
    EXPECT_LT(timeARequest(server.port()), 1000ms);
}

}  // namespace
}  // namespace zolkavra::server
