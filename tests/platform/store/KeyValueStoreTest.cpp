#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/TempDataDir.h"
#include "platform/store/KeyValueStore.h"
#include "platform/core/PlatformLog.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using zolkavra::test::TempDataDir;

namespace {

mode_t modeOf(const std::string& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// The text of every value with its kind, so 1 and 1.0 differ.
std::string typed(const Value& v) {
    if (v.is_number_float()) return v.dump() + " real";
    if (v.is_number()) return v.dump() + " integer";
    return v.dump();
}

class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformLogSink([this](const std::string& level, const std::string& text) {
            warnings.push_back(level + " " + text);
        });
    }
    void TearDown() override { setPlatformLogSink(nullptr); }

    bool warned(const std::string& part) const {
        for (auto& w : warnings)
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
    std::string storeFile() const { return tmp.file("ZolKavra.db"); }

    // Writes a store with the given values and closes it.
    void makeStore(const Value& values) {
        KeyValueStore s;
        ASSERT_TRUE(s.open("ZolKavra"));
        for (auto& [k, v] : values.items()) s.set(k, v);
        ASSERT_TRUE(s.write());
    }

    TempDataDir tmp;
    std::vector<std::string> warnings;
};

}  // namespace

TEST_F(KeyValueStoreTest, TypedValuesComeBackAfterReopen) {
    Value values = {
        {"int", 42},
        {"negative", -7},
        {"big", 9007199254740993LL},
        {"whole real", 1.0},
        {"real", 0.1},
        {"zero", 0},
        {"false", false},
        {"true", true},
        {"empty text", ""},
        {"text", "سلام \"quoted\" \n line"},
        {"null", nullptr},
        {"list", {1, 2.5, "x", false, nullptr, Value::array()}},
        {"record", {{"z", 1}, {"a", {{"deep", {1.5, {{"k", "v"}}}}}}, {"empty", Value::object()}}},
    };
    makeStore(values);

    KeyValueStore s;
    ASSERT_TRUE(s.open("ZolKavra"));
    ASSERT_EQ(s.root().size(), values.size());
    auto it = s.root().begin();
    for (auto& [k, v] : values.items()) {
        EXPECT_EQ(it.key(), k) << "keys keep their first order";
        EXPECT_EQ(typed(*it), typed(v)) << k;
        ++it;
    }
    EXPECT_EQ(s.root(), values);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(KeyValueStoreTest, EditRemoveAndClearReachTheFile) {
    {
        KeyValueStore s;
        ASSERT_TRUE(s.open("ZolKavra"));
        s.set("a", 1);
        s.set("b", 2);
        s.edit("users")["u1"]["level"] = 3;
        ASSERT_TRUE(s.write());
        s.remove("b");
        s.remove("never there");
        s.edit("users")["u1"]["level"] = 4;
        ASSERT_TRUE(s.write());
        EXPECT_FALSE(s.hasPendingChanges());
    }
    KeyValueStore s;
    ASSERT_TRUE(s.open("ZolKavra"));
    EXPECT_EQ(s.root(), (Value{{"a", 1}, {"users", {{"u1", {{"level", 4}}}}}}));
    s.clear();
    s.set("after", true);
    ASSERT_TRUE(s.write());
    s.close();
    ASSERT_TRUE(s.open("ZolKavra"));
    EXPECT_EQ(s.root(), (Value{{"after", true}}));
}

TEST_F(KeyValueStoreTest, CloseWritesWhatIsPending) {
    {
        KeyValueStore s;
        ASSERT_TRUE(s.open("ZolKavra"));
        s.set("pending", "yes");
    }
    KeyValueStore s;
    ASSERT_TRUE(s.open("ZolKavra"));
    EXPECT_EQ(s.root(), (Value{{"pending", "yes"}}));
}

// Two stores on one file: each write carries only its own changed keys, so a key
// that one of them did not touch keeps what the other wrote.
TEST_F(KeyValueStoreTest, WritesOnlyTheChangedKeys) {
    KeyValueStore a, b;
    ASSERT_TRUE(a.open("ZolKavra"));
    a.set("k1", 1);
    a.set("k2", 1);
    ASSERT_TRUE(a.write());
    ASSERT_TRUE(b.open("ZolKavra"));
    b.set("k2", 2);
    ASSERT_TRUE(b.write());
    a.set("k1", 5);
    ASSERT_TRUE(a.write());
    a.close();
    b.close();
    KeyValueStore c;
    ASSERT_TRUE(c.open("ZolKavra"));
    EXPECT_EQ(c.root(), (Value{{"k1", 5}, {"k2", 2}}));
}

// A write that the disk refuses (here: the file size limit) changes nothing on disk
// and stays pending; the next write takes it along.
TEST_F(KeyValueStoreTest, AFailedWriteStaysPendingForTheNext) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        KeyValueStore s;
        if (!s.open("ZolKavra")) _exit(10);
        s.set("small", 1);
        if (!s.write()) _exit(11);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit low = old;
        low.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &low);
        s.set("big", std::string(1 << 20, 'x'));
        s.set("small", 2);
        if (s.write()) _exit(12);
        if (!s.hasPendingChanges()) _exit(13);
        setrlimit(RLIMIT_FSIZE, &old);
        s.set("later", true);
        if (!s.write()) _exit(14);
        _exit(0);  // no close: what write() said it saved must be on disk
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    KeyValueStore s;
    ASSERT_TRUE(s.open("ZolKavra"));
    EXPECT_EQ(s.root().at("small"), 2);
    EXPECT_EQ(s.root().at("big").get<std::string>().size(), 1u << 20);
    EXPECT_EQ(s.root().at("later"), true);
}

