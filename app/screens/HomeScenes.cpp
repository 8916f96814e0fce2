// The home page with the top bar over it: as a returning player sees it, with the badge of
// an unseen mission, with a server message and its reward, and with the invitation to a
// private game of a deep link. The player's state comes from a small local server of the
// scene's own, through a real refresh, as the app gets it.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "HttpServer.h"
#include "Main.h"
#include "classes/Navigation.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/display/MovieClip.h"
#include "platform/net/HttpLoader.h"
#include "platform/text/TextField.h"
#include "screens/LocalServer.h"
#include "screens/Scenes.h"
#include "view/page/HomePage.h"
#include "view/popup/BasePopup.h"

namespace zolkavra::screens {

namespace {

void answer(const char* path, const server::Json& json) {
    localServer().routes().post(path, [json](const server::ServerRequest&) { return server::ServerAnswer::json(json); });
}

// The player's state as "/user/me" gives it, loaded before the page opens.
void playerState(SceneApp& app, server::Json blocks) {
    blocks["credits"] = {{"coins", 1250}, {"tokens", 3}, {"maxTokens", 5}, {"dtNextToken", 95}};
    answer("/user/me", blocks);
    LocalStorage::setCurrentUserId(7);
    CallManager::setup(localServer().baseUrl());
    bool done = false;
    PlayerManager::update(nullptr, [&done] { done = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no player state");
        platform::waitHttp(20);
        app.stage().advance(1);
    }
}

std::shared_ptr<HomePage> homePage(SceneApp& app) {
    Navigation::go("/page/home");
    auto page = std::dynamic_pointer_cast<HomePage>(Navigation::currentPage());
    if (!page) throw std::runtime_error("no home page");
    app.advance(1200);
    if (auto play = page->btnPlay()) app.checkDirection(play->getChild<platform::TextField>("tf"));
    if (auto missions = page->btnMissions()) app.checkDirection(missions->getChild<platform::TextField>("tf"));
    return page;
}

// Until the popup of that name is open, its message checked.
void popupOpen(SceneApp& app, const char* name) {
    for (int i = 0; i < 200 && !Popup::getPopup(name); ++i) {
        platform::waitHttp(20);
        app.stage().advance(1);
    }
    auto popup = std::dynamic_pointer_cast<BasePopup>(Popup::getPopup(name));
    if (!popup) throw std::runtime_error(std::string("no popup ") + name);
    app.advance(600);
    app.checkDirection(popup->clip()->getChild<platform::TextField>("txtMessage"));
}

}  // namespace

// A returning player: the Play button, missions and ranking, the coins and tokens above.
ZK_SCENE("home") {
    playerState(app, {{"missions", server::Json::array()}});
    homePage(app);
}

// A mission not seen yet: the "new" badge on the missions button, in the user's language.
ZK_SCENE("home-missions-badge") {
    playerState(app, {{"missions", {{{"missionId", "global_play_3"}, {"modeId", 0}}}}});
    homePage(app);
}

// A server message waiting at the arrival, with its reward of coins.
ZK_SCENE("home-message") {
    playerState(app, {{"messages", {{{"text", "message.dialog.welcome"}, {"reward", {{"currency", "COIN"}, {"amount", 50}}}}}}});
    homePage(app);
    popupOpen(app, HomePage::POPUP_MESSAGE);
}

// A deep link to a friend's private game: the question before joining it.
ZK_SCENE("home-private-game") {
    playerState(app, {});
    answer("/user/setInvokeData", {{"success", true},
                                   {"type", "privateGame"},
                                   {"joinData", {{"modeId", 3}, {"isPrivate", true}, {"gameId", 77}, {"creator", "Nima"}}}});
    CallManager::addHeader("authKey", "scene");
    app.main().invokeData = Value{{"reason", "openUrl"}, {"args", "zolkavra://private/77"}};
    homePage(app);
    popupOpen(app, HomePage::POPUP_JOIN_CONFIRM);
}

}  // namespace zolkavra::screens
