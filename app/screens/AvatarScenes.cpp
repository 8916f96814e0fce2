// The player avatar as the views show it, through PlayerAvatar itself: the eleven stages,
// every animation, the looks of the special questions, the cached figures beside the drawn
// ones, and each avatar effect halfway through.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "HttpServer.h"
#include "classes/Player.h"
#include "foundation/utils/Config.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "platform/display/Sprite.h"
#include "platform/net/HttpLoader.h"
#include "platform/text/TextField.h"
#include "screens/Caption.h"
#include "screens/Scenes.h"
#include "view/fx/avatar/AddPointFX.h"
#include "view/fx/avatar/AvatarFX.h"
#include "view/fx/avatar/BoumFX.h"
#include "view/fx/avatar/ChatBubbleFX.h"
#include "view/fx/avatar/FogFX.h"
#include "view/fx/avatar/GenericFX.h"
#include "view/fx/avatar/GlueFX.h"
#include "view/fx/avatar/SmokeFX.h"
#include "view/fx/avatar/StarsFX.h"
#include "view/game/PlayerAvatar.h"
#include "view/game/items/AvatarItem.h"

namespace zolkavra::screens {

namespace {

using platform::Sprite;
using platform::TextField;

// The same angles and picks on every run.
void steadyRandom() {
    static std::uint32_t state = 12345;
    state = 12345;
    AvatarFX::setRandomSource([] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    });
}

std::shared_ptr<Sprite> board(SceneApp& app) {
    steadyRandom();
    Layer::addLayer(AvatarFX::GAME_FX, nullptr, {{"mouseEnabled", false}, {"mouseChildren", false}});
    auto s = std::make_shared<Sprite>();
    app.layer("game")->addChild(s);
    return s;
}

void title(Sprite& parent, double x, double y, const std::string& text, double size = 14, double width = 150) {
    caption(parent, x, y, width, text, size, CAPTION_CREAM);
}

// Pseudos in the gallery's language, so that the labels run its way.
std::string pseudo(const SceneApp& app, int i) {
    static const std::array<const char*, 6> en = {"Nima", "Sara", "Kian", "Leila", "Omid", "Dorsa"};
    static const std::array<const char*, 6> fa = {"نیما", "سارا", "کیان", "لیلا", "امید", "درسا"};
    return (app.language() == "fa" ? fa : en)[static_cast<std::size_t>(i) % en.size()];
}

PlayerPtr player(unsigned evol, std::uint32_t colour, const std::string& name, bool me = false) {
    auto p = std::make_shared<Player>();
    p->setEvol(evol);
    p->setColor(colour);
    p->setPseudo(name);
    p->setIsMe(me);
    p->setUserId(me ? 0 : 100 + evol);
    return p;
}

PlayerAvatarPtr avatar(Sprite& parent, PlayerPtr p, double x, double y, double scale, bool cache = false) {
    auto a = std::make_shared<PlayerAvatar>(std::move(p), scale, cache, "gallery");
    a->setX(x);
    a->setY(y);
    parent.addChild(a);
    return a;
}

std::uint32_t colour(int i) { return PlayerAvatar::COLORS[static_cast<std::size_t>(i) % PlayerAvatar::COLORS.size()]; }

// A screen point (device pixels) of a point in the board's units.
platform::Point screen(double x, double y) { return {x * Screen::zoom(), y * Screen::zoom()}; }

// Puts a worn item of the local server's on the avatar and steps frames until it is there.
void wear(SceneApp& app, PlayerAvatar& a, const std::string& id) {
    static server::HttpServer api;
    if (!api.running() && !api.start()) throw std::runtime_error("no local server: " + api.lastError());
    Config::setValue("items.url", api.url() + "/items");
    a.setItem(id);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (auto item = AvatarItem::cache().at(id); !item->ready(); app.stage().advance(1)) {
        if (item->state() == AvatarItem::State::Failed || std::chrono::steady_clock::now() > give_up)
            throw std::runtime_error("the item " + id + " did not arrive");
        platform::waitHttp(20);
    }
}

}  // namespace

// The eleven stages side by side in their body colours, the local player (Evolution 3)
// in its white glow and a party hat, the others in their grey one.
ZK_SCENE("avatars-stages") {
    auto s = board(app);
    title(*s, 240, 30, "PlayerAvatar: the eleven stages", 18, 440);
    for (int evol = 1; evol <= 11; ++evol) {
        const bool top = evol <= 6;
        const int col = top ? evol - 1 : evol - 7;
        const double x = top ? 44 + col * 78 : 50 + col * 95;
        auto a = avatar(*s, player(evol, colour(evol - 1), pseudo(app, evol), evol == 3), x, top ? 330 : 640, 1.3);
        a->animate("wait");
        if (evol == 3) wear(app, *a, "party_hat");
    }
    app.advance(300);
}

