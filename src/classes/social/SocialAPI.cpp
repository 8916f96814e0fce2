#include "classes/social/SocialAPI.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "classes/social/CafeRadovaAPI.h"
#include "classes/social/GuestAPI.h"
#include "foundation/utils/Log.h"
#include "view/fx/LoaderFX.h"

namespace zolkavra {

namespace {

std::vector<std::shared_ptr<SocialAPI>>& registry() {
    static std::vector<std::shared_ptr<SocialAPI>> apis;
    return apis;
}

// One run of logoutAll: the APIs that were connected when it began, taken in turn.
struct LogoutRun : std::enable_shared_from_this<LogoutRun> {
    std::vector<std::shared_ptr<SocialAPI>> apis;
    std::size_t next = 0;
    Fn<void()> callback;

    void step() {
        if (next >= apis.size()) {
            if (callback) callback();
            return;
        }
        auto api = apis[next++];
        LoaderFX::start("ui." + api->name() + ".logout");
        // Whatever its success, the next one follows; the run lives as long as it waits.
        api->onLogout.addOnce([run = shared_from_this()](SocialAPI*, bool) { run->step(); });
        api->logout();
    }
};

}  // namespace

void SocialAPI::setup() {
    addSocialAPI(std::make_shared<GuestAPI>());
    addSocialAPI(std::make_shared<CafeRadovaAPI>());
}

void SocialAPI::addSocialAPI(std::shared_ptr<SocialAPI> api) {
    if (!api) return;
    auto& apis = registry();
    auto same = std::find_if(apis.begin(), apis.end(), [&](const auto& a) { return a->name() == api->name(); });
    if (same != apis.end()) *same = api;
    else apis.push_back(api);
    api->setupApi();
}

std::shared_ptr<SocialAPI> SocialAPI::getSocialAPI(const std::string& name) {
    for (const auto& api : registry())
        if (api->name() == name) return api;
    return nullptr;
}

std::vector<std::shared_ptr<SocialAPI>> SocialAPI::socialAPIs() { return registry(); }

void SocialAPI::init() {
    // A copy: an API's init may register another.
    for (const auto& api : socialAPIs()) api->initApi();
}

void SocialAPI::logoutAll(Fn<void()> callback) {
    auto run = std::make_shared<LogoutRun>();
    for (const auto& api : registry())
        if (api->isConnected()) run->apis.push_back(api);
    Log::debug("[SocialAPI::logoutAll]", static_cast<double>(run->apis.size()));
    run->callback = std::move(callback);
    run->step();
}

}  // namespace zolkavra
