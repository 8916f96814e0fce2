/*
 * Checks the in-app web view from opening to removal: where its page lies on the screen, which
 * calls the system's view receives and in what order, and which links Main opens in it rather than
 * handing to the system. WebViewService records the calls, and the tests compare that record with
 * the popup layer and with the view's native handle, which is 0 while there is no system view.
 * Tests on the fixture call start() first, since SetUp prepares just the clock and the assets and
 * leaves the screen size to each test. The last test builds its own stage and layer, to have a
 * layer that is not yet on the stage.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Main.h"
#include "app/WithoutStartUp.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Log.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Stage.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/runtime/WebViewService.h"
#include "support/TempDataDir.h"
#include "view/components/WebView.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// The length of one frame at 30 frames a second, about 33.3 ms.
constexpr double FRAME = 1000.0 / 30;

// The app started on a device screen, as the launcher starts it.
struct WebViewApp : ::testing::Test {
    // Declared first and so destroyed last: the directory outlives the app and the stage, which
    // are members below it.
    test::TempDataDir dir;
    StagePtr stage;
    std::shared_ptr<Main> main;

    void SetUp() override {
        setClock(std::make_shared<ManualClock>(0, 1'700'000'000'000.0));
        Assets::loadDirectory(std::string(ZOLKAVRA_DATA_DIR) + "/assets");
    }
    void start(double width = 540, double height = 960) {
        // The device's size is set before the stage and Main are made, and the stage gets the same
        // size, so the two agree from the first frame.
        DeviceServices::setDisplayMetrics({width, height, 240});
        stage = Stage::create(width, height);
        main = std::make_shared<Main>();
        stage->addChild(main);
        test::withoutStartUp();
        stage->advance(FRAME);
    }
    // The child with the highest index is drawn above the others; an empty layer gives null.
    static DisplayObjectPtr topOfPopupLayer() {
        auto layer = Layer::getLayer("popup");
        return layer->numChildren() ? layer->getChildAt(layer->numChildren() - 1) : nullptr;
    }
    // Picks out one view's calls in the order they were made, so its whole life can be compared
    // even while other views are open.
    static std::vector<std::string> ops(int view) {
        std::vector<std::string> out;
        for (auto& c : WebViewService::calls())
            if (c.view == view) out.push_back(c.op);
        return out;
    }
    static bool logged(const std::string& text) { return Log::bufferToString().find(text) != std::string::npos; }
    // Taps the close button and lets its handler run on the next frame.
    void close(const std::shared_ptr<WebView>& view) {
        ASSERT_TRUE(stage->tap(view->clip()->getChildByName("btnClose")));
        stage->advance(FRAME);
    }
};

}  // namespace

// One device screen, and the place where the page must start on it.
struct Screenful {
    double width, height;  // device pixels
    double top;            // where the page starts
};

class WebViewPlacement : public WebViewApp, public ::testing::WithParamInterface<Screenful> {};

// Runs once for each Screenful. The header is measured in the app's units and the page in device
// pixels, so both sides of the scaling are checked.
TEST_P(WebViewPlacement, OpensOnTopWithThePageBelowTheHeaderInDevicePixels) {
    const Screenful& c = GetParam();
    start(c.width, c.height);
    auto view = WebView::open("https://help.example/faq?token=s3cret&x=1");
    EXPECT_EQ(topOfPopupLayer(), view);

    auto bg = view->clip()->getChildByName("bg");
    EXPECT_NEAR(bg->width(), Screen::screenWidth(), 1e-6);
    EXPECT_NEAR(bg->height(), WebView::HEADER_HEIGHT, 1e-6) << "stretched without keeping its aspect";
    auto btn = view->clip()->getChildByName("btnClose");
    EXPECT_NEAR(btn->x(), Screen::screenWidth() - 30, 1e-9);
    EXPECT_DOUBLE_EQ(btn->y(), 30);
    // The clip has to be registered as a button; without that it would be drawn but would not
    // answer a tap.
    EXPECT_NE(Button::getButton(btn), nullptr);

    auto shown = WebViewService::shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].view, view->nativeView());
    const Rect& r = shown[0].viewPort;
    EXPECT_DOUBLE_EQ(r.x, 0);
    EXPECT_NEAR(r.y, c.top, 1e-9);
    EXPECT_DOUBLE_EQ(r.width, c.width);
    // The page takes all the height under the header: on 1080 by 1920 it starts at 135 and is 1785
    // high.
    EXPECT_NEAR(r.height, c.height - c.top, 1e-9);
    // The whole link goes to the view, which is placed before it loads.
    EXPECT_EQ(shown[0].location, "https://help.example/faq?token=s3cret&x=1");
    EXPECT_EQ(ops(view->nativeView()), (std::vector<std::string>{"create", "stage", "viewPort", "loadURL"}));

    // The log keeps the part before "?" only.
    EXPECT_TRUE(logged("[WebView::WebView]|https://help.example/faq")) << Log::bufferToString();
    // These search the whole log, so the query must be missing from every line in it, not just
    // from the web view's own.
    EXPECT_FALSE(logged("faq?"));
    EXPECT_FALSE(logged("s3cret"));
}

// The expected top is a header of 60 units times the zoom: 60 x 2.25 = 135, 60 x 1.125 = 67.5 and
// 60 x 2.56 = 153.6.
INSTANTIATE_TEST_SUITE_P(Screens, WebViewPlacement,
                         ::testing::Values(Screenful{1080, 1920, 135},  // 480 by 853.3 units at zoom 2.25
                                           Screenful{540, 960, 67.5},
                                           Screenful{1536, 2048, 153.6}),  // a tablet: 600 units at zoom 2.56
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names. Without the cast, to_string would write a double as
                             // 1080.000000, and the point is not allowed.
                             return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                    std::to_string(static_cast<int>(info.param.height));
                         });

TEST_F(WebViewApp, TheCloseButtonReleasesBlanksAndRemovesEverything) {
    start();
    auto view = WebView::open("https://help.example/faq");
    // Kept before closing, because the view's own handle is 0 afterwards and its calls could no
    // longer be picked out.
    const int native = view->nativeView();
    auto btn = view->clip()->getChildByName("btnClose");
    close(view);

    EXPECT_EQ(ops(native), (std::vector<std::string>{"create", "stage", "viewPort", "loadURL", "loadURL", "stage",
                                                     "dispose"}));
    auto& calls = WebViewService::calls();
    // Counted from the end, the last three calls are the blank page, the stage release and
    // dispose, so this is the second loadURL: the page is blanked before the view is released.
    EXPECT_EQ(calls[calls.size() - 3].args, (Value{{"url", "about:blank"}}));
    EXPECT_EQ(calls[calls.size() - 2].args, (Value{{"on", false}}));
    EXPECT_TRUE(WebViewService::shown().empty());
    EXPECT_EQ(view->nativeView(), 0);
    EXPECT_EQ(Button::getButton(btn), nullptr);
    EXPECT_EQ(view->parent(), nullptr);
    EXPECT_EQ(Layer::getLayer("popup")->numChildren(), 0);

    // Closing again, and the view's end, touch the system's view no more.
    const auto before = calls.size();
    view->dispose();
    view.reset();
    EXPECT_EQ(WebViewService::calls().size(), before);
}

TEST_F(WebViewApp, SeveralOpenEachOnTopAndCloseApart) {
    start();
    auto first = WebView::open("https://a.example/");
    auto second = WebView::open("https://b.example/");
    EXPECT_EQ(topOfPopupLayer(), second);
    auto shown = WebViewService::shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].view, first->nativeView());
    EXPECT_EQ(shown[1].view, second->nativeView()) << "the later one lies above";

    // The lower one closes on its own; the upper one stays as it was.
    first->dispose();
    // Read again because shown is a copy made before the first view closed.
    shown = WebViewService::shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].location, "https://b.example/");
    EXPECT_EQ(topOfPopupLayer(), second);
    close(second);
    EXPECT_TRUE(WebViewService::shown().empty());
}

TEST_F(WebViewApp, TheBackKeyLeavesItOpen) {
    start();
    auto view = WebView::open("https://a.example/");
    stage->pressBack();
    stage->advance(FRAME);
    // Also shows that the key put no other popup over the web view.
    EXPECT_EQ(topOfPopupLayer(), view);
    EXPECT_EQ(WebViewService::shown().size(), 1u);
}

TEST_F(WebViewApp, MainOpensItForNoTargetOrWebviewOutsideAWebPage) {
    start();
    auto& rt = Runtime::get();
    struct Case {
        bool inWebPage;
        std::optional<std::string> target;
        bool webView;  // else the system opens the link with the target
        const char* systemTarget;
    };
    // Outside a web page, no target and "_webview" both mean the app's own view, and "_blank" goes
    // to the system. Inside one everything goes to the system: a missing target becomes "_blank",
    // and "_webview" is passed on as it is.
    const Case cases[] = {
        {false, std::nullopt, true, nullptr},
        {false, "_webview", true, nullptr},
        {false, "_blank", false, "_blank"},
        {true, std::nullopt, false, "_blank"},
        {true, "_webview", false, "_webview"},
    };
    for (auto& c : cases) {
        rt.inWebPage = c.inWebPage;
        // Both counts are taken afresh for each case, since the links opened by earlier cases stay
        // in the list.
        const auto links = rt.openedLinks().size();
        const int layered = Layer::getLayer("popup")->numChildren();
        // The request carries a method and data as well as the link; the web view is expected to
        // take the link alone.
        main->openRequest({"https://lb.example/board?access_token=t0k", "POST", {{"score", 5}}}, c.target);
        if (c.webView) {
            auto view = std::dynamic_pointer_cast<WebView>(topOfPopupLayer());
            ASSERT_NE(view, nullptr) << c.target.value_or("none");
            EXPECT_EQ(Layer::getLayer("popup")->numChildren(), layered + 1);
            EXPECT_EQ(view->url(), "https://lb.example/board?access_token=t0k") << "the link alone";
            EXPECT_EQ(rt.openedLinks().size(), links);
            // Takes the view off the layer again, so the next case does not find it on top.
            view->dispose();
        } else {
            ASSERT_EQ(rt.openedLinks().size(), links + 1) << c.target.value_or("none");
            EXPECT_EQ(rt.openedLinks().back().target, c.systemTarget);
            EXPECT_EQ(Layer::getLayer("popup")->numChildren(), layered);
        }
    }
    // Checked after the loop, so it covers the links sent to the system as well as those opened in
    // the web view.
    EXPECT_FALSE(logged("t0k"));
}

TEST_F(WebViewApp, DroppedWithoutClosingItStillTakesTheSystemViewAway) {
    start();
    int native = 0;
    {
        // Held in an inner block so that the test's own reference ends with it and the layer is
        // left holding the view. Removing the children then destroys it without dispose() having
        // been called, and its end must still release the system's view.
        auto view = WebView::open("https://a.example/");
        native = view->nativeView();
    }
    Layer::getLayer("popup")->container()->removeChildren();
    EXPECT_TRUE(WebViewService::shown().empty());
    EXPECT_EQ(ops(native).back(), "dispose");
}

// Opened on a layer that is not on the stage yet: the system's view waits for it.
TEST(WebViewOffStage, PlacesTheSystemViewOnceOnTheStage) {
    setClock(std::make_shared<ManualClock>(0, 1'700'000'000'000.0));
    auto stage = Stage::create(480, 800);
    auto root = std::make_shared<Sprite>();
    Layer::setup(root);
    Layer::addLayer("popup");

    auto view = WebView::open("https://a.example/");
    // Not even the create call is made while the layer is off the stage.
    EXPECT_EQ(view->nativeView(), 0);
    EXPECT_TRUE(WebViewService::calls().empty());
    stage->addChild(root);
    // No frame is advanced in between: joining the stage is itself what creates and places the
    // system's view.
    ASSERT_NE(view->nativeView(), 0);
    ASSERT_EQ(WebViewService::shown().size(), 1u);
    // The stage is 480 wide, where one unit is one pixel, so the 60 units of the header are 60
    // pixels.
    EXPECT_DOUBLE_EQ(WebViewService::shown()[0].viewPort.y, 60);

    // Closed before it ever reached the stage: nothing is placed.
    stage->removeChild(root);
    auto early = WebView::open("https://b.example/");
    early->dispose();
    stage->addChild(root);
    // The one still shown is the first view, which left the stage and came back with the root. The
    // second was disposed while off the stage, so the root's return must not bring it up.
    EXPECT_EQ(WebViewService::shown().size(), 1u);
    EXPECT_EQ(early->nativeView(), 0);
}
