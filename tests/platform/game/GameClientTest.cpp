/*
 * Drives a GameClient over loopback TCP against a LineServer and checks what its listeners report,
 * what reaches the wire and what is logged. All of it runs on the test's own thread: stepUntil
 * alternates server pumps with stage frames, and the client's reports come while those frames run.
 * The fixture puts a manual clock behind the platform, so the client's time-out counts frame
 * milliseconds while the helpers' deadlines count real ones. A Probe turns reports into short
 * strings that are compared with exact lists, so the order and number of reports matter as much as
 * their content. Where a test connects the same client again, the server must have closed its old
 * peer first.
 */
#include "platform/game/GameClient.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/ValueParser.h"
#include "platform/display/Stage.h"
#include "platform/game/LineServer.h"
#include "platform/net/UncaughtErrors.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using zolkavra::test::LineServer;

namespace {

// What a client reported, one line per report.
struct Probe {
    std::vector<std::string> events;
    std::vector<Value> data;  // of each extension message

    // The listeners capture `this` and are not removed here, so a probe must stay at its address
    // for as long as its client can report.
    explicit Probe(GameClient& c) {
        c.onConnection.add([this](bool ok, const std::string& reason) {
            events.push_back(ok ? "connected" : "refused:" + reason);
        });
        c.onConnectionLost.add([this](const std::string& reason) { events.push_back("lost:" + reason); });
        c.onLogin.add([this](bool ok, const Value& error) {
            events.push_back(ok ? "login" : "loginFailed:" + error.dump());
        });
        c.onRoomJoined.add([this](const Value& room) { events.push_back("room:" + room.dump()); });
        c.onExtension.add([this](const std::string& form, const Value& d) {
            // A `str` message is one string and becomes the label whole, as in
            // "str:x`startChrono`y`5000`two". The other forms carry an object and show its `_cmd`,
            // as in "json:createGame".
            events.push_back(form + ":" + (d.is_string() ? d.get<std::string>() : d.value("_cmd", "")));
            data.push_back(d);
        });
    }

    // A match at position 0 only, since rfind starting at 0 cannot look further along.
    // has("lost:") thus finds a loss whatever its reason.
    bool has(const std::string& prefix) const {
        for (auto& e : events)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Counts `data`, not `events`: clearing the events alone does not bring this back to 0.
    std::size_t extensions() const { return data.size(); }
};

// Builds a line as the server sends it, with form, `_cmd` and params under "data". What the client
// sends is shaped differently, with "ext", "cmd" and "params" at the top level, so this helper
// cannot stand in for expected client output.
std::string extLine(const std::string& command, const Value& params = Value::object()) {
    Value v = {{"op", "ext"}, {"form", "json"}, {"data", {{"_cmd", command}, {"params", params}}}};
    return v.dump() + "\n";
}

// Each test gets a fresh fixture. Its members are built before SetUp runs, so the server and
// client already exist when the manual clock and the log sink are installed.
class GameClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = std::make_shared<ManualClock>();
        clock_ = c.get();
        setClock(c);
        stage = Stage::create(100, 100);
        setPlatformLogSink([this](const std::string& level, const std::string& text) {
            // The level comes first, so one search text such as "Error: [GameClient]" picks out
            // both level and source.
            logs.push_back(level + ": " + text);
        });
    }
    // The sink writes into this fixture's `logs`, so it has to be gone before the fixture is.
    void TearDown() override { setPlatformLogSink(nullptr); }

    // Runs frames (1 ms of the manual clock each, so the client's own time-out stays far
    // off), pumping the server, until `done` holds; false at the real-time deadline.
    bool stepUntil(const std::function<bool()>& done, double ms = 5000) {
        // Measured on the real clock, because the manual one moves only when frames run and could
        // not end a wait for the network.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
        // `done` runs once a frame: it may take what it looks at.
        for (bool first = true;; first = false) {
            // The first round checks before it waits or runs a frame, so a condition that already
            // holds returns at once.
            if (!first) waitGameClients(2);
            // Checked before the deadline, so a condition that the last frame fulfilled still
            // counts as success.
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The pump before the frame hands queued server bytes to the socket for the client to
            // read; the one after it collects what the client wrote, so `done` sees it in the next
            // round.
            server.pump();
            stage->advance(1);
            server.pump();
        }
    }
    // Frames for `ms` of real time, whatever happens.
    void stepFor(double ms) { stepUntil([] { return false; }, ms); }

