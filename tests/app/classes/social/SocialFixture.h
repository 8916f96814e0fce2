#pragma once
// The login as the loading page runs it: the whole app started (its account APIs
// registered), the device id known, and the call layer on the local server in the test
// process. Logins wait by stepping frames until their callback has come.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "classes/social/AuthManager.h"
#include "classes/social/SocialAPI.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/JSONUtil.h"

namespace zolkavra::testing {

// An outside account whose answers a test sets; it counts what it was asked.
class ScriptedAPI : public SocialAPI {
public:
    explicit ScriptedAPI(std::string name) : SocialAPI(std::move(name)) {}

    bool connected = false;
    bool loginSucceeds = true;
    std::optional<std::string> id;
    std::optional<std::string> token;
    Value userData = nullptr;
    Value friends = nullptr;

    int logins = 0;
    int logouts = 0;
    int leaderboards = 0;
    int achievements = 0;
    std::vector<Value> invites;

    bool isConnected() override { return connected; }
    std::optional<std::string> getId() override { return id; }
    std::optional<std::string> getAccessToken() override { return token; }
    Value getUserData() override { return userData; }
    Value getUserFriends() override { return friends; }
    void login() override {
        ++logins;
        connected = loginSucceeds;
        onLogin.dispatch(this, loginSucceeds);
    }
    void logout() override {
        ++logouts;
        connected = false;
        onLogout.dispatch(this, true);
    }
    void showLeaderboard() override { ++leaderboards; }
    void showAchievements() override { ++achievements; }
    void inviteFriends(const Value& data) override { invites.push_back(data); }
};

class SocialFixture : public AppFixture {
protected:
    // What a login or a link ended with.
    struct Outcome {
        bool done = false;
        bool success = false;
        std::string code;
        std::string type;
        int calls = 0;
    };

    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
        bool known = false;
        Device::loadInfo([&] { known = true; });
        ASSERT_TRUE(waitFor([&] { return known; }));
    }

    // Starts a login whose callbacks fill `out`; the caller waits.
    static void startLogin(Outcome& out, std::optional<std::string> type = std::nullopt, bool associateDevice = false) {
        AuthManager::login(
            std::move(type), false,
            [&out] {
                out.done = out.success = true;
                ++out.calls;
            },
            [&out](const std::string& code, const std::string& type) {
                out.done = true;
                out.code = code;
                out.type = type;
                ++out.calls;
            },
            associateDevice);
    }
    Outcome login(std::optional<std::string> type = std::nullopt, bool associateDevice = false) {
        Outcome out;
        startLogin(out, std::move(type), associateDevice);
        EXPECT_TRUE(waitFor([&] { return out.done; }));
        return out;
    }
    static void startAssociate(Outcome& out, const std::string& name) {
        AuthManager::associate(
            name,
            [&out] {
                out.done = out.success = true;
                ++out.calls;
            },
            [&out](const std::string& code) {
                out.done = true;
                out.code = code;
                ++out.calls;
            });
    }

    // Every "user/login" the server received, oldest first.
    std::vector<server::ServerRequest> loginRequests() const { return server->requests("/user/login"); }

    // Registers a scripted outside account that the server vouches for with this token.
    std::shared_ptr<ScriptedAPI> outsideAccount(const std::string& name, const std::string& id,
                                                const std::string& token) {
        auto api = std::make_shared<ScriptedAPI>(name);
        api->id = id;
        api->token = token;
        SocialAPI::addSocialAPI(api);
        server->players().setAccountCheck([name, id, token](std::string_view m, std::string_view i, std::string_view t) {
            return m == name && i == id && t == token;
        });
        return api;
    }

    static int countHeaders(const server::ServerRequest& request, const std::string& name) {
        int n = 0;
        for (const auto& [header, value] : request.headers) n += header == name;
        return n;
    }
    static int countHeaders(const std::string& name) {
        int n = 0;
        for (const auto& [header, value] : CallManager::headers) n += header == name;
        return n;
    }
};

}  // namespace zolkavra::testing
