#pragma once
// The app started on the manual clock with the match's effect layer, a fixed random source
// (0.5: no blink, no rare clip) unless a test sets its own, and the sound calls cleared.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AppFixture.h"
#include "classes/Player.h"
#include "classes/SoundLoader.h"
#include "foundation/ui/Layer.h"
#include "foundation/utils/Config.h"
#include "platform/sound/SoundManager.h"
#include "view/fx/avatar/AvatarFX.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra::testing {

class AvatarApp : public AppFixture {
protected:
    static constexpr double FRAME = 1000.0 / 30;

    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
        SoundLoader::loadSounds();
        Config::setValue("items.url", server->baseUrl() + "/items");  // never the outside default
        Layer::addLayer(AvatarFX::GAME_FX, nullptr, {{"mouseEnabled", false}, {"mouseChildren", false}});
        AvatarFX::setRandomSource([] { return 0.5; });
        platform::SoundManager::clearCalls();
    }
    void TearDown() override {
        AvatarFX::setRandomSource(nullptr);
        AppFixture::TearDown();
    }

    static PlayerPtr makePlayer(unsigned evol = 3, std::uint32_t color = 0xFF2828, const std::string& pseudo = "Nima",
                                bool me = false) {
        auto p = std::make_shared<Player>();
        p->setEvol(evol);
        p->setColor(color);
        p->setPseudo(pseudo);
        p->setIsMe(me);
        p->setUserId(me ? 0 : 42);
        return p;
    }
    // An avatar on the "game" layer at (x, y).
    static PlayerAvatarPtr makeAvatar(PlayerPtr p, bool cache = false, double scale = 1, double x = 100,
                                      double y = 400) {
        auto a = std::make_shared<PlayerAvatar>(std::move(p), scale, cache, "test");
        a->setX(x);
        a->setY(y);
        layer("game")->addChild(a);
        return a;
    }
    // Runs frames of 1/30 s for ms.
    void run(double ms) {
        for (double t = 0; t < ms - 1e-9; t += FRAME) stage->advance(FRAME);
    }
    // The playRandom calls made of a sound group under "fx".
    static int randomSounds(const std::string& group, double volume = -1) {
        int n = 0;
        for (auto& c : platform::SoundManager::calls())
            if (c.op == "playRandom" && c.args["group"] == "fx/" + group &&
                (volume < 0 || std::abs(c.args["volume"].get<double>() - volume) < 1e-9))
                ++n;
        return n;
    }
    static int played(const std::string& name) {
        int n = 0;
        for (auto& c : platform::SoundManager::calls())
            if (c.op == "play" && c.args["name"] == name) ++n;
        return n;
    }
    static platform::ContainerPtr gameFx() { return layer(AvatarFX::GAME_FX); }
};

}  // namespace zolkavra::testing
