// The match's effects as they run, each caught in the middle of its showing.
#include <memory>
#include <string>

#include "classes/Player.h"
#include "foundation/ui/Screen.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/fx/match/AnswerNeonFX.h"
#include "view/fx/match/EndGameFX.h"
#include "view/fx/match/EvolFX.h"
#include "view/fx/match/QuestionJingleFX.h"
#include "view/fx/match/ScoreFX.h"
#include "view/fx/match/TextFX.h"
#include "view/fx/match/WaveFX.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra::screens {

namespace {

// The match's own effect layer, which the match screen makes.
void matchLayer() { Layer::addLayer("game_fx", nullptr, {{"mouseEnabled", false}, {"mouseChildren", false}}); }

void checkField(SceneApp& app, const platform::MovieClipPtr& clip, const std::string& name) {
    if (auto tf = clip ? clip->getChild<platform::TextField>(name) : nullptr) app.checkDirection(tf);
}

void endGame(SceneApp& app, const std::string& state, int rank, int evol, std::uint32_t color) {
    auto me = Player::me();
    me->setEvol(static_cast<std::uint32_t>(evol));
    me->setColor(color);
    auto fx = EndGameFX::show(state, rank);
    app.advance(2600);
    checkField(app, fx->clip(), "tfTitle");
    checkField(app, fx->clip(), "tf");
}

void jingle(SceneApp& app, const std::string& type, double atMs, const Value& params = nullptr) {
    matchLayer();
    auto fx = QuestionJingleFX::show(type, params);
    app.advance(atMs);
    if (fx->parent()) checkField(app, fx->clip(), "txtDesc");
}

}  // namespace

ZK_SCENE("matchfx-endgame-win") { endGame(app, EndGameFX::WIN, 1, 11, PlayerAvatar::COLORS[0]); }
ZK_SCENE("matchfx-endgame-second") { endGame(app, EndGameFX::NEUTRAL, 2, 7, PlayerAvatar::COLORS[6]); }
ZK_SCENE("matchfx-endgame-neutral") { endGame(app, EndGameFX::NEUTRAL, 5, 5, PlayerAvatar::COLORS[8]); }
ZK_SCENE("matchfx-endgame-lose") { endGame(app, EndGameFX::LOSE, 9, 3, PlayerAvatar::COLORS[1]); }

ZK_SCENE("matchfx-jingle-glu") { jingle(app, "glu", 1500); }
ZK_SCENE("matchfx-jingle-blind") { jingle(app, "blind", 1000); }
ZK_SCENE("matchfx-jingle-ghost") { jingle(app, "ghost", 2000); }
ZK_SCENE("matchfx-jingle-panic") { jingle(app, "panic", 1500); }
ZK_SCENE("matchfx-jingle-bad") { jingle(app, "bad", 1500); }
ZK_SCENE("matchfx-jingle-bomb") { jingle(app, "bomb", 2500, Value::array({2, 4})); }
// The bomb's explosion, halfway through its frames.
ZK_SCENE("matchfx-jingle-bomb-explosion") { jingle(app, "bomb", 3850, Value::array({1, 3})); }

// The evolution ceremony at its title, and as the figure vanishes among the particles.
ZK_SCENE("matchfx-evol-title") {
    Player::me()->setEvol(5);
    Player::me()->setMaxEvol(6);
    Player::me()->setColor(PlayerAvatar::COLORS[4]);
    auto fx = EvolFX::show();
    app.advance(1500);
    if (auto title = fx->clip()->getChild<platform::MovieClip>("title")) checkField(app, title, "tf");
}

ZK_SCENE("matchfx-evol-particles") {
    Player::me()->setEvol(8);
    Player::me()->setMaxEvol(9);
    Player::me()->setColor(PlayerAvatar::COLORS[2]);
    auto fx = EvolFX::show();
    app.advance(4400);
    if (auto title = fx->clip()->getChild<platform::MovieClip>("title")) checkField(app, title, "tf");
}

// The points badges, full size, before they fly to the avatar at the bottom left.
ZK_SCENE("matchfx-score") {
    matchLayer();
    auto avatar = std::make_shared<PlayerAvatar>(
        std::make_shared<Player>(Value{{"userId", 1}, {"pseudo", "Me"}, {"evol", 6}, {"color", 0xFF0080}}));
    avatar->setX(90);
    avatar->setY(700);
    app.layer("game")->addChild(avatar);
    auto gain = ScoreFX::show(7, avatar);
    app.advance(1500);
    if (auto badge = gain->clip()->getChild<platform::MovieClip>("clipScore")) checkField(app, badge, "txtLabel");
}

ZK_SCENE("matchfx-score-loss") {
    matchLayer();
    auto avatar = std::make_shared<PlayerAvatar>(
        std::make_shared<Player>(Value{{"userId", 1}, {"pseudo", "Me"}, {"evol", 2}, {"color", 0x0080FF}}));
    avatar->setX(400);
    avatar->setY(700);
    app.layer("game")->addChild(avatar);
    auto loss = ScoreFX::show(-3, avatar);
    app.advance(1500);
    if (auto badge = loss->clip()->getChild<platform::MovieClip>("clipScore")) checkField(app, badge, "txtLabel");
}

// Ripples where fingers touched a locked answer, mid-play, over the four blind neons.
ZK_SCENE("matchfx-neon-wave") {
    matchLayer();
    const double w = Screen::screenWidth(), h = Screen::screenHeight();
    for (int id = 1; id <= 4; ++id) AnswerNeonFX::show(id, w / 2 + (id % 2 ? -115 : 115), h / 2 + (id <= 2 ? -90 : 90));
    const double zoom = Screen::zoom();
    WaveFX::show((w / 2 - 115) * zoom, (h / 2 - 90) * zoom);
    app.advance(60);
    WaveFX::show((w / 2 + 115) * zoom, (h / 2 + 90) * zoom);
    app.advance(90);
}

// The animated text, its letters still flying in, and a second one at rest.
ZK_SCENE("matchfx-letters") {
    TextFX::show("jingle.panic.title", -160, 0xFFC83D);
    app.advance(900);
    TextFX::show("fx.evol.title", 80);
    app.advance(350);
}

}  // namespace zolkavra::screens
