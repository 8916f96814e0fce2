/*
 * Checks how Config converts stored values on reading, and how a load deals with answers,
 * failures, one retry and overlapping requests. The fixture replaces Config::transport with a
 * recorder that never answers; a test then plays the server by calling onLoadingComplete or
 * onLoadingError itself. The retry is timed through the Updater, so it happens only when the test
 * advances the stage. Callbacks are used once: after a completed load or a final failure, further
 * answers must not reach them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/timer/Updater.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/core/Clock.h"
#include "platform/runtime/Runtime.h"
#include "platform/display/Stage.h"

using namespace zolkavra;

namespace {

// A running frame loop, an open store in a folder of its own, and a transport that
// keeps every request so the test answers it as the call layer would.
class ConfigLoad : public ::testing::Test {
protected:
    // What the transport was given for one attempt, copied at that moment so that a retry can be
    // compared with the first send.
    struct Sent {
        std::string url;
        Value params;
    };

    void SetUp() override {
        platform::setClock(std::make_shared<platform::ManualClock>());
        char tmpl[] = "/tmp/zk-config-XXXXXX";
        // mkdtemp writes the final name into the array it is given, which is why tmpl is a
        // writable array and not a pointer to a literal. The folder must be known to the Runtime
        // before LocalStorage is set up.
        dir = mkdtemp(tmpl);
        platform::Runtime::get().dataDir = dir;
        LocalStorage::setup("ConfigTest");
        stage = platform::Stage::create(540, 960);
        Updater::init(stage);
        Config::transport = [this](const std::string& url, const Value& params) { sent.push_back({url, params}); };
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Counts completions and collects error codes, so a test can see that a callback ran once or
    // not at all. Null params reach the transport as an empty record.
    void load(const std::string& url = "config", const Value& params = nullptr) {
        Config::load(
            url, params, [this] { ++completed; }, [this](const Value& code) { errors.push_back(code); });
    }
    // The two parts go separate ways: msg ends up in the log, and code is what the error callback
    // receives.
    static Value error(const Value& code) { return {{"msg", "timed out"}, {"code", code}}; }

    std::string dir;
    platform::StagePtr stage;
    std::vector<Sent> sent;
    int completed = 0;
    std::vector<Value> errors;
};

}  // namespace

// Null or absent gives the default. Otherwise only "on", "y", "1" and "true" in either case, the
// number 1 and true itself count as true; all other rows are false, among them "yes" and 2. Most
// rows use a default opposite to the expected result, so a getter that just returned the default
// would fail.
TEST(ConfigGetters, Booleans) {
    struct Case {
        Value stored;
        bool defaultValue;
        bool expected;
    };
    const std::vector<Case> cases = {
        {nullptr, true, true},   {nullptr, false, false}, {"", true, false},      {"0", true, false},
        {"no", true, false},     {"off", true, false},    {"yes", false, false},  {"on", false, true},
        {"ON", false, true},     {"y", false, true},      {"Y", false, true},     {"1", false, true},
        {"true", false, true},   {"TrUe", false, true},   {true, false, true},    {false, true, false},
        {0, true, false},        {1, false, true},        {2, false, false},      {1.0, false, true},
        {Value::object(), true, false},
    };
    for (const auto& c : cases) {
        Config::setValue("flag", c.stored);
        EXPECT_EQ(Config::getBoolean("flag", c.defaultValue), c.expected)
            << c.stored.dump() << " default " << c.defaultValue;
    }
    EXPECT_TRUE(Config::getBoolean("absent", true));
}

// Fractions are cut towards zero, so "-7.9" gives -7. Spaces around a number are ignored and an
// empty text is 0, while "0x10", "abc" and an array fall back to the default. 4294967297 is 2^32 +
// 1, which wraps to 1 as a 32-bit integer but stays whole as a double.
TEST(ConfigGetters, IntegersAndNumbers) {
    struct Case {
        Value stored;
        std::int32_t expectedInt;
        double expectedNum;
    };
    // Defaults 5 and 2.5.
    const std::vector<Case> cases = {
        {nullptr, 5, 2.5},   {"abc", 5, 2.5},     {"", 0, 0},         {" 12 ", 12, 12},
        {"7.9", 7, 7.9},     {"-7.9", -7, -7.9},  {7.9, 7, 7.9},      {true, 1, 1},
        {false, 0, 0},       {"0x10", 5, 2.5},    {Value::array(), 5, 2.5},
        {4294967297.0, 1, 4294967297.0},
    };
    for (const auto& c : cases) {
        Config::setValue("n", c.stored);
        EXPECT_EQ(Config::getInt("n", 5), c.expectedInt) << c.stored.dump();
        EXPECT_DOUBLE_EQ(Config::getNum("n", 2.5), c.expectedNum) << c.stored.dump();
    }
    EXPECT_EQ(Config::getInt("absent", 5), 5);
}

// A stored null counts as missing: getStr gives its default and exists is false. An empty text is
// a real value and is returned as it is.
TEST(ConfigGetters, TextsObjectsAndPresence) {
    struct Case {
        Value stored;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {nullptr, "dflt"}, {"abc", "abc"}, {"", ""}, {12, "12"}, {1.5, "1.5"}, {true, "true"}, {false, "false"},
    };
    for (const auto& c : cases) {
        Config::setValue("s", c.stored);
        EXPECT_EQ(Config::getStr("s", "dflt"), c.expected) << c.stored.dump();
        EXPECT_EQ(Config::exists("s"), !c.stored.is_null());
    }
    EXPECT_EQ(Config::getStr("absent"), "");

    Value rec = {{"a", 1}};
    Config::setValue("rec", rec);
    EXPECT_EQ(Config::getObject("rec"), rec);
    EXPECT_TRUE(Config::getObject("absent").is_null());

    // An empty key is ignored by setValue and accepted without effect by deleteValue.
    Config::setValue("", "ignored");
    EXPECT_FALSE(Config::values().contains(""));
    Config::deleteValue("");
    Config::deleteValue("rec");
    EXPECT_FALSE(Config::exists("rec"));
}

TEST_F(ConfigLoad, TrustedIsTheGlobalOption) {
    EXPECT_FALSE(Config::trusted());
    Config::setTrusted(true);
    EXPECT_TRUE(Config::trusted());
    EXPECT_EQ(LocalStorage::getGlobalOption("_trusted"), Value(true));
    // Writing the option directly changes the answer of trusted() too, so Config must not keep a
    // copy of its own.
    LocalStorage::setGlobalOption("_trusted", false);
    EXPECT_FALSE(Config::trusted());
}

// Answers are merged key by key: b is overwritten by the second answer, while a survives from the
// first. The base URL hook runs only for the answer that contains server.url.
TEST_F(ConfigLoad, TwoLoadsMergeAndServerUrlMovesTheBaseUrl) {
    std::vector<std::string> baseUrls;
    Config::onBaseUrl = [&](const std::string& url) { baseUrls.push_back(url); };

    load("config", {{"locale", "fa_IR"}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, "config");
    EXPECT_EQ(sent[0].params, (Value{{"locale", "fa_IR"}}));
    Config::onLoadingComplete({{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(baseUrls.empty());

    load();
    EXPECT_EQ(sent.back().params, Value::object());
    Config::onLoadingComplete({{"b", "3"}, {"server.url", "https://api.example.test/v2/"}});
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(Config::getStr("a"), "1");
    EXPECT_EQ(Config::getStr("b"), "3");
    EXPECT_EQ(baseUrls, std::vector<std::string>{"https://api.example.test/v2/"});

    // The callbacks are forgotten: a stray second answer completes nothing.
    Config::onLoadingComplete({{"c", "4"}});
    EXPECT_EQ(completed, 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ConfigLoad, RetriesOnce5000MsLaterThenReportsTheCodeOnly) {
    load("config", {{"x", 1}});
    Config::onLoadingError(error(12));
    EXPECT_EQ(sent.size(), 1u);
    // 4990 ms is just short of the delay, and the next 20 ms bring the total to 5010, past 5000.
    // The first failure stays silent towards the caller, because a retry is still to come.
    stage->advance(4990);
    EXPECT_EQ(sent.size(), 1u);
    stage->advance(20);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].params, (Value{{"x", 1}}));
    EXPECT_TRUE(errors.empty());

    Config::onLoadingError(error("net_down"));
    EXPECT_EQ(errors, std::vector<Value>{"net_down"});
    EXPECT_EQ(completed, 0);
    EXPECT_NE(Log::bufferToString().find("[Config::onLoadingError]|timed out"), std::string::npos);

    // No third attempt, and the error callback is forgotten.
    stage->advance(10000);
    EXPECT_EQ(sent.size(), 2u);
    Config::onLoadingError(error("again"));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ConfigLoad, NameSpaceJoinsTheParametersWhenTheOptionIsSet) {
    load("config", {{"a", 1}});
    EXPECT_FALSE(sent[0].params.contains("nameSpace"));

    // A stored 0 is treated like a missing option, so only the 7 below adds nameSpace to the
    // parameters.
    LocalStorage::setGlobalOption("namespace", 0);
    load();
    EXPECT_FALSE(sent[1].params.contains("nameSpace"));

    LocalStorage::setGlobalOption("namespace", 7);
    load("config", {{"a", 1}});
    EXPECT_EQ(sent[2].params, (Value{{"a", 1}, {"nameSpace", 7}}));
    // The retry sends the same parameters.
    Config::onLoadingError(error(1));
    stage->advance(5000);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].params, sent[2].params);
}

// Neither a text nor an array is a record. The first bad answer leads to the retry, the second
// uses that up and reports ERROR_INVALID, and the values stored earlier stay untouched.
TEST_F(ConfigLoad, AnAnswerThatIsNoRecordIsAFailure) {
    Config::setValue("kept", "yes");
    load();
    Config::onLoadingComplete("<html>502 Bad Gateway</html>");
    EXPECT_EQ(completed, 0);
    stage->advance(5000);
    ASSERT_EQ(sent.size(), 2u);
    Config::onLoadingComplete(Value::array({1, 2}));
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(errors, std::vector<Value>{Config::ERROR_INVALID});
    EXPECT_EQ(Config::values(), (Value{{"kept", "yes"}}));
}

// Request parameters are logged with their values, but of an answer only the key names, joined by
// commas. Anything secret put into the request would therefore show up in the log.
TEST_F(ConfigLoad, LogsKeyNamesButNeverValues) {
    load("config", {{"locale", "fa_IR"}});
    Config::onLoadingComplete({{"ads.key", "s3cr3t-ads-key"}, {"leaderboard.secret", 424242}});
    const std::string log = Log::bufferToString();
    EXPECT_NE(log.find("[Config::_load]|{\"locale\":\"fa_IR\"}"), std::string::npos) << log;
    EXPECT_NE(log.find("[Config::onLoadingComplete]|ads.key,leaderboard.secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cr3t-ads-key"), std::string::npos);
    EXPECT_EQ(log.find("424242"), std::string::npos);
}

// The byte 0xff can't occur in UTF-8. In the log it appears as the replacement character, the
// bytes ef bf bd, and the request still goes out.
TEST_F(ConfigLoad, ParametersThatAreNotUtf8AreLoggedAndSent) {
    load("config", {{"name", "host\xff"}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(Log::bufferToString().find("[Config::_load]|{\"name\":\"host\xef\xbf\xbd\"}"), std::string::npos);
}

TEST_F(ConfigLoad, ANewLoadCancelsTheRetryOfTheOldOne) {
    load("config", {{"first", 1}});
    Config::onLoadingError(error(1));
    load("config", {{"second", 2}});
    Config::onLoadingComplete({{"k", "v"}});
    EXPECT_EQ(completed, 1);
    // The first load's retry was due after 5000 ms. Had it survived, a third request would have
    // been sent by now.
    stage->advance(6000);
    EXPECT_EQ(sent.size(), 2u);
}

// A missing transport is handled like a failed attempt, and its own code has reached the error
// callback once the retry time is over.
TEST_F(ConfigLoad, WithoutATransportTheLoadFails) {
    Config::transport = nullptr;
    load();
    stage->advance(5000);
    EXPECT_EQ(errors, std::vector<Value>{Config::ERROR_NO_TRANSPORT});
}

// The answer comes before load() has returned. The callbacks must therefore be stored before the
// transport is called, or this completion would be lost.
TEST_F(ConfigLoad, AnAnswerGivenDuringTheSendIsTaken) {
    Config::transport = [](const std::string&, const Value&) { Config::onLoadingComplete({{"k", 1}}); };
    load();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Config::getInt("k"), 1);
}
