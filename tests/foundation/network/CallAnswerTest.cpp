// How each kind of answer ends a call: completion or error, and with what.
#include "CallFixture.h"
#include "TestRoutes.h"
#include "foundation/utils/ValueUtil.h"

using namespace zolkavra;
using zolkavra::testing::CallFixture;

namespace {

// Runs calls through CallManager against the local test server and checks how each ends: a
// completion with a value, or an error with a msg and a code. A test starts its calls with the
// fixture's completion() and failure() recorders, steps frames until waitHeard sees enough
// callbacks, then reads completes and errors. Both lists keep growing within a test, so the table
// loops clear them before each call, while the other tests wait for a running total. Network
// answers need real time, but time-outs and retry waits follow the manual clock, which moves by
// stage->advance and by the frames a wait steps.
class CallAnswer : public CallFixture {
protected:
    void SetUp() override {
        CallFixture::SetUp();
        setupCalls();
    }
    // The raw route answers the body with the status and type asked for.
    static Value raw(const std::string& body, int status = 200, const std::string& type = "json") {
        return {{"body", body}, {"status", status}, {"type", type}};
    }
};

// The tests compare the whole record, so an error matches only if its text and its number are both
// right and nothing else is in it.
Value err(const Value& msg, const Value& code) { return {{"msg", msg}, {"code", code}}; }

}  // namespace

