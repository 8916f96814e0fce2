// The screens gallery: every scene, in each language, draws a screen of the stage's size
// with something on it, without a logged error, and with its texts running in the
// language's direction; the program writes one PNG per scene and language.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/ui/TextUtil.h"
#include "foundation/ui/TextUtilReplacement.h"
#include "platform/render/PngWriter.h"
#include "screens/Gallery.h"
#include "screens/SceneRun.h"
#include "screens/Scenes.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace zolkavra::screens {
namespace {

using platform::BitmapData;
using platform::TextField;

struct SceneCase {
    std::string scene, language;
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.scene << "." << c.language; }

std::vector<SceneCase> everySceneInEveryLanguage() {
    std::vector<SceneCase> out;
    for (const Scene* s : Scenes::all())
        for (const auto& language : SceneRun::languages()) out.push_back({s->name, language});
    return out;
}

// Counts the colours of an image, up to `bound`.
std::size_t distinctColours(const BitmapData& image, std::size_t bound) {
    std::unordered_set<std::uint32_t> seen;
    for (int y = 0; y < image.height() && seen.size() < bound; ++y)
        for (int x = 0; x < image.width(); ++x) seen.insert(image.getPixel32(x, y));
    return seen.size();
}

long pixelsDiffering(const BitmapData& a, const BitmapData& b) {
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.getPixel32(x, y) != b.getPixel32(x, y);
    return n;
}

// Where the first line's first character stands against its last (its line end and
// trailing blanks left out): above 0 when the first lies to the right, right to left.
double firstAgainstLast(const TextField& tf) {
    const std::string line = tf.getLineText(0);
    // Blanks are one byte each, so the trailing ones count as many characters as bytes.
    const std::size_t kept = line.find_last_not_of(" \t\r\n");
    const int trailing = kept == std::string::npos ? 0 : static_cast<int>(line.size() - 1 - kept);
    const int start = tf.getLineOffset(0), end = start + tf.getLineLength(0) - 1 - trailing;
    auto first = tf.getCharBoundaries(start), last = tf.getCharBoundaries(end);
    if (end <= start || !first || !last) return 0;
    return (first->x + first->width / 2) - (last->x + last->width / 2);
}

class GalleryScene : public ::testing::TestWithParam<SceneCase> {};

TEST_P(GalleryScene, IsDrawnInItsLanguage) {
    const Scene* scene = Scenes::find(GetParam().scene);
    ASSERT_NE(scene, nullptr);
    const std::string& language = GetParam().language;
    SceneRun run(*scene, language);

    const BitmapData& image = run.image();
    EXPECT_EQ(image.width(), static_cast<int>(run.app().stage().stageWidth()));
    EXPECT_EQ(image.height(), static_cast<int>(run.app().stage().stageHeight()));
    // Not blank, not one colour: the background alone has far more than this.
    EXPECT_GE(distinctColours(image, 64), 16u);
    // A scene whose state failed to appear would leave the start screen as it was.
    if (scene->options.drawsOverStart) {
        EXPECT_GE(pixelsDiffering(run.startScreen(), image), 500) << "nothing drawn over the start screen";
    }
    for (const auto& line : run.errors()) ADD_FAILURE() << line;

    for (const auto& tf : run.app().directionChecks()) {
        auto replacement = TextUtil::replacementOf(tf.get());
        const TextField& drawn = replacement ? *replacement->field() : *tf;
        SCOPED_TRACE(drawn.text());
        EXPECT_TRUE(drawn.isOnStage() && drawn.visible());
        EXPECT_GE(drawn.getLineLength(0), 2);
        if (language == "fa") {
            EXPECT_TRUE(drawn.isRightToLeft());
            EXPECT_GT(firstAgainstLast(drawn), 0) << "runs left to right";
        } else {
            EXPECT_FALSE(drawn.isRightToLeft());
            EXPECT_LT(firstAgainstLast(drawn), 0) << "runs right to left";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, GalleryScene, ::testing::ValuesIn(everySceneInEveryLanguage()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             std::string name = info.param.scene + "_" + info.param.language;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(GalleryScenes, AreNamedOnceEachAsFileNames) {
    EXPECT_TRUE(Scenes::faults().empty());
    ASSERT_NE(Scenes::find("start"), nullptr);
    ASSERT_NE(Scenes::find("text-sample"), nullptr);

    // Two scenes of one name would write one file.
    Scenes::add({"start", [](SceneApp&) {}, {}});
    Scenes::add({"Pop up", [](SceneApp&) {}, {}});
    const auto faults = Scenes::faults();
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("\"start\" is used more than once"), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("\"Pop up\" is not"), std::string::npos) << faults[1];
}

// The gallery program, run in a child process as `make screens` runs it.
int gallery(std::vector<std::string> args) {
    return test::inChild([&] {
        args.insert(args.begin(), "zolkavra-screens");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int code = Gallery::main(static_cast<int>(args.size()), argv.data());
        std::fflush(nullptr);
        _exit(code);
    });
}

TEST(GalleryProgram, WritesAPngOfEverySceneInEachLanguage) {
    test::TempDir dir("zk-screens");
    const std::string out = dir.path() + "/screens";
    ASSERT_EQ(gallery({"--out", out}), 0);
    for (const auto& c : everySceneInEveryLanguage()) {
        const std::string path = out + "/" + c.scene + "." + c.language + ".png";
        std::string error;
        auto image = platform::PngWriter::read(path, &error);
        ASSERT_TRUE(image) << path << ": " << error;
        EXPECT_EQ(image->width(), 540);
        EXPECT_EQ(image->height(), 960);
    }

    // A part of a name and one language: only those.
    const std::string some = dir.path() + "/some";
    ASSERT_EQ(gallery({"--out", some, "--only", "text", "--lang", "fa"}), 0);
    std::vector<std::string> written;
    for (auto& e : std::filesystem::directory_iterator(some)) written.push_back(e.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"text-sample.fa.png"});
}

TEST(GalleryProgram, RefusesABadCommandLine) {
    test::TempDir dir("zk-screens");
    const std::vector<std::string> cases[] = {
        {"--lang", "de"}, {"--only", "no-such-scene"}, {"--jobs", "0"}, {"--out"}, {"--colour"},
    };
    for (const auto& args : cases) {
        auto withOut = args;
        if (args.front() != "--out") withOut.insert(withOut.begin(), {"--out", dir.path() + "/x"});
        EXPECT_EQ(gallery(withOut), 2) << args.front();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x"));
}

}  // namespace
}  // namespace zolkavra::screens
