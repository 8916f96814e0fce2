#include <functional>

#include "AssetsSupport.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"

using namespace zolkavra::platform;

namespace {
// Steps every clip of a tree through all of its frames, so that children met only
// on later frames are built too.
void visitAllFrames(const DisplayObjectPtr& obj, int depth = 0) {
    ASSERT_LT(depth, 64) << "tree too deep";
    auto container = std::dynamic_pointer_cast<DisplayObjectContainer>(obj);
    if (!container) return;
    auto mc = std::dynamic_pointer_cast<MovieClip>(obj);
    int frames = mc ? mc->totalFrames() : 1;
    for (int f = 1; f <= frames; ++f) {
        if (mc) mc->gotoAndStop(f);
        auto kids = container->children();
        for (auto& k : kids) visitAllFrames(k, depth + 1);
    }
}
}  // namespace

TEST_F(AssetsTest, PackagedAssetsLoadAndBuildWithoutAProblem) {
    int count = Assets::loadDirectory(ZOLKAVRA_DATA_DIR "/assets");
    EXPECT_GT(count, 0);
    EXPECT_EQ(static_cast<std::size_t>(count), Assets::names().size()) << "no asset is defined twice";
    for (auto& name : Assets::names()) {
        SCOPED_TRACE(name);
        visitAllFrames(Assets::create(name));
    }
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_TRUE(Assets::unknownRequested().empty());
}

TEST_F(AssetsTest, BackgroundAndVersionLabel) {
    // Nothing loaded yet: the first look-up reads the packaged folder.
    auto bg = Assets::create<MovieClip>("mcBackground");
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->currentFrame(), 1);
    EXPECT_GE(bg->totalFrames(), 4);
    for (const char* label : {"loading", "home", "tuto", "game"}) EXPECT_TRUE(bg->hasLabel(label)) << label;
    EXPECT_EQ(bg->frameOfLabel("home"), 1);
    EXPECT_EQ(bg->frameOfLabel("tuto"), 2);
    // The screens stretch it by its size, so every frame is exactly the design screen.
    for (int f = 1; f <= bg->totalFrames(); ++f) {
        bg->gotoAndStop(f);
        EXPECT_EQ(bg->getBounds(bg.get()), (Rect{0, 0, 480, 800})) << "frame " << f;
    }

    auto version = Assets::create<MovieClip>("mcDebugVersion");
    ASSERT_TRUE(version);
    auto tf = version->getChild<TextField>("tf");
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->textColor(), 0xffffffu);
    EXPECT_LE(tf->textFormat().size.value_or(99), 14);
    EXPECT_TRUE(reports.empty()) << allReports();
}