TEST_F(KeyValueStoreTest, FilesAndFolderArePrivateWhateverTheUmask) {
    mode_t old = umask(0);
    {
        KeyValueStore s;
        ASSERT_TRUE(s.open("ZolKavra"));
        s.set("x", 1);
        ASSERT_TRUE(s.write());
        EXPECT_EQ(modeOf(tmp.data()), 0700u);
        EXPECT_EQ(modeOf(storeFile()), 0600u);
        EXPECT_EQ(modeOf(storeFile() + "-wal"), 0600u);
        EXPECT_EQ(modeOf(storeFile() + "-shm"), 0600u);
    }
    umask(old);
    // A file left readable by others is tightened at the next start.
    chmod(storeFile().c_str(), 0644);
    KeyValueStore s;
    ASSERT_TRUE(s.open("ZolKavra"));
    EXPECT_EQ(modeOf(storeFile()), 0600u);
    EXPECT_EQ(s.root(), (Value{{"x", 1}}));
}

TEST_F(KeyValueStoreTest, NamesCannotLeaveTheDataFolder) {
    const std::string names[] = {"../evil", "..", ".", "/tmp/zk-evil", "a/b", "a\\b", "~", std::string("x\0y", 3),
                                 "名前", "ZolKavra "};
    for (const std::string& name : names) {
        KeyValueStore s;
        EXPECT_TRUE(s.open(name)) << name;
        EXPECT_EQ(std::filesystem::path(s.filePath()).parent_path(), tmp.data()) << name;
        s.set("name", name);
        EXPECT_TRUE(s.write()) << name;
    }
    EXPECT_EQ(KeyValueStore::fileNameFor("../evil"), "%2E%2E%2Fevil.db");
    EXPECT_EQ(KeyValueStore::fileNameFor("ZolKavra"), "ZolKavra.db");
    // Every name has a file of its own, all in the data folder, nothing beside it.
    EXPECT_EQ(tmp.filesStartingWith("").size(), std::size(names));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.root()), {}), 1);
    EXPECT_FALSE(std::filesystem::exists("/tmp/zk-evil.db"));
}

TEST_F(KeyValueStoreTest, UnusableNamesRunInMemory) {
    for (const std::string& name : {std::string(), std::string(100, '/')}) {
        KeyValueStore s;
        EXPECT_FALSE(s.open(name));
        EXPECT_TRUE(s.isOpen());
        EXPECT_FALSE(s.isPersistent());
        s.set("x", 1);
        EXPECT_EQ(s.root().at("x"), 1);
        EXPECT_FALSE(s.write());
    }
    EXPECT_TRUE(warned("refused the store name"));
    EXPECT_TRUE(tmp.filesStartingWith("").empty());
}

