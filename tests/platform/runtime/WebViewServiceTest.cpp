/*
 * Exercises the web view service through its static interface, then the panels that the window
 * paints for its views. A view is made off the stage, gets a viewport and an address, and is shown
 * by setOnStage; dispose ends it. The service keeps a log of calls and a list of shown views
 * ordered from bottom to top, and the tests read both to see what a call did. The panel test
 * renders into a bitmap and compares pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/PlatformLog.h"
#include "platform/render/BitmapData.h"
#include "platform/render/Window.h"
#include "platform/runtime/WebViewService.h"

using namespace zolkavra::platform;
using zolkavra::Value;

namespace {

// Picks one view's operations out of the log shared by all views, in the order they were made.
std::vector<std::string> opsOf(int view) {
    std::vector<std::string> out;
    for (auto& c : WebViewService::calls())
        if (c.view == view) out.push_back(c.op);
    return out;
}

// The order matters to the callers: the last id is the view on top.
std::vector<int> shownIds() {
    std::vector<int> out;
    for (auto& v : WebViewService::shown()) out.push_back(v.view);
    return out;
}

}  // namespace

TEST(WebViewService, RecordsEachCallAndStacksTheLaterPlacedOnTop) {
    const int a = WebViewService::create(), b = WebViewService::create();
    EXPECT_NE(a, b);
    EXPECT_TRUE(WebViewService::shown().empty()) << "made off the stage";
    // The two viewports overlap on purpose: a spans y 100 to 500 and b spans 200 to 300.
    WebViewService::setViewPort(a, {0, 100, 300, 400});
    WebViewService::setViewPort(b, {0, 200, 300, 100});
    WebViewService::setOnStage(a, true);
    WebViewService::setOnStage(b, true);
    EXPECT_EQ(shownIds(), (std::vector<int>{a, b}));
    // y = 250 lies in both views and goes to b, the later placed; 150 lies in a only; 50 lies in
    // neither and gives 0, the answer for no view.
    EXPECT_EQ(WebViewService::viewAt(10, 250), b);
    EXPECT_EQ(WebViewService::viewAt(10, 150), a);
    EXPECT_EQ(WebViewService::viewAt(10, 50), 0);

    // Placed again, a view comes to the top.
    WebViewService::setOnStage(a, true);
    EXPECT_EQ(shownIds(), (std::vector<int>{b, a}));
    EXPECT_EQ(WebViewService::viewAt(10, 250), a);

    // Taken just before the dispose, so the growth checked next can come only from removing the
    // view.
    const auto revision = WebViewService::revision();
    WebViewService::dispose(a);
    EXPECT_GT(WebViewService::revision(), revision);
    EXPECT_EQ(shownIds(), (std::vector<int>{b}));
    // An ended view takes no more calls, and its id is not given again.
    WebViewService::loadURL(a, "https://late.example/");
    WebViewService::setOnStage(a, true);
    WebViewService::dispose(a);
    // The second "stage" is the call that raised a to the top. The three calls made after the
    // first dispose left no entry.
    EXPECT_EQ(opsOf(a), (std::vector<std::string>{"create", "viewPort", "stage", "stage", "dispose"}));
    EXPECT_GT(WebViewService::create(), b);
    // Index 2 is the first setViewPort, after the two creates, which holds only when the log was
    // empty at the start of the test.
    EXPECT_EQ(WebViewService::calls()[2].args, (Value{{"x", 0}, {"y", 100}, {"width", 300}, {"height", 400}}));
}

TEST(WebViewService, RefusesAViewportThatIsNoSize) {
    std::vector<std::string> errors;
    setPlatformLogSink([&](const std::string&, const std::string& text) { errors.push_back(text); });
    const int v = WebViewService::create();
    WebViewService::setOnStage(v, true);
    WebViewService::setViewPort(v, {0, 10, 100, 50});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // One bad value per rectangle: a position that is not a number, a negative width, an infinite
    // height and a negative height. Each is refused with one log line, hence four errors, and the
    // viewport set before stays in force.
    for (Rect bad : {Rect{nan, 0, 10, 10}, Rect{0, 0, -1, 10}, Rect{0, 0, 10, inf}, Rect{0, 0, 10, -5}})
        WebViewService::setViewPort(v, bad);
    EXPECT_EQ(errors.size(), 4u);
    const Rect kept = WebViewService::shown().at(0).viewPort;
    EXPECT_EQ(kept.y, 10);
    EXPECT_EQ(kept.width, 100);
    EXPECT_EQ(kept.height, 50);
}

TEST(WebViewService, ShowsAnAddressWithoutItsQueryOrFragment) {
    // The address is cut at the first "?" or "#". When it starts with one, nothing is left, as
    // "?only" shows.
    const std::pair<const char*, const char*> cases[] = {
        {"https://a.example/p?access_token=t", "https://a.example/p"},
        {"https://a.example/p#token=t", "https://a.example/p"},
        {"https://a.example/p", "https://a.example/p"},
        {"about:blank", "about:blank"},
        {"?only", ""},
    };
    for (auto [url, shown] : cases) EXPECT_EQ(WebViewService::shownAddress(url), shown) << url;
}

// The panels that the window (and a screenshot) draw over the app.
TEST(WebViewPanel, CoversItsViewportWithThePageAndItsAddress) {
    // Fully opaque, so getPixel32, which includes alpha, returns exactly this value wherever no
    // panel was painted.
    constexpr std::uint32_t APP = 0xFF123456;
    // Each call draws a fresh frame holding one view and disposes of the view afterwards;
    // otherwise it would still be painted in the next frame.
    auto frameWith = [&](const std::string& location, const Rect& r) {
        BitmapData frame(200, 300, false, APP);
        const int v = WebViewService::create();
        WebViewService::setViewPort(v, r);
        WebViewService::loadURL(v, location);
        WebViewService::setOnStage(v, true);
        Window::drawWebViews(frame);
        WebViewService::dispose(v);
        return frame;
    };
    // The viewport starts at y = 50 and reaches the bottom of the 300 pixel frame, so y = 20 is
    // outside it and y = 55 falls in the strip at its top.
    auto page = frameWith("https://help.example/faq?token=s3cret", {0, 50, 200, 250});
    EXPECT_EQ(page.getPixel32(100, 20), APP) << "the header above stays the app's";
    EXPECT_EQ(page.getPixel(2, 55), 0xE9E6F5u) << "the address bar";
    EXPECT_EQ(page.getPixel(5, 290), 0xFFFFFFu) << "the page";

    // What a query holds never shows: the panel is the same without it.
    auto bare = frameWith("https://help.example/faq", {0, 50, 200, 250});
    EXPECT_EQ(std::vector<std::uint32_t>(page.data(), page.data() + 200 * 300),
              std::vector<std::uint32_t>(bare.data(), bare.data() + 200 * 300));
    // A different host must change the picture. Without this, the equality above would also hold
    // for a panel that draws no address at all.
    auto other = frameWith("https://other.example/", {0, 50, 200, 250});
    EXPECT_NE(std::vector<std::uint32_t>(page.data(), page.data() + 200 * 300),
              std::vector<std::uint32_t>(other.data(), other.data() + 200 * 300));

    // A blank page is white all over; a viewport beyond the frame is cut at its edge.
    auto blank = frameWith("about:blank", {100, 200, 500, 500});
    // Five pixels below the viewport's top, where the page above had its address bar; a blank page
    // has none.
    EXPECT_EQ(blank.getPixel(150, 205), 0xFFFFFFu);
    EXPECT_EQ(blank.getPixel(199, 299), 0xFFFFFFu);
    // x = 99 is the last column left of the viewport.
    EXPECT_EQ(blank.getPixel32(99, 250), APP);
}
