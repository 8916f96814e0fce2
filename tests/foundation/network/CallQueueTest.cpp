// The pool, the queue and the refusals of the call layer.
#include "CallFixture.h"

using namespace zolkavra;
using zolkavra::testing::CallFixture;

namespace {

// Fills the loaders on purpose with slow calls and then checks which later calls start, wait, jump
// ahead or are refused. Each call passes its label as a parameter, which comes back with the
// callback, and order() turns the completions into a list of labels. Since slow calls hold their
// loader in real time, the state right after a batch of calls can be checked before anything has
// ended. Queued calls move on when frames are stepped.
class CallQueue : public CallFixture {
protected:
    // A call that holds its loader for a while of real time.
    bool slow(int ms, const Value& extraOptions = nullptr) {
        return CallManager::httpGet("test/slow", {{"ms", ms}}, completion(), failure(), extraOptions);
    }
    // The label is sent as a field and also set as the parameters option, replacing any given
    // there, because order() reads it from the extras.
    bool echo(const std::string& label, const Value& options = nullptr) {
        Value o = options.is_object() ? options : Value::object();
        o["parameters"] = label;
        return CallManager::httpGet("test/echo", {{"label", label}}, completion(), failure(), o);
    }
    // The labels of the completions, in the order they came.
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (const auto& h : completes)
            if (!h.extras.parameters.empty()) out.push_back(h.extras.parameters.front().get<std::string>());
        return out;
    }
};

}  // namespace

