// The match chat over the arena: the phrase picker of the waiting room and of the match,
// and the text chat with its lines, switched on and off.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Main.h"
#include "classes/Player.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/game/chat/ChatBox.h"
#include "view/game/chat/ChatBoxTextual.h"

namespace zolkavra::screens {

namespace {

// The match's chat container on the "game" layer, over the lit arena floor.
platform::ContainerPtr arena(SceneApp& app) {
    app.main().bg->gotoAndStop("game");
    LocalStorage::setCurrentUserId(7);
    auto container = std::make_shared<platform::Sprite>();
    app.layer("game")->addChild(container);
    return container;
}

void picker(SceneApp& app, bool duringGame) {
    // The same random phrases on every run.
    ChatBox::setRandomSource([] { return 0.3; });
    auto box = ChatBox::create(arena(app));
    if (duringGame) box->initDuringGame();
    box->show();
    app.advance(100);
    if (auto label = box->items().front()->getChild<platform::TextField>("tf")) app.checkDirection(label);
}

struct Line {
    const char* pseudo;
    const char* message;
    std::uint32_t color;
    std::uint32_t evol;
    bool me;
};

std::shared_ptr<ChatBoxTextual> textChat(SceneApp& app) {
    auto chat = ChatBoxTextual::create(arena(app));
    const bool fa = app.language() == "fa";
    const std::vector<Line> lines = fa ? std::vector<Line>{
        {"سارا", "کسی اینجا هست؟", 0xFF2828, 2, false},
        {"کیان", "سلام به همه! آماده‌اید؟", 0x0080FF, 5, false},
        {"نیلوفر", "<b>سلام</b> [b]دوستان[/b] $0", 0xFF0080, 3, false},
        {"من", "بزن بریم! این دفعه من می‌برم", 0xFFC83D, 7, true},
        {"آرش", "فقط یه سؤال: کسی می‌دونه سؤال‌ها از چه موضوعی‌اند؟ تاریخ یا علم یا ورزش؟ من که حسابی آماده‌ام", 0x008000, 9, false},
        {"سارا", "موفق باشید!", 0xFF2828, 2, false},
    } : std::vector<Line>{
        {"Sara", "anyone here?", 0xFF2828, 2, false},
        {"Kian", "Hi everyone! Ready to lose? :)", 0x0080FF, 5, false},
        {"Nilou", "<b>bold?</b> [b]nope[/b] $0 & friends", 0xFF0080, 3, false},
        {"Me", "Let's go! This time I win", 0xFFC83D, 7, true},
        {"Arash", "Quick question: does anyone know if it is history or science or sports today? I studied all night long",
         0x008000, 9, false},
        {"Sara", "Good luck all!", 0xFF2828, 2, false},
    };
    std::int64_t id = 100;
    for (const Line& l : lines) {
        auto player = l.me ? Player::me() : std::make_shared<Player>();
        player->setPseudo(l.pseudo);
        player->setColor(l.color);
        player->setEvol(l.evol);
        if (!l.me) player->setUserId(++id);
        else player->setUserId(7);
        chat->addMessage(player, l.message);
    }
    return chat;
}

}  // namespace

// The waiting room's phrases: five permanent ones from the right, then three random ones.
ZK_SCENE("chat-picker-waiting") { picker(app, false); }

// The match's phrases, from the first question on.
ZK_SCENE("chat-picker-match") { picker(app, true); }

// Five lines (the sixth message pushed the first out), the local player's in yellow, markup
// shown as text, a long line in a smaller size; the input focused with a text being typed.
ZK_SCENE("chat-lines") {
    auto chat = textChat(app);
    auto input = chat->clip()->getChild<platform::DisplayObjectContainer>("input");
    auto field = input ? input->getChild<platform::TextField>("txtInput") : nullptr;
    if (field) {
        app.stage().setFocus(field);
        app.stage().typeText(app.language() == "fa" ? "من هم آماده‌ام" : "me too, see you");
    }
    app.advance(300);
}

// The text chat switched off: lines hidden, the input dimmed, the switch offering "on".
ZK_SCENE("chat-lines-off") {
    auto chat = textChat(app);
    auto enable = chat->clip()->getChildByName("btnEnable");
    app.stage().tap(enable);
    app.advance(300);
    auto input = chat->clip()->getChild<platform::DisplayObjectContainer>("input");
    if (auto hint = input ? input->getChild<platform::TextField>("txtHint") : nullptr) app.checkDirection(hint);
}

}  // namespace zolkavra::screens
