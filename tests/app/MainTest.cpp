/*
 * Checks Main as a whole on a stage: layers and scale, version label, start parameters and
 * invocations, app status, opened links and the context menu. The fixture first puts the manual
 * clock and the assets in place, and start() then builds the stage and Main. A test that needs a
 * parameter, a stored option or a lacking service sets it before that call. Results are read from
 * Main's fields, from the recorded statuses, and from Runtime and Log, which are reached
 * statically and not through the fixture.
 */
#include <gtest/gtest.h>

#include "Main.h"
#include "app/WithoutStartUp.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/core/InvokeEvent.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "support/TempDataDir.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

// The app as the launcher starts it, on a manual clock and a store in a temp folder.
struct App : ::testing::Test {
    // Declared first, so destroyed last: the folder outlives Main and the stage.
    test::TempDataDir dir;  // the runtime stores there
    StagePtr stage;
    std::shared_ptr<Main> main;
    std::vector<bool> statuses;

    void SetUp() override {
        setClock(std::make_shared<ManualClock>(0, 1'700'000'000'000.0));
        Assets::loadDirectory(std::string(ZOLKAVRA_DATA_DIR) + "/assets");
    }
    // Kept out of SetUp() so that a test can prepare the runtime or the store before Main reads
    // them.
    void start() {
        stage = Stage::create(540, 960);
        main = std::make_shared<Main>();
        // Added before Main goes on the stage. The tests compare the whole list, so a status sent
        // during the start would show up as an extra entry.
        Main::onAppStatus.add([this](bool active) { statuses.push_back(active); });
        stage->addChild(main);
        test::withoutStartUp();
        stage->advance(33);
    }
    // Searches the whole buffered log for a substring, so a false result means that the text is
    // nowhere in it.
    bool logged(const std::string& text) const { return Log::bufferToString().find(text) != std::string::npos; }
};

}  // namespace

