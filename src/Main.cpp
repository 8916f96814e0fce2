#include "Main.h"

#include <exception>

#include "classes/BackKey.h"
#include "classes/ErrorManager.h"
#include "classes/Navigation.h"
#include "classes/Popup.h"
#include "classes/social/SocialAPI.h"
#include "classes/tracker/TrackerAPI.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/network/CallManager.h"
#include "foundation/network/FormEncoder.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/HealthTracker.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/assets/Assets.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/core/InvokeEvent.h"
#include "platform/display/Stage.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/HUD/MainHUD.h"
#include "view/components/WebView.h"
#include "view/popup/PopupInput.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra {

using namespace platform;

namespace {
std::string trim(std::string s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Runs a set-up step that a runtime may lack; its failure is ignored.
template <class F>
void optionalStep(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::debug("[Main::setup]", std::string(what) + " unavailable", e.what());
    }
}
}  // namespace

Main::Main() {
    instance_ = this;
    VERSION = trim(Runtime::get().readPackagedFile("version").value_or("0.0.0"));
    TrackerAPI::earlySetup();  // the analytics session id, made before anything else
    // Not on the stage yet: a new object never is, so the stage set-up waits for it.
    addEventListener(Event::ADDED_TO_STAGE, fn(this, &Main::onAddedToStage));
}

Main::~Main() {
    if (instance_ == this) instance_ = nullptr;
}

