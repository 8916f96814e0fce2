// The top bar over the home page's sky (tokens with their refill countdown, coins, invite),
// with full tokens, and on the match with its back button; the settings menu open, and
// scrolled to its end with the tester rows. The credits come from a small local server of
// the scene's own, through a real refresh, as the app gets them.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "HttpServer.h"
#include "Main.h"
#include "classes/Navigation.h"
#include "classes/Page.h"
#include "classes/PlayerManager.h"
#include "classes/social/SocialAPI.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/display/MovieClip.h"
#include "platform/net/HttpLoader.h"
#include "platform/text/TextField.h"
#include "screens/LocalServer.h"
#include "screens/Scenes.h"
#include "view/HUD/MainHUD.h"
#include "view/HUD/SettingsMenu.h"

namespace zolkavra::screens {

namespace {

// The player's credits as the server would send them, through a real refresh.
void credits(SceneApp& app, const server::Json& block) {
    auto& api = localServer();
    api.routes().post("/user/me", [block](const server::ServerRequest&) {
        return server::ServerAnswer::json({{"credits", block}});
    });
    CallManager::setup(api.baseUrl());
    bool done = false;
    PlayerManager::update(Value::array({"credits"}), [&done] { done = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no credits");
        platform::waitHttp(20);
        app.stage().advance(1);
    }
}

// A logged-in account service, so the tester's log-out rows show too.
struct ConnectedAPI : SocialAPI {
    using SocialAPI::SocialAPI;
    bool isConnected() override { return true; }
};

struct NamedPage : Page {
    explicit NamedPage(std::string n) : name(std::move(n)) {}
    std::string pageName() const override { return name; }
    std::string name;
};

MainHUD& bar(SceneApp& app, const char* page, const char* background) {
    app.main().bg->gotoAndStop(background);
    LocalStorage::setCurrentUserId(7);
    Navigation::switchPage(std::make_shared<NamedPage>(page));
    Navigation::onChange.dispatch(std::string("/page/") + page);
    auto* hud = MainHUD::instance();
    if (!hud) throw std::runtime_error("no top bar");
    return *hud;
}

platform::TextFieldPtr field(MainHUD& hud, const char* button, const char* name) {
    auto clip = hud.part<platform::MovieClip>(button);
    return clip ? clip->getChild<platform::TextField>(name) : nullptr;
}

std::shared_ptr<SettingsMenu> menu(SceneApp& app, bool tester) {
    for (const char* key : {"rules.url", "terms.url", "privacy.url", "support.url"}) Config::setValue(key, "https://zolkavra.example/");
    Config::setValue("language.switch", "true");
    Config::setValue("env", tester ? "DEV" : "PROD");
    Config::setTrusted(tester);
    Main::VERSION = "1.4.2";
    bar(app, "home", "tuto");
    credits(app, {{"coins", 1250}, {"tokens", 2}, {"maxTokens", 5}, {"dtNextToken", 125}});
    Navigation::go("/settings");
    auto m = std::dynamic_pointer_cast<SettingsMenu>(app.layer("popup")->container()->getChildByName(SettingsMenu::NAME));
    if (!m) throw std::runtime_error("no settings menu");
    app.advance(400);
    if (!m->items().empty()) app.checkDirection(m->items().front()->clip()->getChild<platform::TextField>("tf"));
    return m;
}

}  // namespace

// The home page's bar: two tokens of five, the next in 2:05, 1250 coins, the invite button.
ZK_SCENE("hud-top-bar") {
    auto& hud = bar(app, "home", "tuto");
    credits(app, {{"coins", 1250}, {"tokens", 2}, {"maxTokens", 5}, {"dtNextToken", 125}});
    app.advance(1000);
    (void)hud;
}

// Full tokens: the tag under the counter says so.
ZK_SCENE("hud-top-bar-full") {
    auto& hud = bar(app, "home", "tuto");
    credits(app, {{"coins", 80}, {"tokens", 5}, {"maxTokens", 5}, {"dtNextToken", 0}});
    app.advance(100);
    app.checkDirection(field(hud, "btnTokens", "txtTimer"));
}

// Unlimited tokens: the endless sign in place of the count and the countdown.
ZK_SCENE("hud-top-bar-unlimited") {
    bar(app, "home", "tuto");
    credits(app, {{"coins", 35}, {"tokens", 0}, {"maxTokens", 0}, {"dtNextToken", 0}});
    app.advance(100);
}

// During a match: only the menu and the back button.
ZK_SCENE("hud-top-bar-match") {
    bar(app, "game", "game");
    MainHUD::setupBackButton(nullptr);
    app.advance(100);
}

// The settings menu over the home page: switches, links and the version line.
ZK_SCENE("settings-menu") { menu(app, false); }

// A tester's long menu scrolled to its end: the tester rows with their red icons.
ZK_SCENE("settings-menu-scrolled") {
    for (const char* name : {"google", "apple", "facebook"}) SocialAPI::addSocialAPI(std::make_shared<ConnectedAPI>(name));
    auto m = menu(app, true);
    if (auto* scroller = m->scroller()) scroller->setScrollV(1);
    app.advance(300);
}

}  // namespace zolkavra::screens
