// The match board's widgets on the board clip, laid out as a match lays them out: the
// answer zones in each of their looks, the answer-time bar, the banner and the host panel.
#include <array>
#include <memory>
#include <string>

#include "Main.h"
#include "classes/Player.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "platform/assets/Assets.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameChrono.h"
#include "view/game/GameMessager.h"
#include "view/game/MasterBoard.h"

namespace zolkavra::screens {

namespace {

using platform::ContainerPtr;
using platform::MovieClip;

struct Texts {
    const char* question;
    std::array<const char*, 4> answers;
};

const Texts& texts(const SceneApp& app) {
    static const Texts en{"Which planet is known as the red planet?", {"Venus", "Mars", "Jupiter", "Saturn"}};
    static const Texts fa{"کدام سیاره به سیاره سرخ معروف است؟", {"زهره", "مریخ", "مشتری", "زحل"}};
    return app.language() == "fa" ? fa : en;
}

// The board clip on the "game" layer with its widgets, docked as the match docks them.
struct Board {
    platform::MovieClipPtr clip;
    std::array<std::shared_ptr<AnswerBox>, 4> zones;
    std::shared_ptr<GameMessager> messager;
    std::shared_ptr<GameChrono> chrono;
    std::shared_ptr<MasterBoard> master;

    ContainerPtr part(const char* name) const { return clip->getChild<platform::DisplayObjectContainer>(name); }

    Board(SceneApp& app, int modeId) {
        clip = platform::Assets::create<MovieClip>("mcGameBoard");
        app.layer("game")->addChild(clip);
        app.main().bg->gotoAndStop(modeId == 2 ? 4 : 1);
        Layer::addLayer("game_fx", part("container_fx"), {{"mouseEnabled", false}, {"mouseChildren", false}});

        messager = GameMessager::create(part("container_messager"));
        messager->updateLayout();
        master = std::make_shared<MasterBoard>(part("container_messager"));
        master->updateLayout();
        chrono = std::make_shared<GameChrono>(part("container_chrono"));
        Screen::attach(chrono, Screen::BOTTOM_CENTER, 0, 70);

        const double dx[4] = {-105, 105, -105, 105};
        for (int i = 0; i < 4; ++i) {
            auto z = std::make_shared<AnswerBox>(part("container_answers"), i + 1);
            Screen::attach(z, i < 2 ? Screen::TOP_CENTER : Screen::BOTTOM_CENTER, dx[i], i < 2 ? 250 : 200);
            z->setModeId(modeId);
            z->init({{"label", texts(app).answers[static_cast<std::size_t>(i)]}});
            zones[static_cast<std::size_t>(i)] = z;
        }
        double arenaY = (zones[0]->y() + zones[2]->y()) / 2;
        for (const char* name : {"arena", "container_avatars"}) Screen::attach(part(name), Screen::TOP_CENTER, 0, arenaY);
        auto arena = clip->getChild<MovieClip>("arena");
        arena->gotoAndStop(modeId);
        arena->setAlpha(0.7);

        Screen::attach(part("roomChrono"), Screen::TOP_CENTER, 0, 240);
        part("roomChrono")->setVisible(false);
        const double w = Screen::screenWidth() / 5;
        const char* emotes[5] = {"btnHappy", "btnAngry", "btnBravo", "btnShame", "btnChat"};
        for (int i = 0; i < 5; ++i) Screen::attach(part(emotes[i]), Screen::BOTTOM_CENTER, (i - 2) * w, 50);
        for (const char* name : {"btnRewards", "spirale", "clipSpectator", "btnAddBot", "btnStart"})
            part(name)->setVisible(false);
    }

    void showZones(const std::array<const char*, 4>& states) {
        for (std::size_t i = 0; i < 4; ++i) {
            zones[i]->show(false);
            zones[i]->setState(states[i]);
        }
    }
    void emoteRow(bool visible) const {
        for (const char* name : {"btnHappy", "btnAngry", "btnBravo", "btnShame", "btnChat"})
            part(name)->setVisible(visible);
    }
    void checkTexts(SceneApp& app) const {
        app.checkDirection(messager->clip()->getChild<platform::TextField>("tf"));
        app.checkDirection(zones[1]->clip()->getChild<platform::TextField>("txtAnswer"));
    }
};

}  // namespace

// A question open: the local player chose zone 2, the bar has run a third of its time.
ZK_SCENE("board-question") {
    Board b(app, 1);
    b.emoteRow(false);
    b.showZones({"OUT", "SELECTED", "OUT", "OUT"});
    b.messager->display(texts(app).question);
    b.chrono->show();
    b.chrono->startChrono(9000);
    app.advance(3000);
    b.checkTexts(app);
}

// The reveal: two wrong zones, the right one, and a zone blown up in a bomb question.
ZK_SCENE("board-reveal") {
    Board b(app, 1);
    b.showZones({"WRONG", "CORRECT", "EXPLODE", "WRONG"});
    b.messager->display(texts(app).question);
    app.advance(600);
    b.checkTexts(app);
}

// A question announced in a chaos match: the zones have appeared, still dim and locked.
ZK_SCENE("board-announce-chaos") {
    Board b(app, 2);
    b.showZones({"INACTIVE", "INACTIVE", "INACTIVE", "INACTIVE"});
    b.messager->display("game.messages.question_announce", Value::array({3, 10}), 500);
    app.advance(700);
    b.checkTexts(app);
}

// A blind question: the banner's blind look and each zone's neon, the answers not yet shown.
ZK_SCENE("board-blind") {
    Board b(app, 1);
    b.emoteRow(false);
    for (auto& z : b.zones) z->blindMode(true);
    b.messager->startBlindMode();
    for (auto& z : b.zones) z->show(false);  // shown with their neon: the text waits
    b.messager->display(texts(app).question);
    b.chrono->show();
    app.advance(700);
    app.checkDirection(b.messager->clip()->getChild<platform::TextField>("tf"));
}

// The waiting room of a private game seen by its host: the room code, the invitation and
// start buttons, the countdown.
ZK_SCENE("board-host") {
    Board b(app, 3);
    Player::me()->setUserId(42);
    b.master->setPrivateId("K7Q2X");
    b.master->setMasterStatus(2, 42);
    auto countdown = b.clip->getChild<platform::DisplayObjectContainer>("roomChrono");
    countdown->setVisible(true);
    countdown->getChild<platform::TextField>("tf")->setText("7");
    app.advance(900);
    app.checkDirection(b.master->clip()->getChild<platform::TextField>("tf"));
}

// The waiting room's banner: players still missing.
ZK_SCENE("board-waiting") {
    Board b(app, 1);
    b.messager->display("game.messages.missing_players", Value::array({2}), 400);
    app.advance(600);
    app.checkDirection(b.messager->clip()->getChild<platform::TextField>("tf"));
}

}  // namespace zolkavra::screens
