/*
 * Checks the log of received requests that HttpServer keeps, by sending real requests over
 * loopback and reading them back through requests(). The fixture's automatic start is replaced by
 * an empty one, so each test calls startServer itself, with its own options, before it uses
 * client() or server(). The log is read only after the answers have arrived.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server/ServerFixture.h"

namespace zolkavra::server {
namespace {

class RequestLog : public testing::ServerFixture {
protected:
    void SetUp() override {}
};

TEST_F(RequestLog, KeepsMethodPathQueryHeadersAndBody) {
    startServer();
    auto http = client();
    http.set_url_encode(false);  // send the query as written
    ASSERT_TRUE(http.Put("/test/echo?a=1&b=two+words", {{"authKey", "k1"}}, "raw body", "text/plain"));
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/test/echo");
    // The raw query keeps its plus sign, while the parsed fields below turn it into a space.
    EXPECT_EQ(requests[0].queryText, "a=1&b=two+words");
    EXPECT_EQ(requests[0].query, (Fields{{"a", "1"}, {"b", "two words"}}));
    EXPECT_EQ(requests[0].param("b"), "two words");
    // Sent as authKey and asked for in lower case: header names are matched without regard to
    // case.
    EXPECT_EQ(requests[0].header("authkey"), "k1");
    EXPECT_EQ(requests[0].body, "raw body");
    EXPECT_TRUE(requests[0].form.empty());  // not form-encoded
    server().clearRequests();
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(RequestLog, KeepsTheNewestUpToItsLimit) {
    HttpServerOptions options;
    options.requestLogLimit = 3;
    startServer(options);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(postForm("/config", {{"n", std::to_string(i)}}));
    const auto requests = server().requests();
    ASSERT_EQ(requests.size(), 3u);
    // Of the requests 0 to 4 the log keeps 2, 3 and 4, oldest first, so entry i holds i + 2.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(requests[i].formField("n"), std::to_string(i + 2));
    EXPECT_LE(requests[0].receivedMs, requests[2].receivedMs);
}

TEST_F(RequestLog, CanBeSwitchedOff) {
    HttpServerOptions options;
    options.recordRequests = false;
    startServer(options);
    ASSERT_TRUE(client().Post("/config"));
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(RequestLog, TakesConcurrentRequests) {
    startServer();
    constexpr int CLIENTS = 8;
    constexpr int EACH = 10;
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([this, c] {
            // Each thread has its own client and so its own connection, which lets the server
            // handle requests of several clients at the same time.
            httplib::Client http("127.0.0.1", server().port());
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);  // as libcurl does
            for (int i = 0; i < EACH; ++i) {
                http.Post("/config", FormCodec::build({{"c", std::to_string(c)}, {"i", std::to_string(i)}}),
                          "application/x-www-form-urlencoded");
            }
        });
    }
    for (auto& t : clients) t.join();
    // Given a path, requests() returns the entries for that path.
    const auto requests = server().requests("/config");
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(CLIENTS * EACH));
    // Each client's requests arrive in its own order.
    std::vector<int> next(CLIENTS, 0);
    // next[c] is the number expected next from client c. Clients may interleave freely, but within
    // one client the numbers must rise by one without gaps.
    for (const auto& request : requests) {
        // A missing field becomes -1, which the assertion stops before it can be used as an index.
        const int c = std::stoi(request.formField("c").value_or("-1"));
        ASSERT_GE(c, 0);
        EXPECT_EQ(std::stoi(request.formField("i").value_or("-1")), next[c]++);
    }
}

}  // namespace
}  // namespace zolkavra::server
