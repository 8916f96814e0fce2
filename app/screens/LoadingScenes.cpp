// The loading page: at its steps, and in the states where it waits for the player.
// The gallery has no server, so each scene answers the page from a small local server of
// its own in this process (loopback only), set to answer as the state needs. The page's
// answers take real time: a scene steps short frames until the page is in its state, then
// lets its animations come to rest.
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "HttpServer.h"
#include "classes/Navigation.h"
#include "foundation/files/File.h"
#include "foundation/ui/Layer.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/net/HttpLoader.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/runtime/Runtime.h"
#include "platform/text/TextField.h"
#include "screens/LocalServer.h"
#include "screens/Scenes.h"
#include "view/fx/ErrorFX.h"
#include "view/page/LoadingPage.h"

namespace zolkavra::screens {

namespace {

// Opens the loading page against `gatewayUrl` and steps frames until `ready` holds.
std::shared_ptr<LoadingPage> openPage(SceneApp& app, const std::string& gatewayUrl,
                                      const std::function<bool(LoadingPage&)>& ready) {
    platform::Runtime::get().setParameter(LoadingPage::GATEWAY_PARAMETER, gatewayUrl);
    Navigation::go("/page/loading");
    auto page = std::dynamic_pointer_cast<LoadingPage>(Navigation::currentPage());
    if (!page) throw std::runtime_error("no loading page");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready(*page)) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the loading page did not get there");
        platform::waitHttp(20);
        app.stage().advance(1);
    }
    return page;
}

bool stepIs(LoadingPage& page, const std::string& id, const std::string& state) {
    for (auto& it : page.loadItems())
        if (it.id == id) return it.state == state;
    return false;
}

platform::TextFieldPtr buttonLabel(LoadingPage& page) {
    auto btn = std::dynamic_pointer_cast<platform::DisplayObjectContainer>(page.btnAction());
    return btn ? btn->getChild<platform::TextField>("tf") : nullptr;
}

// The server answers `path` only when it stops, so the page waits at the step before.
void holdRoute(server::HttpServer& api, const std::string& path) {
    api.routes().post(path, [&api](const server::ServerRequest&) {
        api.sleepFor(std::chrono::minutes(10));
        return server::ServerAnswer::json({{"status", "OK"}});
    });
}

// Opens the page with `path` held and lets the gauge's bar reach the step before it.
void waitAtStep(SceneApp& app, const std::string& path, const std::string& lastDone) {
    auto& api = localServer();
    holdRoute(api, path);
    openPage(app, api.baseUrl(), [&](LoadingPage& page) { return stepIs(page, lastDone, LoadingPage::STATE_LOADED); });
    app.advance(400);  // the bar's tween has run its course
}

}  // namespace

// The first steps are done (8 %): the page waits for the server's configuration.
ZK_SCENE("page-loading-start") { waitAtStep(app, "/config", "deviceInfo"); }

// Half-way (47 %): the translations are in and the page waits for the server's status.
ZK_SCENE("page-loading") { waitAtStep(app, "/status", "i18n"); }

// The last step (58 %): the page waits for the login.
ZK_SCENE("page-loading-login") { waitAtStep(app, "/user/login", "status"); }

// No network once the device facts are in: the gauge stops at 4 % and the retry button
// takes its place, under the warning.
ZK_SCENE("page-loading-no-network") {
    platform::DeviceServices::setNetworkType(platform::DeviceServices::NETWORK_NONE);
    auto page = openPage(app, localServer().baseUrl(), [](LoadingPage& page) { return page.btnAction()->visible(); });
    app.advance(800);  // the toast has risen
    app.checkDirection(buttonLabel(*page));
}

// The server went away during the start: its status request is refused, and the retry
// button takes the gauge's place, under the error's toast.
ZK_SCENE("page-loading-retry") {
    auto api = std::make_unique<server::HttpServer>();
    if (!api->start()) throw std::runtime_error(api->lastError());
    auto page = openPage(app, api->baseUrl(), [&api](LoadingPage& page) {
        // Gone once nothing is on its way from it any more.
        if (api && stepIs(page, "i18n", LoadingPage::STATE_LOADED) && File::pending() == 0) api.reset();
        return page.btnAction()->visible();
    });
    app.advance(800);  // the toast has risen
    app.checkDirection(buttonLabel(*page));
}

// The server is down for maintenance: its warning shows and the page goes no further.
ZK_SCENE("page-loading-maintenance") {
    auto& api = localServer();
    api.players().setStatus({{"status", "MAINTENANCE"}});
    openPage(app, api.baseUrl(), [](LoadingPage&) { return ErrorFX::current() != nullptr; });
    app.advance(800);
    if (auto fx = ErrorFX::current()) app.checkDirection(fx->clip()->getChild<platform::TextField>("tf"));
}

// This version is too old: the outdated-version message opens, and the server's action,
// the way to the store, stands where the gauge was.
ZK_SCENE("page-loading-outdated") {
    auto& api = localServer();
    api.players().setStatus(
        {{"status", "VERSION_OUTDATED"}, {"action", {{"uri", "/go/appstore"}, {"textId", "ui.buttons.update"}}}});
    auto page = openPage(app, api.baseUrl(), [](LoadingPage& page) { return page.btnAction()->visible(); });
    app.advance(600);
    app.checkDirection(buttonLabel(*page));
}

}  // namespace zolkavra::screens