// One loop runs every row, so a new kind of answer needs only a new row. The rows also fix which
// rule wins when several could apply to the same answer.
TEST_F(CallAnswer, EachKindOfAnswerEndsInItsCallback) {
    struct Case {
        std::string name;
        std::string path;
        Value params;
        // A null here leaves the call with its defaults, under which JSON text is parsed.
        Value options;
        bool success;
        Value expected;
    };
    // The same body serves two rows: parsed, its CR LF pairs vanish and "first" and "second" join
    // up; with parse off, it must come back unchanged.
    const std::string crlf = server::TestRoutes::crlfBody();
    // What the body says outranks the HTTP status. A text starting with 404 gives code 404 even on
    // status 410, and an envelope with errorCode 5 on status 503 gives 5. Only a body that names
    // no error falls back to the status, as "HTTP 500" with 500. An error of "", false or 0 does
    // not count as one, so such records complete. A code of 2.7 is cut to 2, "abc" becomes 0, and
    // codes too large for an integer keep their size.
    const std::vector<Case> cases = {
        {"record", "test/raw", raw(R"({"a":[1,2],"b":"x"})"), nullptr, true, {{"a", {1, 2}}, {"b", "x"}}},
        {"number", "test/raw", raw("42"), nullptr, true, 42},
        {"not JSON", "test/text", nullptr, nullptr, true, "this answer is not JSON"},
        {"empty", "test/empty", nullptr, nullptr, true, ""},
        {"text with line ends", "test/raw", raw("a\r\nb", 200, "text"), nullptr, true, "a\r\nb"},
        {"CR LF pairs removed before parsing", "test/crlf", nullptr, nullptr, true,
         {{"ok", true}, {"text", "firstsecond"}, {"n", 2}}},
        {"unparsed", "test/crlf", nullptr, {{"parse", false}}, true, crlf},
        {"unparsed envelope is text", "test/raw", raw(R"({"error":"E"})"), {{"parse", false}}, true,
         R"({"error":"E"})"},
        {"empty error", "test/raw", raw(R"({"error":"","x":1})"), nullptr, true, {{"error", ""}, {"x", 1}}},
        {"false error", "test/raw", raw(R"({"error":false,"x":1})"), nullptr, true, {{"error", false}, {"x", 1}}},
        {"zero error", "test/raw", raw(R"({"error":0})"), nullptr, true, {{"error", 0}}},
        {"bytes", "test/raw", raw("ab", 200, "text"), {{"format", "binary"}}, true,
         Value::binary(std::vector<std::uint8_t>{'a', 'b'})},
        {"variables", "test/raw", raw("a=1&b=x+y%21", 200, "text"), {{"format", "variables"}}, true,
         {{"a", "1"}, {"b", "x y!"}}},

        {"404 text", "test/notfound", nullptr, nullptr, false, err("404 Not Found", 404)},
        {"404 text with status 200, unparsed", "test/notfound", {{"status", 200}}, {{"parse", false}}, false,
         err("404 Not Found", 404)},
        {"404 text on an error status", "test/raw", raw("404 gone", 410, "text"), nullptr, false,
         err("404 gone", 404)},
        {"envelope", "test/error", {{"msg", "E"}, {"code", 12}}, nullptr, false, err("E", 12)},
        {"envelope, code as text", "test/error", {{"msg", "E"}, {"code", 12}, {"codeType", "text"}}, nullptr, false,
         err("E", 12)},
        {"envelope, code no number", "test/error", {{"msg", "E"}, {"code", "abc"}}, nullptr, false, err("E", 0)},
        {"envelope, record error", "test/raw", raw(R"({"error":{"k":1},"errorCode":3})"), nullptr, false,
         err(R"({"k":1})", 3)},
        {"envelope, true and a fraction", "test/raw", raw(R"({"error":true,"errorCode":2.7})"), nullptr, false,
         err("true", 2)},
        {"envelope on an error status", "test/raw", raw(R"({"error":"down","errorCode":5})", 503), nullptr, false,
         err("down", 5)},
        {"code past the integers", "test/raw", raw(R"({"error":"E","errorCode":1e308})"), nullptr, false,
         err("E", 1e308)},
        {"code past the integers, negative", "test/raw", raw(R"({"error":"E","errorCode":-1e308})"), nullptr, false,
         err("E", -1e308)},
        {"code just past int64", "test/raw", raw(R"({"error":"E","errorCode":9.3e18})"), nullptr, false,
         err("E", 9.3e18)},
        {"code, the largest unsigned", "test/raw", raw(R"({"error":"E","errorCode":18446744073709551615})"), nullptr,
         false, err("E", 18446744073709551615ull)},
        {"code past the integers, as a text", "test/error", {{"msg", "E"}, {"code", "1e308"}}, nullptr, false,
         err("E", 1e308)},
        {"lone CR kept, CR LF pairs removed", "test/raw", raw("\r\n[1,\r\r\n2]\r"), nullptr, true, {1, 2}},
        {"error page", "test/html-error", {{"status", 500}}, nullptr, false, err("HTTP 500", 500)},
        {"error page 404", "test/html-error", {{"status", 404}}, nullptr, false, err("HTTP 404", 404)},
        {"record on an error status", "test/raw", raw(R"({"ok":true})", 500), nullptr, false, err("HTTP 500", 500)},
        {"empty on an error status", "test/raw", raw("", 502, "text"), nullptr, false, err("HTTP 502", 502)},
        {"error status, unparsed", "test/raw", raw(R"({"ok":true})", 400), {{"parse", false}}, false,
         err("HTTP 400", 400)},
    };
    for (const auto& c : cases) {
        // The recorders append, so without clearing, waitHeard(1) would be satisfied by the
        // previous row's callback and the loop would judge a stale answer.
        completes.clear();
        errors.clear();
        CallManager::httpGet(c.path, c.params, completion(), failure(), c.options);
        ASSERT_TRUE(waitHeard(1)) << c.name;
        // waitHeard stops at one or more, so this line rules out a call that reports both a
        // completion and an error. It also means that when the expected list is empty the other
        // holds one entry, which the failure messages below read with [0].
        ASSERT_EQ(heard(), 1u) << c.name;
        if (c.success) {
            ASSERT_EQ(completes.size(), 1u) << c.name << ": " << errors[0].first.dump();
            EXPECT_EQ(completes[0].first, c.expected) << c.name;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.name << ": " << completes[0].first.dump();
            EXPECT_EQ(errors[0].first, c.expected) << c.name;
        }
    }
}

