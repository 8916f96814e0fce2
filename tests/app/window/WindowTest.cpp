// The launcher in a real window on a virtual X display: the window shows what a
// screenshot of the same screen shows, and a click and the Escape key sent through the
// display server reach the app. Skipped where Xvfb and xdotool are not there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/render/BitmapData.h"
#include "platform/render/PngWriter.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "app/window/VirtualDisplay.h"

namespace zolkavra {
namespace {

using test::Clock;
using std::chrono::seconds;

// A small phone screen: 480 by 853.3 units at zoom 0.5625.
constexpr int W = 270, H = 480;
constexpr unsigned BACK_KEY = 16777238;

std::vector<std::string> launcher(std::vector<std::string> args, const std::string& dataDir) {
    std::vector<std::string> argv{ZOLKAVRA_EXE, "--width", std::to_string(W), "--height", std::to_string(H),
                                  "--data-dir", dataDir};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

test::RgbImage rgbOf(const platform::BitmapData& shot) {
    test::RgbImage img{shot.width(), shot.height(), {}};
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) img.pixels.push_back(shot.getPixel(x, y));
    return img;
}

// The share of pixels of the window that match the screenshot within a few levels on
// every channel.
double agreement(const test::RgbImage& window, const platform::BitmapData& shot) {
    if (window.width != shot.width() || window.height != shot.height()) return 0;
    long same = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const std::uint32_t a = window.at(x, y), b = shot.getPixel(x, y);
            bool near = true;
            for (int s = 0; s < 24; s += 8)
                near &= std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) <= 4;
            same += near;
        }
    return double(same) / (double(shot.width()) * shot.height());
}

class WindowTest : public ::testing::Test {
protected:
    // Room around the window, so that it is not shrunk to fit the desktop.
    test::VirtualDisplay display{400, 600};
    test::TempDir dir{"zk-window"};
    std::unique_ptr<test::Subprocess> app;
    std::string window;  // its X window id
    int left = 0, top = 0;

    void SetUp() override {
        if (!display.ready()) GTEST_SKIP() << display.error;
    }

    // The screen the headless launcher draws with these options.
    platform::BitmapDataPtr screenshot(const std::string& name, std::vector<std::string> args) {
        const std::string shot = dir.path() + "/" + name + ".png";
        for (const char* a : {"--headless", "--frames", "10", "--screenshot"}) args.push_back(a);
        args.push_back(shot);
        auto run = test::runToEnd(launcher(args, dir.path()), {}, seconds(20));
        EXPECT_EQ(run.status, 0) << run.output;
        return platform::PngWriter::read(shot);
    }

    // Starts the launcher in a window and waits until the display shows it.
    void openWindow(std::vector<std::string> args) {
        // Tests never open the audio device.
        for (const char* a : {"--window", "--mute", "--trace-input", "--log", "--seconds", "60"}) args.push_back(a);
        auto env = display.env();
        // Under the sanitizers the window's system libraries (D-Bus, the GL driver) leave
        // allocations at exit; the app's own are checked by the headless runs.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
        app = std::make_unique<test::Subprocess>(launcher(args, dir.path()), env);
        ASSERT_TRUE(app->started());
        const auto deadline = Clock::now() + seconds(10);
        while (window.empty() && Clock::now() < deadline && app->running()) {
            auto found = display.xdotool({"search", "--onlyvisible", "--name", "^zolkavra$"});
            if (found && !found->empty()) window = found->substr(0, found->find('\n'));
            else app->waitFor([](const std::string&) { return false; }, Clock::now() + std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(window.empty()) << "no window shown\n" << app->output();
        auto geometry = display.xdotool({"getwindowgeometry", "--shell", window});
        ASSERT_TRUE(geometry);
        std::map<std::string, int> g;
        std::istringstream lines(*geometry);
        for (std::string line; std::getline(lines, line);)
            if (auto eq = line.find('='); eq != std::string::npos) g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        left = g["X"];
        top = g["Y"];
        ASSERT_EQ(g["WIDTH"], W) << "one device pixel a screen pixel";
        ASSERT_EQ(g["HEIGHT"], H);
    }

    // Waits until the window on the display shows `shot`; the agreement at the end.
    double waitToShow(const platform::BitmapData& shot) {
        double best = 0;
        const auto deadline = Clock::now() + seconds(10);
        do {
            if (auto seen = display.capture(left, top, W, H)) best = agreement(*seen, shot);
            if (best >= 0.99) break;
            app->waitFor([](const std::string&) { return false; }, Clock::now() + std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return best;
    }

    // Clicks at a point of the window, in device pixels.
    void click(int x, int y) {
        ASSERT_TRUE(display.xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}));
    }
    bool received(const std::string& line) {
        return app->waitForOutput("[input] " + line + "\n", Clock::now() + seconds(5));
    }
};

TEST_F(WindowTest, ShowsTheScreenAndTakesAClickAndTheBackKey) {
    auto shot = screenshot("start", {});
    ASSERT_TRUE(shot);
    ASSERT_NO_FATAL_FAILURE(openWindow({}));
    EXPECT_GE(waitToShow(*shot), 0.99) << "the window shows what the screenshot shows";

    click(135, 300);
    EXPECT_TRUE(received("mouseDown 135,300")) << app->output();
    EXPECT_TRUE(received("click 135,300")) << app->output();
    ASSERT_TRUE(display.xdotool({"key", "Escape"}));
    EXPECT_TRUE(received("keyDown " + std::to_string(BACK_KEY))) << "Escape is the back key\n" << app->output();

    // A stop request ends the run cleanly.
    app->stop(seconds(5));
    EXPECT_EQ(app->status(), 0) << app->output();
}

TEST_F(WindowTest, AWebViewLiesOverTheAppUntilItsCloseButton) {
    const std::string link = "https://help.example/faq?token=s3cret";
    auto plain = screenshot("plain", {});
    auto withPage = screenshot("webview", {"--webview", link});
    ASSERT_TRUE(plain && withPage);
    ASSERT_LT(agreement(rgbOf(*plain), *withPage), 0.5) << "the page covers most of the screen";
    ASSERT_NO_FATAL_FAILURE(openWindow({"--webview", link}));
    EXPECT_GE(waitToShow(*withPage), 0.99) << "the page panel and the app's header above it";

    // A press on the page is the page's; the close button in the header is the app's.
    // Input arrives in order, so had the first press reached the app, its line would
    // stand before the second one's.
    click(135, 300);
    const int closeX = static_cast<int>(std::lround((480 - 30) * 0.5625)), closeY = static_cast<int>(std::lround(30 * 0.5625));
    click(closeX, closeY);
    const std::string atClose = std::to_string(closeX) + "," + std::to_string(closeY);
    EXPECT_TRUE(received("click " + atClose)) << app->output();
    EXPECT_EQ(app->output().find("[input] mouseDown 135,300"), std::string::npos) << app->output();
    EXPECT_GE(waitToShow(*plain), 0.99) << "closed: the page and the header are gone";

    EXPECT_NE(app->output().find("[WebView::WebView]|https://help.example/faq\n"), std::string::npos) << app->output();
    EXPECT_EQ(app->output().find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace zolkavra
