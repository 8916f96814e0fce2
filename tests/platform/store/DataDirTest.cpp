/*
 * Checks where the data folder is placed and how it is created. The tests set the inputs that
 * decide the path, Runtime's dataDir and two environment variables, then ask DataDir for the path
 * or have it made.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/TempDataDir.h"
#include "platform/store/DataDir.h"
#include "platform/runtime/Runtime.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

struct Where {
    const char* dataDir;
    const char* xdg;  // null: unset
    const char* home;
    const char* expected;
};

mode_t modeOf(const std::string& p) {
    // Zeroed first, so a path that cannot be read gives mode 0 and fails the comparison.
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(DataDir, PathFollowsLauncherThenXdgThenHome) {
    const Where cases[] = {
        {"/srv/zk", "/x/share", "/home/a", "/srv/zk"},
        {"", "/x/share", "/home/a", "/x/share/zolkavra"},
        {"", "relative/share", "/home/a", "/home/a/.local/share/zolkavra"},  // relative XDG paths are ignored
        {"", "", "/home/a", "/home/a/.local/share/zolkavra"},
        {"", nullptr, "/home/b", "/home/b/.local/share/zolkavra"},
    };
    for (const auto& c : cases) {
        Runtime::get().dataDir = c.dataDir;
        // setenv needs a real string, so a null row removes the variable; an empty one is a case
        // of its own.
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(DataDir::path(), c.expected) << c.dataDir << " " << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(DataDir, EnsureMakesPrivateFoldersWhateverTheUmask) {
    test::TempDataDir tmp;
    // With no umask, the mode asked for is the mode the folder gets, so loose permissions would
    // show.
    mode_t old = umask(0);
    Runtime::get().dataDir.clear();
    setenv("XDG_DATA_HOME", (tmp.root() + "/deep/share").c_str(), 1);
    std::string error;
    std::string dir = DataDir::ensure(&error);
    umask(old);
    EXPECT_EQ(dir, tmp.root() + "/deep/share/zolkavra");
    EXPECT_EQ(error, "");
    EXPECT_EQ(modeOf(dir), 0700u);
    // Parent folders made on the way must be private as well.
    EXPECT_EQ(modeOf(tmp.root() + "/deep"), 0700u);
}

TEST(DataDir, EnsureReportsAFolderItCannotMake) {
    test::TempDataDir tmp;
    test::TempDataDir::write(tmp.root() + "/file", "x");
    // A path below a regular file cannot be created by any user, root included, so this fails
    // wherever the tests run.
    Runtime::get().dataDir = tmp.root() + "/file/sub";
    std::string error;
    EXPECT_EQ(DataDir::ensure(&error), "");
    EXPECT_NE(error, "");
}
