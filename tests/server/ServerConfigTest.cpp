/*
 * Checks the configuration that the server hands to the app: loading it from text or a file,
 * changing single keys, and building the answer for a given base address. Values are stored as
 * written, and the {base} placeholder is filled in only when answer() builds its result. The last
 * test applies the same steps to the configuration in the server's own data folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "HttpServer.h"
#include "ServerConfig.h"
#include "support/TempDir.h"

namespace zolkavra::server {
namespace {

TEST(ServerConfig, RefusesWhatIsNoFlatObject) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "not JSON"},
        {"{\"a\": ", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {"\"text\"", "not a JSON object"},
        {"{\"\": \"x\"}", "a key is empty"},
    };
    for (const auto& [text, why] : cases) {
        ServerConfig config;
        // Set before the failing load, to prove that a refused text leaves the earlier values
        // untouched.
        config.set("kept", "yes");
        std::string error;
        EXPECT_FALSE(config.loadText(text, error)) << text;
        EXPECT_EQ(error, why) << text;
        EXPECT_EQ(config.values(), Json({{"kept", "yes"}})) << text;
    }
}

TEST(ServerConfig, AnswerFillsTheBaseAndSendsRecordsAsText) {
    ServerConfig config;
    std::string error;
    ASSERT_TRUE(config.loadText(R"({"server.url": "{base}", "items.url": "{base}/items?a={base}",
        "n": 5, "flag": true, "none": null, "rec": {"enabled": true, "url": "{base}"}, "list": [1, "a"]})",
                                error))
        << error;
    // The placeholder is replaced wherever it occurs, twice in items.url and also inside the
    // nested record. Numbers, booleans and null keep their type, while objects and arrays are sent
    // as JSON text.
    const Json answer = config.answer("http://127.0.0.1:8");
    const Json expected = {{"server.url", "http://127.0.0.1:8"},
                           {"items.url", "http://127.0.0.1:8/items?a=http://127.0.0.1:8"},
                           {"n", 5},
                           {"flag", true},
                           {"none", nullptr},
                           {"rec", R"({"enabled":true,"url":"http://127.0.0.1:8"})"},
                           {"list", R"([1,"a"])"}};
    EXPECT_EQ(answer, expected);
    // The stored value still holds the placeholder, so the same configuration can answer for
    // another base.
    EXPECT_EQ(config.values()["server.url"], "{base}");
}

TEST(ServerConfig, SetAndRemoveChangeTheAnswer) {
    ServerConfig config;
    config.set("a", "1");
    config.set("b", "{base}/b");
    // An empty key is dropped without an error, and so is the removal of a key that does not
    // exist.
    config.set("", "ignored");
    config.remove("a");
    config.remove("missing");
    EXPECT_EQ(config.answer("B"), Json({{"b", "B/b"}}));
}

TEST(ServerConfig, LoadReadsAFileAndNamesItInErrors) {
    zolkavra::test::TempDir dir;
    std::string error;
    ServerConfig config;
    EXPECT_FALSE(config.load(dir.path() + "/config.json", error));
    EXPECT_NE(error.find("config.json"), std::string::npos);
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before load reads it.
    std::ofstream(dir.path() + "/config.json") << "[]";
    EXPECT_FALSE(config.load(dir.path() + "/config.json", error));
    EXPECT_NE(error.find("config.json: not a JSON object"), std::string::npos) << error;
    // Opening the file again truncates it, so nothing of the former content remains.
    std::ofstream(dir.path() + "/config.json") << R"({"k": "v"})";
    EXPECT_TRUE(config.load(dir.path() + "/config.json", error));
    EXPECT_EQ(config.values(), Json({{"k", "v"}}));
}

TEST(ServerConfig, ShippedConfigurationIsTextsThatPointBackHere) {
    ServerConfig config;
    std::string error;
    ASSERT_TRUE(config.load(HttpServer::defaultDataDir() / "config.json", error)) << error;
    const Json answer = config.answer("http://127.0.0.1:1");
    EXPECT_EQ(answer["server.url"], "http://127.0.0.1:1");
    for (const auto& [key, value] : answer.items()) {
        EXPECT_TRUE(value.is_string()) << key;
        // A placeholder left over here would reach the app as part of an address.
        EXPECT_EQ(value.get<std::string>().find("{base}"), std::string::npos) << key;
    }
    // Settings that the app decodes as JSON must decode.
    EXPECT_TRUE(Json::parse(answer["health.tracker.config"].get<std::string>()).is_object());
}

}  // namespace
}  // namespace zolkavra::server