namespace {

void patch(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::string data = TempDataDir::read(path);
    data.replace(offset, bytes.size(), bytes);
    TempDataDir::write(path, data);
}

struct Damage {
    const char* what;
    void (*apply)(const std::string& path);
};

}  // namespace

// Whatever lies in the store's place, the app gets a working store; what was there
// is kept beside it under a ".corrupt-" name and reported.
TEST_F(KeyValueStoreTest, AFileThatIsNoStoreIsSetAside) {
    const Damage cases[] = {
        {"garbage bytes", [](const std::string& p) { TempDataDir::write(p, std::string(5000, '\x5a') + "junk"); }},
        {"SQLite of another app", [](const std::string& p) { patch(p, 68, std::string("\0\0\0\1", 4)); }},
        {"newer layout", [](const std::string& p) { patch(p, 60, std::string("\0\0\0\7", 4)); }},
        {"damaged pages", [](const std::string& p) { patch(p, 4096 + 8, std::string(2000, '\xff')); }},
        {"a folder", [](const std::string& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tmp.data());
        warnings.clear();
        Value many = Value::object();
        for (int i = 0; i < 300; ++i) many["key" + std::to_string(i)] = std::string(50, 'a' + i % 26);
        makeStore(many);
        c.apply(storeFile());
        std::string before = std::filesystem::is_regular_file(storeFile()) ? TempDataDir::read(storeFile()) : "";

        KeyValueStore s;
        ASSERT_TRUE(s.open("ZolKavra"));
        EXPECT_TRUE(s.root().empty());
        EXPECT_TRUE(warned("set aside")) << (warnings.empty() ? "" : warnings[0]);
        auto aside = tmp.filesStartingWith("ZolKavra.db.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        if (!before.empty()) {
            EXPECT_EQ(TempDataDir::read(tmp.file(aside[0])), before);
        }

        s.set("fresh", 1);
        ASSERT_TRUE(s.write());
        s.close();
        ASSERT_TRUE(s.open("ZolKavra"));
        EXPECT_EQ(s.root(), (Value{{"fresh", 1}}));
    }
}

TEST_F(KeyValueStoreTest, AnUnreadableValueIsDroppedAndTheRestKept) {
    makeStore({{"good", 1}, {"bad", "zqzqzqzqzqzq"}, {"also good", {true}}});
    std::string data = TempDataDir::read(storeFile());
    auto at = data.find("\"zqzqzqzqzqzq\"");
    ASSERT_NE(at, std::string::npos);
    patch(storeFile(), at, "{");

    {
        KeyValueStore s;
        ASSERT_TRUE(s.open("ZolKavra"));
        EXPECT_EQ(s.root(), (Value{{"good", 1}, {"also good", {true}}}));
        EXPECT_TRUE(warned("dropped the unreadable value of \"bad\""));
        EXPECT_TRUE(tmp.filesStartingWith("ZolKavra.db.corrupt-").empty());
    }
    // The row went with that run's write, so the next start is clean.
    warnings.clear();
    KeyValueStore s;
    ASSERT_TRUE(s.open("ZolKavra"));
    EXPECT_EQ(s.root().size(), 2u);
    EXPECT_TRUE(warnings.empty());
}

namespace {

// Makes `path` (a folder or a file) really unwritable for this process, root included:
// a read-only bind mount over it in a mount namespace of the process's own (through a
// user namespace when the process may not make one directly), or, for a user other
// than root, its mode. False when neither is possible here.
bool makeUnwritable(const std::string& path) {
    auto bindReadOnly = [&] {
        if (unshare(CLONE_NEWNS) != 0) {
            const uid_t uid = geteuid();
            const gid_t gid = getegid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
            TempDataDir::write("/proc/self/setgroups", "deny");
            TempDataDir::write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            TempDataDir::write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    };
    if (!bindReadOnly() && geteuid() != 0) chmod(path.c_str(), std::filesystem::is_directory(path) ? 0500 : 0400);
    return access(path.c_str(), W_OK) != 0;
}

constexpr int CANNOT_SHOW = 77;

// Runs `body` in a child for which `path` is unwritable, and hands back what it reported.
template <class F>
std::optional<Value> withUnwritable(const std::string& path, F body) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!makeUnwritable(path)) _exit(CANNOT_SHOW);
        std::string report = body().dump();
        if (write(fds[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Where the child had to change the mode, the store's own mode comes back.
    chmod(path.c_str(), std::filesystem::is_directory(path) ? 0700 : 0600);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_SHOW) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Value("child failed");
    return Value::parse(out, nullptr, false);
}

}  // namespace

// A store on a disk that cannot be written (a read-only folder or file) is still read:
// the player keeps their language and id; writes fail with a logged error and the
// changes live in memory for the run, the file untouched.
TEST_F(KeyValueStoreTest, AStoreThatCannotBeWrittenIsReadAndRefusesWrites) {
    const Value values = {{"userLanguage", "fa"}, {"userId", 12}, {"users", {{"u12", {{"myLevel", 4}}}}}};
    struct Case {
        const char* name;
        bool killed;       // the last run ended without closing: its changes sit in the WAL
        bool folderOnly;   // the folder is unwritable, not the file itself
    };
    const Case cases[] = {
        {"read-only folder, closed store", false, true},
        {"read-only folder, last run killed", true, true},
        {"read-only file, closed store", false, false},
        {"read-only file, last run killed", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tmp.data());
        if (c.killed) {
            ASSERT_EQ(test::inChild([&] {
                          KeyValueStore s;
                          s.open("ZolKavra");
                          for (auto& [k, v] : values.items()) s.set(k, v);
                          _exit(s.write() ? 0 : 1);  // no close
                      }),
                      0);
            ASSERT_TRUE(std::filesystem::exists(storeFile() + "-wal"));
        } else {
            makeStore(values);
        }
        const std::string before = TempDataDir::read(storeFile());
        auto report = withUnwritable(c.folderOnly ? tmp.data() : storeFile(), [&] {
            std::vector<std::string> lines;
            setPlatformLogSink([&](const std::string& level, const std::string& text) {
                lines.push_back(level + " " + text);
            });
            KeyValueStore s;
            Value r;
            r["persistent"] = s.open("ZolKavra");
            r["readOnly"] = s.isReadOnly();
            r["read"] = s.root();
            s.set("userLanguage", "en");
            r["written"] = s.write();
            r["kept"] = s.root().at("userLanguage");
            s.set("userId", 13);
            r["written again"] = s.write();
            s.close();
            r["log"] = lines;
            return r;
        });
        if (!report) GTEST_SKIP() << "no way to make a file unwritable for this process here";
        ASSERT_TRUE(report->is_object()) << *report;
        EXPECT_EQ((*report)["persistent"], true);
        EXPECT_EQ((*report)["readOnly"], true);
        EXPECT_EQ((*report)["read"], values);
        EXPECT_EQ((*report)["written"], false);
        EXPECT_EQ((*report)["kept"], "en");
        EXPECT_EQ((*report)["written again"], false);
        std::string log;
        for (const Value& line : (*report)["log"]) log += line.get<std::string>() + "\n";
        // One error for the cause, not one for every refused write.
        EXPECT_NE(log.find("Error [KeyValueStore] cannot write"), std::string::npos) << log;
        EXPECT_EQ(log.find("Error", log.find("Error") + 1), std::string::npos) << log;
        EXPECT_NE(log.find("cannot be written; the store \"ZolKavra\" is read"), std::string::npos) << log;
        EXPECT_EQ(log.find("\" is kept in memory only"), std::string::npos) << log;
        EXPECT_EQ(TempDataDir::read(storeFile()), before);
        KeyValueStore s;
        ASSERT_TRUE(s.open("ZolKavra"));
        EXPECT_EQ(s.root(), values);
    }
}