    // Can be called again in one test, but only after server.closePeer(): accept() answers true
    // for a peer it still holds, and the new connection would stay in the queue.
    void connectToServer() {
        client.connect("127.0.0.1", server.port());
        ASSERT_TRUE(stepUntil([&] { return server.accept() && probe.has("connected"); }));
        ASSERT_TRUE(client.connected());
        // Leaves the list empty, so tests can compare it with exactly what follows the connection.
        // Reports left from an earlier round go here too.
        probe.events.clear();
    }

    std::vector<std::string> logsWith(const std::string& part) const {
        std::vector<std::string> out;
        for (auto& l : logs)
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }

    ManualClock* clock_ = nullptr;
    std::shared_ptr<Stage> stage;
    std::vector<std::string> logs;
    // Declared before the client, so it is destroyed after it.
    LineServer server;
    GameClient client;
    // Must follow `client`, since members are initialised in the order of their declaration.
    Probe probe{client};
};

TEST_F(GameClientTest, ConnectReportsSuccessOrRefusal) {
    struct Case {
        std::string host;
        int port;
        std::string report;  // prefix
    };
    const int closed = LineServer::closedPort();
    // Ports 0 and 70000 lie outside 1 to 65535, so those cases expect the client's own wording
    // instead of the system's "Connection refused".
    const std::vector<Case> cases = {
        {"127.0.0.1", server.port(), "connected"},
        {"localhost", server.port(), "connected"},  // through the look-up
        {"127.0.0.1", closed, "refused:Connection refused"},
        {"127.0.0.1", 0, "refused:no such port"},
        {"127.0.0.1", 70000, "refused:no such port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        GameClient g;
        Probe p(g);
        // Even a port that can be rejected without any network must not report from inside
        // connect().
        g.connect(c.host, c.port);
        EXPECT_TRUE(p.events.empty()) << "reports wait for the poll";
        ASSERT_TRUE(stepUntil([&] { return !p.events.empty(); }));
        // Further frames give a second, unwanted report the chance to show before the count is
        // checked.
        stepFor(20);
        ASSERT_EQ(p.events.size(), 1u) << p.events.back();
        EXPECT_EQ(p.events[0].rfind(c.report, 0), 0u) << p.events[0];
        EXPECT_EQ(g.connected(), c.report == "connected");
        // Takes the peer of a successful case out of the accept queue and drops it, so that it is
        // not mistaken for the next one. After a refusal accept() finds nobody and closePeer()
        // does nothing.
        server.accept();
        server.closePeer();
    }
}

TEST_F(GameClientTest, ASilentServerGivesNoLoginReportAndNothingHangs) {
    connectToServer();
    client.login("zolkavra", "7#$$#Pia#$$#N", "{}");
    // 300 ms of real time, in which each frame moves the manual clock by just 1 ms.
    stepFor(300);
    EXPECT_TRUE(probe.events.empty());
    EXPECT_TRUE(client.connected());
    auto line = server.line();
    ASSERT_TRUE(line);
    EXPECT_EQ(ValueParser::parse(*line)["op"], "login");
    client.close();
    EXPECT_FALSE(client.connected());
    // connected() changes at once, but the server learns of the close when recv returns 0 in a
    // later pump, so this needs some frames.
    ASSERT_TRUE(stepUntil([&] { return server.peerClosed(); }));
    EXPECT_TRUE(probe.events.empty()) << "close() reports nothing";
}

TEST_F(GameClientTest, LoginSendsItsLineAndReportsTheAnswer) {
    struct Case {
        std::string answer;
        std::string report;
    };
    // The error value is shown through dump(), so a string keeps its quotes, as in
    // loginFailed:"BAD_KEY", while a number stands bare, as in loginFailed:40002.
    const std::vector<Case> cases = {
        {R"({"op":"login","success":true,"userId":7})", "login"},
        {R"({"op":"login","success":false,"error":"BAD_KEY"})", R"(loginFailed:"BAD_KEY")"},
        {R"({"op":"login","success":false,"error":40002})", "loginFailed:40002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        connectToServer();
        // The password is JSON text itself and the user name contains quotes. Both have to arrive
        // as plain strings, escaped once and not unpacked into objects.
        const std::string password = R"({"color":3,"authKey":"k-123"})";
        client.login("zolkavra", "7#$$#Pia \"the\" best#$$#N", password);
        std::optional<std::string> line;
        // line() removes what it returns, so the condition keeps the line; asking again after the
        // wait would find nothing.
        ASSERT_TRUE(stepUntil([&] { return (line = server.line()).has_value(); }));
        EXPECT_EQ(ValueParser::parse(*line), (Value{{"op", "login"},
                                                     {"zone", "zolkavra"},
                                                     {"user", "7#$$#Pia \"the\" best#$$#N"},
                                                     {"password", password}}));
        server.send(c.answer + "\n");
        ASSERT_TRUE(stepUntil([&] { return !probe.events.empty(); }));
        EXPECT_EQ(probe.events, std::vector<std::string>{c.report});
        server.closePeer();
        // The loss has to be seen before the next round connects the same client. Its report is
        // cleared by connectToServer.
        ASSERT_TRUE(stepUntil([&] { return !client.connected(); }));
    }
}

TEST_F(GameClientTest, ExtensionMessagesGoBothWaysInOrderInEveryForm) {
    connectToServer();
    // The note holds an accented letter and a no-break space, which have to pass through the wire
    // unchanged.
    client.sendExtension("zolkavra", "join", Value{{"modeId", 1}, {"note", "é\u00a0"}});
    // Null params are expected on the wire as an empty object, so the server finds "params" in
    // this line too.
    client.sendExtension("zolkavra", "quit", nullptr);
    client.sendExtension("zolkavra", "move", Value{{"pos", 2}, {"time", 1500}, {"jumps", 0}});
    std::vector<Value> sent;
    // Several lines may arrive within one frame, so each check drains the server and adds to
    // `sent`; the wait ends at the third.
    ASSERT_TRUE(stepUntil([&] {
        while (auto l = server.line()) sent.push_back(ValueParser::parse(*l));
        return sent.size() == 3;
    }));
    EXPECT_EQ(sent[0], (Value{{"op", "ext"}, {"ext", "zolkavra"}, {"cmd", "join"},
                              {"params", {{"modeId", 1}, {"note", "é\u00a0"}}}}));
    EXPECT_EQ(sent[1], (Value{{"op", "ext"}, {"ext", "zolkavra"}, {"cmd", "quit"}, {"params", Value::object()}}));
    EXPECT_EQ(sent[2]["cmd"], "move");

    // All four messages go out in one send, with a room report between extension messages, to show
    // that the kinds keep one common order.
    server.send(extLine("createGame", {{"gameId", 12}}) +
                R"({"op":"ext","form":"str","data":"x`startChrono`y`5000`two"})" "\n"
                R"({"op":"roomJoined","room":{"id":4,"name":"panic-4"}})" "\n"
                R"({"op":"ext","form":"xml","data":{"_cmd":"playerLeft","userId":"9"}})" "\n");
    ASSERT_TRUE(stepUntil([&] { return probe.events.size() == 4; }));
    EXPECT_EQ(probe.events, (std::vector<std::string>{"json:createGame", "str:x`startChrono`y`5000`two",
                                                      R"(room:{"id":4,"name":"panic-4"})", "xml:playerLeft"}));
    // `data` has three entries for four events, because the room report is no extension message.
    // Index 2 is therefore playerLeft, the fourth event.
    EXPECT_EQ(probe.data[0]["params"]["gameId"], 12);
    // The text is cut at each backtick, which makes five fields here, with the command in the
    // second.
    EXPECT_EQ(client.splitFields(probe.data[1].get<std::string>()),
              (std::vector<std::string>{"x", "startChrono", "y", "5000", "two"}));
    EXPECT_EQ(probe.data[2], (Value{{"_cmd", "playerLeft"}, {"userId", "9"}}));
}

TEST_F(GameClientTest, AServerThatClosesGivesALossAfterItsLastMessages) {
    connectToServer();
    server.send(extLine("endGame"));
    // closePeer() does not flush the outbox. It is enough here because send() pumps at once, which
    // hands this short line to the kernel ahead of the end of the stream.
    server.closePeer();
    ASSERT_TRUE(stepUntil([&] { return probe.has("lost:"); }));
    EXPECT_EQ(probe.events, (std::vector<std::string>{"json:endGame", "lost:end of stream"}));
    EXPECT_FALSE(client.connected());
    client.sendExtension("zolkavra", "quit", {});  // dropped without a word
    stepFor(20);
    EXPECT_EQ(probe.events.size(), 2u);
    EXPECT_TRUE(logsWith("Error").empty());
}

// Each bad line drops the connection through the loss report, after what came before
// it, with one error logged that shows no more of the line than a short prefix.
TEST_F(GameClientTest, BadInputDropsTheConnectionWithALogLine) {
    const std::string secret = "SECRET-TAIL-NEVER-LOGGED";
    // Puts at least 60 blanks before the secret, beyond the short part of a line that a log entry
    // may quote.
    const std::string pad(60, ' ');
    struct Case {
        std::string name;
        std::string bytes;
    };
    // The first three cases have more than MAX_LINE_BYTES bytes before any newline; with its CR,
    // the third has exactly one too many. The others are short and fail on their content: JSON
    // that does not parse, a wrong top-level type, an unknown operation or form, or a field that
    // is absent or of the wrong type.
    const std::vector<Case> cases = {
        {"over the limit, no end yet", std::string(GameClient::MAX_LINE_BYTES + 1, 'x') + secret},
        {"over the limit, ended", "[" + std::string(GameClient::MAX_LINE_BYTES, ' ') + "]" + secret + "\n"},
        {"limit plus CR", std::string(GameClient::MAX_LINE_BYTES, ' ') + "\r\n"},
        {"not JSON", R"({"op":"ext",)" + pad + secret + "\n"},
        {"not an object", "[1,2," + pad + "\"" + secret + "\"]\n"},
        {"empty line", "\n"},
        {"no op", R"({"data":1})" "\n"},
        {"unknown op", R"({"op":"teleport","x":")" + pad + secret + "\"}\n"},
        {"login without success", R"({"op":"login","userId":1})" "\n"},
        {"login success without userId", R"({"op":"login","success":true})" "\n"},
        {"login failure without error", R"({"op":"login","success":false})" "\n"},
        {"room without id", R"({"op":"roomJoined","room":{"name":"r"}})" "\n"},
        {"ext of unknown form", R"({"op":"ext","form":"bin","data":{"_cmd":"a"}})" "\n"},
        {"ext json without _cmd", R"({"op":"ext","form":"json","data":{"params":{}}})" "\n"},
        {"ext xml not an object", R"({"op":"ext","form":"xml","data":"<a/>"})" "\n"},
        {"ext str without a command", R"({"op":"ext","form":"str","data":"nofields"})" "\n"},
        {"ext without data", R"({"op":"ext","form":"json"})" "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        connectToServer();
        // "before" has to be delivered although bad bytes follow in the same send, and "after"
        // must never show. In the case with no line end, "after" simply becomes part of the
        // overlong line.
        server.send(extLine("before") + c.bytes + extLine("after"));
        ASSERT_TRUE(stepUntil([&] { return probe.has("lost:"); }));
        ASSERT_EQ(probe.events.size(), 2u);
        EXPECT_EQ(probe.events[0], "json:before");
        // Compared as a prefix, since the rest of the reason differs from case to case.
        EXPECT_EQ(probe.events[1].rfind("lost:malformed line", 0), 0u) << probe.events[1];
        EXPECT_FALSE(client.connected());
        const auto errors = logsWith("Error: [GameClient] malformed line");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].find(secret), std::string::npos);
        EXPECT_LT(errors[0].size(), 200u);
        probe.events.clear();
        probe.data.clear();
        // The client has dropped its end, but the server still holds the peer. Without this the
        // next accept() would return the old one. Bytes still queued for it are discarded when
        // accept() takes a new peer.
        server.closePeer();
    }
}