TEST_F(CallAnswer, AnAnswerPastTheSizeLimitFailsAndIsNotKept) {
    const std::string limit = std::to_string(CallManager::maxAnswerBytes);
    // 16u << 20 is 16777216 bytes. The rows below spell out that number, so this check fails first
    // if the default changes.
    EXPECT_EQ(CallManager::maxAnswerBytes, 16u << 20);
    struct Case {
        std::string name;
        std::size_t setting;  // 0: the default
        std::string path;
        Value params;
        bool success;
    };
    // The limit itself is still allowed: 16777216 bytes complete and 16777217 fail. The endless
    // row has no end to wait for, so the call has to be stopped while data is still arriving.
    const std::vector<Case> cases = {
        {"at the default limit", 0, "test/bytes", {{"n", 16 << 20}}, true},
        {"one byte past it", 0, "test/bytes", {{"n", (16 << 20) + 1}}, false},
        {"endless", 0, "test/endless", nullptr, false},
        {"a smaller setting", 1000, "test/bytes", {{"n", 1001}}, false},
    };
    // Read once before the loop, because the loop overwrites the static setting and rows with 0
    // need the default back.
    const std::size_t byDefault = CallManager::maxAnswerBytes;
    for (const auto& c : cases) {
        completes.clear();
        errors.clear();
        CallManager::maxAnswerBytes = c.setting ? c.setting : byDefault;
        // A time-out of 0 means none. Waiting steps the manual clock as well, so a long transfer
        // could otherwise end in a time-out error and hide what the size limit does.
        CallManager::httpGet(c.path, c.params, completion(), failure(), {{"timeout", 0}});
        ASSERT_TRUE(waitHeard(1)) << c.name;
        if (c.success) {
            ASSERT_EQ(completes.size(), 1u) << c.name << ": " << errors[0].first.dump();
            EXPECT_EQ(completes[0].first.get_ref<const std::string&>().size(), 16u << 20) << c.name;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.name;
            // The message quotes the setting in force, not the default: the last row expects
            // "answer larger than 1000 bytes".
            EXPECT_EQ(errors[0].first,
                      err("answer larger than " + std::to_string(CallManager::maxAnswerBytes) + " bytes", 63))
                << c.name;
        }
    }
}

TEST_F(CallAnswer, RedirectsAreFollowedAndTheSharedHeadersStayOnTheApiServer) {
    // A second server on its own port stands for a foreign address, and it records what reaches
    // it, so a leaked header can be seen from the receiving side.
    server::HttpServer other;
    ASSERT_TRUE(other.start()) << other.lastError();
    CallManager::addHeader("authKey", "k-secret");
    // The hops are extra redirects before the target is reached, so hops 4 makes five redirects in
    // all, which is still allowed, and hops 5 makes six, which fails with "more than 5 redirects".
    auto redirect = [](const std::string& to, int status = 302, int hops = 0) {
        return Value{{"to", to}, {"status", status}, {"hops", hops}};
    };
    struct Case {
        std::string name;
        Value params;
        Value expected;       // the answer, or the error
        Value authKeySeen;    // at the echo: the key, or null when it had none
    };
    // This address is written in full but points at the API server, so the five-hop row shows that
    // the key survives absolute redirects as long as they stay there.
    const std::string echoHere = server->baseUrl() + "test/echo";
    const std::string echoThere = other.baseUrl() + "test/echo";
    const std::vector<Case> cases = {
        {"to the api server", redirect("/test/echo"), "GET", "k-secret"},
        {"to another server", redirect(echoThere), "GET", nullptr},
        {"303 to another server", redirect(echoThere, 303), "GET", nullptr},
        {"five hops", redirect(echoHere, 307, 4), "GET", "k-secret"},
        {"six hops", redirect(echoHere, 302, 5), err("more than 5 redirects", 47), nullptr},
        {"nowhere", Value{{"status", 302}}, err("HTTP 302", 302), nullptr},
        {"to ftp", redirect("ftp://127.0.0.1/x"),
         err("redirect to ftp refused: only http and https are followed", 1), nullptr},
    };
    for (const auto& c : cases) {
        completes.clear();
        errors.clear();
        CallManager::httpGet("test/redirect", c.params, completion(), failure());
        ASSERT_TRUE(waitHeard(1)) << c.name;
        // The type of the expected value picks the branch: completing rows expect the method name
        // as a text, failing rows expect an error record.
        if (c.expected.is_string()) {
            ASSERT_EQ(completes.size(), 1u) << c.name << ": " << errors[0].first.dump();
            const Value& echo = completes[0].first;
            EXPECT_EQ(echo["method"], c.expected) << c.name;
            // The lookup goes through field so that a header that never arrived compares equal to
            // the null in the row.
            EXPECT_EQ(ValueUtil::field(echo["headers"], "authKey"), c.authKeySeen) << c.name;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.name << ": " << completes[0].first.dump();
            EXPECT_EQ(errors[0].first, c.expected) << c.name;
        }
    }
    // The echo shows only the last stop of a redirect, so every request the second server received
    // is checked too.
    for (const auto& r : other.requests()) EXPECT_FALSE(r.header("authKey")) << r.path;
    other.stop();
}

