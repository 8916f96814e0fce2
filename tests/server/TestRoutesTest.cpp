/*
 * Checks the /test routes, which produce on demand the answers a client finds hard: errors, pages
 * that are no JSON, delays, expired keys, broken line ends and cut bodies. The fixture starts a
 * new server for each test, so hit counters begin at zero. Most checks go through httplib, and a
 * raw connection is used where the exact bytes matter. The last test starts its own server,
 * because the routes have to be switched off before the start.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TestRoutes.h"
#include "server/RawConnection.h"
#include "server/ServerFixture.h"

namespace zolkavra::server {
namespace {

using namespace std::chrono_literals;

class TestRoutesTest : public testing::ServerFixture {};

// Answers given whole: status, content type and body.
TEST_F(TestRoutesTest, PlainAnswers) {
    // An error code made of digits is sent as a number, unless codeType=text asks for text; a code
    // such as "freeze" is text anyway. The status parameter changes the status but not the body,
    // and the raw route sends type=html as plain text.
    const struct {
        const char* target;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"/test/notfound", 404, "text/plain; charset=utf-8", "404 Not Found"},
        {"/test/notfound?status=200", 200, "text/plain; charset=utf-8", "404 Not Found"},
        {"/test/text", 200, "text/plain; charset=utf-8", "this answer is not JSON"},
        {"/test/empty", 200, "text/plain; charset=utf-8", ""},
        {"/test/error?code=12&msg=E", 200, "application/json; charset=utf-8", R"({"error":"E","errorCode":12})"},
        {"/test/error?code=40002&codeType=text&msg=", 200, "application/json; charset=utf-8",
         R"({"error":"","errorCode":"40002"})"},
        {"/test/error?code=freeze&msg=x", 200, "application/json; charset=utf-8", R"({"error":"x","errorCode":"freeze"})"},
        {"/test/raw?type=json&body=%7B%22error%22%3Afalse%7D", 200, "application/json; charset=utf-8",
         R"({"error":false})"},
        {"/test/raw?body=%3Cb%3E&type=html&status=503", 503, "text/plain; charset=utf-8", "<b>"},
    };
    for (const auto& c : cases) {
        // The parameters sit in the query, so GET and POST must give the same answer.
        for (const char* method : {"GET", "POST"}) {
            auto answer = std::string(method) == "GET" ? client().Get(c.target) : client().Post(c.target);
            ASSERT_TRUE(answer) << method << " " << c.target;
            EXPECT_EQ(answer->status, c.status) << c.target;
            EXPECT_EQ(answer->get_header_value("Content-Type"), c.type) << c.target;
            EXPECT_EQ(answer->body, c.body) << c.target;
        }
    }
}

TEST_F(TestRoutesTest, ErrorFieldsMayComeAsFormFields) {
    // The same parameters as in the query form, this time in the body; the code 7 again arrives as
    // a number.
    auto answer = postForm("/test/error", {{"code", "7"}, {"msg", "from the form"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(Json::parse(answer->body), Json({{"error", "from the form"}, {"errorCode", 7}}));
}

TEST_F(TestRoutesTest, HtmlErrorPage) {
    // A status that is no error, such as 200, is raised to 400, and one that can't be read falls
    // back to 500.
    const std::pair<const char*, int> cases[] = {
        {"/test/html-error", 500}, {"/test/html-error?status=503", 503}, {"/test/html-error?status=200", 400},
        {"/test/html-error?status=abc", 500}};
    for (const auto& [target, status] : cases) {
        auto answer = client().Post(target);
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->status, status) << target;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(answer->body.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_NE(answer->body.find("<title>" + std::to_string(status) + " "), std::string::npos);
        // With exceptions turned off, parse returns a discarded value for bad input, which proves
        // that the page can't pass for JSON.
        EXPECT_TRUE(Json::parse(answer->body, nullptr, false).is_discarded());
    }
}

TEST_F(TestRoutesTest, SlowAnswersAfterTheTimeAsked) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = client().Post("/test/slow?ms=300");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(answer);
    EXPECT_EQ(Json::parse(answer->body), Json({{"slept", 300}}));
    EXPECT_GE(elapsed, 300ms);
    // The upper bound is loose, so that a busy machine doesn't fail the test.
    EXPECT_LT(elapsed, 3s);
}

TEST_F(TestRoutesTest, SlowGivesUpOnAClientThatStopsWaiting) {
    auto impatient = client();
    // The arguments are seconds and microseconds, so the client waits 200 ms for an answer that
    // takes 1000 ms.
    impatient.set_read_timeout(0, 200000);
    auto answer = impatient.Post("/test/slow?ms=1000");
    EXPECT_FALSE(answer);
    EXPECT_EQ(answer.error(), httplib::Error::Read);
    EXPECT_TRUE(client().Post("/config"));  // the server goes on
}

TEST_F(TestRoutesTest, ExpiredCountsItsHitsPerKey) {
    // Without "times" the key stays expired on each call, and the hits go to the counter of the
    // default key.
    for (int i = 1; i <= 3; ++i) {
        auto answer = client().Post("/test/expired");
        ASSERT_TRUE(answer);
        EXPECT_EQ(Json::parse(answer->body), Json({{"error", "auth key expired"}, {"errorCode", 40002}}));
        EXPECT_EQ(server().testRoutes().expiredHits(), i);
    }
    // With "times", the key is expired that often, then the call goes through.
    const char* expected[] = {R"({"error":"auth key expired","errorCode":40002})", R"({"ok":true,"hits":2})",
                              R"({"ok":true,"hits":3})"};
    // With times=1 the first hit is refused, and hits 2 and 3 go through. Successful calls are
    // counted as well, hence 3 hits in the end.
    for (const char* body : expected) {
        auto answer = postForm("/test/expired", {{"key", "once"}, {"times", "1"}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, body);
    }
    EXPECT_EQ(server().testRoutes().expiredHits("once"), 3);
    // The calls with the key "once" have left the default counter at 3, and asking for an unused
    // key gives 0.
    EXPECT_EQ(server().testRoutes().expiredHits(), 3);
    EXPECT_EQ(server().testRoutes().expiredHits("never"), 0);
}

TEST_F(TestRoutesTest, EchoGivesBackWhatArrived) {
    auto answer = client().Post("/test/echo?q=1", {{"authKey", "abc"}, {"clientPublisher", "lorvet"}},
                                FormCodec::build({{"z", "last"}, {"a", "x y"}, {"_xxx", "1"}}),
                                "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    const Json echo = Json::parse(answer->body);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["path"], "/test/echo");
    EXPECT_EQ(echo["query"], Json({{"q", "1"}}));
    EXPECT_EQ(echo["headers"]["authKey"], "abc");
    EXPECT_EQ(echo["headers"]["clientPublisher"], "lorvet");
    EXPECT_EQ(echo["contentType"], "application/x-www-form-urlencoded");
    // Compared as text because the order counts: the fields must come back as sent, z before a,
    // not sorted.
    EXPECT_EQ(echo["form"].dump(), R"({"z":"last","a":"x y","_xxx":"1"})");
    EXPECT_EQ(echo["body"], "z=last&a=x+y&_xxx=1");

    // The length is given because the bytes are raw data: two that aren't text and the six of
    // "{bytes" make 8. The byte 0xff never occurs in valid UTF-8.
    auto raw = client().Post("/test/echo", std::string("\x01\xff{bytes", 8), "application/octet-stream");
    ASSERT_TRUE(raw);
    const Json rawEcho = Json::parse(raw->body);  // bytes that are no UTF-8 still give JSON
    EXPECT_TRUE(rawEcho["form"].empty());
    EXPECT_NE(rawEcho["body"].get<std::string>().find("{bytes"), std::string::npos);
}

TEST_F(TestRoutesTest, CrlfLineEndsInsideJson) {
    auto answer = client().Post("/test/crlf");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, TestRoutes::crlfBody());
    // Taken as it is, the line break inside the text makes it no JSON; without every CR LF
    // pair it is JSON.
    EXPECT_TRUE(Json::parse(answer->body, nullptr, false).is_discarded());
    std::string joined = answer->body;
    // After an erase the following text moves up to the same position, so the search goes on from
    // there and not two further.
    for (auto at = joined.find("\r\n"); at != std::string::npos; at = joined.find("\r\n", at)) joined.erase(at, 2);
    EXPECT_EQ(Json::parse(joined), Json({{"ok", true}, {"text", "firstsecond"}, {"n", 2}}));
}

TEST_F(TestRoutesTest, CutAnswerPromisesMoreThanItSends) {
    // httplib notices that the body ends before the promised length and reports a read error
    // instead of a short answer.
    auto answer = client().Post("/test/cut");
    EXPECT_FALSE(answer);
    EXPECT_EQ(answer.error(), httplib::Error::Read);

    testing::RawConnection connection(server().port());
    // Asks for 12 bytes under a header that promises 100. Written by hand, because httplib would
    // not show what arrived before the break.
    ASSERT_TRUE(connection.send("POST /test/cut?bytes=12&length=100 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
    // An empty search text means reading until the server closes the connection.
    const std::string received = connection.read("", 5s);
    EXPECT_TRUE(connection.closedByPeer());
    const auto headersEnd = received.find("\r\n\r\n");
    ASSERT_NE(headersEnd, std::string::npos) << received;
    EXPECT_NE(received.find("Content-Length: 100\r\n"), std::string::npos) << received;
    // Skips the four characters of the blank line; what remains is exactly the 12 bytes asked for,
    // cut in the middle of a JSON text.
    EXPECT_EQ(received.substr(headersEnd + 4), "{\"text\": \"xx");
    EXPECT_TRUE(client().Post("/config"));  // the server goes on
}

TEST(TestRoutesOff, NotServedWhenSwitchedOff) {
    HttpServerOptions options;
    options.testRoutes = false;
    HttpServer server(options);
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());
    // These routes answer 404 like any unknown path, while the ordinary /config below still works.
    for (const char* target : {"/test/echo", "/test/slow?ms=1", "/test/error?code=1"}) {
        auto answer = client.Post(target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404) << target;
    }
    EXPECT_EQ(client.Post("/config")->status, 200);
}

}  // namespace
}  // namespace zolkavra::server
