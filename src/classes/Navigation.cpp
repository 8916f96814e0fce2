#include "classes/Navigation.h"

#include <cctype>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Main.h"
#include "classes/Player.h"
#include "classes/Popup.h"
#include "classes/SFSManager.h"
#include "classes/social/AuthManager.h"
#include "classes/social/SocialAPI.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/ui/Layer.h"
#include "foundation/utils/ValueUtil.h"
#include "view/HUD/SettingsMenu.h"
#include "view/game/GameBoard.h"
#include "view/page/HomePage.h"
#include "view/page/LandingPage.h"
#include "view/page/LoadingPage.h"
#include "view/page/TutoPage.h"
#include "view/popup/PopupMessage.h"

namespace zolkavra {

namespace {

using Route = std::function<void(const Value& data)>;

bool field(const Value& data, const char* name) { return data.is_object() && data.contains(name); }

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The route table. Routes whose page or popup is not part of the app yet are absent,
// so they are logged and ignored like any unknown route.
const std::unordered_map<std::string_view, Route>& table() {
    static const std::unordered_map<std::string_view, Route> routes = {
        // The loading page lies on "hud", over the top bar.
        {"/page/loading",
         [](const Value&) {
             auto page = std::make_shared<LoadingPage>();
             if (auto hud = Layer::getLayer("hud")) hud->addChild(page);
             Navigation::switchPage(page);
         }},
        // The landing page has no display.
        {"/page/landing", [](const Value&) { Navigation::switchPage(std::make_shared<LandingPage>()); }},
        {"/page/tuto",
         [](const Value&) {
             auto page = std::make_shared<TutoPage>();
             if (auto game = Layer::getLayer("game")) game->addChild(page);
             Navigation::switchPage(page);
         }},
        {"/page/home",
         [](const Value& data) {
             auto page = std::make_shared<HomePage>(data);
             if (auto game = Layer::getLayer("game")) game->addChild(page);
             Navigation::switchPage(page);
         }},
        // With a join record: joins. Without one the mode chooser opens; until it is part
        // of the app, the first public mode is joined (the tutorial's), so the player can
        // play again.
        {"/play",
         [](const Value& data) {
             if (data.is_object()) return SFSManager::join(data);
             Log::debug("[Navigation::go] /play without a join record: no mode chooser yet, joining mode",
                        TutoPage::MODE_ID);
             SFSManager::join(Value{{"modeId", TutoPage::MODE_ID}});
         }},
        // The match, once the game-server link has placed the player in a room.
        {"/page/game",
         [](const Value&) {
             auto page = std::make_shared<GameBoard>();
             if (auto game = Layer::getLayer("game")) game->addChild(page);
             Navigation::switchPage(page);
         }},
        // The settings menu puts itself on the "popup" layer.
        {"/settings", [](const Value&) { SettingsMenu::create(); }},
        {"/exit",
         [](const Value& data) {
             // Without data the app ends without asking.
             bool confirm = field(data, "confirm") && ValueUtil::truthy(data["confirm"]);
             if (auto* m = Main::instance()) m->exit(confirm);
         }},
        {"/go/appstore",
         [](const Value&) {
             if (auto* m = Main::instance()) m->goAppStore();
         }},
        {"/url",
         [](const Value& data) {
             // Server data: params [link, target?]; only the first "#USERID#" becomes the player's id.
             const Value& params = ValueUtil::field(data, "params");
             if (!params.is_array() || params.empty() || !params[0].is_string()) return;
             std::string link = params[0].get<std::string>();
             static constexpr std::string_view mark = "#USERID#";
             if (auto at = link.find(mark); at != std::string::npos)
                 link.replace(at, mark.size(), std::to_string(Player::me()->userId()));
             std::string target = "_blank";
             if (params.size() > 1 && params[1].is_string()) target = params[1].get<std::string>();
             if (auto* m = Main::instance()) m->openURL(link, nullptr, target);
         }},
        {"/invite",
         [](const Value& data) {
             const Value& api = ValueUtil::field(data, "api");
             if (api.is_string() && !api.get_ref<const std::string&>().empty()) {
                 if (auto social = SocialAPI::getSocialAPI(api.get<std::string>())) social->inviteFriends(data);
             }
             // Without an API: PopupInvite ("popup_invite", close callback data.callback) joins here.
         }},
        {"/leaderboard",
         [](const Value&) {
             if (auto social = SocialAPI::getSocialAPI(lowerCase(Device::provider()))) social->showLeaderboard();
         }},
        {"/achievements",
         [](const Value&) {
             if (auto social = SocialAPI::getSocialAPI(AuthManager::AUTHTYPE_GOOGLE)) social->showAchievements();
         }},
        {"/newVersion",
         [](const Value&) {
             // Each close opens the store and shows the message again: an outdated app
             // stays unusable until it is updated.
             Popup::show(std::make_shared<PopupMessage>("errors.VERSION_OUTDATED"),
                         [](const std::vector<Value>&) {
                             Navigation::go("/go/appstore");
                             Navigation::go("/newVersion");
                         },
                         "popup_version_outdated");
         }},
    };
    return routes;
}

}  // namespace

void Navigation::go(std::string uri, const Value& data) {
    if (uri.empty() || uri.front() != '/') uri.insert(uri.begin(), '/');
    // Route data may hold links ("/url"): their queries stay out of the log.
    Log::debug("[Navigation::go]", uri,
               data.is_null() ? std::string("null") : JSONUtil::encode(Log::withoutLinkQueries(data)));
    auto& routes = table();
    auto it = routes.find(uri);
    if (it == routes.end()) {
        Log::debug("[Navigation::go] uri not found : " + uri);
        return;
    }
    it->second(data);
    onChange.dispatch(uri);
    history_.push_back(uri);
}

void Navigation::goText(const std::string& routeText) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto at = routeText.find("###", start);
        parts.push_back(routeText.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 3;
    }
    Value data = Value::object();
    if (parts.size() > 1) {
        Value params = Value::array();
        for (std::size_t i = 1; i < parts.size(); ++i) params.push_back(parts[i]);
        data["params"] = std::move(params);
    } else {
        data["params"] = nullptr;
    }
    go(parts[0], data);
}

std::optional<std::string> Navigation::getLastUri() {
    if (history_.empty()) return std::nullopt;
    return history_.back();
}

void Navigation::switchPage(std::shared_ptr<Page> page) {
    if (auto old = currentPage_) old->exit();
    currentPage_ = page;
    if (page) page->enter();
}

}  // namespace zolkavra
