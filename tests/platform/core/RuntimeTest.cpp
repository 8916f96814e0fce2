/*
 * Checks the runtime object that tests reach through Runtime::get(): missing features, life-cycle
 * events, posted work and recorded side effects. Calls such as openLink or exit are stored and can
 * be read back. Posted work waits until a stage runs a frame.
 */
#include <gtest/gtest.h>

#include "platform/core/InvokeEvent.h"
#include "platform/runtime/Runtime.h"
#include "platform/display/Stage.h"

using namespace zolkavra;
using namespace zolkavra::platform;

TEST(Runtime, MissingEventsAndServicesThrow) {
    auto& rt = Runtime::get();
    rt.setMissing(Event::SUSPEND);
    rt.setMissing(Runtime::SERVICE_KEEP_AWAKE);
    // A missing event fails when a listener is added, not later when it would be sent. Other
    // events are unaffected.
    EXPECT_THROW(rt.addEventListener(Event::SUSPEND, [](Event&) {}), std::runtime_error);
    EXPECT_NO_THROW(rt.addEventListener(Event::EXITING, [](Event&) {}));
    EXPECT_THROW(rt.setKeepAwake(true), std::runtime_error);
    // The call that threw has left the setting as it was.
    EXPECT_FALSE(rt.keepAwake());
}

TEST(Runtime, LifeCycleAndInvoke) {
    auto stage = Stage::create(100, 100);
    auto& rt = Runtime::get();
    std::vector<std::string> seen;
    stage->addEventListener(Event::DEACTIVATE, [&](Event& e) { seen.push_back(e.type()); });
    rt.addEventListener(InvokeEvent::INVOKE, [&](Event& e) {
        auto* inv = e.as<InvokeEvent>();
        seen.push_back(inv->reason + ":" + std::to_string(inv->arguments.size()));
    });
    // The call is made on the runtime, yet the listener on the stage hears it.
    rt.deactivate();
    rt.invoke("openUrl", {"a", "b"});
    EXPECT_EQ(seen, (std::vector<std::string>{"deactivate", "openUrl:2"}));
}

TEST(Runtime, PostedWorkRunsAtTheNextFrame) {
    auto stage = Stage::create(100, 100);
    int ran = 0;
    Runtime::get().post([&] {
        ++ran;
        Runtime::get().post([&] { ++ran; });  // waits for the frame after
    });
    EXPECT_EQ(ran, 0);
    stage->runFrame();
    // Work posted by running work is left for the next frame, so the count rises by one per frame.
    EXPECT_EQ(ran, 1);
    stage->runFrame();
    EXPECT_EQ(ran, 2);
}

TEST(Runtime, RecordsSideEffects) {
    auto& rt = Runtime::get();
    rt.openLink({"https://example.org/x", "GET", nullptr}, "_blank");
    rt.setClipboardText("copied");
    int picked = 0;
    rt.setContextMenu({{"One", [&] { ++picked; }}});
    EXPECT_TRUE(rt.selectContextMenuItem("One"));
    EXPECT_FALSE(rt.selectContextMenuItem("Two"));
    rt.exit(3);
    rt.exit(4);
    ASSERT_EQ(rt.openedLinks().size(), 1u);
    EXPECT_EQ(rt.openedLinks()[0].target, "_blank");
    EXPECT_EQ(rt.clipboardText(), "copied");
    EXPECT_EQ(picked, 1);
    EXPECT_TRUE(rt.exitRequested());
    // The first exit wins: the later call with 4 does not replace the code 3.
    EXPECT_EQ(rt.exitCode(), 3);
    EXPECT_GT(rt.memoryInUse(), 0);
}
