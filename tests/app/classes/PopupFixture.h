#pragma once
// The app started as the launcher starts it (its layers, the back key), on a manual
// clock, with small tools to show popups and step their animations.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Main.h"
#include "app/WithoutStartUp.h"
#include "classes/Popup.h"
#include "classes/PopupContract.h"
#include "classes/PopupEvent.h"
#include "foundation/ui/Layer.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/TempDataDir.h"

namespace zolkavra::test {

// Whole milliseconds, so the times the tests step to are met exactly.
constexpr double FRAME_MS = 33;

// A popup that records its hooks (in a list shared with the close callbacks, so the order
// of both shows) and throws from the hook named in `throwIn`.
struct RecordingPopup : platform::Sprite, PopupContract {
    static std::shared_ptr<RecordingPopup> make() {
        auto p = std::make_shared<RecordingPopup>();
        p->inner = std::make_shared<platform::Sprite>();
        p->inner->graphics().beginFill(0xffffff);
        p->inner->graphics().drawRect(-50, -20, 100, 40);
        p->addChild(p->inner);
        return p;
    }
    void onOpening() override { record("onOpening"); }
    void onOpened() override { record("onOpened"); }
    void onClosing() override { record("onClosing"); }
    void onClosed() override { record("onClosed"); }
    std::string direction() const override { return dir; }
    bool preventClose() const override { return prevent; }

    void record(const std::string& hook) {
        log->push_back(hook);
        if (hook == throwIn) throw std::runtime_error("hook failed");
    }
    int countOf(const std::string& hook) const {
        int n = 0;
        for (auto& h : *log) n += h == hook;
        return n;
    }

    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<platform::Sprite> inner;  // something inside, to close from
    std::string dir = VERTICAL;
    bool prevent = false;
    std::string throwIn;
};

// The values of each close callback call.
struct Answers {
    std::vector<std::vector<Value>> calls;
    std::shared_ptr<std::vector<std::string>> log;  // "callback" goes here too when set
    Popup::CloseCallback callback() {
        return [this](const std::vector<Value>& v) {
            calls.push_back(v);
            if (log) log->push_back("callback");
        };
    }
};

struct PopupApp : ::testing::Test {
    TempDataDir dir;
    platform::StagePtr stage;
    std::shared_ptr<Main> main;
    std::vector<bool> statuses;

    void SetUp() override {
        platform::setClock(std::make_shared<platform::ManualClock>(0, 1'700'000'000'000.0));
        platform::Assets::loadDirectory(std::string(ZOLKAVRA_DATA_DIR) + "/assets");
        stage = platform::Stage::create(540, 960);
        main = std::make_shared<Main>();
        Main::onAppStatus.add([this](bool active) { statuses.push_back(active); });
        stage->addChild(main);
        test::withoutStartUp();
        stage->advance(FRAME_MS);
    }

    // Frames of the usual length until `ms` have passed, the last one cut to fit.
    void run(double ms) {
        while (ms > 1e-9) {
            double step = std::min(ms, FRAME_MS);
            stage->advance(step);
            ms -= step;
        }
    }
    platform::ContainerPtr layer() const { return Layer::getLayer(Popup::LAYER)->container(); }
    platform::ContainerPtr containerOf(const platform::DisplayObjectPtr& popup) const {
        return popup ? popup->parent() : nullptr;
    }
    std::shared_ptr<RecordingPopup> show(const std::string& name = "", Popup::CloseCallback cb = nullptr) {
        auto p = RecordingPopup::make();
        Popup::show(p, std::move(cb), name);
        return p;
    }
};

}  // namespace zolkavra::test