TEST_F(GameClientTest, ALineOfExactlyTheLimitIsDelivered) {
    connectToServer();
    std::string line = extLine("big", {{"pad", ""}});
    // The limit does not count the newline, so it is taken off before measuring.
    line.pop_back();
    // The bare line is 68 bytes long, so the fill comes to MAX_LINE_BYTES - 68.
    const std::size_t fill = GameClient::MAX_LINE_BYTES - line.size();
    // The only empty string in the line is the value of "pad"; one past its opening quote lies
    // between its two quotes.
    line.insert(line.find("\"\"") + 1, std::string(fill, 'p'));
    ASSERT_EQ(line.size(), GameClient::MAX_LINE_BYTES);
    server.send(line + "\n" + extLine("next"));
    ASSERT_TRUE(stepUntil([&] { return probe.extensions() == 2; }));
    EXPECT_EQ(probe.events, (std::vector<std::string>{"json:big", "json:next"}));
    EXPECT_EQ(probe.data[0]["params"]["pad"].get_ref<const std::string&>().size(), fill);
}

// Lines cut anywhere, many in one read, CR LF ends and a byte-order mark.
TEST_F(GameClientTest, LinesAreFramedWhateverTheReads) {
    const std::string a = extLine("a", {{"t", "سلام"}});
    const std::string b = extLine("b");
    struct Case {
        std::string name;
        std::vector<std::string> pieces;
    };
    // One byte past the start of the word, which leaves the first half of its first character in
    // one piece and the second half in the next.
    const auto mid = a.find("سلام") + 1;  // inside a two-byte character
    // Inserts the CR before the last character, which is the newline extLine adds.
    auto withCr = [](std::string l) { return l.insert(l.size() - 1, "\r"); };
    const std::string crlf = withCr(b);
    const std::vector<Case> cases = {
        {"cut inside a character", {a.substr(0, mid), a.substr(mid) + b}},
        {"byte by byte", {}},
        {"cut between CR and LF", {crlf.substr(0, crlf.size() - 1), "\n" + a}},
        {"CR LF ends, two in one read", {withCr(a) + crlf}},
        {"byte-order mark first", {"\xEF\xBB\xBF" + b + a}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list stands for one piece per byte of both lines. The loop works on a copy of
        // the case, so the pieces can be filled in here.
        if (c.pieces.empty())
            for (char ch : a + b) c.pieces.emplace_back(1, ch);
        connectToServer();
        for (const auto& piece : c.pieces) {
            server.send(piece);
            waitGameClients(20);  // returns once the client has read this piece alone
            stage->advance(1);
        }
        ASSERT_TRUE(stepUntil([&] { return probe.extensions() == 2; }));
        stepFor(10);
        EXPECT_EQ(probe.events.size(), 2u);
        // Some cases send b first, so the order of the events tells which entry holds the text of
        // a.
        EXPECT_EQ(probe.data[probe.events[0] == "json:a" ? 0 : 1]["params"]["t"], "سلام");
        probe.events.clear();
        probe.data.clear();
        server.closePeer();
        ASSERT_TRUE(stepUntil([&] { return probe.has("lost:"); }));
    }
}

TEST_F(GameClientTest, ABurstOfAThousandMessagesArrivesWholeAndInOrder) {
    connectToServer();
    std::string burst;
    // Each message carries its index, so a lost, doubled or swapped one shows at the first
    // position that is wrong.
    for (int i = 0; i < 1000; ++i) burst += extLine("n", {{"i", i}});
    server.send(burst);
    ASSERT_TRUE(stepUntil([&] { return probe.extensions() == 1000; }));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(probe.data[i]["params"]["i"], i);
    EXPECT_TRUE(client.connected());
}

TEST_F(GameClientTest, AServerStreamingWithoutEndLeavesEachFrameABoundedRead) {
    connectToServer();
    // With its envelope and newline the line is 1067 bytes long, which makes 8000 of them
    // 8,536,000 bytes.
    const std::string line = extLine("s", {{"pad", std::string(1000, 's')}});
    constexpr int kLines = 8000;  // about 8 MiB
    std::string all;
    for (int i = 0; i < kLines; ++i) all += line;
    // The socket takes just part of this at once. The rest stays in the server's outbox, and each
    // pump in the loop tops the socket up.
    server.send(all);
    std::size_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (probe.extensions() < kLines && std::chrono::steady_clock::now() < deadline) {
        // Counted around a single frame, which is why this loop does not go through stepUntil.
        const std::size_t before = probe.extensions();
        server.pump();
        stage->advance(1);
        most = std::max(most, probe.extensions() - before);
    }
    ASSERT_EQ(probe.extensions(), static_cast<std::size_t>(kLines));
    // The budget, the read that passes it, and the end of a line the last poll began.
    EXPECT_LE(most * line.size(), GameClient::MAX_READ_PER_POLL + 64 * 1024 + line.size());
    EXPECT_TRUE(client.connected());
}

TEST_F(GameClientTest, CloseWhileConnectingReportsNothingAndTheClientConnectsAgain) {
    client.connect("127.0.0.1", server.port());
    client.close();
    stepFor(100);
    EXPECT_TRUE(probe.events.empty());
    EXPECT_FALSE(client.connected());
    // The kernel may have finished the handshake before close(), so an abandoned peer can be
    // waiting here and would otherwise be taken for the next connection.
    server.accept();
    server.closePeer();
    // Connect while an attempt runs: only the second one reports.
    client.connect("127.0.0.1", LineServer::closedPort());
    // Replaces the attempt above, whose refusal must not appear among the events.
    client.connect("127.0.0.1", server.port());
    // No accept() is needed for this report: the kernel completes the handshake into the listen
    // queue by itself.
    ASSERT_TRUE(stepUntil([&] { return !probe.events.empty(); }));
    stepFor(20);
    EXPECT_EQ(probe.events, std::vector<std::string>{"connected"});
}

TEST_F(GameClientTest, AConnectionThatNeverCompletesIsRefusedAtTheBound) {
    // A full accept queue holds further handshakes without an answer.
    LineServer full(0);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, so that the connect which finds the queue full returns at once instead of
        // holding up the test.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<unsigned short>(full.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(fd);
    }
    client.connect("127.0.0.1", full.port());
    stepFor(200);
    EXPECT_TRUE(probe.events.empty());
    // The bound is 30000 ms of the manual clock. The frames of stepFor add 1 ms each, so 29000
    // more stays below it and the later 1000 passes it, without a real half-minute wait.
    stage->advance(29000);
    stepFor(20);
    EXPECT_TRUE(probe.events.empty());
    stage->advance(1000);
    ASSERT_TRUE(stepUntil([&] { return !probe.events.empty(); }));
    EXPECT_EQ(probe.events, std::vector<std::string>{"refused:timed out after 30000 ms"});
    EXPECT_FALSE(client.connected());
    for (int fd : fillers) ::close(fd);
}

