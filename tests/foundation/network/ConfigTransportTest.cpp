// The configuration load posting through the call layer to the local server.
#include <gmock/gmock.h>

#include "CallFixture.h"
#include "foundation/utils/Config.h"

using namespace zolkavra;
using zolkavra::testing::CallFixture;

namespace {

// load() hands Config two callbacks that capture the fixture: success adds to a count, failure
// appends its code. A test can thus tell a single report from a repeated one.
class ConfigThroughCalls : public CallFixture {
protected:
    void load(const std::string& url, const Value& params = nullptr) {
        Config::load(
            url, params, [this] { ++loaded; }, [this](const Value& code) { failedWith.push_back(code); });
    }
    int loaded = 0;
    std::vector<Value> failedWith;
};

}  // namespace

TEST_F(ConfigThroughCalls, TheLoadedServerUrlMovesEveryLaterCall) {
    // The gateway hands out another server as the API's address.
    server::HttpServer api;
    ASSERT_TRUE(api.start()) << api.lastError();
    server->config().set("server.url", api.url());
    setupCalls();

    load("config", {{"locale", "fa_IR"}, {"details", {{"model", "m"}}}});
    ASSERT_TRUE(waitFor([&] { return loaded == 1; }));
    EXPECT_TRUE(failedWith.empty());
    EXPECT_EQ(Config::getStr("server.url"), api.url());
    EXPECT_EQ(Config::getStr("texts.version"), "0");
    EXPECT_EQ(CallManager::baseUrl(), api.url() + "/");

    auto posted = server->requests("/config");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].method, "POST");
    EXPECT_EQ(posted[0].formField("locale"), "fa_IR");
    EXPECT_EQ(posted[0].formField("details"), R"({"model":"m"})");

    // The path is relative, so it is joined to the base URL that the load has just changed. The
    // request therefore turns up at api and not at the gateway.
    CallManager::httpGet("test/echo", nullptr, completion(), failure());
    ASSERT_TRUE(waitHeard(1));
    EXPECT_EQ(api.requests("/test/echo").size(), 1u);
    EXPECT_TRUE(server->requests("/test/echo").empty());
    api.stop();
}

TEST_F(ConfigThroughCalls, AFailingLoadIsTriedAgainAfterFiveSecondsThenReportsTheCodeOnly) {
    setupCalls();
    load("test/error", {{"msg", "config down"}, {"code", 77}});
    // The first call must be counted before the clock moves; advanced earlier, the five seconds
    // could run out before a retry is waiting for them.
    ASSERT_TRUE(waitFor([&] { return CallManager::stats.nbCalls == 1; }));
    EXPECT_TRUE(failedWith.empty());
    stage->advance(4990);
    EXPECT_EQ(server->requests("/test/error").size(), 1u);
    // 4990 + 10 makes 5000 ms: one request just before that moment, a second one at it.
    stage->advance(10);
    ASSERT_TRUE(waitFor([&] { return !failedWith.empty(); }));
    EXPECT_EQ(server->requests("/test/error").size(), 2u);
    // A single entry means that the first failure was kept quiet and only the second one reported.
    EXPECT_EQ(failedWith, std::vector<Value>{77});
    EXPECT_EQ(loaded, 0);
    // The retry sent the same fields again.
    EXPECT_EQ(server->requests("/test/error")[1].formField("msg"), "config down");
}
