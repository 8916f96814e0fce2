#pragma once
// The app from its first frame, its loading page pointed at the local server in the test
// process, on a manual clock. HTTP takes real time, so waits step 1 ms frames until what
// they wait for has come. Routes of the server can be held shut (a request that arrives
// waits until the test lets it through), so a step can be made to wait for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Main.h"
#include "classes/Navigation.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Layer.h"
#include "foundation/utils/Log.h"
#include "platform/assets/Assets.h"
#include "platform/display/MovieClip.h"
#include "platform/runtime/Runtime.h"
#include "platform/text/TextField.h"
#include "support/ServerFrames.h"
#include "support/TempDataDir.h"
#include "view/fx/ErrorFX.h"
#include "view/page/LoadingPage.h"

namespace zolkavra::test {

class LoadingApp : public ServerFrames {
protected:
    void SetUp() override {
        ServerFrames::SetUp();
        if (HasFatalFailure()) return;
        platform::Assets::loadDirectory(std::string(ZOLKAVRA_DATA_DIR) + "/assets");
        platform::Runtime::get().setParameter(LoadingPage::GATEWAY_PARAMETER, server->baseUrl());
        // The gauge as the player reads it when each step has ended.
        Log::added().add([this](const std::string& line) {
            if (line.find("[LoadingPage::onItemLoaded]") == std::string::npos || !loading) return;
            readings.push_back(loading->gaugeText()->text());
            doneAt.push_back(now());
        });
        Navigation::onChange.add([this](const std::string& uri) {
            routes.push_back(uri);
            routedAt.push_back(now());
        });
    }
    void TearDown() override {
        open();  // held requests end, so the server can stop
        if (main) stage->removeChild(main);
        ServerFrames::TearDown();
    }

    // Main on the stage: it opens the loading page, whose first step runs on the next frame.
    void start() {
        main = std::make_shared<Main>();
        stage->addChild(main);
        loading = std::dynamic_pointer_cast<LoadingPage>(Navigation::currentPage());
        ASSERT_TRUE(loading);
    }

    static double now() { return Updater::timer().currentTime(); }

    // The step's state; "" once the list is gone.
    std::string state(const std::string& id) const {
        for (auto& it : loading->loadItems())
            if (it.id == id) return it.state;
        return "";
    }
    bool until(const std::function<bool()>& done, double realMs = 5000) { return waitFor(done, realMs); }
    bool untilState(const std::string& id, const std::string& s) { return until([&] { return state(id) == s; }); }
    bool untilButton() { return until([&] { return buttonShown(); }); }

    bool buttonShown() const { return loading->btnAction()->visible(); }
    bool gaugeShown() const { return loading->gauge()->visible(); }
    std::string buttonText() const {
        auto btn = std::dynamic_pointer_cast<platform::DisplayObjectContainer>(loading->btnAction());
        return btn->getChild<platform::TextField>("tf")->text();
    }
    std::string gaugeText() const { return loading->gaugeText()->text(); }
    // The toast's translation key, "" when none shows.
    static std::string toast() {
        auto fx = ErrorFX::current();
        return fx ? fx->textId() : "";
    }
    // Taps the action button a moment after it showed (a button takes one tap per
    // cooldown); its handler runs on the next frame.
    void tapButton() {
        stage->advance(Button::defaultClickCooldown());
        ASSERT_TRUE(stage->tap(loading->btnAction()));
        stage->advance(1);
    }
    bool routed(const std::string& uri) const { return std::find(routes.begin(), routes.end(), uri) != routes.end(); }

public:
    server::HttpServer& api() { return *server; }
    // Requests to `path` wait until open() is called (or the test ends).
    void hold(const std::string& method, const std::string& path) {
        auto original = server->routes().find(method, path).handler;
        ASSERT_TRUE(original) << path;
        server->routes().add(method, path, [this, original](const server::ServerRequest& request) {
            ++held;
            while (!opened) server->sleepFor(std::chrono::milliseconds(5));
            return original(request);
        });
    }
    void open() { opened = true; }
    int heldRequests() const { return held; }

protected:
    TempDataDir dir;
    std::shared_ptr<Main> main;
    std::shared_ptr<LoadingPage> loading;
    std::vector<std::string> readings, routes;
    std::vector<double> doneAt, routedAt;
    std::atomic<int> held{0};
    std::atomic<bool> opened{false};
};

}  // namespace zolkavra::test
