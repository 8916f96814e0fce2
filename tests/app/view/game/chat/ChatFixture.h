#pragma once
// The app started on a device screen of a given size, as the launcher starts it, on a manual
// clock with its store in a temp folder and a current user; the chat panels go into a
// container on the "game" layer, as the match screen's chat container holds them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Main.h"
#include "app/WithoutStartUp.h"
#include "foundation/ui/Layer.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/assets/Assets.h"
#include "platform/core/Clock.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/text/TextField.h"
#include "support/TempDataDir.h"

namespace zolkavra::test {

struct ChatApp : ::testing::Test {
    static constexpr double FRAME_MS = 33;
    static constexpr int USER_ID = 4242;

    TempDataDir dir;
    platform::StagePtr stage;
    std::shared_ptr<Main> main;
    platform::ContainerPtr container;

    void SetUp() override {
        platform::setClock(std::make_shared<platform::ManualClock>(0, 1'700'000'000'000.0));
        platform::Assets::loadDirectory(std::string(ZOLKAVRA_DATA_DIR) + "/assets");
    }
    void TearDown() override {
        if (main) stage->removeChild(main);
    }
    void start(double width = 540, double height = 960, const std::string& language = "en") {
        platform::DeviceServices::setDisplayMetrics({width, height, 240});
        stage = platform::Stage::create(width, height);
        main = std::make_shared<Main>();
        stage->addChild(main);
        test::withoutStartUp();
        stage->advance(FRAME_MS);
        LocalStorage::setCurrentUserId(USER_ID);
        I18N::setUserLanguage(language);
        container = std::make_shared<platform::Sprite>();
        Layer::getLayer("game")->addChild(container);
    }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) stage->advance(FRAME_MS);
    }
    static std::string labelOf(const platform::DisplayObjectPtr& button) {
        auto c = std::dynamic_pointer_cast<platform::DisplayObjectContainer>(button);
        auto tf = c ? c->getChild<platform::TextField>("tf") : nullptr;
        return tf ? tf->text() : "<none>";
    }
};

}  // namespace zolkavra::test
