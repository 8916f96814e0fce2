/*
 * Sends a game server what a well-behaved client would not (silence, bad lines, oversized lines,
 * floods, answers left unread) and expects it to close that connection. Where a test needs low
 * limits, it sets them in the options before the server starts, so that they are reached in
 * moments. A bystander, logged in at the start, is then used to show that the server still answers
 * others. The last test uses unread answers to make a first connection stale, so that a second one
 * of the same user gets in.
 */
#include <gtest/gtest.h>

#include "game/Wire.h"
#include "server/game/GameFixture.h"

namespace zolkavra::server {
namespace {

using testing::LineClient;
using namespace std::chrono_literals;

// Clients that break the rules are dropped; a well-behaved one beside them goes on.
class Robustness : public testing::GameFixture {
protected:
    void start(GameServerOptions o = options(), std::function<void(game::MatchData&)> adjust = quick) {
        startGame(std::move(o), std::move(adjust));
        bystander = player("betty");
    }

    void bystanderGoesOn() {
        // The number goes up with each call, so a pong left over from an earlier check cannot pass
        // for the new one.
        bystander->ext("ping", {{"time", ++pings}});
        EXPECT_EQ(bystander->waitFor("pong"), Json({{"time", pings}}));
    }

    static std::string ping(long long time) {
        return Json({{"op", "ext"}, {"ext", "zolkavra"}, {"cmd", "ping"}, {"params", {{"time", time}}}}).dump() + "\n";
    }

