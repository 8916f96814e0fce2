#pragma once
// The game API of an in-process server, its players on a clock that the test moves, and
// a client that posts form fields with an auth key, as the app does.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "server/ServerFixture.h"

namespace zolkavra::testing {

class GameApiFixture : public ServerFixture {
protected:
    static constexpr const char* ADMIN_PASSWORD = "test-admin-password";
    static constexpr std::int64_t START_MS = 1'700'000'000'000;

    struct Session {
        int userId = 0;
        std::string key;
    };

    void SetUp() override {
        server::HttpServerOptions options;
        options.adminPassword = ADMIN_PASSWORD;
        startServer(options);
        server().players().setClock([clock = clock_] { return clock->load(); });
    }

    void advance(std::int64_t ms) { *clock_ += ms; }

    // Posts the fields (with the key as "authKey" when given) and reads the JSON answer.
    server::Json call(const std::string& path, const server::Fields& fields = {}, const std::string& key = "") {
        httplib::Headers headers = {{"devicePlatform", "DESKTOP"}, {"clientVersion", "1.0.0"}};
        if (!key.empty()) headers.emplace("authKey", key);
        auto answer = postForm(path, fields.empty() ? server::Fields{{"_xxx", "1"}} : fields, headers);
        if (!answer) return {{"transport", httplib::to_string(answer.error())}};
        return server::Json::parse(answer->body, nullptr, false);
    }

    // A guest login of the device, as the app's loading page sends it.
    Session login(const std::string& deviceId, const std::string& locale = "fa_IR") {
        const server::Json answer =
            call("/user/login", {{"mode", "guest"},
                                 {"id", deviceId},
                                 {"deviceData", server::Json{{"id", deviceId}, {"locale", locale}}.dump()},
                                 {"identifiers", server::Json{{"deviceId", deviceId}}.dump()}});
        Session session;
        session.userId = answer.value("userId", 0);
        session.key = answer.value("authKey", "");
        return session;
    }

    server::Json me(const Session& session, const std::string& filters = "") {
        return call("/user/me", {{"filters", filters.empty() ? "null" : filters}}, session.key);
    }
    server::Json credits(const Session& session) { return me(session, "credits")["credits"]; }
    long long coinsOf(const Session& session) { return credits(session)["coins"].get<long long>(); }
    // Gives or takes what it takes to hold `wanted` coins.
    void setCoinsOf(const Session& session, long long wanted) {
        const long long now = coinsOf(session);
        if (wanted > now) {
            ASSERT_TRUE(server().players().give(session.userId, server::Reward{wanted - now, 0, 0}));
        } else if (wanted < now) {
            ASSERT_FALSE(server().players().takeCoins(session.userId, now - wanted));
        }
    }

    // Passes the administrator check.
    void trust(const Session& session) {
        ASSERT_EQ(call("/checkAdminPassword", {{"pwd", ADMIN_PASSWORD}}, session.key), server::Json({{"success", true}}));
    }

    static server::Json error(const server::ApiError& e) { return {{"error", e.msg}, {"errorCode", e.code}}; }
    static server::Json refusal(const server::ApiError& e) {
        return {{"success", false}, {"msg", e.msg}, {"code", e.code}};
    }

    std::shared_ptr<std::atomic<std::int64_t>> clock_ = std::make_shared<std::atomic<std::int64_t>>(START_MS);
};

}  // namespace zolkavra::testing
