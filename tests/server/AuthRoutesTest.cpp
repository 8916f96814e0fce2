/*
 * Checks login, key lifetime, account binding and the admin password of the game API by calling
 * its routes and comparing the JSON that comes back. Most tests log in with a device id, keep the
 * session's player id and key, and send that key with later calls. server().players() reaches the
 * store behind the routes, to set things up and to check what the tests do not ask a route for.
 * Expiry is tested by moving time with advance() instead of waiting. The last test builds its own
 * server in order to capture the access log.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "server/GameApiFixture.h"

namespace zolkavra::server {
namespace {

namespace e = api_errors;

class AuthRoutes : public testing::GameApiFixture {};

TEST_F(AuthRoutes, StatusAnswersTheServersState) {
    EXPECT_EQ(call("/status"), Json({{"status", "OK"}}));
    const Json maintenance = {{"status", "MAINTENANCE"},
                              {"action", {{"uri", "/go/appstore"}, {"textId", "ui.buttons.update"}}}};
    // The object set here comes back from the route unchanged, nested action included.
    server().players().setStatus(maintenance);
    EXPECT_EQ(call("/status"), maintenance);
}

TEST_F(AuthRoutes, GuestLoginMakesOnePlayerPerDeviceAndAFreshKeyEachTime) {
    const Session first = login("device-a");
    ASSERT_GT(first.userId, 0);
    // The key is written as lower-case hex, two digits per byte, hence twice the byte count.
    EXPECT_EQ(first.key.size(), 2 * PlayerStore::AUTH_KEY_BYTES);
    EXPECT_EQ(first.key.find_first_not_of("0123456789abcdef"), std::string::npos) << first.key;

    const Session again = login("device-a");
    EXPECT_EQ(again.userId, first.userId);
    EXPECT_NE(again.key, first.key);
    const Session other = login("device-b");
    EXPECT_NE(other.userId, first.userId);
    // Three logins from two devices make two players.
    EXPECT_EQ(server().players().playerCount(), 2u);

    // Both keys of the first device stay good; each names its own player.
    EXPECT_EQ(me(first, "user")["user"]["userId"], first.userId);
    EXPECT_EQ(me(again, "user")["user"]["userId"], first.userId);
    EXPECT_EQ(me(other, "user")["user"]["userId"], other.userId);
}

TEST_F(AuthRoutes, DeviceAccountsFallBackOnTheDeviceFacts) {
    // The store's own account sends an empty id: the device id of the facts binds it.
    const Session guest = login("device-r");
    const Json radova = call("/user/login", {{"mode", "radova"},
                                             {"id", ""},
                                             {"deviceData", R"({"id":"device-r"})"},
                                             {"identifiers", R"({"deviceId":"device-r"})"}});
    EXPECT_EQ(radova["userId"], guest.userId);

    // None of these holds a usable id: it is absent, the word "null", or empty with identifiers
    // that do not parse. A refused login must not create a player either, so the count below stays
    // at the one guest.
    const std::vector<Fields> refused = {
        {{"mode", "guest"}},
        {{"mode", "guest"}, {"id", "null"}},
        {{"mode", "guest"}, {"id", ""}, {"identifiers", "not json"}},
    };
    for (const Fields& fields : refused) EXPECT_EQ(call("/user/login", fields), error(e::BAD_PARAMS)) << fields.size();
    // No account check is set in this test, so an outside account is turned down as an unknown
    // type, even with an id and a token.
    EXPECT_EQ(call("/user/login", {{"mode", "facebook"}, {"id", "fb1"}, {"token", "t"}}), error(e::UNKNOWN_ACCOUNT_TYPE));
    EXPECT_EQ(server().players().playerCount(), 1u);
}

TEST_F(AuthRoutes, LanguageOfANewPlayerComesFromTheLocale) {
    // Only the language part of the locale counts, in upper or lower case and with either
    // separator: "PT-br" gives "pt". German and an empty locale fall back to "fa".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fa_IR", "fa"}, {"fr_FR", "fr"}, {"PT-br", "pt"}, {"de_DE", "fa"}, {"", "fa"}};
    int n = 0;
    for (const auto& [locale, language] : cases) {
        // Each case logs in from a device of its own, because a repeated device id would find the
        // player already made for an earlier locale.
        const Session session = login("device-lang-" + std::to_string(n++), locale);
        EXPECT_EQ(me(session, "user")["user"]["language"], language) << locale;
    }
}

TEST_F(AuthRoutes, EveryPlayerCallChecksTheKey) {
    const Session session = login("device-k");
    const std::vector<std::string> paths = {"/user/me",          "/user/saveAvatar",    "/user/burnEvent",
                                            "/user/refillTokens", "/user/closeMission",  "/game/modes",
                                            "/item/getCatalog",   "/item/getUserInventory", "/item/addUserInventory",
                                            "/user/associate",    "/checkAdminPassword", "/push/setPermissions"};
    for (const std::string& path : paths) {
        EXPECT_EQ(call(path), error(e::NOT_LOGGED_IN)) << path;
        EXPECT_EQ(call(path, {}, "0123456789abcdef"), error(e::NOT_LOGGED_IN)) << path;
        // With a valid key a call may still fail over its missing fields; the only answer ruled
        // out here is NOT_LOGGED_IN.
        EXPECT_NE(call(path, {}, session.key), error(e::NOT_LOGGED_IN)) << path;
    }
}

TEST_F(AuthRoutes, AKeyUnusedForItsLifetimeExpiresAndEachUseKeepsItAlive) {
    const std::int64_t lifetime = server().players().data().settings.authKeyLifetimeMs;
    const Session session = login("device-e");
    advance(lifetime - 1000);
    ASSERT_TRUE(me(session, "credits").contains("credits"));
    // The two waits add up to almost twice the lifetime, so this key still works only if the call
    // in between renewed it.
    advance(lifetime - 1000);  // the use above started the time again
    ASSERT_TRUE(me(session, "credits").contains("credits"));
    advance(lifetime + 1);
    EXPECT_EQ(me(session), error(e::AUTH_KEY_EXPIRED));
    // A refused call must not count as a use, or this second try would get in.
    EXPECT_EQ(me(session), error(e::AUTH_KEY_EXPIRED));  // and stays so

    // A new login gives a working key again.
    EXPECT_TRUE(me(login("device-e"), "credits").contains("credits"));
}

TEST_F(AuthRoutes, TheTestRouteExpiresAKeyAtOnce) {
    const Session session = login("device-x");
    const Session other = login("device-y");
    // The call has no key header, so the field alone picks the key. The other device's key must go
    // on working.
    EXPECT_EQ(call("/test/expireAuthKey", {{"key", session.key}}), Json({{"expired", true}}));
    EXPECT_EQ(call("/item/getCatalog", {}, session.key), error(e::AUTH_KEY_EXPIRED));
    EXPECT_TRUE(call("/item/getCatalog", {}, other.key).value("success", false));
    // Without a field it expires the key of its own header.
    EXPECT_EQ(call("/test/expireAuthKey", {}, other.key), Json({{"expired", true}}));
    EXPECT_EQ(me(other), error(e::AUTH_KEY_EXPIRED));
    // An unknown key is no error here; the answer just says that nothing expired.
    EXPECT_EQ(call("/test/expireAuthKey", {{"key", "nope"}}), Json({{"expired", false}}));
}

TEST_F(AuthRoutes, TheNewestOfTwoKeyHeadersCounts) {
    // The app appends a second "authKey" header at a second login and never removes the first.
    const Session old = login("device-old");
    const Session fresh = login("device-new");
    // httplib::Headers is a multimap, so the second entry adds another header of the same name and
    // does not replace the first.
    const httplib::Headers headers = {{"authKey", old.key}, {"authKey", fresh.key}};
    auto answer = client().Post("/user/me", headers, "filters=user", "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    // Both keys are valid, so success alone would prove nothing; the player id shows which one was
    // used.
    EXPECT_EQ(Json::parse(answer->body)["user"]["userId"], fresh.userId);
}

TEST_F(AuthRoutes, APlayerKeepsOnlyItsNewestKeys) {
    const std::size_t kept = server().players().data().settings.keysPerPlayer;
    const Session first = login("device-many");
    Session last;
    // With the first login this makes one key more than a player may keep, so the oldest drops
    // out. If the limit were 3, the keys of logins 2 to 4 would remain.
    for (std::size_t i = 0; i < kept; ++i) last = login("device-many");
    // A dropped key is answered like an unknown one, not like an expired one.
    EXPECT_EQ(me(first), error(e::NOT_LOGGED_IN));
    EXPECT_TRUE(me(last, "credits").contains("credits"));
}

TEST_F(AuthRoutes, OutsideAccountsNeedTheirServiceToVouchForThem) {
    const Session guest = login("device-s");
    // Nothing vouches for an outside account by default.
    EXPECT_EQ(call("/user/associate", {{"mode", "facebook"}, {"id", "fb1"}, {"token", "t"}}, guest.key),
              Json({{"success", false}, {"msg", "SOCIAL_ASSOCIATE_FAILED"}}));

    // From here on the check accepts exactly one token for one mode. It ignores the account id, so
    // the refusals below that come with the good token have to come from the store's own rules.
    server().players().setAccountCheck([](std::string_view mode, std::string_view, std::string_view token) {
        return mode == "facebook" && token == "good";
    });
    EXPECT_EQ(call("/user/associate", {{"mode", "facebook"}, {"id", "fb1"}, {"token", "bad"}}, guest.key)["success"], false);
    EXPECT_EQ(call("/user/associate", {{"mode", "facebook"}, {"id", "fb1"}, {"token", "good"}}, guest.key),
              Json({{"success", true}, {"msg", ""}}));
    EXPECT_EQ(me(guest, "user")["user"]["fuid"], "fb1");
    EXPECT_EQ(call("/user/associate", {{"mode", "guest"}, {"id", "x"}}, guest.key)["success"], false);

    // The account is this player's from any device; another player cannot take it.
    const Json viaAccount = call("/user/login", {{"mode", "facebook"}, {"id", "fb1"}, {"token", "good"}});
    EXPECT_EQ(viaAccount["userId"], guest.userId);
    const Session stranger = login("device-t");
    // The token is good, but fb1 already belongs to the guest's player. The message sets this case
    // apart from a failed check.
    EXPECT_EQ(call("/user/associate", {{"mode", "facebook"}, {"id", "fb1"}, {"token", "good"}}, stranger.key),
              Json({{"success", false}, {"msg", "USER_ASSOC_EXISTING_ACCOUNT"}}));

    // The other device then logs in with the account and asks to be bound to it.
    const Json moved = call("/user/login",
                            {{"mode", "facebook"}, {"id", "fb1"}, {"token", "good"}, {"associateDeviceId", "device-t"}});
    EXPECT_EQ(moved["userId"], guest.userId);
    // The device id alone used to lead to the stranger's player; after the binding, the same guest
    // login ends at the account's player.
    EXPECT_EQ(login("device-t").userId, guest.userId);
}

TEST_F(AuthRoutes, ForgetDeviceUnbindsOnlyTheCallersOwnDevice) {
    const Session mine = login("device-f");
    const Session theirs = login("device-g");
    // The key decides whose devices can be dropped. device-g exists, but it belongs to another
    // player, so for this caller it is unknown.
    EXPECT_EQ(call("/user/forgetDevice", {{"hardDeviceId", "device-g"}}, mine.key), error(e::UNKNOWN_DEVICE));
    EXPECT_EQ(call("/user/forgetDevice", {{"hardDeviceId", "device-f"}}, mine.key), Json({{"success", true}}));
    EXPECT_NE(login("device-f").userId, mine.userId);  // a new guest now
    EXPECT_EQ(login("device-g").userId, theirs.userId);
}

TEST_F(AuthRoutes, AdminCheckTrustsOnlyTheCallersAccountAndOnlyWithThePassword) {
    const Session session = login("device-admin");
    const Session other = login("device-plain");
    // The right password without a key is still refused as not logged in, so trust has an account
    // to attach to.
    EXPECT_EQ(call("/checkAdminPassword", {{"pwd", ADMIN_PASSWORD}}), error(e::NOT_LOGGED_IN));
    const std::string password = ADMIN_PASSWORD;
    // The last two are near misses, one character too long and one short at the front, which a
    // comparison of only the beginning or the end would let through.
    for (const std::string& pwd : std::vector<std::string>{"", "wrong", password + "x", password.substr(1)}) {
        EXPECT_EQ(call("/checkAdminPassword", {{"pwd", pwd}}, session.key), Json({{"success", false}})) << pwd;
    }
    EXPECT_FALSE(server().players().isTrusted(session.userId));
    trust(session);
    EXPECT_TRUE(server().players().isTrusted(session.userId));
    EXPECT_FALSE(server().players().isTrusted(other.userId));
    // Trust belongs to the account: it holds at the next start of the app.
    EXPECT_TRUE(server().players().isTrusted(login("device-admin").userId));

    // Without a password set, no check passes, not even an empty one.
    server().players().setAdminPassword("");
    // The caller is the account that was never trusted, so earlier trust cannot influence the
    // answer.
    EXPECT_EQ(call("/checkAdminPassword", {{"pwd", ""}}, other.key), Json({{"success", false}}));
}

TEST(AuthRoutesLog, PrintsNoKeyDevicePasswordOrQuery) {
    std::mutex mutex;
    std::vector<std::string> lines;
    HttpServerOptions options;
    options.adminPassword = "secret-password";
    options.accessLog = [&](const std::string& line) {
        // The server may call this from a thread other than the test's, so adding a line takes the
        // lock.
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    HttpServer api(options);
    ASSERT_TRUE(api.start()) << api.lastError();
    httplib::Client http("127.0.0.1", api.port());
    auto login = http.Post("/user/login", "mode=guest&id=device-secret-id", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    const std::string key = Json::parse(login->body)["authKey"];
    // The password is sent in the query and in the form, so a log line that showed either would be
    // caught below.
    ASSERT_TRUE(http.Post("/checkAdminPassword?pwd=secret-password", {{"authKey", key}}, "pwd=secret-password",
                          "application/x-www-form-urlencoded"));
    ASSERT_TRUE(http.Post("/test/expireAuthKey?key=" + key));
    // Stop the server before reading `lines`: the checks below take no lock, so no request may
    // still be adding to it.
    api.stop();
    ASSERT_EQ(lines.size(), 3u);
    // A line holds the method, the path without its query and the status.
    EXPECT_EQ(lines[0], "POST /user/login 200");
    EXPECT_EQ(lines[1], "POST /checkAdminPassword 200");
    // The third line is not compared as a whole. Its request had the key in the query, and this
    // search shows that the key was left out.
    for (const std::string& line : lines) {
        for (const std::string& secret : std::vector<std::string>{key, "device-secret-id", "secret-password"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace zolkavra::server
