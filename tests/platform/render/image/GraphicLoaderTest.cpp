/*
 * Checks how graphics are loaded from packaged files and built from clip descriptions. The fixture
 * points the shared Runtime at a temporary folder, writes files there and collects the loader's
 * two callbacks in lists. Answers are posted, so a test calls load, then runPosted, and only then
 * looks at the lists. The build tests skip the loader and pass JSON straight to
 * GraphicLoader::build, whose assets land in the shared Assets registry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/render/image/PngWriter.h"
#include "platform/assets/Assets.h"
#include "platform/display/Bitmap.h"
#include "platform/render/GraphicLoader.h"
#include "platform/display/MovieClip.h"
#include "platform/runtime/Runtime.h"
#include "support/TempDir.h"

namespace zolkavra::platform {
namespace {

using test::PngWriter;

// The comment line inside the JSON is part of the test data, so the reader has to accept it. The
// panel stands first because build returns the first asset.
const char* NEWS_CLIP = R"({
  // a news panel sent by the server
  "mcNewsPanel": {"kind": "clip", "width": 200, "height": 100, "fill": "#224466",
                  "children": [{"name": "tf", "kind": "text", "width": 180}]},
  "mcNewsBadge": {"kind": "shape", "width": 10, "height": 10, "fill": "#ff0000"}
})";

// Loads from a package of the test's own, and records what the loader says.
class GraphicLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runtime is shared by the whole process, so the old folder is kept and put back in
        // TearDown; otherwise later tests would look in this test's package.
        oldPackage = Runtime::get().packagedDir;
        Runtime::get().packagedDir = package.path();
        loader.onComplete.add([this](const DisplayObjectPtr& d) { loaded.push_back(d); });
        loader.onIOError.add([this](const std::string& msg, int code) { errors.emplace_back(msg, code); });
    }
    void TearDown() override { Runtime::get().packagedDir = oldPackage; }

    void put(const std::string& path, const std::string& bytes) {
        const auto full = std::filesystem::path(package.path()) / path;
        std::filesystem::create_directories(full.parent_path());
        // Binary mode keeps the line-end bytes of the PNG signature unchanged. The stream is a
        // temporary that closes at the end of this statement, so the file is complete before load
        // reads it.
        std::ofstream(full, std::ios::binary) << bytes;
    }

    test::TempDir package{"zk-package"};
    std::string oldPackage;
    GraphicLoader loader;
    std::vector<DisplayObjectPtr> loaded;
    std::vector<std::pair<std::string, int>> errors;
};

TEST_F(GraphicLoaderTest, PackagedImageAnswersOnTheNextFrameAsABitmap) {
    put("news/a.png", PngWriter::solidRgba(3, 2, 0xFF00FF00));
    loader.load("news/a.png");
    EXPECT_TRUE(loader.running());
    EXPECT_TRUE(loaded.empty());  // never from inside load
    Runtime::get().runPosted();
    ASSERT_EQ(loaded.size(), 1u);
    auto bmp = std::dynamic_pointer_cast<Bitmap>(loaded[0]);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->bitmapData()->width(), 3);
    // Pixel (2, 1) is the last one of the 3 by 2 image, so the check reaches the far end of the
    // pixel data.
    EXPECT_EQ(bmp->bitmapData()->getPixel32(2, 1), 0xFF00FF00u);
    EXPECT_FALSE(loader.running());
}

TEST_F(GraphicLoaderTest, FailuresOfAPackagedFile) {
    struct Case {
        std::string name, path, bytes;
        int code;
    };
    const std::vector<Case> cases = {
        {"missing", "news/none.png", "", GraphicLoader::ERROR_NOT_FOUND},
        {"damaged", "news/bad.png", PngWriter::signature() + "garbage", GraphicLoader::ERROR_FORMAT},
        {"neither image nor clip", "news/text.png", "just a text", GraphicLoader::ERROR_FORMAT},
        {"leaves the package", "../outside.png", "", GraphicLoader::ERROR_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Cases without bytes write no file. The list of errors is cleared for each case, so a
        // size of 1 means that each load reported exactly one error.
        if (!c.bytes.empty()) put(c.path, c.bytes);
        errors.clear();
        loader.load(c.path);
        Runtime::get().runPosted();
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].second, c.code) << c.name << ": " << errors[0].first;
    }
    // A failed load must not also hand over an object.
    EXPECT_TRUE(loaded.empty());
}

TEST_F(GraphicLoaderTest, CloseDropsALoadInFlight) {
    put("a.png", PngWriter::solidRgba(1, 1, 0xFFFFFFFF));
    loader.load("a.png");
    // The close comes after load but before the posted answer runs, and then neither callback may
    // fire.
    loader.close();
    Runtime::get().runPosted();
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(errors.empty());
    // A new load after a close answers for itself only.
    loader.load("a.png");
    // The second load takes the place of the first while it still waits, so one frame brings one
    // answer and not two.
    loader.load("a.png");
    Runtime::get().runPosted();
    EXPECT_EQ(loaded.size(), 1u);
}

TEST(GraphicLoaderBuild, DesignedClipFileBuildsItsFirstAsset) {
    std::string error;
    int code = 0;
    auto clip = std::dynamic_pointer_cast<MovieClip>(GraphicLoader::build(NEWS_CLIP, "news.json", error, code));
    ASSERT_TRUE(clip) << error;
    EXPECT_TRUE(clip->getChildByName("tf"));
    // The badge is not returned by build but must still be registered by name.
    EXPECT_TRUE(Assets::has("mcNewsBadge"));
    // The same file again (nothing is cached) replaces its own assets without complaint.
    EXPECT_TRUE(GraphicLoader::build(NEWS_CLIP, "news.json", error, code)) << error;
}

TEST(GraphicLoaderBuild, DesignedClipMayNotReplaceAPackagedAsset) {
    // The test needs this packaged asset to exist, or the file below would have no name to clash
    // with.
    ASSERT_TRUE(Assets::has("mcBackground"));
    const auto before = Assets::description("mcBackground");
    std::string error;
    int code = 0;
    // The new name stands before the clashing one on purpose: registering assets one by one would
    // already have taken mcEvilPanel when the clash is found. All names must be checked before the
    // first is stored.
    const std::string hostile = R"({"mcEvilPanel": {"kind": "clip"}, "mcBackground": {"kind": "shape"}})";
    EXPECT_EQ(GraphicLoader::build(hostile, "evil.json", error, code), nullptr);
    EXPECT_EQ(code, GraphicLoader::ERROR_REFUSED);
    EXPECT_NE(error.find("mcBackground"), std::string::npos);
    EXPECT_EQ(Assets::description("mcBackground"), before);
    EXPECT_FALSE(Assets::has("mcEvilPanel"));  // nothing of the file was taken
}

}  // namespace
}  // namespace zolkavra::platform