TEST_F(GameClientTest, AThrowingListenerGoesToUncaughtErrorsAndOthersStillHear) {
    test::UncaughtErrors uncaught;
    client.onExtension.add([](const std::string&, const Value&) { throw std::runtime_error("boom"); });
    Probe after(client);  // listens after the thrower
    connectToServer();
    server.send(extLine("one") + extLine("two"));
    ASSERT_TRUE(stepUntil([&] { return after.extensions() == 2; }));
    // One entry per message: a listener that throws stays registered and is called again for the
    // second one.
    EXPECT_EQ(uncaught.messages, (std::vector<std::string>{"boom", "boom"}));
    EXPECT_EQ(probe.extensions(), 2u);
}

TEST_F(GameClientTest, ListenersMayCloseReconnectOrDestroyTheClient) {
    connectToServer();
    // Closing in the first message's listener: the rest of that read is not delivered.
    client.onExtension.addOnce([this](const std::string&, const Value&) { client.close(); });
    // Both lines go out in one send, so that they can reach the client in one read.
    server.send(extLine("one") + extLine("two"));
    ASSERT_TRUE(stepUntil([&] { return probe.extensions() == 1; }));
    stepFor(50);
    EXPECT_EQ(probe.events, std::vector<std::string>{"json:one"});

    // Reconnecting from the loss listener.
    server.closePeer();
    connectToServer();
    // Registered after the probe's own listener, so the loss is recorded before the new attempt
    // starts. It runs once, so the end of that second connection would not start a third.
    client.onConnectionLost.addOnce(
        [this](const std::string&) { client.connect("127.0.0.1", server.port()); });
    server.closePeer();
    ASSERT_TRUE(stepUntil([&] { return server.accept() && probe.has("connected"); }));
    EXPECT_EQ(probe.events, (std::vector<std::string>{"lost:end of stream", "connected"}));

    // Destroying the client in its own listener.
    auto owned = std::make_unique<GameClient>();
    int heard = 0;
    // Destroys the client in the middle of its own report. The second listener below must then not
    // be called, so `heard` stays at 1.
    owned->onConnection.add([&](bool, const std::string&) {
        ++heard;
        owned.reset();
    });
    owned->onConnection.add([&](bool, const std::string&) { ++heard; });
    owned->connect("127.0.0.1", server.port());
    // reset() empties the pointer, which makes the pointer itself the sign that the listener has
    // run.
    ASSERT_TRUE(stepUntil([&] { return !owned; }));
    stepFor(20);
    EXPECT_EQ(heard, 1);
}