TEST_F(CallAnswer, TheParserIsTheCallersAndOneThatThrowsLeavesTheText) {
    // The parser throws for one exact text and returns a record for the others. A throw must not
    // turn the answer into an error: the call still completes, with the raw text "{}".
    CallManager::setParseFunction([](const std::string& text) -> Value {
        if (text == "{}") throw std::runtime_error("no");
        return Value{{"length", text.size()}};
    });
    CallManager::httpGet("test/text", nullptr, completion(), failure());
    CallManager::httpGet("test/raw", raw("{}"), completion(), failure());
    ASSERT_TRUE(waitHeard(2));
    ASSERT_EQ(completes.size(), 2u);
    std::vector<Value> answers = {completes[0].first, completes[1].first};
    // The two calls run on different loaders and may finish in either order, hence the unordered
    // match. "this answer is not JSON" has 23 characters, which is the length expected here.
    EXPECT_THAT(answers, ::testing::UnorderedElementsAre(Value{{"length", 23}}, Value("{}")));

    // Passing null brings the built-in JSON parsing back, so {"a":1} arrives as a record again and
    // not as {"length", 7}.
    CallManager::setParseFunction(nullptr);
    CallManager::httpGet("test/raw", raw(R"({"a":1})"), completion(), failure());
    ASSERT_TRUE(waitHeard(3));
    EXPECT_EQ(completes.back().first, (Value{{"a", 1}}));
}

TEST_F(CallAnswer, NetworkFailuresReachTheCallerWithTheClientsTextAndNumber) {
    // A connection dropped mid-answer, and a port where nothing listens.
    server::HttpServer closed;
    ASSERT_TRUE(closed.start());
    // The address has to be taken while the server is up. Stopping it afterwards leaves a
    // well-formed URL with a port that refuses connections.
    const std::string gone = closed.baseUrl() + "test/echo";
    closed.stop();

    CallManager::httpGet("test/cut", {{"bytes", 16}, {"length", 4096}}, completion(), failure());
    // The second call starts only after the first has failed, which fixes the order in errors: the
    // cut answer is at 0 and the refused connection at 1.
    ASSERT_TRUE(waitHeard(1));
    CallManager::httpGet(gone, nullptr, completion(), failure());
    ASSERT_TRUE(waitHeard(2));
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        EXPECT_FALSE(e.first["msg"].get<std::string>().empty()) << e.first.dump();
        EXPECT_NE(e.first["code"], 0) << e.first.dump();
    }
    EXPECT_EQ(errors[0].first["code"], 18) << errors[0].first.dump();  // a partial answer
    EXPECT_EQ(errors[1].first["code"], 7) << errors[1].first.dump();   // could not connect
    // The loaders are free again.
    stage->advance(1);
    for (auto* l : CallManager::pool()) EXPECT_TRUE(l->available());
}

