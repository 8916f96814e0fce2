// What a call sends: address, method, form fields, raw bodies and headers.
#include <gmock/gmock.h>

#include "CallFixture.h"
#include "foundation/network/FormEncoder.h"
#include "foundation/network/UrlOrigin.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/LocalStorage.h"
#include "support/TempDir.h"

using namespace zolkavra;
using zolkavra::testing::CallFixture;

namespace {

// Checks what goes over the wire by calling the server's echo route, which answers with the
// method, path, query, form, body and headers it received. sent() runs one call and returns that
// echo, or the error record if the call failed, and post() and get() wrap it for the common cases.
// Where the echo cannot show something, as with HEAD or binary bodies, the tests read the server's
// own list of requests. Two plain tests at the end check UrlOrigin and FormEncoder without a
// server.
class CallRequest : public CallFixture {
protected:
    void SetUp() override {
        CallFixture::SetUp();
        setupCalls();
    }
    // Makes the call and gives what the echo route saw.
    Value sent(const std::function<void()>& call) {
        // Cleared so that waitHeard(1) waits for this call and the [0] entries below belong to it.
        completes.clear();
        errors.clear();
        call();
        if (!waitHeard(1)) return "no answer";
        if (!errors.empty()) return errors[0].first;
        return completes[0].first;
    }
    Value post(const Value& params, const Value& options = nullptr) {
        return sent([&] { CallManager::httpPost("test/echo", params, completion(), failure(), options); });
    }
    Value get(const std::string& url, const Value& params = nullptr, const Value& options = nullptr) {
        return sent([&] { CallManager::httpGet(url, params, completion(), failure(), options); });
    }
};

}  // namespace

TEST_F(CallRequest, FormFieldsAreSentAsTheirTextInTheirOrder) {
    struct Case {
        std::string name;
        Value params;
        Value form;
    };
    // Null, false, 0 and "" count as no parameters and are replaced by the single field _xxx=1,
    // but an empty record is sent as it is, with no fields. Inside a record such values are kept
    // as text: false becomes "false" and null becomes "null".
    const std::vector<Case> cases = {
        {"none", nullptr, {{"_xxx", "1"}}},
        {"false", false, {{"_xxx", "1"}}},
        {"zero", 0, {{"_xxx", "1"}}},
        {"empty text", "", {{"_xxx", "1"}}},
        {"empty record", Value::object(), Value::object()},
        {"kinds",
         {{"z", 1}, {"a", 1.5}, {"t", true}, {"f", false}, {"n", nullptr}, {"big", 12345678901LL}},
         {{"z", "1"}, {"a", "1.5"}, {"t", "true"}, {"f", "false"}, {"n", "null"}, {"big", "12345678901"}}},
        {"records and lists as JSON",
         {{"rec", {{"k", {1, 2}}}}, {"list", {1, "a"}}},
         {{"rec", R"({"k":[1,2]})"}, {"list", R"([1,"a"])"}}},
        {"escaped", {{"a b&c=", "x y&z=é+%\n"}}, {{"a b&c=", "x y&z=é+%\n"}}},
    };
    for (const auto& c : cases) {
        Value echo = post(c.params);
        EXPECT_EQ(echo["method"], "POST") << c.name;
        EXPECT_EQ(echo["form"], c.form) << c.name << ": " << echo.dump();
        // An empty record leaves nothing to encode, so no content type is demanded for it.
        if (!c.form.empty()) {
            EXPECT_EQ(echo["contentType"], "application/x-www-form-urlencoded") << c.name;
        }
        EXPECT_TRUE(echo["query"].empty()) << c.name;
    }
}

TEST_F(CallRequest, GetAndHeadCarryTheirFieldsInTheQuery) {
    Value echo = get("test/echo", {{"q", "a b"}, {"n", 2}});
    EXPECT_EQ(echo["method"], "GET");
    EXPECT_EQ(echo["query"], (Value{{"q", "a b"}, {"n", "2"}}));
    EXPECT_EQ(echo["body"], "");

    // The fragment is dropped and the new field joins the query already there, giving x=1&y=2.
    // Appending after "#top" would lose the field, since fragments are not sent.
    echo = get("test/echo?x=1#top", {{"y", 2}});
    EXPECT_EQ(echo["query"], (Value{{"x", "1"}, {"y", "2"}}));

    echo = get("test/echo");
    EXPECT_EQ(echo["query"], (Value{{"_xxx", "1"}}));

    // A text goes as the query as it stands.
    echo = get("test/echo", "a=1&b=2");
    EXPECT_EQ(echo["query"], (Value{{"a", "1"}, {"b", "2"}}));

    Value head = sent([&] { CallManager::httpHead("test/echo", {{"h", 1}}, completion(), failure()); });
    // An answer to HEAD has no body, so the call completes with an empty text and the request has
    // to be looked up on the server.
    EXPECT_EQ(head, "");
    auto seen = server->requests("/test/echo");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().method, "HEAD");
    EXPECT_EQ(seen.back().queryText, "h=1");
}

