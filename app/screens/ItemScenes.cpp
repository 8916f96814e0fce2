// The worn items of the local server's catalogue, fetched from a local server of the
// scene's own through AvatarItem, each on the models of the evolutions at their item anchor.
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/JSONUtil.h"
#include "platform/assets/Assets.h"
#include "platform/display/MovieClip.h"
#include "platform/net/HttpLoader.h"
#include "platform/text/TextField.h"
#include "screens/Caption.h"
#include "screens/Scenes.h"
#include "view/game/items/AvatarItem.h"

namespace zolkavra::screens {

namespace {

using platform::DisplayObjectContainer;
using platform::MovieClip;
using platform::Sprite;

constexpr std::array<std::uint32_t, 6> BODY = {0x0080FF, 0xFF0080, 0x008000, 0xFF5604, 0x8000FF, 0x5C5C7C};

server::HttpServer& itemServer() {
    static server::HttpServer api;
    if (!api.running() && !api.start()) throw std::runtime_error("no local server: " + api.lastError());
    Config::setValue("items.url", api.url() + "/items");
    return api;
}

// The catalogue as the server seeds it: content name and label in the gallery's language.
std::vector<std::pair<std::string, std::string>> catalogue(const std::string& language) {
    std::ifstream in(server::HttpServer::defaultDataDir() / "items.json");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::pair<std::string, std::string>> out;
    for (const Value& item : JSONUtil::decode(text.str())) {
        const Value& labels = item["labels"];
        const std::string label = labels.contains(language) ? labels[language].get<std::string>()
                                                            : labels["en"].get<std::string>();
        out.emplace_back(item["content"].get<std::string>(), label);
    }
    return out;
}

platform::TextFieldPtr label(Sprite& parent, double x, double y, double width, const std::string& text, double size) {
    return caption(parent, x, y, width, text, size, CAPTION_LILAC, 1.6);
}

// The model of an evolution waiting, tinted, with the item's bitmap on its anchor as the
// avatar places it: at the anchor's origin, turned with the body, scaled by the anchor.
void wearer(Sprite& parent, double x, double y, double scale, int evol, std::uint32_t colour, const std::string& item) {
    auto holder = std::make_shared<Sprite>();
    holder->setX(x);
    holder->setY(y);
    holder->setScaleX(scale);
    holder->setScaleY(scale);
    parent.addChild(holder);
    auto model = platform::Assets::create<MovieClip>("mcAvatar" + std::to_string(evol));
    if (!model) return;
    model->gotoAndStop("wait");
    holder->addChild(model);
    auto anim = model->getChild<MovieClip>("anim");
    if (!anim) return;
    anim->gotoAndStop(1);
    platform::ColorTransform tint;
    tint.setColor(colour);
    for (const auto& part : anim->children())
        if (auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(part))
            if (auto shape = c->getChild<platform::DisplayObject>("clipShape")) shape->setColorTransform(tint);
    auto body = anim->getChild<Sprite>("body");
    auto anchor = body ? body->getChild<platform::DisplayObject>("c_item") : nullptr;
    if (!anchor) return;
    auto items = std::make_shared<Sprite>();
    const auto at = holder->globalToLocal(anchor->localToGlobal({0, 0}));
    items->setX(at.x);
    items->setY(at.y);
    items->setRotation(body->rotation());
    items->setScaleX(anchor->scaleX());
    items->setScaleY(anchor->scaleX());
    items->addChild(AvatarItem::getItem(item, evol));
    holder->addChild(items);
}

// Steps frames until every item asked for has its tiles, or has failed.
void untilLoaded(SceneApp& app) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto pending = [] {
        for (const auto& [id, item] : AvatarItem::cache())
            if (!item->ready() && item->state() != AvatarItem::State::Failed) return true;
        return false;
    };
    while (pending()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the items did not arrive");
        platform::waitHttp(20);
        app.stage().advance(1);
    }
    for (const auto& [id, item] : AvatarItem::cache())
        if (!item->ready()) throw std::runtime_error("item " + id + " did not load");
    app.frames(1);
}

std::shared_ptr<Sprite> sheet(SceneApp& app, const std::string& title) {
    itemServer();
    auto s = std::make_shared<Sprite>();
    app.layer("game")->addChild(s);
    label(*s, 240, 20, 460, title, 18);
    return s;
}

// Some items of the catalogue, one row each, on the evolutions 1, 3, 5, 7, 9 and 11.
void stages(SceneApp& app, const std::vector<std::string>& names) {
    auto s = sheet(app, "Worn items on the evolutions 1 to 11");
    const auto items = catalogue(app.language());
    for (std::size_t row = 0; row < names.size(); ++row) {
        const double y = 200 + static_cast<double>(row) * 170;
        for (const auto& [content, text] : items)
            if (content == names[row]) app.checkDirection(label(*s, 240, y - 150, 440, text, 15));
        for (int i = 0; i < 6; ++i) {
            const int evol = 1 + 2 * i;
            wearer(*s, 38 + i * 76, y, evol < 6 ? 1.25 : 1.0, evol, BODY[(row + static_cast<std::size_t>(i)) % BODY.size()],
                   names[row]);
        }
    }
    untilLoaded(app);
}

}  // namespace

// Every item of the catalogue on the middle evolution, with its name.
ZK_SCENE("items-catalogue") {
    auto s = sheet(app, "The items of the catalogue");
    const auto items = catalogue(app.language());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const double x = 60 + static_cast<double>(i % 4) * 120;
        const double y = 170 + static_cast<double>(i / 4) * 160;
        wearer(*s, x, y, 1.3, 6, BODY[i % BODY.size()], items[i].first);
        const auto tf = label(*s, x, y + 8, 118, items[i].second, 13);
        if (i == 0) app.checkDirection(tf);
    }
    untilLoaded(app);
}

ZK_SCENE("items-stages-hats") { stages(app, {"party_hat", "wizard", "cowboy", "santa"}); }
ZK_SCENE("items-stages-helmets") { stages(app, {"viking", "pirate", "chef", "astronaut"}); }
ZK_SCENE("items-stages-face") { stages(app, {"glasses", "headphones", "ninja", "golden_suit"}); }
ZK_SCENE("items-stages-crowns") { stages(app, {"crown", "halo", "flower"}); }

}  // namespace zolkavra::screens
