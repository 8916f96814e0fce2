/*
 * Checks the exact events that HttpLoader gives its listeners, mostly for requests to servers on
 * the loopback interface. Transfers move and deliver on the test's thread, when it polls or runs a
 * stage frame, while the servers answer on other threads; the fixture's record of requests is
 * therefore kept under a mutex. A Probe writes the events down as strings, and pollUntil drives
 * the loaders until a condition on them holds. A request that succeeds gives "open", "status:" and
 * "complete:", while a failure may end it before either of the first two. Two tests hold an answer
 * behind a gate while they cancel, and a barrier request afterwards gives a late event its chance
 * to show.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpLoader.h"
#include "platform/display/Stage.h"
#include "platform/net/LoopbackServer.h"
#include "platform/net/UncaughtErrors.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using zolkavra::test::LoopbackServer;

namespace {

// libcurl's numbers, as they reach the app unchanged.
constexpr int kCouldNotConnect = 7;
constexpr int kPartialFile = 18;
constexpr int kTimedOut = 28;
constexpr int kSslConnectError = 35;
constexpr int kGotNothing = 52;
// Together with kSslConnectError this is expected from onSecurityError; the other numbers above
// are expected from onIOError.
constexpr int kPeerFailedVerification = 60;

// Fields not set here keep their defaults, for a test to change before it calls load().
HttpRequest request(std::string url, std::string method, std::string body = {}) {
    HttpRequest r;
    r.url = std::move(url);
    r.method = std::move(method);
    r.body = std::move(body);
    return r;
}

// Polls, waiting on the network in between, until `done` holds; false at the deadline.
bool pollUntil(const std::function<bool()>& done, double ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
    // `done` can run twice in one round, here and after the poll, so it must not use up what it
    // looks at.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollHttp();
        // Skipped when the poll has just fulfilled the condition, which saves the last wait.
        if (!done()) waitHttp(5);
    }
    return true;
}

// What a loader delivered, one line per event.
struct Probe {
    std::vector<std::string> events;
    std::string body;
    std::string errorText;

    // The listeners capture `this`, so a probe must stay in place while its loader can deliver.
    // The loader may go first, as some tests make it do; the recorded events remain.
    explicit Probe(HttpLoader& l) {
        l.onOpen.add([this] { events.push_back("open"); });
        l.onStatus.add([this](int s) { events.push_back("status:" + std::to_string(s)); });
        l.onComplete.add([this](const std::string& b) {
            body = b;
            // Bodies over 100 bytes are listed by size alone, as in "complete:(4096 bytes)", which
            // keeps failure messages short. The whole text stays in `body`.
            events.push_back(b.size() <= 100 ? "complete:" + b : "complete:(" + std::to_string(b.size()) + " bytes)");
        });
        l.onIOError.add([this](const std::string& t, int c) {
            errorText = t;
            events.push_back("io:" + std::to_string(c));
        });
        // Writes the same errorText as an I/O error does; only the event's prefix tells the two
        // apart.
        l.onSecurityError.add([this](const std::string& t, int c) {
            errorText = t;
            events.push_back("security:" + std::to_string(c));
        });
    }
    // Looks at the last event alone: anything but "open" or a status is an ending. A test that
    // reuses a probe has to clear `events` first, or the previous ending would count at once.
    bool ended() const {
        return !events.empty() && events.back() != "open" && events.back().rfind("status:", 0) != 0;
    }
};

// Holds answers until released, so a request stays in flight as long as a test needs.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock l(m);
        // The predicate lets a handler through that arrives after the release. The limit of 10
        // seconds keeps a server thread from hanging for good when nothing opens the gate.
        cv.wait_for(l, std::chrono::seconds(10), [&] { return open; });
    }
    void release() {
        {
            std::lock_guard l(m);
            // Set under the lock, since a waiter caught between its check and its sleep could
            // otherwise miss the notification. The gate never shuts again, so later requests pass
            // straight through.
            open = true;
        }
        cv.notify_all();
    }
};

// A copy of what a handler saw, because the request object ends with the handler. The remote port
// tells one client connection from another.
struct Seen {
    std::string method, body;
    httplib::Headers headers;
    httplib::Params params;
    int remotePort = 0;
};

// Binding to port 0 makes the kernel choose a free port, getsockname tells which, and the close
// gives it back. The socket never listened, so a connect to that port is refused.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Takes each connection, reads the request head and hangs up without a word.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the listening socket is ready and the port is known. The loop ends
        // once accept fails, which the destructor brings about.
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                std::string head;
                char buf[512];
                // Reads up to the blank line that ends the head, which may take several reads. If
                // the client goes away earlier, what has come so far is kept.
                while (head.find("\r\n\r\n") == std::string::npos) {
                    ssize_t n = read(c, buf, sizeof buf);
                    if (n <= 0) break;
                    head.append(buf, static_cast<std::size_t>(n));
                }
                {
                    // Stored before the connection closes, so a test that has seen the hang-up is
                    // sure to find the head in heads().
                    std::lock_guard l(m_);
                    heads_.push_back(head);
                }
                close(c);
            }
        });
    }
    ~SilentServer() {
        shutdown(fd_, SHUT_RDWR);  // wakes the accept
        // The descriptor is closed only after the join, because the thread uses it until then and
        // its number could be given to another file.
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    // Returns a copy, so the caller can read it while the thread goes on adding.
    std::vector<std::string> heads() {
        std::lock_guard l(m_);
        return heads_;
    }

private:
    std::mutex m_;
    std::vector<std::string> heads_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A TLS server whose certificate no authority signed.
std::unique_ptr<httplib::Server> selfSignedServer() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 3600 seconds, so the certificate is not rejected for its dates.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name, and the key that signs is the certificate's own, which
    // is what makes it self-signed.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    auto server = std::make_unique<httplib::SSLServer>(cert, key);  // takes its own references
    X509_free(cert);
    EVP_PKEY_free(key);
    return server;
}

class HttpLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& h = server.http();
        // Answers with method and body, as in "POST:a=1", so one string shows what arrived.
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        h.Get("/echo", echo);
        h.Post("/echo", echo);
        h.Put("/echo", echo);
        h.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("body of " + std::string(req.matches[1]), "text/plain");
        });
        h.Get("/hold", [this](const httplib::Request& req, httplib::Response& res) {
            // Recorded before the wait, so seenCount() tells a test that the request has arrived
            // while its answer is still held back.
            record(req);
            gate.wait();
            res.set_content("late", "text/plain");
        });
        // /redirect/STATUS?to=ADDRESS, with a page of its own that must never be the answer.
        h.Get(R"(/redirect/(\d+))", redirect);
        h.Post(R"(/redirect/(\d+))", redirect);
        h.Put(R"(/redirect/(\d+))", redirect);
        // /chain/N: N redirects, then the echo.
        h.Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1]);
            res.status = 302;
            // /chain/2 leads to /chain/1 and that one to /echo, so N counts the redirects exactly.
            res.set_header("Location", left > 1 ? "/chain/" + std::to_string(left - 1) : "/echo");
        });
        // /bytes/N: N bytes, announced; /endless: a chunked answer that never ends.
        h.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'b'), "text/plain");
        });
        h.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
                static const std::string chunk(64 << 10, 'e');
                // The write fails once the client has hung up, and passing that on ends the
                // answer; otherwise the provider would be called for ever.
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // Promises 1000 bytes, sends 7 and hangs up.
        h.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
                sink.write("partial", 7);
                // False makes the server give up the answer, so the client has 7 of the 1000 bytes
                // it was told to expect.
                return false;
            });
        });
        server.start();
    }

    void TearDown() override {
        // Opened before the stop, so that a handler still waiting ends now and not at the gate's
        // own limit of 10 seconds.
        gate.release();
        server.stop();
    }

    static void redirect(const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        // Without `to` the redirect has no Location, which one of the redirect cases relies on.
        if (req.has_param("to")) res.set_header("Location", req.get_param_value("to"));
        // A 304 has no body: one sent anyway would be read as the next answer on the connection.
        if (res.status != 304) res.set_content("<html>moved</html>", "text/html");
    }

    // Called from the server's threads, while the test reads the same list from its own.
    void record(const httplib::Request& req) {
        std::lock_guard l(mutex);
        seen.push_back({req.method, req.body, req.headers, req.params, req.remote_port});
    }
    std::size_t seenCount() {
        std::lock_guard l(mutex);
        return seen.size();
    }
    // Needs at least one recorded request, since back() on an empty vector is undefined. It
    // returns a copy, which stays valid after the lock is gone.
    Seen lastSeen() {
        std::lock_guard l(mutex);
        return seen.back();
    }

    // Returns once a fresh request to the same server has come back and a few more polls
    // ran: a cancelled request that still meant to deliver something has had its chance.
    void barrier() {
        HttpLoader other;
        Probe p(other);
        // /echo records this request as well, so the barrier raises seenCount() by one and becomes
        // the last one seen.
        other.load(request(server.url("/echo"), "GET"));
        ASSERT_TRUE(pollUntil([&] { return p.ended(); }));
        for (int i = 0; i < 5; ++i) pollHttp();
    }

    std::mutex mutex;
    std::vector<Seen> seen;
    Gate gate;
    LoopbackServer server;  // last: it stops before what its handlers use goes
};

TEST_F(HttpLoaderTest, EachVerbCarriesItsBodyAndHeaders) {
    struct Case {
        const char* name;
        std::string method, path, contentType, body;
        std::string wireType;  // the content type the server sees
        std::map<std::string, std::string> params;
    };
    // The explicit length of 13 is needed because the data starts with a NUL, at which a plain C
    // string would end.
    const std::string binary("\0\1raw\r\nbytes\xff", 13);
    const std::string big(3 << 20, 'z');  // past the size at which libcurl would ask to continue
    // With no content type given, a body goes out as a form, and the GET and HEAD requests carry
    // none at all. An explicit type is sent as it stands.
    const std::vector<Case> cases = {
        {"form post", "POST", "/echo", "", "a=1&b=two%20words", "application/x-www-form-urlencoded",
         {{"a", "1"}, {"b", "two words"}}},
        {"raw post", "POST", "/echo", "application/octet-stream", binary, "application/octet-stream", {}},
        {"big post", "POST", "/echo", "text/plain", big, "text/plain", {}},
        {"put", "PUT", "/echo", "application/json", R"({"k":[1,2]})", "application/json", {}},
        {"get", "GET", "/echo?x=1&y=%C3%A9", "", "", "", {{"x", "1"}, {"y", "\xc3\xa9"}}},
        {"head", "HEAD", "/echo", "", "", "", {}},
    };
    HttpLoader loader;  // one loader for all: its handle is reused
    Probe probe(loader);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe.events.clear();
        HttpRequest r = request(server.url(c.path), c.method, c.body);
        r.contentType = c.contentType;
        // The value of X-Bad contains a line break. Sent as it is, it would become a second header
        // on the wire; the checks below expect the whole header to be left out, not shortened.
        r.headers = {{"X-Zk", "v1"}, {"X-Empty", ""}, {"X-Bad", "a\r\nX-Injected: 1"}};
        loader.load(r);
        // True right after load(), before any poll has moved the request.
        EXPECT_TRUE(loader.running());
        ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
        EXPECT_FALSE(loader.running());

        // The server answers HEAD through its GET handler, but such an answer carries no body.
        const std::string answer = c.method == "HEAD" ? "" : c.method + ":" + c.body;
        ASSERT_EQ(probe.events.size(), 3u);
        EXPECT_EQ(probe.events[0], "open");
        EXPECT_EQ(probe.events[1], "status:200");
        EXPECT_EQ(probe.body, answer);

        Seen s = lastSeen();
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.body, c.method == "POST" || c.method == "PUT" ? c.body : "");
        // "(none)" marks an absent header, which an empty string could not be told from a header
        // sent without a value.
        auto header = [&](const char* n) { return s.headers.count(n) ? s.headers.find(n)->second : "(none)"; };
        EXPECT_EQ(header("Content-Type"), c.wireType.empty() ? "(none)" : c.wireType);
        EXPECT_EQ(header("X-Zk"), "v1");
        EXPECT_EQ(header("X-Bad"), "(none)");
        EXPECT_EQ(header("X-Injected"), "(none)");
        EXPECT_EQ(header("Expect"), "(none)");
        // Checks the decoded form: "two%20words" in the body or "%C3%A9" in the query has to reach
        // the server as the text it stands for.
        for (const auto& [k, v] : c.params) {
            auto it = s.params.find(k);
            ASSERT_NE(it, s.params.end()) << k;
            EXPECT_EQ(it->second, v);
        }
    }
}

TEST(HttpLoader, HeadersOnTheWire) {
    // Keeps the raw bytes of the request head, so the exact spelling can be checked and not just a
    // parsed header list. It never answers, so the request ends with an error, which does not
    // matter here.
    SilentServer silent;
    HttpLoader loader;
    Probe probe(loader);
    HttpRequest r = request("http://127.0.0.1:" + std::to_string(silent.port()) + "/x", "POST", "b=1");
    // A blank in a name or a line break in a value rules a header out, while the valid ones around
    // it are still sent.
    r.headers = {{"X-Empty", ""}, {"Bad Name", "x"}, {"X-Split", "a\nX-Injected: 1"}, {"X-Ok", "ok"}};
    loader.load(r);
    ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
    // One head means that the request was not sent a second time after the hang-up.
    ASSERT_EQ(silent.heads().size(), 1u);
    const std::string head = silent.heads()[0];
    EXPECT_EQ(head.rfind("POST /x HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nX-Empty:\r\n"), std::string::npos) << head;  // sent, with no value
    EXPECT_NE(head.find("\r\nX-Ok: ok\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << head;
    for (const char* absent : {"Bad Name", "X-Split", "X-Injected", "Expect"})
        EXPECT_EQ(head.find(absent), std::string::npos) << absent << " in " << head;
}

// 404 and 500 take the same path as 200, so a caller has to look at the status to tell a failed
// answer from a good one.
TEST_F(HttpLoaderTest, ErrorStatusesAreCompletionsWithTheirBodies) {
    HttpLoader loader;
    Probe probe(loader);
    for (int status : {200, 404, 500}) {
        SCOPED_TRACE(status);
        probe.events.clear();
        loader.load(request(server.url("/status/" + std::to_string(status)), "GET"));
        ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
        std::vector<std::string> expected = {"open", "status:" + std::to_string(status),
                                             "complete:body of " + std::to_string(status)};
        EXPECT_EQ(probe.events, expected);
    }
}

TEST_F(HttpLoaderTest, NetworkFailuresAreIOErrorsWithCurlsTextAndNumber) {
    SilentServer silent;
    // Fetched once and kept, because the last check looks for this very number in the error text.
    const int refusedPort = closedPort();
    struct Case {
        const char* name;
        std::string url;
        double timeoutMs;
        std::vector<std::string> events;
    };
    // The events before each failure show how far the request got: none when the connection was
    // refused, "open" when no answer came, and the status as well when the answer broke off
    // halfway.
    const std::vector<Case> cases = {
        {"refused", "http://127.0.0.1:" + std::to_string(refusedPort) + "/x", 0, {"io:" + std::to_string(kCouldNotConnect)}},
        {"time-out", server.url("/hold"), 300, {"open", "io:" + std::to_string(kTimedOut)}},
        {"cut mid-answer", server.url("/cut"), 0, {"open", "status:200", "io:" + std::to_string(kPartialFile)}},
        {"empty reply", "http://127.0.0.1:" + std::to_string(silent.port()) + "/x", 0,
         {"open", "io:" + std::to_string(kGotNothing)}},
    };
    HttpLoader loader;
    Probe probe(loader);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe.events.clear();
        probe.errorText.clear();
        HttpRequest r = request(c.url, "GET");
        r.timeoutMs = c.timeoutMs;
        auto started = std::chrono::steady_clock::now();
        loader.load(r);
        ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
        double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(probe.events, c.events);
        EXPECT_FALSE(probe.errorText.empty());
        EXPECT_FALSE(loader.running());
        // A time-out of 0 marks the cases that are not timed. The others may end 1 ms early for
        // rounding, and up to 3000 ms late on a busy machine.
        if (c.timeoutMs > 0) {
            EXPECT_GE(took, c.timeoutMs - 1);
            EXPECT_LT(took, c.timeoutMs + 3000);
        }
    }
    // libcurl's own detailed text, not only the generic one for the number.
    probe.events.clear();
    // Repeats the refused case, which therefore has to stay first in the list.
    loader.load(request(cases[0].url, "GET"));
    ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
    EXPECT_NE(probe.errorText.find(std::to_string(refusedPort)), std::string::npos) << probe.errorText;
}

TEST_F(HttpLoaderTest, TlsFailuresAreSecurityErrors) {
    LoopbackServer tls(selfSignedServer());
    // The body must never arrive: the list checked below holds nothing but the security error.
    tls.http().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    tls.start("https");
    struct Case {
        const char* name;
        std::string url;
        int code;
    };
    // The second case speaks TLS to the fixture's plain HTTP server, so the handshake itself fails
    // instead of the check of a certificate.
    const std::vector<Case> cases = {
        {"unknown authority", tls.url("/x"), kPeerFailedVerification},
        {"no TLS on the other side", "https://127.0.0.1:" + std::to_string(server.port()) + "/echo", kSslConnectError},
    };
    HttpLoader loader;
    Probe probe(loader);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe.events.clear();
        loader.load(request(c.url, "GET"));
        ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
        // There is no "open" either: the failure comes before a secure connection exists.
        EXPECT_EQ(probe.events, std::vector<std::string>{"security:" + std::to_string(c.code)});
        EXPECT_FALSE(probe.errorText.empty());
    }
}

TEST_F(HttpLoaderTest, CloseCancelsWithoutALateEvent) {
    HttpLoader loader;
    Probe probe(loader);
    // Closed before any poll.
    loader.load(request(server.url("/echo"), "POST", "first"));
    // Closed before any poll, so this first request must leave no event at all.
    loader.close();
    EXPECT_FALSE(loader.running());
    // Closed while the server holds the answer.
    loader.load(request(server.url("/hold"), "GET"));
    // The handler waits on the gate after recording, so from here on the server holds the answer
    // back.
    ASSERT_TRUE(pollUntil([&] { return seenCount() == 1; }));
    pollHttp();
    loader.close();
    EXPECT_FALSE(loader.running());
    // How many events a poll has already delivered depends on timing, so the list is kept as it is
    // now and must be unchanged at the end.
    auto before = probe.events;
    EXPECT_LE(before.size(), 1u);  // at most the opening
    // The answer is let go before the barrier, so it has time to arrive for a loader that no
    // longer wants it.
    gate.release();
    barrier();
    EXPECT_EQ(probe.events, before);
}

TEST_F(HttpLoaderTest, LoaderDestroyedMidRequestDeliversNothing) {
    auto loader = std::make_unique<HttpLoader>();
    Probe probe(*loader);
    loader->load(request(server.url("/hold"), "GET"));
    ASSERT_TRUE(pollUntil([&] { return seenCount() == 1; }));
    loader.reset();
    gate.release();
    barrier();
    // Either result is right: the opening may or may not have been delivered before the loader
    // went.
    EXPECT_TRUE(probe.events.empty() || probe.events == std::vector<std::string>{"open"});
}

TEST_F(HttpLoaderTest, ListenersMayCloseDestroyOrReuseTheLoader) {
    struct Case {
        const char* name;
        // Receives the owning pointer by reference, so a listener can destroy the loader through
        // it. The second argument is a request ready for loading again.
        std::function<void(std::unique_ptr<HttpLoader>&, HttpRequest)> act;
        std::vector<std::string> events;
        bool alive;
    };
    const std::vector<Case> cases = {
        {"close on open",
         [](std::unique_ptr<HttpLoader>& l, HttpRequest) { l->onOpen.add([&l] { l->close(); }); },
         {"open"}, true},
        {"destroy on status",
         [](std::unique_ptr<HttpLoader>& l, HttpRequest) { l->onStatus.add([&l](int) { l.reset(); }); },
         {"open", "status:200"}, false},
        {"destroy on completion",
         [](std::unique_ptr<HttpLoader>& l, HttpRequest) {
             l->onComplete.add([&l](const std::string&) { l.reset(); });
         },
         {"open", "status:200", "complete:POST:one"}, false},
        {"load again on completion",
         [](std::unique_ptr<HttpLoader>& l, HttpRequest next) {
             // Runs once; a listener that stayed would load again after its own second request,
             // without end.
             l->onComplete.addOnce([&l, next](const std::string&) { l->load(next); });
         },
         {"open", "status:200", "complete:POST:one", "open", "status:200", "complete:POST:two"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto loader = std::make_unique<HttpLoader>();
        // The probe listens before the case's own listener, so the event during which the loader
        // is closed or destroyed is still recorded.
        Probe probe(*loader);
        c.act(loader, request(server.url("/echo"), "POST", "two"));
        loader->load(request(server.url("/echo"), "POST", "one"));
        // Waits for the expected number only; the barrier then gives any surplus event time to
        // arrive before the exact comparison.
        ASSERT_TRUE(pollUntil([&] { return probe.events.size() >= c.events.size(); }));
        barrier();
        EXPECT_EQ(probe.events, c.events);
        ASSERT_EQ(loader != nullptr, c.alive);
        if (loader) {
            EXPECT_FALSE(loader->running());
        }
    }
}

TEST_F(HttpLoaderTest, ParallelLoadersShareKeptAliveConnections) {
    constexpr int kLoaders = 4, kRequests = 20;
    std::vector<std::unique_ptr<HttpLoader>> loaders;
    std::set<std::string> answers;
    int sent = 0;
    // Hands a loader the next numbered request, or nothing once all 20 are out. Each completion
    // calls it again, so at most four requests run at a time.
    std::function<void(HttpLoader&)> next = [&](HttpLoader& l) {
        if (sent < kRequests) l.load(request(server.url("/echo"), "POST", "n" + std::to_string(sent++)));
    };
    for (int i = 0; i < kLoaders; ++i) {
        loaders.push_back(std::make_unique<HttpLoader>());
        HttpLoader& l = *loaders.back();
        // `lp` is a copy of the pointer, because the name `l` ends with this round of the loop
        // while the listener runs later.
        l.onComplete.add([&, lp = &l](const std::string& body) {
            answers.insert(body);
            next(*lp);
        });
        l.onIOError.add([](const std::string& t, int c) { ADD_FAILURE() << t << " (" << c << ")"; });
    }
    for (auto& l : loaders) next(*l);
    // A set, so a repeated answer does not count and 20 entries mean 20 different requests.
    ASSERT_TRUE(pollUntil([&] { return answers.size() == kRequests; }, 10000));
    for (int i = 0; i < kRequests; ++i) EXPECT_TRUE(answers.count("POST:n" + std::to_string(i))) << i;
    std::set<int> ports;
    {
        std::lock_guard l(mutex);
        for (auto& s : seen) ports.insert(s.remotePort);
    }
    // Each connection has its own client port. With no reuse, 20 requests would show up to 20
    // ports; here there may be no more than one per loader.
    EXPECT_LE(ports.size(), static_cast<std::size_t>(kLoaders));
}

TEST_F(HttpLoaderTest, AThrowingListenerGoesToUncaughtErrorsAndOthersStillHear) {
    test::UncaughtErrors uncaught;
    HttpLoader a, b;
    a.onComplete.add([](const std::string&) { throw std::runtime_error("boom"); });
    Probe pb(b);
    a.load(request(server.url("/echo"), "POST", "a"));
    b.load(request(server.url("/echo"), "POST", "b"));
    // Loader a also has to stop running, although its listener threw during the delivery of its
    // completion.
    ASSERT_TRUE(pollUntil([&] { return pb.ended() && !a.running(); }));
    EXPECT_EQ(uncaught.messages, std::vector<std::string>{"boom"});
    EXPECT_EQ(pb.events.back(), "complete:POST:b");
}

TEST_F(HttpLoaderTest, StageFramesDriveTheRequests) {
    auto stage = Stage::create(100, 100);
    HttpLoader loader;
    Probe probe(loader);
    loader.load(request(server.url("/status/404"), "GET"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!probe.ended() && std::chrono::steady_clock::now() < deadline) {
        // pollHttp() is not called in this test: the frame itself has to poll and deliver.
        stage->runFrame();
        waitHttp(5);
    }
    EXPECT_EQ(probe.events, (std::vector<std::string>{"open", "status:404", "complete:body of 404"}));
}

// The frame loop moves the transfers while it waits for its next frame, so each answer is
// delivered by the next frame's one poll: also the answer of a new connection, and that of
// a request a listener started, which goes out only after the poll that ran the listener.
TEST_F(HttpLoaderTest, AnswersThatCameBetweenFramesAreThereAtTheNextPoll) {
    HttpLoader first, second;
    Probe one(first), two(second);
    // Starts the second request from inside the poll that delivers the first answer.
    first.onComplete.add([&](const std::string&) { second.load(request(server.url("/echo"), "POST", "then")); });
    first.load(request(server.url("/echo"), "POST", "first"));
    progressHttp(5000);
    pollHttp();
    EXPECT_EQ(one.events, (std::vector<std::string>{"open", "status:200", "complete:POST:first"}));
    // The second request was only started during that poll, so it has nothing to deliver until the
    // transfers have moved again.
    EXPECT_TRUE(two.events.empty());
    progressHttp(5000);
    pollHttp();
    EXPECT_EQ(two.events, (std::vector<std::string>{"open", "status:200", "complete:POST:then"}));
    // Nothing runs: it returns at once.
    const auto before = std::chrono::steady_clock::now();
    progressHttp(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST(HttpLoader, UnsupportedMethodFailsAtTheNextPoll) {
    HttpLoader loader;
    Probe probe(loader);
    // No server is needed, since the method is turned down before the address matters.
    HttpRequest r = request("http://127.0.0.1:1/", "DELETE");
    loader.load(r);
    EXPECT_TRUE(probe.events.empty());  // never from inside load
    pollHttp();
    ASSERT_EQ(probe.events.size(), 1u);
    // Only the kind of error is fixed here, not its number; the text has to name the method that
    // was turned down.
    EXPECT_EQ(probe.events[0].rfind("io:", 0), 0u);
    EXPECT_NE(probe.errorText.find("DELETE"), std::string::npos);
}

TEST_F(HttpLoaderTest, RedirectsAreFollowedAndOnlyTheLastAnswerArrives) {
    const std::string echo = server.url("/echo");
    struct Case {
        const char* name;
        std::string method, path;
        std::vector<std::string> events;
        std::string seenMethod;  // at the echo; empty: it is never reached
    };
    auto via = [&](int status, const std::string& to) {
        // The target is encoded because it travels as a query value inside the redirecting
        // address.
        return "/redirect/" + std::to_string(status) + "?to=" + httplib::detail::encode_query_param(to);
    };
    // One opening and one status, however many hops there were: the statuses of followed redirects
    // are not reported.
    const std::vector<std::string> done = {"open", "status:200"};
    auto answered = [&](const std::string& body) {
        auto e = done;
        e.push_back("complete:" + body);
        return e;
    };
    // 301, 302 and 303 turn a POST into a GET without its body, while 307 and 308 keep both method
    // and body. Five hops are followed and a sixth is not. A 3xx answer that is not followed, for
    // want of a Location or because of its kind, ends in an I/O error whose number is the status
    // itself, as in "io:302".
    const std::vector<Case> cases = {
        {"302 get", "GET", via(302, echo), answered("GET:"), "GET"},
        {"relative location", "GET", via(302, "/echo"), answered("GET:"), "GET"},
        {"301 post becomes get", "POST", via(301, echo), answered("GET:"), "GET"},
        {"302 post becomes get", "POST", via(302, echo), answered("GET:"), "GET"},
        {"303 post becomes get", "POST", via(303, echo), answered("GET:"), "GET"},
        {"307 keeps the post", "POST", via(307, echo), answered("POST:payload"), "POST"},
        {"308 keeps the put", "PUT", via(308, echo), answered("PUT:payload"), "PUT"},
        {"five hops", "GET", "/chain/5", answered("GET:"), "GET"},
        {"six hops", "GET", "/chain/6", {"open", "io:47"}, ""},
        {"to ftp", "GET", via(302, "ftp://127.0.0.1/x"), {"open", "io:1"}, ""},
        {"to a file", "GET", via(307, "file:///etc/passwd"), {"open", "io:1"}, ""},
        {"no location", "GET", "/redirect/302", {"open", "status:302", "io:302"}, ""},
        {"not modified", "GET", via(304, echo), {"open", "status:304", "io:304"}, ""},
        {"multiple choices", "GET", via(300, echo), {"open", "status:300", "io:300"}, ""},
    };
    HttpLoader loader;
    Probe probe(loader);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe.events.clear();
        // The redirect and chain handlers do not record, so the count grows by one exactly when
        // the echo is reached.
        const std::size_t before = seenCount();
        // The GET cases get a body as well, and the expected answer "GET:" shows that it is not
        // sent.
        loader.load(request(server.url(c.path), c.method, "payload"));
        ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
        EXPECT_EQ(probe.events, c.events);
        if (c.seenMethod.empty()) {
            EXPECT_EQ(seenCount(), before);
        } else {
            ASSERT_EQ(seenCount(), before + 1);
            EXPECT_EQ(lastSeen().method, c.seenMethod);
        }
    }
}

TEST_F(HttpLoaderTest, HeadersThatStayOnTheOriginAreDroppedOnceARedirectLeavesIt) {
    // Listens on a port of its own, which is enough to make it a different origin.
    LoopbackServer other;
    std::vector<httplib::Headers> otherSaw;
    other.http().Get("/bounce", [&](const httplib::Request& req, httplib::Response& res) {
        otherSaw.push_back(req.headers);
        res.status = 302;
        res.set_header("Location", server.url("/echo"));
    });
    other.start();
    auto via = [&](const std::string& to) {
        return server.url("/redirect/302?to=" + httplib::detail::encode_query_param(to));
    };
    struct Case {
        const char* name;
        std::string url;
        bool stayOnOrigin;
        bool echoHasKey;
    };
    // In the second case the request ends where it began, yet the header is still expected to be
    // gone: once dropped, it does not come back. Without the restriction it goes to both servers.
    const std::vector<Case> cases = {
        {"same origin", via(server.url("/echo")), true, true},
        {"away and back", via(other.url("/bounce")), true, false},
        {"not restricted", via(other.url("/bounce")), false, true},
    };
    HttpLoader loader;
    Probe probe(loader);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe.events.clear();
        otherSaw.clear();
        HttpRequest r = request(c.url, "GET");
        r.headers = {{"authKey", "secret"}};
        r.headersStayOnOrigin = c.stayOnOrigin;
        loader.load(r);
        ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
        ASSERT_EQ(probe.events.back(), "complete:GET:");
        EXPECT_EQ(lastSeen().headers.count("authKey"), c.echoHasKey ? 1u : 0u);
        // In the same-origin case the other server saw nothing, so this loop has nothing to check.
        for (const auto& h : otherSaw) EXPECT_EQ(h.count("authKey"), c.stayOnOrigin ? 0u : 1u);
    }
}

TEST_F(HttpLoaderTest, AnAnswerPastTheSizeLimitFailsAndStopsReading) {
    struct Case {
        const char* name;
        std::string path;
        std::size_t limit;
        std::string end;
    };
    // Exactly 4096 bytes pass a limit of 4096, and 4097 fail it; a limit of 0 means none. The
    // endless answer comes in chunks of 65536 bytes, so with a limit of 100000 the second chunk,
    // at 131072 in all, goes past it. Behind a redirect the limit applies to the final answer of
    // 5000 bytes.
    const std::vector<Case> cases = {
        {"at the limit", "/bytes/4096", 4096, "complete:(4096 bytes)"},
        {"no limit", "/bytes/4097", 0, "complete:(4097 bytes)"},
        {"announced past it", "/bytes/4097", 4096, "io:63"},
        {"chunked past it", "/endless", 100000, "io:63"},
        {"endless", "/endless", 1 << 20, "io:63"},
        {"behind a redirect", "/redirect/302?to=%2Fbytes%2F5000", 4096, "io:63"},
    };
    HttpLoader loader;
    Probe probe(loader);
    std::vector<std::size_t> progress;
    loader.onProgress.add([&](std::size_t bytes) { progress.push_back(bytes); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probe.events.clear();
        probe.errorText.clear();
        progress.clear();
        HttpRequest r = request(server.url(c.path), "GET");
        r.maxBodyBytes = c.limit;
        loader.load(r);
        ASSERT_TRUE(pollUntil([&] { return probe.ended(); }));
        EXPECT_EQ(probe.events.back(), c.end);
        EXPECT_FALSE(progress.empty());
        // Progress gives the total so far, not the size of each step, so it must never go down.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        if (c.limit > 0) {
            // Bytes that would pass the limit are never announced as progress.
            EXPECT_LE(progress.back(), c.limit);
        }
        if (c.end == "io:63") {
            // This text is the loader's own and names the limit, unlike the network failures,
            // which carry libcurl's wording.
            EXPECT_EQ(probe.errorText, "answer larger than " + std::to_string(c.limit) + " bytes");
        }
    }
}

}  // namespace