// Extras come in a set order: the statistics first if info is on, then the parameters. A list is
// spread out, so {"a", {"b":1}} gives two values, while a single "p" gives one. Null parameters
// add nothing.
TEST_F(CallAnswer, InfoAndParametersFollowTheFirstValue) {
    CallManager::httpGet("test/echo", nullptr, completion(), failure(),
                         {{"info", true}, {"parameters", Value::array({"a", Value{{"b", 1}}})}});
    ASSERT_TRUE(waitHeard(1));
    CallManager::httpGet("test/error", {{"msg", "E"}, {"code", 3}}, completion(), failure(),
                         {{"info", true}, {"parameters", "p"}});
    ASSERT_TRUE(waitHeard(2));
    CallManager::httpGet("test/echo", nullptr, completion(), failure(), {{"parameters", nullptr}});
    ASSERT_TRUE(waitHeard(3));
    ASSERT_EQ(completes.size(), 2u);
    ASSERT_EQ(errors.size(), 1u);

    // The loop takes one completion and one error, since both kinds of callback must carry the
    // same statistics.
    for (const zolkavra::testing::Heard* h : {&completes[0], &errors[0]}) {
        ASSERT_TRUE(h->extras.stats.has_value());
        const Value& stats = *h->extras.stats;
        std::vector<std::string> keys;
        for (auto it = stats.begin(); it != stats.end(); ++it) keys.push_back(it.key());
        // The expected order is not alphabetical, so this relies on Value iterating its keys in
        // the order they were inserted.
        EXPECT_EQ(keys, (std::vector<std::string>{"totalTime", "openingTime", "receiptTime", "status"}));
        EXPECT_EQ(stats["status"], 200);
        EXPECT_GE(stats["openingTime"].get<double>(), 0);
        EXPECT_GE(stats["receiptTime"].get<double>(), 0);
        // Exact equality of doubles is intended: the total has to be the sum of the two parts, not
        // a third measurement that could drift from them.
        EXPECT_EQ(stats["totalTime"].get<double>(), stats["openingTime"].get<double>() + stats["receiptTime"].get<double>());
    }
    // Three values are one statistics record plus the two entries of the parameters list.
    const auto values = completes[0].extras.values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], *completes[0].extras.stats);
    EXPECT_EQ(values[1], "a");
    EXPECT_EQ(values[2], (Value{{"b", 1}}));
    EXPECT_EQ(errors[0].extras.values(), (std::vector<Value>{*errors[0].extras.stats, "p"}));
    // Neither option: nothing follows.
    EXPECT_FALSE(completes[1].extras.stats.has_value());
    EXPECT_TRUE(completes[1].extras.values().empty());
}

TEST_F(CallAnswer, StatisticsAverageEveryCallThatReachedACallback) {
    std::vector<double> totals;
    for (int i = 0; i < 3; ++i) {
        // The stats can be read without a check because info is set. There is no error callback,
        // so a failing call would show up as the wait below running out.
        CallManager::httpGet(
            "test/slow", {{"ms", 50}},
            [&](const Value&, const CallExtras& x) { totals.push_back((*x.stats)["totalTime"].get<double>()); },
            nullptr, {{"info", true}});
        // Time passes on the manual clock while the call runs.
        stage->advance(100.0 * i);
        // Each call has to end before the next starts, so the manual time added in a round (0,
        // 100, then 200 ms) belongs to that round's call alone. That is why the third total is at
        // least 200.
        ASSERT_TRUE(waitFor([&] { return totals.size() == static_cast<std::size_t>(i + 1); }));
    }
    EXPECT_GE(totals[2], 200);
    EXPECT_EQ(CallManager::stats.nbCalls, 3);
    // The average must weigh the calls equally, so it is compared with the plain mean of the
    // totals the callbacks were given.
    EXPECT_DOUBLE_EQ(CallManager::stats.averageTime, (totals[0] + totals[1] + totals[2]) / 3);
}