// Every animation of Evolution 6 at a middle frame; blink starts later, being short.
ZK_SCENE("avatars-animations") {
    auto s = board(app);
    title(*s, 240, 24, "Animations", 18, 440);
    PlayerAvatarPtr blink;
    int i = 0;
    for (const auto& row : PlayerAvatar::animations()) {
        const double x = 70 + (i % 4) * 113, y = 200 + (i / 4) * 185;
        auto a = avatar(*s, player(6, colour(i), pseudo(app, i)), x, y, 1.3);
        title(*s, x, y + 44, std::string(row.name), 12);
        if (row.name == "blink")
            blink = a;
        else
            a->animate(std::string(row.name));
        ++i;
    }
    app.advance(200);
    blink->animate("blink");
    app.advance(90);
}

// The looks: statuses, an eliminated player, a ghost (gone in its smoke), a fogged, an
// exploded and a glued one, an avatar without a player.
ZK_SCENE("avatars-looks") {
    auto s = board(app);
    title(*s, 240, 24, "Looks and statuses", 18, 440);
    struct Look {
        const char* name;
        const char* status;
    };
    const std::array<Look, 8> looks = {{{"first", Player::STATUS_FIRST},
                                        {"last", Player::STATUS_LAST},
                                        {"eliminated", Player::STATUS_ELIMINATED},
                                        {"ghost", nullptr},
                                        {"fog", nullptr},
                                        {"boum", nullptr},
                                        {"glue", nullptr},
                                        {"no player", nullptr}}};
    std::array<PlayerAvatarPtr, looks.size()> shown;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const double x = 80 + static_cast<double>(i % 3) * 160, y = 230 + static_cast<double>(i / 3) * 230;
        PlayerPtr p = looks[i].name == std::string("no player") ? nullptr
                                                                : player(4 + static_cast<unsigned>(i), colour(static_cast<int>(i) + 2), pseudo(app, static_cast<int>(i)));
        if (p && looks[i].status) p->setStatus(std::string(looks[i].status));
        shown[i] = avatar(*s, p, x, y, 1.3);
        shown[i]->updateStatus();
        shown[i]->animate("wait");
        title(*s, x, y + 50, looks[i].name, 12);
    }
    shown[4]->blind();
    shown[5]->boum();
    shown[6]->glue();
    app.advance(650);
    shown[3]->ghost();  // gone, in the middle of its puff
    app.advance(350);
}

// The same figures drawn directly and from the frame cache (glow baked in), side by side.
ZK_SCENE("avatars-cached") {
    auto s = board(app);
    title(*s, 130, 60, "drawn", 16);
    title(*s, 350, 60, "cached", 16);
    const std::array<unsigned, 4> evols = {2, 5, 8, 11};
    for (std::size_t i = 0; i < evols.size(); ++i) {
        const double y = 230 + static_cast<double>(i) * 170;
        const bool me = i == 1;
        for (bool cache : {false, true}) {
            auto a = avatar(*s, player(evols[i], colour(static_cast<int>(i) * 3), pseudo(app, static_cast<int>(i)), me),
                            cache ? 350 : 130, y, 1.2, cache);
            a->animate(i % 2 ? "happy" : "sing");
        }
    }
    app.advance(400);
}

// Each avatar effect halfway through its time, started one after another so that all
// are at their middle at the end.
ZK_SCENE("avatars-effects") {
    auto s = board(app);
    title(*s, 240, 24, "Avatar effects", 18, 440);
    auto at = [&](int i) { return screen(90 + (i % 3) * 150, 200 + (i / 3) * 200); };
    auto caption = [&](int i, const char* text) { title(*s, 90 + (i % 3) * 150, 200 + (i / 3) * 200 + 62, text, 12); };
    const char* names[] = {"fog", "glue", "points", "shame", "boum", "smoke", "bubble", "clap", "stars"};
    for (int i = 0; i < 9; ++i) caption(i, names[i]);

    auto fogged = avatar(*s, player(5, colour(0), pseudo(app, 0)), 90, 200, 1.4);
    fogged->animate("wait");
    FogFX::create(fogged);
    GlueFX::create(at(1).x, at(1).y);
    app.advance(250);
    AddPointFX::create(3, at(2).x, at(2).y);
    app.advance(250);
    GenericFX::create("mcShameFX", at(3).x, at(3).y, 1.4);
    app.advance(100);
    AvatarFX::setRandomSource([] { return 0.9; });  // the larger heap of a grown player
    BoumFX::create(at(4).x, at(4).y, 1.4, 9);
    steadyRandom();
    app.advance(50);
    SmokeFX::create(at(5).x, at(5).y, 1.4);
    app.advance(50);
    auto talker = avatar(*s, player(7, colour(4), pseudo(app, 4)), 90, 600, 1.4);
    talker->animate("wait");
    talker->say("[ui.ok]");
    auto bubble = ChatBubbleFX::shown().at(0);
    app.advance(50);
    GenericFX::create("mcClapFX", at(7).x, at(7).y, 1.4);
    app.advance(50);
    StarsFX::create(at(8).x, at(8).y);
    app.advance(200);
    if (auto tf = bubble->clip()->getChild<TextField>("tf")) app.checkDirection(tf);
}

}  // namespace zolkavra::screens