TEST_F(GameClientTest, AServerThatStopsReadingIsDroppedPastTheWriteBound) {
    // 256 KiB per line, so 64 lines make the 16 MiB of the first part.
    const Value params = {{"pad", std::string(256 * 1024, 'w')}};
    // A reader keeps up: 16 MiB go through without a loss.
    connectToServer();
    int sent = 0;
    std::size_t lines = 0;
    ASSERT_TRUE(stepUntil([&] {
        // Sends one line per check while line() empties the server's side, so the client's queue
        // gets a chance to drain between sends.
        if (sent < 64) {
            client.sendExtension("zolkavra", "chat", params);
            ++sent;
        }
        while (server.line()) ++lines;
        return lines == 64;
    }, 20000));
    EXPECT_TRUE(probe.events.empty());
    EXPECT_TRUE(logsWith("Error").empty());

    // A server that reads nothing fills the socket buffers, then the queue.
    server.setReading(false);
    // The bound of 4194304 bytes is 4 MiB, about 16 of these lines waiting in the client on top of
    // what the socket buffers have taken.
    ASSERT_TRUE(stepUntil([&] {
        client.sendExtension("zolkavra", "chat", params);
        return probe.has("lost:");
    }, 20000));
    EXPECT_EQ(probe.events, std::vector<std::string>{"lost:write backlog over 4194304 bytes"});
    EXPECT_EQ(logsWith("Error: [GameClient]").size(), 1u);
    EXPECT_FALSE(client.connected());
}