TEST_F(CallAnswer, AnExpiredAuthKeyIsTriedThreeTimesFourSecondsApartThenFails) {
    int expired = 0;
    CallManager::authKeyExpired.add([&] { ++expired; });
    CallManager::httpPost("test/expired", {{"key", "k3"}}, completion(), failure());
    // The first call takes the first loader of the pool. The pointer is kept because the test
    // follows this one loader through all three attempts.
    auto* loader = CallManager::pool()[0];
    const auto& routes = server->testRoutes();
    // An answer has been handled when the request is done and the loader is still held.
    auto answered = [&](int hits) { return routes.expiredHits("k3") == hits && !loader->running(); };

    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return answered(attempt); })) << attempt;
        // The signal fires once per call, not once per attempt, so listeners are not told again
        // when a retry also comes back expired.
        EXPECT_EQ(expired, 1);
        EXPECT_FALSE(loader->available());
        EXPECT_TRUE(errors.empty());
        // The delay is walked in steps of all but 2 ms, then 1, then 1. Nothing may happen at 1 ms
        // before the end, and the last step must trigger the retry or the final error.
        stage->advance(Call::RETRY_DELAY_MS - 2);
        stage->advance(1);
        EXPECT_EQ(routes.expiredHits("k3"), attempt) << "retried too early";
        EXPECT_TRUE(errors.empty());
        const double before = clock->wallMs();
        stage->advance(1);
        // Retries are numbered from 0, so attempt 1 logs #0 and attempt 2 logs #1. The third
        // answer is also followed by a full delay, but that one ends in the error, after two
        // retries and three requests.
        if (attempt < 3) {
            EXPECT_EQ(countLog("[Call::retry] #" + std::to_string(attempt - 1)), 1);
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].first, err("failed after 2 retries", 0));
            // The recorded time shows that the error came in the last 1 ms step and not a frame
            // earlier or later.
            EXPECT_EQ(errors[0].at, before + 1);
        }
    }
    EXPECT_EQ(routes.expiredHits("k3"), 3);
    EXPECT_EQ(expired, 1);
    EXPECT_TRUE(completes.empty());
    // The loader is handed back a frame after the error callback, so it needs this extra step
    // before it counts as available.
    stage->advance(1);
    EXPECT_TRUE(loader->available());
}

TEST_F(CallAnswer, AnAuthKeyThatRecoversCompletesTheCall) {
    int expired = 0;
    CallManager::authKeyExpired.add([&] { ++expired; });
    // With times set to 1 the route reports the key as expired once and then accepts it, so the
    // second request completes with hits 2.
    CallManager::httpPost("test/expired", {{"key", "k1"}, {"times", 1}}, completion(), failure());
    ASSERT_TRUE(waitFor([&] { return server->testRoutes().expiredHits("k1") == 1 && !CallManager::pool()[0]->running(); }));
    stage->advance(Call::RETRY_DELAY_MS);
    ASSERT_TRUE(waitHeard(1));
    ASSERT_EQ(completes.size(), 1u);
    EXPECT_EQ(completes[0].first, (Value{{"ok", true}, {"hits", 2}}));
    EXPECT_EQ(expired, 1);
}

TEST_F(CallAnswer, TheTimeOutEndsTheCallAndNoLateAnswerComes) {
    // The server's 400 ms are real time while the 1000 ms time-out is manual, so the jumps below
    // reach the time-out long before the answer can arrive.
    CallManager::httpGet("test/slow", {{"ms", 400}}, completion(), failure(), {{"timeout", 1000}});
    stage->advance(999);
    EXPECT_TRUE(errors.empty());
    // Elapsed counts from the start, however late the timer is polled.
    stage->advance(501);
    ASSERT_EQ(errors.size(), 1u);
    // 999 + 501 makes 1500, so the text reports the time that really passed and not the 1000 ms
    // that were set.
    EXPECT_EQ(errors[0].first, err("call timeout (1500ms)", 0));
    // 700 ms of real time is more than the 400 ms the route sleeps, so an answer that was still
    // going to be delivered would have come by now.
    idle(700);
    EXPECT_TRUE(completes.empty());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(CallManager::pool()[0]->available());
}

TEST_F(CallAnswer, TheDefaultTimeOutAppliesAndZeroMeansNone) {
    CallManager::defaultTimeout = 2000;
    // The parameters act as labels: they show below that the call which timed out is the one
    // without a setting of its own.
    CallManager::httpGet("test/slow", {{"ms", 300}}, completion(), failure(), {{"parameters", "default"}});
    CallManager::httpGet("test/slow", {{"ms", 300}}, completion(), failure(),
                         {{"timeout", 0}, {"parameters", "none"}});
    CallManager::httpGet("test/slow", {{"ms", 300}}, completion(), failure(),
                         {{"timeout", -5}, {"parameters", "negative"}});
    stage->advance(2000);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, err("call timeout (2000ms)", 0));
    EXPECT_EQ(errors[0].extras.parameters, std::vector<Value>{"default"});
    // Ten million ms go by without ending the other two calls, so 0 and a negative value both
    // switch the time-out off and not merely lengthen it.
    stage->advance(1e7);
    ASSERT_TRUE(waitHeard(3));
    ASSERT_EQ(completes.size(), 2u);
    for (const auto& c : completes) EXPECT_EQ(c.first, (Value{{"slept", 300}}));
}