TEST_F(CallQueue, SixCallsOnFourLoadersStartFourAtOnceAndTheFifthOnTheFrameAfterOneEnds) {
    setupCalls(4);
    std::vector<bool> started;
    started.push_back(echo("1"));
    // These three stay busy for 1500 ms of real time, so "5" and "6" have to pass one after the
    // other through the loader that "1" leaves.
    for (int i = 0; i < 3; ++i) started.push_back(slow(1500));
    started.push_back(echo("5"));
    started.push_back(echo("6"));

    // The return value is true only for a call that started at once; a queued call gives false
    // even though it will run later.
    EXPECT_EQ(started, (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_EQ(CallManager::runningCalls(), 4u);
    EXPECT_EQ(CallManager::queueLength(), 2u);
    EXPECT_EQ(countLog("[CallManager::getAvailableLoader] no loader available"), 2);
    for (auto* l : CallManager::pool()) EXPECT_FALSE(l->available()) << l->toString();

    ASSERT_TRUE(waitFor([&] { return completes.size() == 1; }));
    EXPECT_EQ(order(), std::vector<std::string>{"1"});
    // The loader is free, but the queue is looked at on the next frame.
    EXPECT_EQ(CallManager::queueLength(), 2u);
    EXPECT_TRUE(CallManager::pool()[0]->available()) << CallManager::pool()[0]->toString();
    stage->advance(1);
    EXPECT_EQ(CallManager::queueLength(), 1u);
    EXPECT_EQ(CallManager::runningCalls(), 4u);

    ASSERT_TRUE(waitFor([&] { return completes.size() == 2; }));
    EXPECT_EQ(order(), (std::vector<std::string>{"1", "5"}));
    stage->advance(1);
    EXPECT_EQ(CallManager::queueLength(), 0u);
    ASSERT_TRUE(waitHeard(6));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(CallManager::stats.nbCalls, 6);
}

TEST_F(CallQueue, RefusalsCallOnErrorAtOnceWithTheirCodeAndAreNotCounted) {
    setupCalls(1);
    // One place in the queue and one loader: the slow call takes the loader, "queued" takes the
    // place, and any ordinary call after that is refused.
    CallManager::queueSize = 1;
    slow(800, {{"unique", true}});
    echo("queued");
    ASSERT_EQ(CallManager::queueLength(), 1u);

    struct Case {
        std::string url;
        Value options;
        Value expected;
    };
    // The unique rows are also important, which takes them past the full queue so that the refusal
    // seen is the unique one.
    const std::vector<Case> cases = {
        {"", nullptr, {{"msg", "url is empty"}, {"code", 10005}}},
        {"test/echo", nullptr, {{"msg", "queue is full (1/1)"}, {"code", 10006}}},
        // The same final URL as the running call, however it was written.
        {"/test/slow", {{"unique", true}, {"important", true}}, {{"msg", "already called (unique)"}, {"code", 10007}}},
        {server->baseUrl() + "test/slow", {{"unique", true}, {"important", true}},
         {{"msg", "already called (unique)"}, {"code", 10007}}},
    };
    for (const auto& c : cases) {
        errors.clear();
        Value options = c.options.is_object() ? c.options : Value::object();
        options["info"] = true;
        options["parameters"] = Value::array({"a", "b"});
        // The running call is a GET and these are POSTs, so uniqueness goes by the address alone.
        // No wait follows, because the error callback has to run before httpPost returns.
        EXPECT_FALSE(CallManager::httpPost(c.url, nullptr, completion(), failure(), options));
        ASSERT_EQ(errors.size(), 1u) << c.url;
        EXPECT_EQ(errors[0].first, c.expected);
        // A refused call never opened a connection, so its statistics hold a totalTime of 0 and
        // nothing else.
        EXPECT_EQ(errors[0].extras.values(), (std::vector<Value>{{{"totalTime", 0}}, "a", "b"}));
        EXPECT_EQ(logLines.back(), "[CallManager::error] " + c.expected["msg"].get<std::string>() + " (" +
                                       std::to_string(c.expected["code"].get<int>()) + ")");
    }
    EXPECT_EQ(CallManager::stats.nbCalls, 0);
    errors.clear();

    // Without an onError a refusal is silent, not even logged.
    const auto lines = logLines.size();
    EXPECT_FALSE(CallManager::httpPost("", nullptr, completion()));
    EXPECT_EQ(logLines.size(), lines);

    // An important call passes the full queue.
    echo("important", {{"important", true}});
    // The length of 2 exceeds the queueSize of 1, since important calls are let in beyond the
    // limit.
    EXPECT_EQ(CallManager::queueLength(), 2u);

    ASSERT_TRUE(waitHeard(3));
    EXPECT_EQ(errors.size(), 0u);
    // Once the unique call ended its URL may be called again.
    EXPECT_TRUE(slow(10, {{"unique", true}}));
    ASSERT_TRUE(waitHeard(4));
    EXPECT_EQ(completes.size(), 4u);
}

TEST_F(CallQueue, UniqueAlsoLooksAtTheQueue) {
    setupCalls(1);
    slow(300);
    echo("first", {{"unique", true}});
    errors.clear();
    // The slow call holds the only loader and has another address, so the clash can only be with
    // "first", which is still waiting.
    echo("second", {{"unique", true}});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first["code"], 10007);
    EXPECT_EQ(errors[0].extras.values(), std::vector<Value>{"second"});  // no info: only the parameters
}

TEST_F(CallQueue, PriorityCallsGoToTheHeadOfTheQueue) {
    setupCalls(1);
    slow(300, {{"parameters", "slow"}});
    echo("b");
    echo("c");
    echo("d", {{"priority", true}});
    echo("e", {{"priority", true}});
    ASSERT_TRUE(waitHeard(5));
    // Each priority call goes in front of the earlier ones: b c, then d b c, then e d b c. Among
    // themselves they therefore run last in, first out.
    EXPECT_EQ(order(), (std::vector<std::string>{"slow", "e", "d", "b", "c"}));
}

TEST_F(CallQueue, DedicatedLoadersRunTheirOwnCallsAndHoldBackTheQueueBehindThem) {
    setupCalls(1);
    EXPECT_TRUE(CallManager::dedicatedLoaders("picture").empty());
    // Made on first use, apart from the pool.
    EXPECT_TRUE(CallManager::httpGet("test/slow", {{"ms", 600}}, completion(), failure(),
                                     {{"loaderId", "picture"}, {"parameters", "p1"}}));
    ASSERT_EQ(CallManager::dedicatedLoaders("picture").size(), 1u);
    EXPECT_EQ(CallManager::dedicatedLoaders("picture")[0]->id(), "picture");
    EXPECT_TRUE(CallManager::pool()[0]->available());

    // p2 waits for the busy dedicated loader, and the pool call behind it waits too.
    echo("p2", {{"loaderId", "picture"}});
    echo("pool");
    EXPECT_EQ(CallManager::queueLength(), 2u);
    EXPECT_TRUE(CallManager::pool()[0]->available());

    ASSERT_TRUE(waitHeard(3));
    // The queue is strictly first in, first out across loaders: "pool" could have used the idle
    // pool loader but may not overtake p2.
    EXPECT_EQ(order(), (std::vector<std::string>{"p1", "p2", "pool"}));
    EXPECT_EQ(CallManager::dedicatedLoaders("picture").size(), 1u);

    // The number is a total to reach, not an amount to add: one loader grows to three, and asking
    // for 1 afterwards leaves the three in place.
    CallManager::addDedicatedLoader("picture", 3);
    CallManager::addDedicatedLoader("picture", 1);
    EXPECT_EQ(CallManager::dedicatedLoaders("picture").size(), 3u);
}

TEST_F(CallQueue, SetupGrowsThePoolAndNeverShrinksIt) {
    CallManager::setup("", 0);
    // A size of 0 still makes one loader, since with none no call could ever run.
    EXPECT_EQ(CallManager::pool().size(), 1u);
    CallManager::setup("", 3);
    CallManager::setup("", 2);
    ASSERT_EQ(CallManager::pool().size(), 3u);
    EXPECT_EQ(CallManager::pool()[2]->toString(), "[CallLoader id=2 available=true]");
    EXPECT_EQ(CallManager::baseUrl(), "");
    CallManager::setBaseUrl("http://h/api");
    // A missing slash at the end is added, and one already there is not doubled, so relative paths
    // can be appended directly.
    EXPECT_EQ(CallManager::baseUrl(), "http://h/api/");
    CallManager::setup("http://h/v2/", 1);
    EXPECT_EQ(CallManager::baseUrl(), "http://h/v2/");
}
