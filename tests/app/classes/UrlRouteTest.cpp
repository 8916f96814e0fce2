// The route "/url": a link from server data, opened with the local player's id in it.
#include <gtest/gtest.h>

#include <string>

#include "app/AppFixture.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "platform/runtime/Runtime.h"

using namespace zolkavra;

namespace {

class UrlRoute : public zolkavra::testing::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the app would start on a half-built fixture.
        if (HasFatalFailure()) return;
        startApp();
        // The id that the expected links carry in place of the mark.
        Player::me()->setUserId(42);
    }
    static std::size_t opened() { return platform::Runtime::get().openedLinks().size(); }
};

}  // namespace

TEST_F(UrlRoute, OnlyTheFirstUserIdMarkBecomesThePlayersIdAndTheTargetDefaultsToBlank) {
    struct Case {
        Value params;
        const char* link;  // the opened link up to its added language
        const char* target;
    };
    // The target falls back to "_blank" when it is absent and also when it is not a string, like
    // the 7 in the last case.
    const Case cases[] = {
        {Value::array({"https://example.org/p?u=#USERID#&again=#USERID#"}), "https://example.org/p?u=42&again=#USERID#",
         "_blank"},
        {Value::array({"https://example.org/#USERID#/page", "_self"}), "https://example.org/42/page", "_self"},
        {Value::array({"https://example.org/plain", 7}), "https://example.org/plain", "_blank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        Navigation::go("url", {{"params", c.params}});
        const auto& link = platform::Runtime::get().openedLinks().back();
        // Only the start is compared, because the language is added behind it and is checked on
        // its own.
        EXPECT_EQ(link.request.url.rfind(c.link, 0), 0u) << link.request.url;
        EXPECT_NE(link.request.url.find("lang="), std::string::npos);
        EXPECT_EQ(link.target, c.target);
        EXPECT_EQ(Navigation::getLastUri(), "/url");
    }
}

TEST_F(UrlRoute, WithoutALinkNothingOpens) {
    const std::size_t before = opened();
    // In turn: no data, no params, null params, an empty list, a bare string instead of a list,
    // and a list whose first entry is not a string.
    for (const Value& data : {Value(), Value::object(), Value{{"params", nullptr}}, Value{{"params", Value::array()}},
                              Value{{"params", "https://example.org"}}, Value{{"params", Value::array({5})}}}) {
        SCOPED_TRACE(data.dump());
        Navigation::go("/url", data);
        EXPECT_EQ(opened(), before);
    }
}
