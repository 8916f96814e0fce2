/*
 * Posts batches to the statistics route over HTTP and checks both the answer and what the store
 * keeps. A batch needs an events field holding a JSON list; other forms get a 400 with a message
 * and leave the store as it was.
 */
#include <gtest/gtest.h>

#include "TrackerFixture.h"

using namespace zolkavra;
using namespace zolkavra::testing;

namespace {

using StatsRoute = TrackerFixture;

}  // namespace

TEST_F(StatsRoute, KeepsWellFormedBatchesOnly) {
    struct Case {
        Value form;
        Value answer;  // the decoded answer, or the error {msg, code}
        bool kept;
    };
    const Case cases[] = {
        {{{"sessionId", "S1"}, {"events", "[{\"type\":\"view\"}]"}}, {{"success", true}, {"count", 1}}, true},
        {{{"sessionId", "S1"}}, {{"msg", "no events"}, {"code", 400}}, false},
        {{{"events", "[{\"type\":"}}, {{"msg", "events is not JSON"}, {"code", 400}}, false},
        {{{"events", "{\"type\":\"view\"}"}}, {{"msg", "events is not a list"}, {"code", 400}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.dump());
        const std::size_t before = stats->count();
        std::optional<Value> heard;
        // One callback serves success and error, so heard takes whichever arrives.
        auto record = [&](const Value& v) { heard = v; };
        CallManager::httpPost(server->url() + std::string(server::StatsRoutes::PATH), c.form, record, record);
        ASSERT_TRUE(waitFor([&] { return heard.has_value(); }));
        EXPECT_EQ(*heard, c.answer);
        EXPECT_EQ(stats->count(), before + (c.kept ? 1 : 0));
    }
    // The first case is the one kept, so it sits at index 0, its events already decoded from text.
    const auto batch = stats->batches().at(0);
    EXPECT_EQ(batch.field("sessionId"), "S1");
    EXPECT_EQ(batch.events, Value::parse("[{\"type\":\"view\"}]"));
}
