/*
 * Tests how POST /sendError stores reports: the fields are kept in the order sent, a report
 * without a code is refused, and past ErrorRoutes::LIMIT the oldest ones go. Each test posts forms
 * through the fixture and then reads the store with errorReports().
 */
#include <gtest/gtest.h>

#include <string>

#include "server/ServerFixture.h"

namespace zolkavra::server {
namespace {

using ErrorRoute = testing::ServerFixture;

TEST_F(ErrorRoute, KeepsEachReportWithItsFieldsInOrder) {
    // The newline, "&" and "=" would split or change the field if it were not encoded on the way.
    const std::string log = "Info:[12:00:00-000][Main::setup]\nError:[12:00:01-000]a & b = c";
    const Fields report = {{"userId", "0"},          {"version", "0.1.0"}, {"code", "freeze"},
                           {"category", "misc"},     {"text", log},        {"message", "null"},
                           {"gameId", "0"}};
    auto answer = postForm("/sendError", report);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(Json::parse(answer->body), (Json{{"success", true}}));
    ASSERT_EQ(server().errorReports().count(), 1u);
    const auto kept = server().errorReports().reports()[0];
    EXPECT_EQ(kept.fields, report);
    EXPECT_EQ(kept.field("text"), log);
    EXPECT_EQ(kept.field("nothing"), std::nullopt);
}

TEST_F(ErrorRoute, AReportWithoutACodeIsRefusedAndNotKept) {
    auto answer = postForm("/sendError", {{"text", "x"}});
    ASSERT_TRUE(answer);
    const Json body = Json::parse(answer->body);
    EXPECT_EQ(body["errorCode"], ErrorRoutes::ERROR_NO_CODE);
    EXPECT_EQ(server().errorReports().count(), 0u);
    EXPECT_EQ(client().Get("/sendError")->status, 405);
}

TEST_F(ErrorRoute, KeepsOnlyTheNewest) {
    // Reports 0 to LIMIT + 2 are sent, three more than fit, so 0, 1 and 2 are dropped and "3"
    // becomes the oldest kept.
    for (std::size_t i = 0; i < ErrorRoutes::LIMIT + 3; ++i)
        ASSERT_TRUE(postForm("/sendError", {{"code", std::to_string(i)}}));
    const auto kept = server().errorReports().reports();
    ASSERT_EQ(kept.size(), ErrorRoutes::LIMIT);
    EXPECT_EQ(kept.front().field("code"), "3");
    EXPECT_EQ(kept.back().field("code"), std::to_string(ErrorRoutes::LIMIT + 2));
}

}  // namespace
}  // namespace zolkavra::server