TEST_F(App, StartsWithItsLayersBackgroundAndScale) {
    start();
    EXPECT_EQ(Main::instance(), main.get());
    // 540 / 1.125 gives 480 units across the stage; both axes share the factor, so nothing is
    // distorted.
    EXPECT_NEAR(main->scaleX(), 1.125, 1e-9);
    EXPECT_NEAR(main->scaleY(), 1.125, 1e-9);
    const char* order[] = {"background", "game", "hud", "popup", "fx", "ads"};
    ASSERT_EQ(main->numChildren(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(main->getChildAt(i)->name(), order[i]);
    // These two lie above the popup layer, so they must let taps through: mouseEnabled covers the
    // layer itself, mouseChildren what is put on it.
    for (const char* noInput : {"fx", "ads"}) {
        auto layer = std::dynamic_pointer_cast<DisplayObjectContainer>(main->getChildByName(noInput));
        EXPECT_FALSE(layer->mouseEnabled());
        EXPECT_FALSE(layer->mouseChildren());
    }
    ASSERT_NE(main->bg, nullptr);
    EXPECT_EQ(main->bg->currentFrame(), 1);
    EXPECT_EQ(main->bg->parent()->name(), "background");
    EXPECT_NEAR(main->bg->height(), Screen::screenHeight(), 1e-6);  // stretched to the screen
    EXPECT_NEAR(main->bg->width(), Screen::screenWidth(), 1e-6);
    EXPECT_TRUE(LocalStorage::isReady());
    EXPECT_TRUE(Runtime::get().keepAwake());
    EXPECT_EQ(Main::VERSION, "0.1.0");
    EXPECT_TRUE(Assets::unknownRequested().empty());
    EXPECT_TRUE(logged("[Main::setup] Application ID = "));
}

TEST_F(App, VersionLabelOnlyInTesterMode) {
    // Has to be set before start(): Main takes its version from this parameter while it is set up,
    // and stays at 0.1.0 without it.
    Runtime::get().setParameter("version", "9.8.7");
    start();
    auto hud = std::dynamic_pointer_cast<DisplayObjectContainer>(main->getChildByName("hud"));
    ASSERT_EQ(hud->numChildren(), 2);  // the top bar, then the version label
    EXPECT_FALSE(hud->getChildAt(1)->visible());
    EXPECT_EQ(Main::VERSION, "9.8.7");
}

TEST_F(App, VersionLabelShownTrusted) {
    {
        // Tester mode is a stored option: set it as an earlier run would have.
        LocalStorage::setup("ZolKavra");
        Config::setTrusted(true);
    }
    start();
    auto hud = std::dynamic_pointer_cast<DisplayObjectContainer>(main->getChildByName("hud"));
    auto label = std::dynamic_pointer_cast<DisplayObjectContainer>(hud->getChildAt(1));
    EXPECT_TRUE(label->visible());
    EXPECT_DOUBLE_EQ(label->alpha(), 0.4);
    EXPECT_EQ(label->getChild<TextField>("tf")->text(), "[0.1.0] [Trusted]");
}

TEST_F(App, InvokeDataFromStartParameters) {
    struct Case {
        const char* url;
        const char* referrer;
        Value expected;
    };
    const Case cases[] = {
        {"zk://a", "http://ref", {{"args", "http://ref,0"}, {"reason", "openUrl"}}},
        {"zk://a", "market://ref", {{"args", "zk://a,0"}, {"reason", "openUrl"}}},
        {nullptr, "https://r", {{"args", "https://r,0"}, {"reason", "openUrl"}}},
        {nullptr, nullptr, nullptr},
    };
    for (auto& c : cases) {
        // Both parameters are written in each pass, so nothing of the previous case is left when
        // the new Main reads them.
        Runtime::get().setParameter("url", c.url ? c.url : "");
        Runtime::get().setParameter("referrer", c.referrer ? c.referrer : "");
        auto s = Stage::create(540, 960);
        auto m = std::make_shared<Main>();
        s->addChild(m);
        EXPECT_EQ(m->invokeData, c.expected) << (c.url ? c.url : "-") << " " << (c.referrer ? c.referrer : "-");
    }
}

TEST_F(App, InvocationsSetInvokeDataExceptStandard) {
    start();
    int invoked = 0;
    Main::onInvoked.add([&] { ++invoked; });
    // An invocation with the reason "standard" changes no data and raises no signal; the next one,
    // with "openUrl", does both.
    Runtime::get().invoke("standard", {"x"});
    EXPECT_TRUE(main->invokeData.is_null());
    EXPECT_EQ(invoked, 0);
    Runtime::get().invoke("openUrl", {"a", "b"});
    // The arguments are joined with a comma here, {"a", "b"} to "a,b", while the log line keeps
    // them as a JSON array.
    EXPECT_EQ(main->invokeData, (Value{{"args", "a,b"}, {"reason", "openUrl"}}));
    EXPECT_EQ(invoked, 1);
    EXPECT_TRUE(logged("[Main::handleInvoke]|openUrl|[\"a\",\"b\"]"));
}

TEST_F(App, LifeCycleBecomesAppStatus) {
    start();
    auto& rt = Runtime::get();
    rt.deactivate();
    rt.activate();
    rt.suspend();
    rt.exiting();
    // One status for each of the four calls, with activate as the single true. The two false at
    // the end show that a repeated status is sent again and not merged.
    EXPECT_EQ(statuses, (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(logged("[Main::deactivate]"));
    EXPECT_TRUE(logged("[Main::handleSuspend]"));
    EXPECT_TRUE(logged("[Main::handleExit]"));
}

TEST_F(App, StartsWhenTheRuntimeLacksOptionalServices) {
    auto& rt = Runtime::get();
    // Marked before start() because Main looks for these services while it is set up.
    for (const char* missing : {InvokeEvent::INVOKE, Event::EXITING, Event::SUSPEND, Runtime::SERVICE_KEEP_AWAKE,
                                Runtime::SERVICE_CONTEXT_MENU})
        rt.setMissing(missing);
    start();
    EXPECT_EQ(main->numChildren(), 6);
    EXPECT_FALSE(rt.keepAwake());
    // Deactivation is not among the missing ones, so it must still arrive as a status.
    rt.deactivate();
    EXPECT_EQ(statuses, (std::vector<bool>{false}));
}

TEST_F(App, ExitWithoutConfirmation) {
    start();
    main->exit(false);
    // No frame is stepped: the status and the exit request are both there when exit(false)
    // returns, whereas a confirmed exit waits 300 ms.
    EXPECT_EQ(statuses, (std::vector<bool>{false}));
    EXPECT_TRUE(Runtime::get().exitRequested());
}

// A path without a host is joined to server.url with one slash, whether or not it starts with one.
// Parameters follow after "?" or, if the url already has a query, after "&". The language comes
// last unless the parameters hold one: {"lang", "en"} leaves no "lang=fa". Values are encoded, so
// "a b" becomes "a+b" and "&" becomes "%26".
TEST_F(App, OpenUrlBuildsTheLink) {
    start();
    Config::setValue("server.url", "https://api.example");
    struct Case {
        std::string url;
        Value params;
        std::string expected;
    };
    const Case cases[] = {
        {"terms", nullptr, "https://api.example/terms?lang=fa"},
        {"/terms", nullptr, "https://api.example/terms?lang=fa"},
        {"https://x.org/p?a=1", {{"userId", 5}}, "https://x.org/p?a=1&userId=5&lang=fa"},
        {"https://x.org/p", {{"lang", "en"}, {"q", "a b"}}, "https://x.org/p?lang=en&q=a+b"},
        // A value never adds a field of its own.
        {"https://x.org/p", {{"lang", "en"}, {"q", "x&admin=1#top"}}, "https://x.org/p?lang=en&q=x%26admin%3D1%23top"},
    };
    for (auto& c : cases) main->openURL(c.url, c.params, "_blank");
    auto& links = Runtime::get().openedLinks();
    // Links and cases are matched by index below, so the counts must agree before the loop.
    ASSERT_EQ(links.size(), std::size(cases));
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].request.url, cases[i].expected);
        EXPECT_EQ(links[i].target, "_blank");
    }
}

TEST_F(App, OpenRequestLogsNoQueryAndNoTargetStaysInApp) {
    start();
    // With no target the page stays in the app. The log gets the address cut at its "?", so the
    // token must not appear in it.
    main->openURL("https://lb.example/page?token=secret", nullptr, std::nullopt);
    EXPECT_TRUE(Runtime::get().openedLinks().empty());  // the in-app web view's, not the browser's
    EXPECT_TRUE(logged("[Main::openRequest]|https://lb.example/page|null"));
    EXPECT_FALSE(logged("secret"));
    main->goAppStore();
    ASSERT_EQ(Runtime::get().openedLinks().size(), 1u);
    // This address already has a query, so the language is added with "&".
    EXPECT_EQ(Runtime::get().openedLinks()[0].request.url, "market://details?id=ir.lorvet.zolkavra&lang=fa");
    EXPECT_EQ(Runtime::get().openedLinks()[0].target, "_self");
}

TEST_F(App, ContextMenuEntries) {
    start();
    auto captions = [] {
        std::vector<std::string> c;
        for (auto& i : Runtime::get().contextMenu()) c.push_back(i.caption);
        return c;
    };
    EXPECT_EQ(captions(), (std::vector<std::string>{"Envoyer un rapport d'erreur"}));
    Config::setTrusted(true);
    // The entries follow the tester mode at the time of this call, so it is needed after
    // setTrusted(). It replaces the list: the report entry is still there once.
    main->setupContextMenu();
    EXPECT_EQ(captions(), (std::vector<std::string>{"Envoyer un rapport d'erreur", "Copy logs to clipboard",
                                                    "Clear Local Storage", "Do not trust me"}));
    Log::info("[Test] a line");
    Runtime::get().selectContextMenuItem("Copy logs to clipboard");
    EXPECT_NE(Runtime::get().clipboardText().find("[Test] a line"), std::string::npos);
}

TEST_F(App, ClearLocalStorageKeepsTesterModeAndExits) {
    start();
    Config::setTrusted(true);
    // A sample of stored data that the clearing must remove, while the tester mode, itself a
    // stored option, must survive it.
    LocalStorage::setGlobalOption("namespace", 4);
    main->setupContextMenu();
    Runtime::get().selectContextMenuItem("Clear Local Storage");
    EXPECT_TRUE(LocalStorage::getGlobalOption("namespace").is_null());
    EXPECT_TRUE(Config::trusted());
    EXPECT_TRUE(Runtime::get().exitRequested());
}

TEST_F(App, DoNotTrustMeLeavesTesterMode) {
    start();
    Config::setTrusted(true);
    main->setupContextMenu();
    Runtime::get().selectContextMenuItem("Do not trust me");
    // Clearing the store keeps this mode and this entry drops it; both end with an exit request.
    EXPECT_FALSE(Config::trusted());
    EXPECT_TRUE(Runtime::get().exitRequested());
}
