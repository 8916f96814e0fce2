/*
 * Checks two rules of File on plain address strings: getFileType sorts an address into "text" or
 * "graphic", and packagePath turns it into a path relative to the packaged folder or gives
 * nullopt. The first two tests are tables, with the address printed when a row fails. The last one
 * needs real directories and links, so it points the shared packagedDir of Runtime at a temporary
 * folder and puts the old value back at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/files/File.h"
#include "platform/runtime/Runtime.h"
#include "support/TempDir.h"

namespace zolkavra {
namespace {

TEST(FileType, ByTheLastPartOfTheWholeAddress) {
    struct Case {
        std::string url, type;
    };
    // The type comes from what follows the last dot, in either letter case, so "pic.jpg?x=a.png"
    // is judged by "png". An address without a dot, or with an ending such as "swf", is "text".
    const std::vector<Case> cases = {
        {"data/lang/lang.xml", "text"},
        {"notes.TXT", "text"},
        {"https://h/a.json", "text"},
        {"https://h/item.png", "graphic"},
        {"https://h/ITEM.PNG", "graphic"},
        {"a.jpg", "graphic"},
        {"a.JPEG", "graphic"},
        {"anim.gif", "graphic"},
        {"https://h/sheet.png?v=3", "text"},   // the query counts: its last part is "png?v=3"
        {"https://h/lang.xml?v=1.2", "text"},  // judged by "2"
        {"https://h/pic.jpg?x=a.png", "graphic"},
        {"data/TARGET", "text"},
        {"https://host.example/path", "text"},
        {"", "text"},
        {"clip.swf", "text"},
    };
    for (const Case& c : cases) EXPECT_EQ(File::getFileType(c.url), c.type) << c.url;
}

TEST(FilePackagePath, StaysInsideTheDataFolder) {
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // A leading "./" and one leading "data/" are dropped, as are the query, the fragment, empty
    // parts and "." parts: "data//assets/./core.json" gives "assets/core.json". A ".." is refused
    // even in "lang/../lang.xml", which would stay inside. The explicit length 9 keeps the NUL
    // byte in the last row; without it the string would end at "TARGET".
    const std::vector<Case> cases = {
        {"data/TARGET", "TARGET"},
        {"./data/lang/lang.xml", "lang/lang.xml"},
        {"lang/lang.xml?v=1.0.0", "lang/lang.xml"},
        {"news/a.png#top", "news/a.png"},
        {"data//assets/./core.json", "assets/core.json"},
        {"sub/data/TARGET", "sub/data/TARGET"},
        {"/etc/passwd", std::nullopt},
        {"/data/TARGET", std::nullopt},
        {"data/../../etc/passwd", std::nullopt},
        {"lang/../lang.xml", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
        {"data", std::nullopt},
        {"./", std::nullopt},
        {std::string("TARGET\0/x", 9), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(File::packagePath(c.url), c.path) << c.url;
}

// Both links lie inside the package but lead out of it, one as a directory on the way and one as
// the file itself.
TEST(FilePackagePath, RefusesLinks) {
    test::TempDir package("zk-package");
    test::TempDir outside("zk-outside");
    const std::string old = platform::Runtime::get().packagedDir;
    platform::Runtime::get().packagedDir = package.path();
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(package.path()) / "lang");
    fs::create_directory_symlink(outside.path(), fs::path(package.path()) / "elsewhere");
    fs::create_symlink("/etc/hostname", fs::path(package.path()) / "lang" / "host.xml");

    EXPECT_EQ(File::packagePath("data/elsewhere/secret.xml"), std::nullopt);
    EXPECT_EQ(File::packagePath("data/lang/host.xml"), std::nullopt);
    EXPECT_EQ(File::packagePath("data/lang/lang.xml"), "lang/lang.xml");  // not there yet, but inside
    platform::Runtime::get().packagedDir = old;
}

}  // namespace
}  // namespace zolkavra
