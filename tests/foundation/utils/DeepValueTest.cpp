// Values nested past the app's one limit are refused wherever they enter (answers,
// the store, asset and clip files), and writing a value never recurses.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/network/CallManager.h"
#include "foundation/network/FormEncoder.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/assets/Assets.h"
#include "platform/core/ValueParser.h"
#include "platform/render/GraphicLoader.h"
#include "platform/store/KeyValueStore.h"
#include "support/TempDataDir.h"

using namespace zolkavra;
using zolkavra::test::TempDataDir;

namespace {

constexpr int LIMIT = platform::ValueParser::MAX_DEPTH;
// Built from the parser's own constant, so the expected message follows a change of the limit.
const std::string TOO_DEEP = "nesting deeper than " + std::to_string(LIMIT) + " levels";

// Repeats open, puts a 1 in the middle and repeats close: nested(2, "[", "]") is [[1]]. An opening
// text with two brackets adds two levels per repeat, so 50,000 of them make 100,000 levels.
std::string nested(int depth, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// Deep texts of the shapes that come in: lists, records, both in turn.
std::vector<std::string> tooDeep() {
    return {nested(100000, "[", "]"), nested(100000, "{\"a\":", "}"), nested(50000, "[{\"a\":", "}]"),
            nested(LIMIT + 1, "{\"a\":", "}")};
}

// The line must start with the level and hold the part anywhere after it; rfind with position 0
// tests the start alone.
bool logged(const std::string& level, const std::string& part) {
    for (const std::string& line : Log::buffer())
        if (line.rfind(level + ":", 0) == 0 && line.find(part) != std::string::npos) return true;
    return false;
}

// Writes the text straight into the table, past KeyValueStore, so that it can hold nesting the
// store would refuse. The kv table must exist already. The fatal asserts leave this function but
// not the test that called it.
void putRow(const std::string& file, const std::string& key, const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)", -1, &st, nullptr),
              SQLITE_OK);
    // SQLITE_TRANSIENT has SQLite copy the bytes during the bind, so the strings need not outlive
    // the call.
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace

// A list nested 100,000 deep in the store made every start crash.
TEST(DeepValue, TheStoreLoadsTheOtherKeysAndRefusesTheDeepOnes) {
    TempDataDir tmp;
    {
        // Creates the database and its table, then goes out of scope before putRow opens the same
        // file.
        platform::KeyValueStore s;
        ASSERT_TRUE(s.open("ZolKavra"));
        s.set("before", 1);
        s.set("users", {{"u12", {{"myLevel", 3}}}});
        ASSERT_TRUE(s.write());
    }
    const std::string file = tmp.file("ZolKavra.db");
    const auto deep = tooDeep();
    for (std::size_t i = 0; i < deep.size(); ++i) putRow(file, "deep" + std::to_string(i), deep[i]);
    // Exactly at the limit and so still readable; together with the LIMIT + 1 text in tooDeep it
    // pins the boundary from both sides.
    putRow(file, "edge", nested(LIMIT, "[", "]"));
    putRow(file, "after", "\"x\"");

    // In place before setup, so that what the load reports can be found in Log::buffer below.
    Log::installPlatformSink();
    LocalStorage::setup("ZolKavra");
    EXPECT_EQ(LocalStorage::getGlobalOption("before"), 1);
    EXPECT_EQ(LocalStorage::getGlobalOption("after"), "x");
    EXPECT_EQ(LocalStorage::getGlobalOption("edge"), JSONUtil::decode(nested(LIMIT, "[", "]")));
    LocalStorage::setCurrentUserId(12);
    EXPECT_EQ(LocalStorage::getUserOption("myLevel"), 3);
    for (std::size_t i = 0; i < deep.size(); ++i) {
        const std::string key = "deep" + std::to_string(i);
        // Getting the default back shows that the refused key counts as absent.
        EXPECT_EQ(LocalStorage::getGlobalOption(key, "none"), "none") << key;
        EXPECT_TRUE(logged("Error", "\"" + key + "\"")) << key;
    }
    EXPECT_TRUE(logged("Error", TOO_DEEP));
    LocalStorage::dump();
}

TEST(DeepValue, EveryReaderRefusesPastTheLimit) {
    Log::installPlatformSink();
    struct Entry {
        const char* name;
        // Empty when the value was read, else what the reader said.
        std::function<std::string(const std::string&)> read;
    };
    const Entry entries[] = {
        {"call answer",
         [](const std::string& text) {
             try {
                 CallManager::parseFunction()(text);
                 return std::string();
             } catch (const JSONUtil::DecodeError& e) {
                 return std::string(e.what());
             }
         }},
        {"asset file",
         [](const std::string& text) {
             // Marks where the log stands, so that lines from earlier readers and texts are not
             // taken for this one's answer.
             const auto before = Log::buffer().size();
             // Two records surround the text, so LIMIT - 3 lists arrive here as LIMIT - 1 levels.
             platform::Assets::loadText("{\"mcDeep\":{\"kind\":\"clip\",\"data\":" + text + "}}", "deep.json");
             std::string said;
             for (auto i = before; i < Log::buffer().size(); ++i) said += Log::buffer()[i];
             return said;
         }},
        {"clip file",
         [](const std::string& text) {
             std::string error;
             int code = 0;
             auto clip = platform::GraphicLoader::build("{\"mcDeepClip\":" + text + "}", "deep.json", error, code);
             return clip ? std::string() : error;
         }},
    };
    // Just the depth message is looked for. A reader may still complain about the shallow text for
    // another reason, such as a list where it wants a record.
    for (const Entry& entry : entries) {
        for (const std::string& text : tooDeep())
            EXPECT_NE(entry.read(text).find(TOO_DEEP), std::string::npos) << entry.name << ": " << text.substr(0, 12);
        // Two levels under the limit, with the file's own record around it, reads.
        EXPECT_EQ(entry.read(nested(LIMIT - 3, "[", "]")).find(TOO_DEEP), std::string::npos) << entry.name;
    }
}

TEST(DeepValue, WritingADeepValueDoesNotRecurse) {
    const int depth = 100000;
    Value deep = Value::array();
    Value* inner = &deep;
    // Goes down with a pointer instead of recursion. Odd steps add a record and a list under its
    // key k, even steps a list, so 99,999 steps on top of the first list make 150,000 levels. The
    // pointer stays valid because a parent is not changed again once its child is entered.
    for (int i = 1; i < depth; ++i) {
        inner->push_back(i % 2 ? Value::object() : Value::array());
        inner = &inner->back();
        if (inner->is_object()) {
            (*inner)["k"] = Value::array();
            inner = &(*inner)["k"];
        }
    }
    const std::string json = JSONUtil::encode(deep);
    EXPECT_EQ(json.substr(0, 12), "[{\"k\":[[{\"k\"");
    EXPECT_EQ(ValueUtil::text(deep), json);
    EXPECT_EQ(FormEncoder::fieldText(deep), json);
    // Writing has no depth limit but reading does, so this text cannot be decoded again.
    EXPECT_THROW(JSONUtil::decode(json), JSONUtil::DecodeError);
    Value fields = Value::object();
    fields["v"] = std::move(deep);  // a copy would recurse
    EXPECT_EQ(FormEncoder::encode(fields), "v=" + FormEncoder::escape(json));
}
