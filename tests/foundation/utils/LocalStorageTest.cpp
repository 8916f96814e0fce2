/*
 * Checks the static LocalStorage calls: global options, options kept per user, and what is on disk
 * afterwards. Setup opens a named store in a temporary directory, and calls made before it neither
 * store nor create anything. User options live in the global record users, under u and the id, so
 * the current user id decides which entry is read or written. Several tests run part of their work
 * in a child process, to see what another run finds on disk. The last one kills a writer midway
 * and examines what it left.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ChildProcess.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "support/TempDataDir.h"

using namespace zolkavra;
using zolkavra::test::inChild;
using zolkavra::test::TempDataDir;

namespace {

// The directory is a fixture member, so it exists before the test body calls setup and is a new
// one for each test.
class LocalStorageTest : public ::testing::Test {
protected:
    TempDataDir tmp;
};

}  // namespace

TEST_F(LocalStorageTest, ClosedUntilSetup) {
    EXPECT_FALSE(LocalStorage::isReady());
    LocalStorage::setGlobalOption("x", 1);
    EXPECT_EQ(LocalStorage::getGlobalOption("x", 5), 5);
    EXPECT_EQ(LocalStorage::currentUserId(), 0);
    EXPECT_TRUE(tmp.filesStartingWith("").empty());
    LocalStorage::setup("ZolKavra");
    EXPECT_TRUE(LocalStorage::isReady());
    // The write made before setup was dropped, not held back for later: the default still comes
    // out.
    EXPECT_EQ(LocalStorage::getGlobalOption("x", 5), 5);
    // A new store already holds an empty users record, made by setup.
    EXPECT_EQ(LocalStorage::getGlobalOption("users"), Value::object());
}

TEST_F(LocalStorageTest, OnlyTheFirstSetupCounts) {
    LocalStorage::setup("ZolKavra");
    LocalStorage::setup("Other");
    LocalStorage::setGlobalOption("x", 1);
    EXPECT_TRUE(tmp.filesStartingWith("Other").empty());
    EXPECT_EQ(LocalStorage::getGlobalOption("x"), 1);
    EXPECT_FALSE(tmp.filesStartingWith("ZolKavra.db").empty());
}

TEST_F(LocalStorageTest, NullAndAbsentGiveTheDefaultOtherValuesAsStored) {
    LocalStorage::setup("ZolKavra");
    // A stored null reads like a missing key and gives the default 5. Zero, false and an empty
    // list are values in their own right and must come back unchanged.
    const std::pair<Value, Value> cases[] = {
        {nullptr, 5}, {0, 0}, {false, false}, {"", ""}, {0.0, 0.0}, {Value::array(), Value::array()},
    };
    for (const auto& [stored, expected] : cases) {
        LocalStorage::setGlobalOption("x", stored);
        EXPECT_EQ(LocalStorage::getGlobalOption("x", 5), expected) << stored;
    }
    LocalStorage::deleteGlobalOption("x");
    EXPECT_EQ(LocalStorage::getGlobalOption("x", 5), 5);
    EXPECT_EQ(LocalStorage::getGlobalOption("x"), nullptr);
}

TEST_F(LocalStorageTest, ReadsAreCopiesWrittenBackWithTheSetter) {
    LocalStorage::setup("ZolKavra");
    LocalStorage::setGlobalOption("videoStats", {{"HomePage", 1}});
    Value stats = LocalStorage::getGlobalOption("videoStats");
    // Changes the copy alone; the store still says 1 until the copy is set again.
    stats["HomePage"] = 2;
    EXPECT_EQ(LocalStorage::getGlobalOption("videoStats")["HomePage"], 1);
    LocalStorage::setGlobalOption("videoStats", stats);
    EXPECT_EQ(LocalStorage::getGlobalOption("videoStats")["HomePage"], 2);
}

TEST_F(LocalStorageTest, UserOptionsNeedACurrentUser) {
    LocalStorage::setup("ZolKavra");
    // With no current user the write is dropped, not filed under id 0, so users stays empty below.
    LocalStorage::setUserOption("myLevel", 3);
    EXPECT_EQ(LocalStorage::getUserOption("myLevel", 7), 7);
    EXPECT_EQ(LocalStorage::getGlobalOption("users"), Value::object());

    LocalStorage::setCurrentUserId(12);
    // The current id is itself a global option, which is how it can survive a restart.
    EXPECT_EQ(LocalStorage::getGlobalOption("userId"), 12);
    LocalStorage::setUserOption("myLevel", 3);
    LocalStorage::setUserOption("viewedMissions", {4, 5});
    LocalStorage::setCurrentUserId(34);
    EXPECT_EQ(LocalStorage::getUserOption("myLevel", 7), 7);
    LocalStorage::setUserOption("myLevel", 9);
    // Deleting a key the user does not have leaves the rest of the record as it was.
    LocalStorage::deleteUserOption("nothing");
    LocalStorage::setCurrentUserId(12);
    EXPECT_EQ(LocalStorage::getUserOption("myLevel", 7), 3);
    LocalStorage::deleteUserOption("myLevel");
    EXPECT_EQ(LocalStorage::getUserOption("myLevel", 7), 7);
    EXPECT_EQ(LocalStorage::getGlobalOption("users"),
              (Value{{"u12", {{"viewedMissions", {4, 5}}}}, {"u34", {{"myLevel", 9}}}}));
}

TEST_F(LocalStorageTest, ResetEmptiesEverything) {
    LocalStorage::setup("ZolKavra");
    LocalStorage::setGlobalOption("_trusted", true);
    LocalStorage::setCurrentUserId(12);
    LocalStorage::setUserOption("myLevel", 3);
    LocalStorage::reset();
    EXPECT_EQ(LocalStorage::currentUserId(), 0);
    EXPECT_EQ(LocalStorage::getGlobalOption("_trusted", false), false);
    // Reset removes even the users record that setup had made, so the setUserOption below has to
    // create it again.
    EXPECT_EQ(LocalStorage::getGlobalOption("users"), nullptr);
    LocalStorage::setCurrentUserId(5);
    LocalStorage::setUserOption("myLevel", 1);
    EXPECT_EQ(LocalStorage::getGlobalOption("users"), (Value{{"u5", {{"myLevel", 1}}}}));
    // And the file agrees.
    EXPECT_EQ(inChild([] {
                  LocalStorage::setup("ZolKavra");
                  // The exit code tells which check failed: 1 when the old flag is still there, 2
                  // when the new level is missing.
                  if (LocalStorage::getGlobalOption("_trusted") != nullptr) _exit(1);
                  if (LocalStorage::getUserOption("myLevel") != 1) _exit(2);
              }),
              0);
}

// The whole store goes into the log, all but the device id, which stays in the store.
TEST_F(LocalStorageTest, DumpLogsTheWholeStoreButTheDeviceId) {
    LocalStorage::setup("ZolKavra");
    LocalStorage::dump();
    EXPECT_EQ(Log::buffer().back().substr(0, 6), "Debug:");
    LocalStorage::setGlobalOption("deviceId", "d-7f3a9c");
    LocalStorage::setGlobalOption("userLanguage", "fa");
    LocalStorage::setCurrentUserId(5);
    LocalStorage::setUserOption("myLevel", 3);
    LocalStorage::dump();
    const std::string& line = Log::buffer().back();
    // Cuts after the first closing bracket, so the comparison starts at the method's own tag. The
    // keys stand in the order they were added: users from setup, then the language, then the user
    // id.
    EXPECT_EQ(line.substr(line.find(']') + 1),
              R"([LocalStorage::dump]|{"users":{"u5":{"myLevel":3}},"userLanguage":"fa","userId":5})");
    // Searches the whole log, so a setter that logged the device id would fail here too.
    EXPECT_EQ(Log::bufferToString().find("d-7f3a9c"), std::string::npos);
    EXPECT_EQ(LocalStorage::getGlobalOption("deviceId"), "d-7f3a9c");
}

// Every write is on disk when the setter returns: a child writes and ends without
// closing, and a new run reads each value back with its type.
TEST_F(LocalStorageTest, ValuesSurviveARestartWithTheirTypes) {
    const Value health = {{"runs", 3}, {"avg", 12.5}, {"ok", true}, {"last", {{"at", 1.0}, {"tags", {"a", nullptr}}}}};
    ASSERT_EQ(inChild([&] {
                  LocalStorage::setup("ZolKavra");
                  LocalStorage::setGlobalOption("health", health);
                  LocalStorage::setGlobalOption("userLanguage", "fa");
                  LocalStorage::setCurrentUserId(77);
                  LocalStorage::setUserOption("chattext_enabled", false);
              }),
              0);
    LocalStorage::setup("ZolKavra");
    Value back = LocalStorage::getGlobalOption("health");
    EXPECT_EQ(back, health);
    // The equality above does not cover this, since the JSON library treats 1 and 1.0 as equal.
    // The store has to write a whole double so that it reads back as a double, unlike
    // JSONUtil::encode, which writes 3.0 as 3.
    EXPECT_TRUE(back["last"]["at"].is_number_float());
    EXPECT_TRUE(back["runs"].is_number_integer());
    EXPECT_EQ(LocalStorage::getGlobalOption("userLanguage"), "fa");
    EXPECT_EQ(LocalStorage::currentUserId(), 77);
    EXPECT_EQ(LocalStorage::getUserOption("chattext_enabled", true), false);
}

// A child writes as fast as it can and is killed at some moment; the next run finds
// a store that opens, with a record from one whole write, at least as new as the
// last write the child reported finished.
TEST_F(LocalStorageTest, AKillMidWriteLeavesAWholeStore) {
    // Sizes up to a few pages, so a record spans overflow pages that a torn write would mix.
    auto payload = [](std::int64_t n) { return std::string(100 + n * 7919 % 12000, static_cast<char>('a' + n % 26)); };
    std::int64_t next = 1;
    for (int round = 0; round < 4; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            LocalStorage::setup("ZolKavra");
            // Has no end of its own: the child runs until it is killed, or exits with 1 when the
            // pipe fails.
            for (std::int64_t n = next;; ++n) {
                LocalStorage::setGlobalOption("rec", {{"n", n}, {"payload", payload(n)}, {"half", n / 2.0}});
                LocalStorage::setGlobalOption("counter", n);
                // Reported after both setters have returned, so a number the parent reads stands
                // for a finished write. Reporting earlier would make the check for lost writes
                // fail wrongly.
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(1);
            }
        }
        // The parent must drop its copy of the write end; otherwise read would wait forever, not
        // report the end, if the child died early.
        close(fds[1]);
        // Kill it at a different point of its run each round.
        std::int64_t reported = 0, n = 0;
        // Numbers rise by one, so the loop stops exactly here: at 21 in the first round, and at
        // 1021 + 20 + 37 = 1078 in the second.
        const std::int64_t until = next + 20 + round * 37;
        while (reported < until && read(fds[0], &n, sizeof n) == sizeof n) reported = n;
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone before the store is opened again, and collects the
        // status that tells a kill from an exit of its own.
        waitpid(pid, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_GE(reported, until);

        ASSERT_EQ(inChild([&] {
                      LocalStorage::setup("ZolKavra");
                      Value rec = LocalStorage::getGlobalOption("rec");
                      if (!rec.is_object() || !rec["n"].is_number_integer()) _exit(2);
                      std::int64_t stored = rec["n"].get<std::int64_t>();
                      // A larger number is fine, because the child may have gone on writing after
                      // the last report that was read.
                      if (stored < reported) _exit(3);  // a finished write was lost
                      // Payload and half are worked out again from the stored number, so a record
                      // mixed from two writes shows. For n = 1 the payload is 8,019 times the
                      // letter b.
                      if (rec["payload"] != payload(stored) || rec["half"] != stored / 2.0) _exit(4);
                      std::int64_t counter = LocalStorage::getGlobalOption("counter", -1).get<std::int64_t>();
                      // The counter is written after the record, so a kill between the two leaves
                      // it one behind: record 25 with counter 24.
                      if (counter != stored && counter != stored - 1) _exit(5);
                  }),
                  0)
            << "round " << round;
        EXPECT_TRUE(tmp.filesStartingWith("ZolKavra.db.corrupt").empty());
        // Leaves a gap for writes that the killed child finished beyond the last report.
        next = reported + 1000;
    }
}
