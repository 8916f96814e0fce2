// A folder read in the background gives what reading it at once gives: every good asset,
// the later file by name winning a name two files give (whichever was parsed first), and
// each fault reported with its place, on the app's thread, once the file is taken in.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AssetsSupport.h"
#include "platform/assets/AssetNode.h"
#include "platform/display/MovieClip.h"

using namespace zolkavra::platform;

namespace {

class AssetsPreload : public AssetsTest {
protected:
    void SetUp() override {
        AssetsTest::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) / ("preload-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // a.json is by far the biggest, so it is parsed last, after b.json that follows it.
        std::string big = R"({"mcShared": {"totalFrames": 1}, "mcA": {})";
        for (int i = 0; i < 3000; ++i) big += ", \"mcFill" + std::to_string(i) + R"(": {"kind": "sprite", "x": 1})";
        write("a.json", big + "}");
        write("b.json", R"({"mcShared": {"totalFrames": 2}, "mcB": {}})");
        write("c.json", R"({"mcC": {"kind": "sprite", "x": "oops"}})");
        write("d.json", R"({"mcD": )");
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        AssetsTest::TearDown();
    }
    void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }

    std::filesystem::path dir;
};

}  // namespace

TEST_F(AssetsPreload, GivesWhatAReadAtOnceGivesAndReportsOnTheAppsThread) {
    const auto app = std::this_thread::get_id();
    std::vector<std::thread::id> reportedOn;
    setPlatformLogSink([&](const std::string& level, const std::string& text) {
        reports.push_back(level + ": " + text);
        reportedOn.push_back(std::this_thread::get_id());
    });
    Assets::preloadDirectory(dir.string());
    // The first look-up takes in what it needs; a name that no file gives waits for all.
    ASSERT_NE(Assets::create<MovieClip>("mcB"), nullptr);
    EXPECT_EQ(Assets::create<MovieClip>("mcShared")->totalFrames(), 2) << "the later file wins";
    EXPECT_FALSE(Assets::has("mcNone"));
    EXPECT_EQ(Assets::names().size(), 3003u);
    EXPECT_TRUE(Assets::has("mcFill2999"));
    EXPECT_FALSE(Assets::has("mcC"));
    EXPECT_EQ(Assets::create<MovieClip>("mcShared")->totalFrames(), 2) << "still, with every file taken in";

    std::string all = allReports();
    EXPECT_NE(all.find((dir / "c.json").string() + ": mcC/x: expected a number"), std::string::npos) << all;
    EXPECT_NE(all.find((dir / "d.json").string() + ":1:"), std::string::npos) << all;
    EXPECT_NE(all.find((dir / "b.json").string() + ": mcShared replaces the one from " + (dir / "a.json").string()),
              std::string::npos)
        << all;
    for (auto id : reportedOn) EXPECT_EQ(id, app);

    // What is read afterwards replaces what the background read.
    Assets::loadText(R"({"mcShared": {"totalFrames": 3}})", "later");
    EXPECT_EQ(Assets::create<MovieClip>("mcShared")->totalFrames(), 3);
}

TEST_F(AssetsPreload, AFolderThatCannotBeReadIsReportedAtOnce) {
    Assets::preloadDirectory((dir / "missing").string());
    ASSERT_EQ(reports.size(), 1u) << allReports();
    EXPECT_NE(reports[0].find("[Assets::loadDirectory] cannot read"), std::string::npos);
    EXPECT_FALSE(Assets::has("mcA")) << "nothing read, and nothing read instead";
}