std::optional<std::string> Main::getStartParameter(const std::string& id) {
    auto& p = Runtime::get().parameters();
    auto it = p.find(id);
    if (it == p.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

void Main::onAddedToStage(Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, fn(this, &Main::onAddedToStage));
    setupStage();
}

void Main::setupStage() {
    auto& rt = Runtime::get();
    auto stagePtr = std::static_pointer_cast<Stage>(stage()->shared_from_this());

    Device::setup();
    if (!setupComplete_) {
        Updater::init(stagePtr);
        EventTimer::debugSink = [](const std::string& line) { Log::debug(line); };
        DeviceServices::startCoreMobileServices();
        stagePtr->addEventListener(Event::ACTIVATE, fn(this, &Main::onActivate));
        stagePtr->addEventListener(Event::DEACTIVATE, fn(this, &Main::onDeactivate));
        // Tweens that name no easing ease out exponentially; frames, colour matrices and
        // number arrays are always tweenable on this platform.
        Tween::setDefaultEase(Ease::ExpoOut);
        Log::debug("[Main::setup]", "lorvet");
        Log::debug("[Main::setup] Application ID = " + rt.applicationId);
        optionalStep("invoke", [&] { rt.addEventListener(InvokeEvent::INVOKE, fn(this, &Main::onInvoke)); });
        optionalStep("exiting", [&] { rt.addEventListener(Event::EXITING, fn(this, &Main::onExiting)); });
        optionalStep("suspend", [&] { rt.addEventListener(Event::SUSPEND, fn(this, &Main::onSuspend)); });
        if (auto v = getStartParameter("version")) VERSION = *v;
        LocalStorage::setup("ZolKavra");
        TrackerAPI::setup();
        // The health tracker itself starts after the login (the loading page's step).
        onAppStatus.add(fn(&HealthTracker::onAppStatus));
        HealthTracker::sessionIdSource = [] { return TrackerAPI::sessionId(); };
        HealthTracker::callTimeSource = [] { return CallManager::stats.averageTime; };
        // A run that froze is reported with its last view; no toast (level 30).
        HealthTracker::freezeReporter = [](const std::string& previousView) {
            ErrorManager::handleError("freeze", ErrorManager::CATEGORY_MISC, ErrorManager::LEVEL_ERROR, previousView);
        };
        SocialAPI::setup();
        // AdsAPI.setup(), then NotifAPI.setup(), join here.
        setupComplete_ = true;
    }
    // The uncaught-error hook and the long-press report.
    ErrorManager::setup();

    Screen::setup();
    setScaleX(Screen::zoom());
    setScaleY(Screen::zoom());

    Layer::setup(std::static_pointer_cast<DisplayObjectContainer>(shared_from_this()));
    for (const char* name : {"background", "game", "hud", "popup"}) Layer::addLayer(name);
    Value noInput = {{"mouseEnabled", false}, {"mouseChildren", false}};
    Layer::addLayer("fx", nullptr, noInput);
    Layer::addLayer("ads", nullptr, noInput);

    bg = Assets::create<MovieClip>("mcBackground");
    if (!bg) bg = std::make_shared<MovieClip>();
    bg->gotoAndStop(1);
    Layer::getLayer("background")->addChild(bg);

    Layer::getLayer("hud")->addChild(MainHUD::create());
    BackKey::install(*stagePtr);  // the top bar gives it the page's back handler

    versionLabel_ = Assets::create("mcDebugVersion");
    versionLabel_->setVisible(false);
    Layer::getLayer("hud")->addChild(versionLabel_);
    updateVersionLabel();

    readInvokeParameters();
    optionalStep("keep awake", [&] { rt.setKeepAwake(true); });
    setupContextMenu();

    Screen::attach(bg.get(), Screen::TOP_LEFT, 0, 0);
    Screen::fillBest(bg.get(), false);
    Screen::attach(versionLabel_.get(), Screen::BOTTOM_CENTER, 0, 20);

    // The loading page runs the remaining start-up steps, one at a time.
    Navigation::go("/page/loading");
}

void Main::updateVersionLabel() {
    if (!versionLabel_ || !Config::trusted()) return;
    auto* clip = dynamic_cast<DisplayObjectContainer*>(versionLabel_.get());
    if (auto tf = clip ? clip->getChild<TextField>("tf") : nullptr) tf->setText("[" + VERSION + "] [Trusted]");
    versionLabel_->setAlpha(0.4);
    versionLabel_->setVisible(true);
}

void Main::readInvokeParameters() {
    if (auto url = getStartParameter("url")) invokeData = {{"args", *url + ",0"}, {"reason", "openUrl"}};
    // An outside referrer link wins over "url".
    if (auto ref = getStartParameter("referrer"); ref && ref->rfind("http", 0) == 0)
        invokeData = {{"args", *ref + ",0"}, {"reason", "openUrl"}};
}

void Main::onActivate(Event&) {
    Log::info("[Main::activate]");
    SoundManager::setMasterVolume(1);
    onAppStatus.dispatch(true);
}

void Main::onDeactivate(Event&) {
    Log::info("[Main::deactivate]");
    SoundManager::setMasterVolume(0);
    LocalStorage::flushData(true);
    onAppStatus.dispatch(false);
}

void Main::onSuspend(Event&) {
    Log::info("[Main::handleSuspend]");
    onAppStatus.dispatch(false);
}

void Main::onExiting(Event&) {
    Log::info("[Main::handleExit]");
    onAppStatus.dispatch(false);
}

void Main::onInvoke(Event& e) {
    auto* inv = e.as<InvokeEvent>();
    if (!inv) return;
    // The arguments are links whose queries may carry codes or tokens: logged without them.
    Log::info("[Main::handleInvoke]", inv->reason, JSONUtil::encode(Log::withoutLinkQueries(Value(inv->arguments))));
    if (inv->reason == "standard") return;
    std::string args;
    for (std::size_t i = 0; i < inv->arguments.size(); ++i) args += (i ? "," : "") + inv->arguments[i];
    invokeData = {{"args", args}, {"reason", inv->reason}};
    onInvoked.dispatch();
}

void Main::exit(bool askConfirm) {
    Log::info("[Main::exit]", askConfirm);
    if (askConfirm) {
        static const char kAnswer = 0, kLater = 0;
        // No answer (the back key) counts as no.
        auto onAnswer = [this](const std::vector<Value>& answer) {
            if (answer.empty() || !ValueUtil::truthy(answer[0])) return;
            Updater::timer().addEventFromNow(300, fnOf<void()>(this, &kLater, [this] { exit(false); }));
        };
        Popup::show(std::make_shared<PopupYesNo>("popup.exit_app.message"),
                    fnOf<void(const std::vector<Value>&)>(this, &kAnswer, onAnswer), "popup_exit_app");
        return;
    }
    TrackerAPI::trackView("app", "exit");
    onAppStatus.dispatch(false);
    Runtime::get().exit();
}

void Main::openURL(std::string url, Value params, std::optional<std::string> urlTarget) {
    if (!url.empty() && url.find("://") == std::string::npos) {
        if (url.front() != '/') url = "/" + url;
        url = Config::getStr("server.url") + url;
    }
    if (!params.is_object()) params = Value::object();
    if (!params.contains("lang")) params["lang"] = I18N::deviceLanguage();
    std::string query;
    // Escaped, so a value can never add a field of its own or end the query.
    for (auto& [k, v] : params.items())
        query += (query.empty() ? "" : "&") + FormEncoder::escape(k) + "=" + FormEncoder::escape(ValueUtil::text(v));
    url += (url.find('?') == std::string::npos ? "?" : "&") + query;
    openRequest({url, "GET", nullptr}, std::move(urlTarget));
}

void Main::openRequest(const LinkRequest& request, std::optional<std::string> urlTarget) {
    auto& rt = Runtime::get();
    // The query may carry an access token: the link is logged without it.
    Log::debug("[Main::openRequest]", request.url.substr(0, request.url.find('?')), urlTarget.value_or("null"));
    if (rt.inWebPage && !urlTarget) urlTarget = "_blank";
    if (!urlTarget || (*urlTarget == "_webview" && !rt.inWebPage)) {
        WebView::open(request.url);  // the link alone, without method or form data
        return;
    }
    rt.openLink(request, *urlTarget);
}

std::string Main::getAppStoreUrl() const { return "market://details?id=" + Runtime::get().storePackage; }

void Main::goAppStore(Value params) { openURL(getAppStoreUrl(), std::move(params), "_self"); }

void Main::setupContextMenu() {
    std::vector<ContextMenuItem> items;
    items.push_back({"Envoyer un rapport d'erreur", [] { Navigation::go("/report"); }});
    if (Config::trusted()) {
        items.push_back({"Copy logs to clipboard", [] { Log::copyBufferToClipboard(); }});
        items.push_back({"Clear Local Storage", [this] {
                             LocalStorage::reset();
                             Config::setTrusted(true);
                             exit(false);
                         }});
        items.push_back({"Do not trust me", [this] {
                             Config::setTrusted(false);
                             exit(false);
                         }});
    } else if (Runtime::get().inWebPage && getStartParameter("_ffdm") == std::optional<std::string>("1")) {
        // The administrator check: the server alone decides; the app holds no password,
        // and what is typed goes into the request only, never into the log or the store.
        items.push_back({"Trust me", [this] {
                             static const char kTyped = 0, kChecked = 0;
                             auto onChecked = [this](const Value& answer) {
                                 if (ValueUtil::field(answer, "success") == true) {
                                     Config::setTrusted(true);  // tester mode starts with the next run
                                     exit(false);
                                     return;
                                 }
                                 ErrorManager::handleError("trust_failed", ErrorManager::CATEGORY_MISC,
                                                           ErrorManager::LEVEL_CAUTION);
                             };
                             auto onTyped = [this, onChecked](const std::vector<Value>& typed) {
                                 if (typed.empty() || !typed[0].is_string() || typed[0].get_ref<const std::string&>().empty())
                                     return;
                                 // No error callback: a failed request shows nothing.
                                 CallManager::httpPost("checkAdminPassword", {{"pwd", typed[0]}},
                                                       fnOf<void(const Value&)>(this, &kChecked, onChecked));
                             };
                             Popup::show(std::make_shared<PopupInput>("Mot de passe Admin ?", nullptr, "", true),
                                         fnOf<void(const std::vector<Value>&)>(this, &kTyped, onTyped));
                         }});
    }
    try {
        Runtime::get().setContextMenu(std::move(items));
    } catch (const std::exception&) {
        // A phone shows no context menu.
    }
}

}  // namespace zolkavra
