#pragma once
// The app as it starts (layers, translations, popups) with the containers a match board
// gives its widgets: answers and effects placed apart from the avatars, so positions
// between containers show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/classes/PopupFixture.h"
#include "foundation/ui/Layer.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "platform/display/Sprite.h"
#include "platform/sound/SoundManager.h"

namespace zolkavra::test {

struct BoardApp : PopupApp {
    platform::ContainerPtr board, answers, avatars, effects;

    void SetUp() override {
        PopupApp::SetUp();
        I18N::setUserLanguage("en");
        board = std::make_shared<platform::Sprite>();
        answers = std::make_shared<platform::Sprite>();
        avatars = std::make_shared<platform::Sprite>();
        effects = std::make_shared<platform::Sprite>();
        avatars->setX(240);
        avatars->setY(425);
        for (auto& c : {answers, avatars, effects}) board->addChild(c);
        Layer::getLayer("game")->addChild(board);
        Layer::addLayer("game_fx", effects, {{"mouseEnabled", false}, {"mouseChildren", false}});
    }
    void TearDown() override { Layer::removeLayer("game_fx"); }

    static bool logged(const std::string& text) { return Log::bufferToString().find(text) != std::string::npos; }
    // The effect sounds played by name so far, as "group/name@volume".
    static std::vector<std::string> played() {
        std::vector<std::string> out;
        for (const auto& c : platform::SoundManager::calls())
            if (c.op == "play" && c.args["group"] == "fx")
                out.push_back(c.args["group"].get<std::string>() + "/" + c.args["name"].get<std::string>() + "@" +
                              std::to_string(c.args["volume"].get<double>()).substr(0, 3));
        return out;
    }
};

}  // namespace zolkavra::test