TEST_F(CallFixture, ACallbackThatThrowsStillFreesItsLoaderAndTheQueueGoesOn) {
    // The bare fixture is used because this test needs a pool of one. After a setup with four
    // loaders a smaller number would have no effect, and the calls would not queue behind each
    // other.
    setupCalls(1);
    listenUncaught();
    int expiredListenerRuns = 0;
    CallManager::authKeyExpired.add([&] {
        ++expiredListenerRuns;
        throw std::runtime_error("listener failed");
    });
    auto throwing = [](const Value&) { throw std::runtime_error("callback failed"); };
    CallManager::httpGet("test/echo", nullptr, throwing, failure());
    CallManager::httpGet("test/error", {{"msg", "E"}, {"code", 1}}, completion(), throwing);
    CallManager::httpPost("test/expired", {{"key", "t"}, {"times", 1}}, completion(), failure());
    CallManager::httpGet("test/echo", nullptr, completion(), failure());
    // A refusal's error callback that throws.
    EXPECT_FALSE(CallManager::httpGet("", nullptr, completion(), throwing));
    // The refusal runs its callback inside httpGet, so its exception is already reported here,
    // before any of the queued calls has ended.
    EXPECT_EQ(uncaught, std::vector<std::string>{"callback failed"});

    ASSERT_TRUE(waitFor([&] { return uncaught.size() == 3; }));
    EXPECT_EQ(uncaught[1], "callback failed");
    EXPECT_EQ(uncaught[2], "callback failed");
    // Two calls reached a callback and count, although both callbacks threw. The refused call does
    // not count, and the expired one has not ended yet.
    EXPECT_EQ(CallManager::stats.nbCalls, 2);
    // The expired call is still retried after its listener failed.
    ASSERT_TRUE(waitFor([&] { return expiredListenerRuns == 1 && !CallManager::pool()[0]->running(); }));
    EXPECT_EQ(uncaught.back(), "listener failed");
    stage->advance(Call::RETRY_DELAY_MS);
    // Only the recovered call and the last echo use recording callbacks, so two is the full number
    // to wait for.
    ASSERT_TRUE(waitHeard(2));
    EXPECT_EQ(completes.size(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CallAnswer, TheLogTellsEachCallsRoadUnlessDebugIsOff) {
    CallManager::httpGet("test/echo", {{"secret", "s"}}, completion(), failure());
    ASSERT_TRUE(waitHeard(1));
    CallManager::httpPost("test/error?token=t", {{"msg", "E"}, {"code", 9}}, completion(), failure());
    ASSERT_TRUE(waitHeard(2));
    const std::string base = server->baseUrl();
    ASSERT_EQ(countLog("[Call::load]"), 2);
    // The GET parameters do not show up in the logged address, although they travel in the query.
    EXPECT_EQ(logLines[0], "[Call::load] [Call id=1 url=\"" + base + "test/echo\"] (0) method=GET");
    EXPECT_THAT(logLines[1], ::testing::MatchesRegex(R"(\[Call::complete\] \[Call id=1 url="[^"]*"\] )"
                                                     R"(\(status=200 totalTime=[0-9]+ms openingTime=[0-9]+ )"
                                                     R"(receiptTime=[0-9]+\))"));
    // The query part of an address may carry secrets: it stays out of the log.
    EXPECT_EQ(logLines[2], "[Call::load] [Call id=2 url=\"" + base + "test/error\"] (0) method=POST");
    EXPECT_THAT(logLines[3], ::testing::StartsWith("[Call::error] [Call id=2 url=\"" + base +
                                                   "test/error\"] : E (9) (status=200 totalTime="));
    // The second address carries "?token=t", so a line that logged it whole would be caught here.
    for (const auto& l : logLines) EXPECT_EQ(l.find("token"), std::string::npos) << l;

    const auto lines = logLines.size();
    CallManager::httpGet("test/echo", nullptr, completion(), failure(), {{"debug", false}});
    ASSERT_TRUE(waitHeard(3));
    // With debug off a call adds neither its load line nor its completion line.
    EXPECT_EQ(logLines.size(), lines);
}
