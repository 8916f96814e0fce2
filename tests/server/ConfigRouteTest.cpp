/*
 * Tests POST /config over real HTTP: the answer is a flat JSON object of strings holding the
 * server's own address, the request is kept in the server's log as it was sent, and edits made to
 * the configuration while the server runs show in the next answer. The fixture adds the start-up
 * fields and headers to the server and client of ServerFixture. The first two tests send them; the
 * last one posts an empty request and still gets the map.
 */
#include <gtest/gtest.h>

#include "server/ServerFixture.h"

namespace zolkavra::server {
namespace {

class ConfigRoute : public testing::ServerFixture {
protected:
    // The start-up request: the device summary, records as JSON texts, the shared headers.
    const Fields summary = {
        {"provider", "Radova"},
        {"platform", "DESKTOP"},
        {"format", "monitor"},
        {"isMobile", "true"},
        {"os", "Linux 6.1"},
        {"screenWidth", "1280"},
        {"screenHeight", "720"},
        {"screenDPI", "96"},
        {"runtimeVersion", "32.0.0.100"},
        {"id", "null"},
        {"networkType", "3"},
        {"details", R"({"model":"PC","name":"desk","availableMemory":1,"totalMemory":2,"year":2020,"os":"Linux"})"},
        {"identifiers", R"({"deviceId":"abc"})"},
        {"locale", "fa_IR"},
        {"localTime", "1700000000"},
        {"timeOffset", "-210"},
        {"nameSpace", "ns1"},
    };
    const httplib::Headers headers = {{"devicePlatform", "DESKTOP"},
                                      {"deviceProvider", "Radova"},
                                      {"clientVersion", "1.2.3"},
                                      {"clientPublisher", "lorvet"}};
};

TEST_F(ConfigRoute, AnswersAFlatMapWhoseServerUrlIsThisServer) {
    auto answer = postForm("/config", summary, headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Parsing without exceptions turns a body that is not JSON into a discarded value, so the
    // object check below fails with the body printed instead of the test ending in a throw.
    const Json config = Json::parse(answer->body, nullptr, false);
    ASSERT_TRUE(config.is_object()) << answer->body;
    EXPECT_EQ(config["server.url"], server().url());
    for (const auto& [key, value] : config.items()) EXPECT_TRUE(value.is_string()) << key;
    EXPECT_EQ(config["items.url"], server().url() + "/items");

    // The app joins later paths to "server.url" + "/": they reach this same server.
    httplib::Client moved(config["server.url"].get<std::string>());
    auto echo = moved.Post("/test/echo");
    ASSERT_TRUE(echo);
    EXPECT_EQ(Json::parse(echo->body)["path"], "/test/echo");
}

TEST_F(ConfigRoute, RecordsTheRequestAsItArrived) {
    // Built here, outside postForm, so that the exact bytes sent are at hand to compare with the
    // recorded body.
    const std::string body = FormCodec::build(summary);
    ASSERT_TRUE(client().Post("/config", headers, body, "application/x-www-form-urlencoded"));
    const auto requests = server().requests("config");
    ASSERT_EQ(requests.size(), 1u);
    const ServerRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/config");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.form, summary);  // every field, in the order sent
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
    for (const auto& [name, value] : headers) {
        EXPECT_EQ(request.header(name), value) << name;
    }
    // Header names are looked up without regard to case: this one was sent as clientPublisher.
    EXPECT_EQ(request.header("CLIENTPUBLISHER"), "lorvet");
    // The client sent no such header. httplib can add this name on the server's side, and the
    // record must not show it.
    EXPECT_FALSE(request.header("REMOTE_ADDR"));
    EXPECT_EQ(Json::parse(*request.formField("details"))["model"], "PC");
}

TEST_F(ConfigRoute, AnswersWhatTheConfigurationHoldsNow) {
    server().config().set("texts.files", "{base}/lang/fa.xml");
    server().config().remove("chat.cooldown");
    auto answer = client().Post("/config");
    ASSERT_TRUE(answer);
    const Json config = Json::parse(answer->body);
    // The answer has the server's address in place of {base}, and a removed key is absent, not
    // empty.
    EXPECT_EQ(config["texts.files"], server().url() + "/lang/fa.xml");
    EXPECT_FALSE(config.contains("chat.cooldown"));
}

}  // namespace
}  // namespace zolkavra::server