    Player bystander;
    long long pings = 0;
};

TEST_F(Robustness, AConnectionThatDoesNotLogInInTimeIsClosed) {
    GameServerOptions o = options();
    o.loginTimeout = 200ms;
    start(o);
    LineClient quiet(game().port());
    EXPECT_TRUE(quiet.closedByServer(3s));
    bystanderGoesOn();
    EXPECT_TRUE(eventually([&] { return game().connections() == 1; }));
}

TEST_F(Robustness, AMalformedLineDropsTheConnection) {
    start();
    // The entries break different rules: no JSON, JSON that is no object, an empty line, an op the
    // server does not know, no op, ext without a cmd, params that are no object, and a login sent
    // on a connection that is already logged in.
    const char* lines[] = {
        "not json\n",
        "[1, 2]\n",
        "\n",
        R"({"op": "shout"})" "\n",
        R"({"cmd": "ping"})" "\n",
        R"({"op": "ext", "ext": "zolkavra"})" "\n",
        R"({"op": "ext", "ext": "zolkavra", "cmd": "ping", "params": [1]})" "\n",
        R"({"op": "login", "zone": "zolkavra", "user": "1#$$#a#$$#N"})" "\n",
    };
    for (const char* line : lines) {
        Player p = player("mallory");
        p->sendRaw(line);
        EXPECT_TRUE(p->closedByServer()) << line;
    }
    bystanderGoesOn();
    EXPECT_TRUE(eventually([&] { return game().connections() == 1; }));
}

TEST_F(Robustness, ALineOfOneMebibyteIsTakenAndALongerOneDropsTheConnection) {
    start();
    const std::string message = ping(1);  // ends with "\n"
    // The limit leaves the line break out. This ping is 62 bytes without it, so MAX_LINE_BYTES -
    // 62 spaces go in front, which JSON allows, and the line has exactly the greatest length; the
    // next case adds one space.
    const std::size_t body = game::Wire::MAX_LINE_BYTES;
    Player fits = player("fits");
    fits->sendRaw(std::string(body - (message.size() - 1), ' ') + message);
    EXPECT_EQ(fits->waitFor("pong"), Json({{"time", 1}}));

    Player over = player("over");
    over->sendRaw(std::string(body - (message.size() - 1) + 1, ' ') + message);
    EXPECT_TRUE(over->closedByServer());
    // Past the limit without any line end at all: dropped as soon as the limit passes.
    Player endless = player("endless");
    endless->sendRaw(std::string(body + 10, 'x'));
    EXPECT_TRUE(endless->closedByServer());
    bystanderGoesOn();
}

TEST_F(Robustness, AFloodOfMessagesDropsTheConnection) {
    GameServerOptions o = options();
    o.messagesPerSecond = 20;
    o.messageBurst = 60;
    start(o);
    Player flood = player("flood");
    std::string burst;
    for (int i = 0; i < 200; ++i) burst += ping(i);
    // One write leaves hardly any time for the refill: 60 pass as the burst, and the other 140
    // would need seven seconds at 20 a second.
    flood->sendRaw(burst);
    EXPECT_TRUE(flood->closedByServer());
    std::size_t pongs = 0;
    for (const std::string& cmd : flood->commands()) pongs += cmd == "pong";
    EXPECT_LE(pongs, 60u);
    bystanderGoesOn();
}

TEST_F(Robustness, AClientThatStopsReadingIsDroppedAndItsRoomGoesOn) {
    GameServerOptions o = options();
    o.maxQueuedBytes = 16 << 10;
    o.socketBufferBytes = 4096;
    start(o, [](game::MatchData& d) {
        quick(d);
        // Ten minutes keep bots out for the length of the test, so the playerJoin awaited below is
        // the other client's.
        d.botFillMs = 600000;
    });
    Player stuck = player("stuck", false);
    stuck.client = std::make_unique<LineClient>(game().port(), 2048);
    logIn(stuck);
    bystander->ext("join", {{"modeId", 1}});
    ASSERT_TRUE(bystander->waitFor("createGame"));
    stuck->ext("join", {{"modeId", 1}});
    ASSERT_TRUE(bystander->waitFor("playerJoin"));

    // Asks for far more than it ever reads.
    std::string burst;
    // The 13-digit numbers fatten the answers: 3000 of them hold 39000 bytes of digits alone, more
    // than the 16384 queued bytes and the small socket buffers take in.
    for (int i = 0; i < 3000; ++i) burst += ping(1'000'000'000'000LL + i);
    stuck->sendRaw(burst);
    EXPECT_EQ(bystander->waitFor("playerLeft"), Json({{"userId", stuck.session.userId}}));
    EXPECT_TRUE(stuck->closedByServer());
    bystander->ext("chat", {{"text", "[happy]"}});
    EXPECT_TRUE(bystander->waitFor("onMessage"));
    EXPECT_TRUE(eventually([&] { return game().connections() == 1; }));
}

TEST_F(Robustness, ASecondConnectionOfAPlayerInARoomWaitsForAStaleFirstOneToGo) {
    GameServerOptions o = options();
    o.probeWindow = 100ms;
    o.socketBufferBytes = 4096;
    start(o, [](game::MatchData& d) {
        quick(d);
        d.botFillMs = 600000;
    });
    // A live first connection keeps the room: the second is refused again and again.
    Player alice = player("alice");
    alice->ext("join", {{"modeId", 1}});
    ASSERT_TRUE(alice->waitFor("createGame"));
    LineClient second(game().port());
    second.send(LineClient::login(alice.session.userId, "alice", alice.session.key));
    ASSERT_TRUE(second.waitForOp("login"));
    for (int attempt = 0; attempt < 4; ++attempt) {
        second.ext("join", {{"modeId", 1}, {"loginTry", true}});
        EXPECT_EQ(second.waitFor("joinError").value_or(Json())["error"], "USER_ALREADY_CONNECTED");
        // 150 ms is longer than the 100 ms probe window, and pumping lets Alice's client read what
        // the server sends meanwhile, as a live one does.
        alice->pump(150ms);
    }
    alice->ext("ping", {{"time", 5}});
    EXPECT_TRUE(alice->waitFor("pong"));

    // One that nothing reaches any more is closed, and the retry gets in.
    Player stale = player("stale", false);
    stale.client = std::make_unique<LineClient>(game().port(), 2048);
    logIn(stale);
    stale->ext("join", {{"modeId", 2}});
    ASSERT_TRUE(stale->waitFor("createGame"));
    std::string burst;
    for (int i = 0; i < 1500; ++i) burst += ping(1'000'000'000'000LL + i);
    stale->sendRaw(burst);
    LineClient retry(game().port());
    retry.send(LineClient::login(stale.session.userId, "stale", stale.session.key));
    ASSERT_TRUE(retry.waitForOp("login"));
    // The app retries after a pause; this one retries until it is in or the time is up.
    bool joined = false;
    // Refusals are expected until the server has given up the stale connection; 50 tries with 100
    // ms pauses leave it at least five seconds.
    for (int attempt = 0; attempt < 50 && !joined; ++attempt) {
        retry.ext("join", {{"modeId", 2}});
        const auto answer = retry.waitFor([](const Json& m) {
            const std::string cmd = LineClient::command(m);
            return cmd == "createGame" || cmd == "joinError";
        });
        ASSERT_TRUE(answer);
        // The answer is an index into `received`, so the message is looked up there to tell entry
        // from refusal.
        joined = LineClient::command(retry.received[*answer]) == "createGame";
        if (!joined) {
            EXPECT_EQ(LineClient::params(retry.received[*answer])["error"], "USER_ALREADY_CONNECTED");
            retry.pump(100ms);
        }
    }
    EXPECT_TRUE(joined);
    EXPECT_TRUE(stale->closedByServer());
}

}  // namespace
}  // namespace zolkavra::server