TEST_F(CallRequest, PutSendsAFormAndPostDataARawBody) {
    Value echo = sent([&] { CallManager::httpPut("test/echo", {{"a", 1}}, completion(), failure()); });
    EXPECT_EQ(echo["method"], "PUT");
    EXPECT_EQ(echo["form"], (Value{{"a", "1"}}));

    echo = sent([&] { CallManager::postData("test/echo", "raw text", "text/plain", completion(), failure()); });
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["contentType"], "text/plain");
    EXPECT_EQ(echo["body"], "raw text");

    // A record given as raw data is written out as JSON text, not as form fields.
    echo = sent([&] {
        CallManager::postData("test/echo", Value{{"k", {1, 2}}}, "application/json", completion(), failure());
    });
    EXPECT_EQ(echo["contentType"], "application/json");
    EXPECT_EQ(echo["body"], R"({"k":[1,2]})");

    // The bytes include a zero and one outside ASCII, so a body cut at the zero or recoded as text
    // would not match.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0, 1, 2};
    echo = sent([&] { CallManager::postData("test/echo", Value::binary(png), "image/png", completion(), failure()); });
    EXPECT_EQ(echo["contentType"], "image/png");
    EXPECT_EQ(server->requests("/test/echo").back().body, std::string(png.begin(), png.end()));
}

TEST_F(CallRequest, AddressesAreJoinedToTheBaseUrl) {
    EXPECT_EQ(get("/test/echo")["path"], "/test/echo");
    // The placeholder field is added whenever no parameters are given, even if the address has a
    // query of its own.
    EXPECT_EQ(get(server->baseUrl() + "test/echo?abs=1")["query"], (Value{{"abs", "1"}, {"_xxx", "1"}}));
    // A relative address is used as it stands, which the HTTP client cannot reach.
    Value failed = get("./test/echo");
    EXPECT_NE(failed["code"], 0) << failed.dump();
    EXPECT_THAT(logLines, ::testing::Contains(::testing::HasSubstr("url=\"./test/echo\"")));

    // Only an http:// or https:// address stands on its own; paths that merely begin
    // with those letters go to the API server like any other.
    const std::string port = std::to_string(server->port());
    const std::pair<std::string, std::string> paths[] = {
        {"httpfoo", "/httpfoo"},
        {"https-settings", "/https-settings"},
        {"/http/x", "/http/x"},
        {"http:/x", "/http:/x"},
        {"HTTP://127.0.0.1:" + port + "/upper", "/upper"},
    };
    for (const auto& [call, path] : paths) {
        errors.clear();
        get(call);
        // Only the arrival of the request counts here, as these paths need not have a route that
        // answers them. Exactly one request also shows that the call was not sent twice.
        EXPECT_EQ(server->requests(path).size(), 1u) << call;
    }
}

TEST_F(CallRequest, SharedHeadersGoOnlyToTheApiServer) {
    server::HttpServer other;
    ASSERT_TRUE(other.start()) << other.lastError();
    CallManager::addHeader("authKey", "k-secret");
    CallManager::addHeader("clientVersion", "1.2");

    auto headerNames = [](const Value& echo) {
        std::vector<std::string> out;
        for (auto it = echo["headers"].begin(); it != echo["headers"].end(); ++it) out.push_back(it.key());
        return out;
    };
    Value echo = get("test/echo");
    EXPECT_EQ(echo["headers"]["authKey"], "k-secret");
    EXPECT_EQ(echo["headers"]["clientVersion"], "1.2");

    EXPECT_THAT(headerNames(get("test/echo", nullptr, {{"header", false}})),
                ::testing::Not(::testing::AnyOf(::testing::Contains("authKey"), ::testing::Contains("clientVersion"))));

    // Custom headers replace the shared ones for that call; they are not merged, so authKey is
    // gone even on the API server.
    echo = get("test/echo", nullptr, {{"customHeaders", {{"X-Only", "1"}}}});
    EXPECT_EQ(echo["headers"]["X-Only"], "1");
    EXPECT_FALSE(echo["headers"].contains("authKey"));

    // Another server, and the same server under another host name, get none of them.
    const std::string port = std::to_string(server->port());
    // The localhost address reaches the same server, yet it is treated as foreign: hosts are
    // compared by name and not by the machine they lead to.
    for (const std::string& url : {other.baseUrl() + "test/echo", "http://localhost:" + port + "/test/echo"}) {
        echo = get(url);
        // An error record has no headers key, so without this check a failed call would pass the
        // absence checks below.
        ASSERT_TRUE(echo.contains("headers")) << url << ": " << echo.dump();
        EXPECT_FALSE(echo["headers"].contains("authKey")) << url;
        EXPECT_FALSE(echo["headers"].contains("clientVersion")) << url;
        // Here the headers come as a list of name and value pairs, the second accepted form
        // besides the record used above.
        echo = get(url, nullptr, {{"customHeaders", Value::array({{{"name", "X-Custom"}, {"value", "c"}}})}});
        EXPECT_EQ(echo["headers"]["X-Custom"], "c") << url;
        EXPECT_FALSE(echo["headers"].contains("authKey")) << url;
    }
    other.stop();
}

