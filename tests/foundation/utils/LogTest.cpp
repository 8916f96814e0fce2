/*
 * Checks the log through the lines it leaves behind: their level and time stamp, how arguments of
 * many types turn into text, the length of the buffer, its listeners and its way to the clipboard.
 * A hand-driven clock and a stage fix the time, so whole lines can be compared. Several tests read
 * the buffer from index 0 or expect it to be empty at first, so they depend on starting with no
 * earlier lines.
 */
#include <gtest/gtest.h>

#include "foundation/timer/Updater.h"
#include "foundation/utils/Log.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/display/Stage.h"

using namespace zolkavra;

namespace {

// 2023-11-14 14:03:07.045 UTC; the tests run with TZ=UTC.
constexpr double AT = 1699970587045.0;

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One second short of AT, because the advance below adds 1000 ms.
        platform::setClock(std::make_shared<platform::ManualClock>(0, AT - 1000));
        stage = platform::Stage::create(480, 800);
        Updater::init(stage);
        stage->advance(1000);  // the app clock now reads AT
    }

    // The message part of a line: after "Level:[hh:mm:ss-mmm]".
    static std::string message(const std::string& line) { return line.substr(line.find(']') + 1); }

    std::shared_ptr<platform::Stage> stage;
};

}  // namespace

TEST_F(LogTest, LineIsLevelStampAndMessage) {
    Log::debug("[Config::_load]", "{\"a\":1}");
    Log::add("plain");
    Log::add(Value("a value"), Log::LEVEL_WARNING);
    // 1001 ms moves both the seconds and the milliseconds: 07-045 becomes 08-046.
    stage->advance(1001);
    Log::error("later");
    EXPECT_EQ(Log::buffer()[0], "Debug:[14:03:07-045][Config::_load]|{\"a\":1}");
    EXPECT_EQ(Log::buffer()[1], "Info:[14:03:07-045]plain");
    EXPECT_EQ(Log::buffer()[2], "Warning:[14:03:07-045]a value");
    EXPECT_EQ(Log::buffer()[3], "Error:[14:03:08-046]later");
}

TEST_F(LogTest, ArgumentsBecomeTextJoinedByBars) {
    auto logged = [](const auto&... args) {
        Log::info(args...);
        // The text is cut after the first bracket, which closes the stamp, so a tag such as [A::b]
        // stays in the message.
        return message(Log::buffer().back());
    };
    EXPECT_EQ(logged("[A::b]", nullptr, 3), "[A::b]|null|3");
    // A null Value and undefined stay distinct in the text.
    EXPECT_EQ(logged(Value(), Log::undefined), "null|undefined");
    EXPECT_EQ(logged(true, false, 2.5, 2.0, -7LL, 'c'), "true|false|2.5|2|-7|c");
    EXPECT_EQ(logged(std::string("s"), Value("v"), Value(4), Value(nullptr)), "s|v|4|null");
    // A call without arguments still adds a line; otherwise the one from the call before would be
    // read here.
    EXPECT_EQ(logged(), "");
}

// A record or list is written by its generic text, never as its content: the log goes
// out with every error report.
TEST_F(LogTest, RecordsAndListsAreNamedNotWrittenOut) {
    const Value secret = {{"login", "ana"}, {"password", "hunter2"}};
    struct Case {
        const char* name;
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {"record", secret, "[object Object]"},
        {"empty record", Value::object(), "[object Object]"},
        {"record in a record", Value{{"answer", secret}}, "[object Object]"},
        {"list", Value{1, "hunter2"}, "[object Array]"},
        {"empty list", Value::array(), "[object Array]"},
        {"list of records", Value::array({secret, secret}), "[object Array]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log::debug("[A::b]", c.value, 1);
        EXPECT_EQ(message(Log::buffer().back()), std::string("[A::b]|") + c.text + "|1");
        Log::add(c.value, Log::LEVEL_INFO);
        EXPECT_EQ(message(Log::buffer().back()), c.text);
        // Searches the whole buffer, so content written by an earlier case would show up too.
        EXPECT_EQ(Log::bufferToString().find("hunter2"), std::string::npos);
    }
}

TEST_F(LogTest, BufferKeepsTheLatest399Lines) {
    int seen = 0;
    // Held in a variable because remove needs the same listener that was added. It runs once the
    // line is already the last in the buffer.
    Fn<void(const std::string&)> listener = [&](const std::string& line) {
        ++seen;
        EXPECT_EQ(line, Log::buffer().back());
    };
    Log::added().add(listener);
    // One line more than fits: "1" falls out and "2" becomes the oldest.
    for (int i = 1; i <= 400; ++i) Log::debug(i);
    Log::added().remove(listener);
    EXPECT_EQ(seen, 400);
    ASSERT_EQ(Log::buffer().size(), 399u);
    EXPECT_EQ(message(Log::buffer().front()), "2");
    EXPECT_EQ(message(Log::buffer().back()), "400");
    // Goes in as it stands, without level or stamp, yet pushes out the oldest line like the
    // others.
    Log::addString("complete line");
    ASSERT_EQ(Log::buffer().size(), 399u);
    EXPECT_EQ(message(Log::buffer().front()), "3");
    EXPECT_EQ(Log::buffer().back(), "complete line");
}

TEST_F(LogTest, BufferTextAndClipboard) {
    EXPECT_EQ(Log::bufferToString(), "");
    Log::addString("one");
    Log::addString("two");
    EXPECT_EQ(Log::bufferToString(), "one\ntwo");
    Log::copyBufferToClipboard();
    EXPECT_EQ(platform::Runtime::get().clipboardText(), "one\ntwo");
}

TEST_F(LogTest, PlatformReportsLandInTheLog) {
    // Reported with no sink set, this is held back and comes first once the sink is installed.
    platform::platformWarning("[Assets] kept before the sink");
    Log::installPlatformSink();
    platform::platformError("[Runtime] broke");
    ASSERT_EQ(Log::buffer().size(), 2u);
    EXPECT_EQ(Log::buffer()[0], "Warning:[14:03:07-045][Assets] kept before the sink");
    EXPECT_EQ(Log::buffer()[1], "Error:[14:03:07-045][Runtime] broke");
    // The sink is shared by the whole process, so it is taken out again here.
    platform::setPlatformLogSink(nullptr);
}
