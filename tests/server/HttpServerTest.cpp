/*
 * Tests HttpServer as a whole: starting and refusing to start, stopping quickly whatever clients
 * are doing, choosing routes, and the access log. The lifecycle tests make their own servers,
 * mostly on a free port, and time stop() against a bound far below the time-outs in use. The
 * routing tests share ServerFixture and add routes to a server that already runs. RawConnection is
 * used where a client must be left in a state that an ordinary HTTP client would not stay in.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "server/RawConnection.h"
#include "server/ServerFixture.h"
#include "support/TempDir.h"

namespace zolkavra::server {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;

// Well below the idle and read time-outs, which a stuck stop would wait out.
constexpr auto QUICK_STOP = 500ms;

// Stops the server and returns how long the call took. The server cannot be started again
// afterwards, so this comes last in a server's life.
std::chrono::milliseconds timeStop(HttpServer& server) {
    const auto start = std::chrono::steady_clock::now();
    server.stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(HttpServerLifecycle, StartsOnAFreeLoopbackPortAndStopsQuickly) {
    HttpServer server;
    ASSERT_TRUE(server.start()) << server.lastError();
    EXPECT_TRUE(server.running());
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(server.baseUrl(), server.url() + "/");
    httplib::Client client("127.0.0.1", server.port());
    ASSERT_TRUE(client.Post("/config"));
    EXPECT_LT(timeStop(server), QUICK_STOP);
    EXPECT_FALSE(server.running());
    // The same client object is used, so this also shows that its earlier connection does not
    // outlive the stop.
    EXPECT_FALSE(client.Post("/config"));
    server.stop();  // again: nothing to do
}

TEST(HttpServerLifecycle, StartsOnce) {
    HttpServer server;
    ASSERT_TRUE(server.start());
    EXPECT_FALSE(server.start());
    EXPECT_EQ(server.lastError(), "the server was started already");
    server.stop();
    // Stopping does not make the object ready for another start: a new run needs a new HttpServer.
    EXPECT_FALSE(server.start());
}

TEST(HttpServerLifecycle, TwoServersGetTwoPortsAndATakenPortFails) {
    HttpServer first;
    HttpServer second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    EXPECT_NE(first.port(), second.port());

    HttpServerOptions options;
    // A fixed port instead of a free one, taken while the first server still listens on it.
    options.port = first.port();
    HttpServer clash(options);
    EXPECT_FALSE(clash.start());
    EXPECT_NE(clash.lastError().find("cannot listen"), std::string::npos) << clash.lastError();
}

TEST(HttpServerLifecycle, ListensOnlyOnLoopbackUnlessAllowed) {
    // The whole 127.x.x.x range counts as loopback, not just 127.0.0.1. "127.0.0.1.5" begins like
    // such an address but is none, so comparing prefixes would not be enough.
    const std::pair<const char*, bool> hosts[] = {
        {"127.0.0.1", true}, {"127.9.8.7", true},  {"::1", true},         {"localhost", true},
        {"0.0.0.0", false},  {"10.0.0.1", false},  {"192.168.1.2", false}, {"::", false},
        {"", false},         {"128.0.0.1", false}, {"127.0.0.1.5", false}, {"example.org", false},
    };
    for (const auto& [host, loopback] : hosts) EXPECT_EQ(HttpServer::isLoopbackHost(host), loopback) << host;

    HttpServerOptions options;
    options.host = "0.0.0.0";
    HttpServer server(options);
    // The refusal comes from start(), with the host named in the message; creating the server with
    // such a host is allowed.
    EXPECT_FALSE(server.start());
    EXPECT_EQ(server.lastError(), "refusing to listen on 0.0.0.0: not a loopback address");
    EXPECT_FALSE(server.running());
}

TEST(HttpServerLifecycle, FailsWithoutAReadableConfiguration) {
    zolkavra::test::TempDir dir;
    HttpServerOptions options;
    options.dataDir = dir.path();
    HttpServer missing(options);
    EXPECT_FALSE(missing.start());
    EXPECT_NE(missing.lastError().find("config.json"), std::string::npos);

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next server reads it.
    std::ofstream(dir.path() + "/config.json") << "{not json";
    HttpServer broken(options);
    EXPECT_FALSE(broken.start());
    EXPECT_NE(broken.lastError().find("not JSON"), std::string::npos);

    // Opening the file again empties it first. Nothing else is written to the directory, so the
    // start below also shows that config.json is enough to run.
    std::ofstream(dir.path() + "/config.json") << R"({"server.url": "{base}", "own": "1"})";
    HttpServer good(options);
    ASSERT_TRUE(good.start()) << good.lastError();
    auto answer = httplib::Client("127.0.0.1", good.port()).Post("/config");
    ASSERT_TRUE(answer);
    EXPECT_EQ(Json::parse(answer->body), Json({{"server.url", good.url()}, {"own", "1"}}));
}

// The states a client can leave a connection in when the server stops.
enum class ClientState { IdleAfterAnswer, ConnectedSilent, HalfSentRequest };

class StopWithOpenConnection : public ::testing::TestWithParam<ClientState> {};

// Brings one connection into the state given by the parameter, stops the server, and checks both
// that the stop was quick and that the client sees its connection closed.
TEST_P(StopWithOpenConnection, DoesNotWaitForTheClient) {
    HttpServerOptions options;
    options.idleTimeout = 10s;  // a stop that waited for it would show
    options.readTimeout = 10s;
    HttpServer server(options);
    ASSERT_TRUE(server.start());
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected());
    switch (GetParam()) {
        case ClientState::IdleAfterAnswer:
            ASSERT_TRUE(connection.send("POST /config HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
            // Reading as far as "server.url" goes past the head into the body, so the request has
            // been answered and the connection is idle.
            ASSERT_NE(connection.read("server.url").find("HTTP/1.1 200"), std::string::npos);
            break;
        case ClientState::ConnectedSilent:
            break;
        case ClientState::HalfSentRequest:
            // The head breaks off inside a header name, so the server is left waiting for the
            // rest.
            ASSERT_TRUE(connection.send("POST /config HTTP/1.1\r\nHost: x\r\nContent-Le"));
            // Make sure a worker has taken it: a request behind it on a second connection is answered.
            ASSERT_TRUE(httplib::Client("127.0.0.1", server.port()).Post("/config"));
            break;
    }
    EXPECT_LT(timeStop(server), QUICK_STOP);
    connection.read("", 2s);
    EXPECT_TRUE(connection.closedByPeer());
}

INSTANTIATE_TEST_SUITE_P(HttpServerLifecycle, StopWithOpenConnection,
                         ::testing::Values(ClientState::IdleAfterAnswer, ClientState::ConnectedSilent,
                                           ClientState::HalfSentRequest));

TEST(HttpServerLifecycle, StopsQuicklyWithAKeptAliveHttplibClient) {
    HttpServerOptions options;
    options.idleTimeout = 10s;
    HttpServer server(options);
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Post("/config"));
    // A second request, after which the client still keeps its connection: the server has to end
    // it from its own side.
    ASSERT_TRUE(client.Post("/test/echo"));
    EXPECT_LT(timeStop(server), QUICK_STOP);
}

TEST(HttpServerLifecycle, StopCutsShortASlowAnswer) {
    HttpServer server;
    ASSERT_TRUE(server.start());
    // The request runs on its own thread because it blocks until it is answered or cut. The port
    // is copied, so the thread does not touch the server object. The result is not checked, only
    // that the call returns. The future waits for its thread when destroyed, so an answer that was
    // not cut short would also hold up the end of the test.
    auto pending = std::async(std::launch::async, [port = server.port()] {
        httplib::Client client("127.0.0.1", port);
        return static_cast<bool>(client.Post("/test/slow?ms=30000"));
    });
    // The slow request has arrived once the log holds it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The loop also ends at the deadline, so the check after it is what proves that the request
    // arrived.
    while (server.requests("/test/slow").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(server.requests("/test/slow").size(), 1u);
    EXPECT_LT(timeStop(server), QUICK_STOP);
    EXPECT_EQ(pending.wait_for(2s), std::future_status::ready);
}

class HttpServerRouting : public testing::ServerFixture {};

TEST_F(HttpServerRouting, UnknownPathsAndMethodsAreRefused) {
    auto unknown = client().Post("/no/such/path");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(unknown->body, "404 Not Found");
    auto wrongMethod = client().Get("/config");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
}

TEST_F(HttpServerRouting, ServesRoutesAddedWhileRunning) {
    server().routes().post("/user/me", [](const ServerRequest& request) {
        return ServerAnswer::json({{"pseudo", request.param("pseudo").value_or("?")}});
    });
    // The path has no leading "/" here and two of them further down; both must reach the same
    // route.
    auto answer = postForm("user/me", {{"pseudo", "Nima"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(Json::parse(answer->body), Json({{"pseudo", "Nima"}}));
    // A path joined with one "/" too many still arrives.
    auto doubled = postForm("//user/me", {{"pseudo", "Sara"}});
    ASSERT_TRUE(doubled);
    EXPECT_EQ(Json::parse(doubled->body)["pseudo"], "Sara");
}

TEST_F(HttpServerRouting, AFailingRouteAnswersAnErrorEnvelope) {
    // The return type is written out because a lambda that only throws would otherwise be taken to
    // return void, and a route has to return a ServerAnswer.
    server().routes().post("/boom", [](const ServerRequest&) -> ServerAnswer { throw std::runtime_error("boom"); });
    auto answer = client().Post("/boom");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The failure is told in the body, while the HTTP status stays 200. The text of the exception
    // is not passed on to the client.
    EXPECT_EQ(Json::parse(answer->body), Json({{"error", "internal error"}, {"errorCode", 500}}));
    // The server goes on.
    EXPECT_TRUE(client().Post("/config"));
}

TEST_F(HttpServerRouting, HeadIsServedByTheGetRouteWithoutABody) {
    server().routes().add("GET", "/status", [](const ServerRequest&) { return ServerAnswer::json({{"status", "OK"}}); });
    auto head = client().Head("/status");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // The GET route does build a body, but a HEAD answer must not carry it. The log keeps the
    // method as sent, HEAD and not GET.
    EXPECT_TRUE(head->body.empty());
    EXPECT_EQ(server().requests().back().method, "HEAD");
}

TEST(HttpServerAccessLog, NamesMethodPathAndStatusButNeverTheQuery) {
    std::vector<std::string> lines;
    std::mutex mutex;
    HttpServerOptions options;
    // Lines can come from the server's own threads, so the list is guarded. It and its mutex are
    // declared before the server and so outlive it.
    options.accessLog = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    HttpServer server(options);
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());
    ASSERT_TRUE(client.Post("/test/echo?authKey=secret", "pwd=hunter2", "application/x-www-form-urlencoded"));
    ASSERT_TRUE(client.Get("/nothing"));
    ASSERT_TRUE(client.Get("/two%0Alines%0D"));
    // Stopped before the lines are compared, since the comparison reads the list without the lock.
    server.stop();
    // The query and the form body are both left out. The escaped line breaks of the last path are
    // decoded and then shown as "?", so one request cannot write a second line into the log.
    EXPECT_EQ(lines, (std::vector<std::string>{"POST /test/echo 200", "GET /nothing 404", "GET /two?lines? 404"}));
}

}  // namespace
}  // namespace zolkavra::server