TEST(UrlOrigin, SameOriginOnlyForTheSameSchemeHostAndPort) {
    struct Case {
        std::string url;
        bool same;  // as "http://api.example.com/"
    };
    const std::vector<Case> cases = {
        {"http://api.example.com/user/me", true},
        {"HTTP://API.Example.com:80/x?y", true},
        {"http://api.example.com", true},
        {"http://api.example.com?x=1", true},
        {"https://api.example.com/", false},
        {"http://api.example.com:8080/", false},
        {"http://api.example.com.evil.com/", false},
        {"http://evil.com/api.example.com/", false},
        {"http://api.example.com@evil.com/", false},
        {"http://user:pw@api.example.com/", true},
        {"http://api.example.com\\@evil.com/", false},
        {"http://api.example.com:99999/", false},
        {"http://api.example.com:x/", false},
        {"http:///user", false},
        {"ftp://api.example.com/", false},
        {"./user", false},
        {"user/me", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlOrigin::same(c.url, "http://api.example.com/"), c.same) << c.url;
    EXPECT_TRUE(UrlOrigin::same("https://h:443/a", "https://h/b"));
    EXPECT_TRUE(UrlOrigin::same("http://[::1]:8080/a", "http://[::1]:8080"));
    EXPECT_FALSE(UrlOrigin::same("http://[::1]/a", "http://[::2]/"));
    // Equal texts are not enough: two addresses without an origin do not match each other.
    EXPECT_FALSE(UrlOrigin::same("", ""));
}

TEST(FormEncoder, EncodesAndDecodesFields) {
    // A space becomes "+", é becomes its two UTF-8 bytes %C3%A9, and the list is first written as
    // JSON, so [1] turns into %5B1%5D.
    EXPECT_EQ(FormEncoder::encode({{"a b", "é&="}, {"n", 1}, {"x", {1}}}), "a+b=%C3%A9%26%3D&n=1&x=%5B1%5D");
    EXPECT_EQ(FormEncoder::escape("*-._~"), "*-._%7E");
    // A percent sign without two hex digits after it stays as it stands and does not fail the
    // whole text.
    EXPECT_EQ(FormEncoder::unescape("a+b%zz%4"), "a b%zz%4");
    // The empty piece between the two ampersands is skipped, "b" without an equals sign gets an
    // empty value, and the later a=2 replaces a=1.
    EXPECT_EQ(FormEncoder::decode("a=1&&b&c=x%20y&a=2"), (Value{{"a", "2"}, {"b", ""}, {"c", "x y"}}));
    EXPECT_EQ(FormEncoder::encode("not a record"), "");
}

TEST_F(CallFixture, TheTestersLagHoldsEachRequestBackAndTheTimeOutCoversIt) {
    zolkavra::test::TempDir dir;
    // The data folder has to be set before LocalStorage::setup, so that the test's options are
    // kept in the temporary folder.
    platform::Runtime::get().dataDir = dir.path();
    LocalStorage::setup("CallLagTest");
    setupCalls(2);
    LocalStorage::setGlobalOption("_lag", true);
    // Not a tester: no lag.
    CallManager::httpGet("test/echo", nullptr, completion(), failure());
    ASSERT_TRUE(waitHeard(1));

    // The lag needs both the stored option and this flag; the call before it had only the option
    // and went out undelayed.
    Config::setTrusted(true);
    CallManager::httpGet("test/echo", {{"lagged", 1}}, completion(), failure());
    CallManager::httpGet("test/slow", {{"ms", 0}}, completion(), failure(), {{"timeout", 1000}});
    stage->advance(1);
    // Each step sleeps at least 2 ms of real time for 1 ms of manual time, so 150 ms moves the
    // manual clock by at most about 75 ms, and the lag is still running afterwards.
    idle(150);
    // The one request is the undelayed echo from before; the lagged one has taken a loader but has
    // not been sent.
    EXPECT_EQ(server->requests("/test/echo").size(), 1u);
    EXPECT_TRUE(server->requests("/test/slow").empty());
    for (auto* l : CallManager::pool()) EXPECT_FALSE(l->available());

    // The time-out runs from the hand-over to the loader, before the lag is over.
    stage->advance(1000);
    // Only the call with its own 1000 ms has run out; the lagged echo has the fixture's 10000 ms
    // and is still waiting.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].first["msg"].get<std::string>(), ::testing::StartsWith("call timeout ("));
    stage->advance(500);
    // Three callbacks are the first echo, the time-out and the lagged echo, which is sent once the
    // lag is over.
    ASSERT_TRUE(waitHeard(3));
    ASSERT_EQ(completes.size(), 2u);
    EXPECT_EQ(completes[1].first["query"], (Value{{"lagged", "1"}}));
    idle(100);
    // A call that times out during its lag must drop its request altogether, so the server never
    // sees it even after the lag has passed.
    EXPECT_TRUE(server->requests("/test/slow").empty());
}
