/*
 * Checks how RouteRegistry stores handlers by method and path and finds them again, without any
 * server. Paths are brought to one normal form, so different spellings of a path meet at the same
 * entry. A lookup returns the handler together with whether the path is known at all.
 */
#include <gtest/gtest.h>

#include "RouteRegistry.h"

namespace zolkavra::server {
namespace {

TEST(RouteRegistry, NormalizesPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"config", "/config"}, {"/config", "/config"},         {"//stats/track", "/stats/track"},
        {"/user/me/", "/user/me"}, {"/a//b///c", "/a/b/c"}, {"", "/"}, {"/", "/"},
    };
    // Normal form means one leading slash, no repeated slashes and no trailing slash; an empty
    // path becomes the root.
    for (const auto& [path, normal] : cases) EXPECT_EQ(RouteRegistry::normalize(path), normal) << path;
}

// Gives each handler a body of its own, which shows which one a lookup found.
ServerAnswer named(const char* name) { return ServerAnswer::text(name); }

TEST(RouteRegistry, FindsByMethodWithFallbacks) {
    RouteRegistry routes;
    routes.add("GET", "/item", [](const ServerRequest&) { return named("get"); });
    routes.post("item", [](const ServerRequest&) { return named("post"); });
    routes.any("/any", [](const ServerRequest&) { return named("any"); });
    routes.add("put", "/any", [](const ServerRequest&) { return named("put"); });

    // HEAD falls back to the GET handler, and DELETE on /any to the handler for any method, while
    // PUT there prefers its own. PUT on /item finds no handler although the path is known, which
    // separates a wrong method from an unknown path.
    const struct {
        const char* method;
        const char* path;
        const char* served;  // nullptr: no handler
        bool pathKnown;
    } cases[] = {
        {"GET", "/item", "get", true},    {"post", "//item/", "post", true}, {"HEAD", "/item", "get", true},
        {"PUT", "/item", nullptr, true},  {"DELETE", "/any", "any", true},   {"PUT", "/any", "put", true},
        {"GET", "/other", nullptr, false},
    };
    for (const auto& c : cases) {
        const auto lookup = routes.find(c.method, c.path);
        EXPECT_EQ(lookup.pathKnown, c.pathKnown) << c.method << " " << c.path;
        if (c.served) {
            // Must stop the test here, since the next line calls the handler.
            ASSERT_TRUE(lookup.handler) << c.method << " " << c.path;
            EXPECT_EQ(lookup.handler(ServerRequest{}).body, c.served);
        } else {
            EXPECT_FALSE(lookup.handler) << c.method << " " << c.path;
        }
    }
}

TEST(RouteRegistry, AddReplacesAndRemoveForgets) {
    RouteRegistry routes;
    routes.post("/x", [](const ServerRequest&) { return named("first"); });
    routes.post("/x", [](const ServerRequest&) { return named("second"); });
    EXPECT_EQ(routes.find("POST", "/x").handler(ServerRequest{}).body, "second");
    // Removing a method that was not registered reports false and leaves the POST handler in
    // place.
    EXPECT_FALSE(routes.remove("GET", "/x"));
    EXPECT_TRUE(routes.remove("POST", "/x"));
    // With its last handler gone, the path itself is no longer known.
    EXPECT_FALSE(routes.find("POST", "/x").pathKnown);
}

}  // namespace
}  // namespace zolkavra::server