TEST_F(GameClientTest, WhatIsNotSentIsLoggedAndTheConnectionStays) {
    connectToServer();
    client.sendExtension("zolkavra", "bad", Value::array({1, 2}));
    // The padding alone has MAX_LINE_BYTES bytes, so the envelope around it pushes the line over
    // the limit.
    client.sendExtension("zolkavra", "huge", Value{{"pad", std::string(GameClient::MAX_LINE_BYTES, 'h')}});
    client.sendExtension("zolkavra", "fine", {});
    std::optional<std::string> line;
    // The first line the server gets is already the third call's, which shows that nothing of the
    // two before it was written.
    ASSERT_TRUE(stepUntil([&] { return (line = server.line()).has_value(); }));
    EXPECT_EQ(ValueParser::parse(*line)["cmd"], "fine");
    EXPECT_EQ(logsWith("Error: [GameClient] ext bad not sent").size(), 1u);
    EXPECT_EQ(logsWith("Error: [GameClient] ext huge not sent").size(), 1u);
    EXPECT_TRUE(client.connected());
}

TEST_F(GameClientTest, DebugOutputNamesEachCommandAndNeverThePassword) {
    // Needs a client of its own, because debug output is asked for in the options and the
    // fixture's client uses the defaults.
    GameClient::Options options;
    options.debug = true;
    GameClient g(options);
    Probe p(g);
    g.connect("127.0.0.1", server.port());
    ASSERT_TRUE(stepUntil([&] { return server.accept() && p.has("connected"); }));
    g.login("zolkavra", "7#$$#Pia#$$#N", R"({"authKey":"TOPSECRETKEY"})");
    g.sendExtension("zolkavra", "move", {{"pos", 1}});
    server.send(R"({"op":"login","success":true,"userId":7})" "\n" + extLine("createGame") +
                R"({"op":"ext","form":"str","data":"x`startChrono`y`5"})" "\n");
    ASSERT_TRUE(stepUntil([&] { return p.extensions() == 2; }));
    const auto debug = logsWith("Debug: [GameClient]");
    // For the `str` message the name comes from the second field, so "x`startChrono`y`5" is logged
    // as startChrono.
    for (const char* expected :
         {"sent login", "sent ext move", "received login", "received ext createGame", "received ext startChrono"}) {
        EXPECT_EQ(logsWith(std::string("Debug: [GameClient] ") + expected).size(), 1u) << expected;
    }
    for (auto& l : logs) EXPECT_EQ(l.find("TOPSECRETKEY"), std::string::npos) << l;

    // Switched off on a live connection: after this neither the sent nor the received message may
    // leave a line.
    g.setDebug(false);
    logs.clear();
    g.sendExtension("zolkavra", "quiet", {});
    server.send(extLine("quietly"));
    ASSERT_TRUE(stepUntil([&] { return p.extensions() == 3; }));
    EXPECT_TRUE(logs.empty());
    // The default is off.
    EXPECT_FALSE(client.debug());
}

}  // namespace
