/*
 * Runs the app's start-up as a weighted list of steps, one at a time, and moves a gauge until the
 * landing route opens. The constructor queues the steps; loadNextItem picks the first ready one,
 * startItem runs it a frame later, and onItemLoaded marks it done and schedules the next pick.
 * Asynchronous answers carry the attempt number they were asked under, and isCurrent drops those
 * whose step was since reset, restarted or ended. A failed step becomes ready again and offers a
 * retry through actionData_, which the status step can also fill with the server's own action.
 */
#include "view/page/LoadingPage.h"

#include <cctype>
#include <cmath>

#include "Main.h"
#include "classes/ErrorManager.h"
#include "classes/Inventory.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/SoundLoader.h"
#include "classes/social/AuthManager.h"
#include "classes/social/SocialAPI.h"
#include "classes/tracker/TrackerAPI.h"
#include "foundation/files/File.h"
#include "foundation/network/CallManager.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/HealthTracker.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/runtime/PageBridge.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

namespace {

// Weights sum to 480; the gauge reads 4, 8, 18, 20, 22, 25, 27, 47, 58 and 100 per cent.
constexpr double WEIGHT_GATEWAY = 20, WEIGHT_DEVICE = 20, WEIGHT_CONFIG = 50, WEIGHT_API = 10, WEIGHT_TEXTS = 100,
                 WEIGHT_STATUS = 50, WEIGHT_AUTH = 200;
// Milliseconds between a finished step and the next pick. Ten steps make nine such pauses, so 450
// ms of a full start-up is spent here, plus LANDING_DELAY at the end.
constexpr double NEXT_STEP_DELAY = 50;
constexpr double LANDING_DELAY = 100;
constexpr double GAUGE_SECONDS = 0.3;
constexpr double FADE_SECONDS = 0.5;
constexpr int LOADERS = 4;
constexpr double CALL_TIMEOUT = 12000;

// Keys of the callbacks bound to the page's life.
const char kGatewayRead = 0, kGatewayFailed = 0, kDeviceInfo = 0, kConfigDone = 0, kConfigFailed = 0,
           kStatusDone = 0, kStatusFailed = 0, kLoggedIn = 0, kLoginFailed = 0, kFadeDone = 0;

// A share as the whole per cent the player reads; the epsilon keeps 0.29 × 100 at 29.
int percent(double share) { return static_cast<int>(std::floor(share * 100 + 1e-9)); }

// Read and decoded once, on the first call, then kept for the life of the process. A missing file,
// undecodable text or a GATEWAY_URL that is not an object gives an empty object, and gatewayUrl
// then returns an empty string.
const Value& buildSettings() {
    static const Value settings = [] {
        auto text = Runtime::get().readPackagedFile(LoadingPage::BUILD_SETTINGS_FILE);
        Value v = text ? JSONUtil::decode(*text) : Value();
        if (!v.is_object() || !v.contains("GATEWAY_URL") || !v["GATEWAY_URL"].is_object()) {
            Log::error("[LoadingPage] no GATEWAY_URL in", LoadingPage::BUILD_SETTINGS_FILE);
            return Value::object();
        }
        return v;
    }();
    return settings;
}

}  // namespace

LoadingPage::LoadingPage() : BasePage("mcLoadingPage") {
    setName("loadingPage");
    MemoryTracker::track(*this, "loading_page");
    TrackerAPI::trackView("page", "enter", "loading");

    // A mask found here proves that the gauge exists, since gaugeMask looks inside it; that is why
    // the gauge is dereferenced below without a check of its own.
    if (auto mask = gaugeMask()) {
        mask->setScaleX(0);
        // The designed gauge reveals its bar through the mask.
        if (auto bar = part<DisplayObjectContainer>("gauge")->getChildByName("bar")) bar->setMask(mask);
    }
    layout();
    setProgress(0);

    // The order of these calls is the order of the steps. The gateway comes first because it sets
    // up CallManager, which the status step posts through; config comes before i18n, which reads
    // "texts.files" from it; auth closes the list, so its completion ends the sequence.
    addLoadItem("gateway", fn(this, &LoadingPage::loadGateway), nullptr, WEIGHT_GATEWAY);
    addLoadItem("deviceInfo", fn(this, &LoadingPage::loadDeviceInfo), nullptr, WEIGHT_DEVICE);
    addLoadItem("config", fn(this, &LoadingPage::loadConfig), nullptr, WEIGHT_CONFIG);
    // The final argument turns on autoComplete: the function has no answer to wait for, and its
    // return counts as success.
    addLoadItem("TrackerAPI", fn(this, &LoadingPage::initTrackers), nullptr, WEIGHT_API, true);
    addLoadItem("SocialAPI", fn(this, &LoadingPage::initSocial), nullptr, WEIGHT_API, true);
    addLoadItem("AdsAPI", fn(this, &LoadingPage::initAds), nullptr, WEIGHT_API, true);
    addLoadItem("NotifAPI", fn(this, &LoadingPage::initNotif), nullptr, WEIGHT_API, true);
    addLoadItem("i18n", fn(this, &LoadingPage::loadTexts), nullptr, WEIGHT_TEXTS);
    addLoadItem("status", fn(this, &LoadingPage::loadStatus), nullptr, WEIGHT_STATUS);
    addLoadItem("auth", fn(this, &LoadingPage::login), nullptr, WEIGHT_AUTH);
    SoundLoader::loadSounds();

    // This merely schedules the first step for the next frame, so the button and the marks below
    // are set up before any step can fail and show them.
    loadNextItem();

    if (auto btn = btnAction()) {
        Button::setup(btn, fn(this, &LoadingPage::onBtnActionClicked));
        btn->setVisible(false);
    }
    if (auto logo = part<MovieClip>("publisherLogo")) logo->gotoAndStop("lorvet");
    // Hidden until onGatewayLoaded reads the environment "DEV".
    if (auto dev = devMark()) dev->setVisible(false);
}

TextFieldPtr LoadingPage::gaugeText() const {
    auto g = part<DisplayObjectContainer>("gauge");
    return g ? g->getChild<TextField>("tf") : nullptr;
}

DisplayObjectPtr LoadingPage::gaugeMask() const {
    auto g = part<DisplayObjectContainer>("gauge");
    return g ? g->getChildByName("the_mask") : nullptr;
}

TextFieldPtr LoadingPage::devMark() const {
    auto logo = part<DisplayObjectContainer>("publisherLogo");
    return logo ? logo->getChild<TextField>("txtDev") : nullptr;
}

void LoadingPage::layout() {
    if (auto bg = part("bg")) {
        Screen::attach(bg, Screen::TOP_LEFT, 0, 0);
        Screen::fillBest(bg, true);
    }
    Screen::attach(part("logoZK"), Screen::MIDDLE_CENTER, 0, -100);
    Screen::attach(part("gauge"), Screen::MIDDLE_CENTER, 0, 150);
    // The button takes the gauge's own place, so the two are swapped: showError hides the gauge
    // when it shows the button, and loadNextItem does the reverse.
    Screen::attach(part("btnAction"), Screen::MIDDLE_CENTER, 0, 150);
    Screen::attach(part("publisherLogo"), Screen::MIDDLE_CENTER, 0, 300);
}

// Stops the sequence, fades the page out over half a second and then takes it off its parent. A
// second call during the fade returns at once, so the fade is not restarted.
void LoadingPage::exit() {
    if (exiting_) return;
    exiting_ = true;
    // The sequence stops at once: a step that answers during the fade must not open
    // "/page/landing" over the page that took over.
    stopSequence();
    auto self = std::static_pointer_cast<LoadingPage>(shared_from_this());
    Tween::to(self, FADE_SECONDS, {.alpha = 0, .ease = Ease::Linear, .onComplete = fnOf<void()>(this, &kFadeDone, [this] {
        // Tweens and the button's handlers are released before the page leaves its parent, while
        // its parts can still be reached by name.
        Tween::killTweensOf(this);
        if (auto mask = gaugeMask()) Tween::killTweensOf(mask);
        if (auto btn = btnAction()) Button::release(btn);
        if (auto p = parent()) p->removeChild(shared_from_this());
    })});
}

// Cancels what the timer still holds and the text listeners, then empties the step list. Requests
// already sent are not cancelled: their answers fail in isCurrent, because item() finds nothing
// any more.
void LoadingPage::stopSequence() {
    auto& timer = Updater::timer();
    timer.clearEvents(fn(this, &LoadingPage::startItem));
    timer.clearEvents(fn(this, &LoadingPage::loadNextItem));
    timer.clearEvents(fn(this, &LoadingPage::onStepTimeout));
    timer.clearEvents(fn(this, &LoadingPage::openLanding));
    timer.clearEvents(fn(this, &LoadingPage::loginAs));
    I18N::onLoaded().remove(fn(this, &LoadingPage::onTextsLoaded));
    I18N::onError().remove(fn(this, &LoadingPage::onTextsFailed));
    // Without its steps, every answer still on its way finds no step to complete.
    loadItems_.clear();
    actionData_.reset();
}

// Makes the file's text comparable with the keys of the GATEWAY_URL table and with "DEV": " dev "
// becomes "DEV". The cast to unsigned char is needed because std::toupper is undefined for
// negative char values.
std::string LoadingPage::cleanEnvironment(const std::string& text) {
    std::string env = TextUtil::trim(text);
    for (auto& c : env) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return env;
}

// An environment that the table does not list falls back to its "PROD" entry; an entry that is not
// a string gives an empty address.
std::string LoadingPage::gatewayUrl(const std::string& env) {
    const Value& table = ValueUtil::field(buildSettings(), "GATEWAY_URL");
    const Value& url = table.is_object() && table.contains(env) ? table[env] : ValueUtil::field(table, "PROD");
    return url.is_string() ? url.get<std::string>() : std::string();
}

// --- the sequence ---

void LoadingPage::addLoadItem(const std::string& id, const Fn<void(const Value&)>& func, const Value& params,
                              double weight, bool autoComplete) {
    LoadItem it;
    it.id = id;
    it.func = func;
    it.params = params;
    it.weight = weight;
    it.autoComplete = autoComplete;
    loadItems_.push_back(std::move(it));
}

// Returns a pointer into loadItems_, or null for an unknown id or once the list is emptied. Don't
// keep it across a call that can end the sequence, since endSequence and stopSequence clear the
// list.
LoadingPage::LoadItem* LoadingPage::item(const std::string& id) {
    for (auto& it : loadItems_)
        if (it.id == id) return &it;
    return nullptr;
}

void LoadingPage::loadNextItem() {
    // One step at a time: a step still under way (the status step that the server
    // stopped) keeps the others waiting.
    for (auto& it : loadItems_)
        if (it.state == STATE_LOADING) return;
    // The scan starts at the front each time, so a step put back to ready by resetItem is run
    // again before the steps behind it.
    for (auto& it : loadItems_) {
        if (it.state != STATE_READY) continue;
        actionData_.reset();
        if (auto btn = btnAction()) btn->setVisible(false);
        if (auto g = gauge()) g->setVisible(true);
        it.state = STATE_LOADING;
        // The counter is shared by the steps and grows with each start. If config runs as attempt
        // 3, times out and is retried, the retry is attempt 4, and a late answer to 3 no longer
        // passes isCurrent.
        it.attempt = ++attempts_;
        Updater::timer().addEventNextFrame(fn(this, &LoadingPage::startItem), it.id, it.attempt);
        return;
    }
}

void LoadingPage::startItem(const std::string& id, std::uint32_t attempt) {
    auto* it = item(id);
    // The page may have left or the step may have been reset between the pick and this frame.
    if (!it || !isCurrent(id, attempt)) return;
    // The limit is armed before the function runs, so that a step answering from inside its own
    // call finds a timeout to cancel. A step without an entry, or with a limit of zero or less,
    // waits for as long as it takes.
    auto limit = stepTimeouts.find(id);
    if (!it->autoComplete && limit != stepTimeouts.end() && limit->second > 0)
        it->timeout = Updater::timer().addEventFromNow(limit->second, fn(this, &LoadingPage::onStepTimeout), id, attempt);
    // Copied out of the step first: the function can complete the step before it returns, and
    // completing the last one clears the list that `it` points into.
    Fn<void(const Value&)> func = it->func;
    const bool autoComplete = it->autoComplete;
    Value params = it->params;
    if (func) func(params);
    if (autoComplete) onItemLoaded(id);
}

bool LoadingPage::isCurrent(const std::string& id, std::uint32_t attempt) {
    auto* it = item(id);
    // Three conditions must hold: the step is still listed, it is under way, and this is its
    // latest start. Callbacks check this before they touch shared state, so a duplicate answer to
    // a finished step changes nothing.
    return it && it->state == STATE_LOADING && it->attempt == attempt;
}

// Zero stands for no timeout armed, which makes a second call harmless.
void LoadingPage::stopWaiting(LoadItem& it) {
    if (it.timeout) Updater::timer().clearEvent(it.timeout);
    it.timeout = 0;
}

void LoadingPage::stepDone(const std::string& id, std::uint32_t attempt) {
    if (isCurrent(id, attempt)) onItemLoaded(id);
}

void LoadingPage::stepFailed(const std::string& id, std::uint32_t attempt, const Value& error,
                             const std::string& category, const Value& message) {
    if (!isCurrent(id, attempt)) return;
    // The order counts: the step must be ready again for the retry to find it, and actionData_
    // must be set before showError, which shows the button only when there is an action.
    resetItem(id);
    setRetry();
    showError(error, category, message);
}

void LoadingPage::onStepTimeout(const std::string& id, std::uint32_t attempt) {
    // This timeout has just fired, so its handle is dropped; stopWaiting would otherwise try to
    // clear an event that is already spent.
    if (auto* it = item(id)) it->timeout = 0;
    if (!isCurrent(id, attempt)) return;
    Log::warning("[LoadingPage::onStepTimeout]", id);
    // The step's id goes along as the error's message, which tells the report which step ran out
    // of time.
    stepFailed(id, attempt, ERROR_TIMEOUT, ErrorManager::CATEGORY_LOAD_ERROR, id);
}

void LoadingPage::onItemLoaded(const std::string& id) {
    auto* done = item(id);
    if (!done) return;  // the sequence has ended, or no such step
    stopWaiting(*done);
    done->state = STATE_LOADED;
    // Both sums are taken afresh over the list. With gateway, deviceInfo and config loaded, 20 +
    // 20 + 50 = 90 of 480 gives 0.1875, which the gauge writes as 18%.
    double total = 0, loaded = 0;
    for (auto& it : loadItems_) {
        total += it.weight;
        if (it.state == STATE_LOADED) loaded += it.weight;
    }
    setProgress(loaded / total);
    Log::info("[LoadingPage::onItemLoaded]", id, std::to_string(percent(loaded / total)) + "%");
    // The weights are whole numbers, so the sums are exact and equality is reached when the last
    // step is in.
    if (loaded >= total) endSequence();
    else Updater::timer().addEventFromNow(NEXT_STEP_DELAY, fn(this, &LoadingPage::loadNextItem));
}

void LoadingPage::resetItem(const std::string& id) {
    auto* it = item(id);
    if (!it) return;
    stopWaiting(*it);
    it->state = STATE_READY;
}

void LoadingPage::endSequence() {
    // With the list empty, a late answer or timeout has no step left to act on. References to a
    // step are invalid from here on.
    loadItems_.clear();
    ended_ = true;
    Updater::timer().addEventFromNow(LANDING_DELAY, fn(this, &LoadingPage::openLanding));
}

void LoadingPage::openLanding() { Navigation::go("/page/landing"); }

// The retry names no step: loadNextItem runs whichever ready step comes first, which is the one
// resetItem has just put back.
void LoadingPage::setRetry() {
    Action retry;
    retry.func = fn(this, &LoadingPage::loadNextItem);
    retry.textId = "ui.buttons.retry";
    actionData_ = std::move(retry);
}

void LoadingPage::setProgress(double value) {
    progress_ = value;
    if (auto mask = gaugeMask()) {
        // The tween of the previous step may still be running, as steps can follow each other
        // faster than its 0.3 s; left alive, it would compete for scaleX.
        Tween::killTweensOf(mask);
        // The ends are set without a tween. At 1 this matters because the landing route opens 100
        // ms later, sooner than a 300 ms tween would finish.
        if (value <= 0 || value >= 1) mask->setScaleX(value);
        else Tween::to(mask, GAUGE_SECONDS, {.scaleX = value, .ease = Ease::Linear});
    }
    if (auto tf = gaugeText()) tf->setText(std::to_string(percent(value)) + "%");
}

void LoadingPage::showError(const Value& error, const std::string& category, const Value& message) {
    // The error is reported in either case. Without an action the page keeps its gauge and offers
    // no button.
    ErrorManager::handleError(error, category, ErrorManager::LEVEL_ERROR2, message);
    if (!actionData_) return;
    if (auto g = gauge()) g->setVisible(false);
    if (auto btn = btnAction()) {
        btn->setVisible(true);
        Button::setText(btn, actionData_->textId, actionData_->textParams);
    }
}

void LoadingPage::onBtnActionClicked() {
    if (!actionData_) return;
    // Copied before the reset, since the action is still needed below and what it starts may store
    // a new one. Clearing it first also makes a second tap do nothing.
    const Action action = *actionData_;
    actionData_.reset();
    if (auto btn = btnAction()) btn->setVisible(false);
    if (!action.uri.empty()) Navigation::go(action.uri, action.data);
    else if (action.func) action.func();  // the retry: loadNextItem restarts the step put back
}

// --- the steps ---

void LoadingPage::loadGateway(const Value&) {
    // The step is in the list here, because startItem has just found it. The number is captured
    // now so that the answer can be matched to this start, not to a later one.
    const std::uint32_t attempt = item("gateway")->attempt;
    FileSettings settings;
    settings.type = File::TYPE_TEXT;
    settings.onComplete = fnOf<void(const FileContent&)>(this, &kGatewayRead, [this, attempt](const FileContent& c) {
        onGatewayLoaded(attempt, c.text);
    });
    settings.onError = fnOf<void(const Value&)>(this, &kGatewayFailed, [this, attempt](const Value& error) {
        stepFailed("gateway", attempt, ERROR_GATEWAY, ErrorManager::CATEGORY_LOAD_ERROR,
                   ValueUtil::text(ValueUtil::field(error, "msg")));
    });
    File::loadFile(TARGET_FILE, settings);
}

void LoadingPage::onGatewayLoaded(std::uint32_t attempt, const std::string& text) {
    // Checked before the environment and CallManager are touched; stepDone's own check would come
    // too late to keep an outdated answer from setting them up again.
    if (!isCurrent("gateway", attempt)) return;
    const std::string env = cleanEnvironment(text);
    Config::setValue("env", env);
    // The launcher points the app at its own server; a phone build has no such parameter.
    const std::string base = Main::getStartParameter(GATEWAY_PARAMETER).value_or(gatewayUrl(env));
    // Only the part before the query is logged. Without a "?" find returns npos, and substr then
    // keeps the whole address.
    Log::info("[LoadingPage::gateway]", env, base.substr(0, base.find('?')));
    if (env == "DEV")
        if (auto dev = devMark()) dev->setVisible(true);
    CallManager::setup(base, LOADERS, CALL_TIMEOUT, [](const std::string& line) { Log::add(line); },
                       [](const std::string& answer) { return JSONUtil::decode(answer); });
    CallManager::addHeader("devicePlatform", Device::platform());
    CallManager::addHeader("deviceProvider", Device::provider());
    CallManager::addHeader("clientVersion", Main::VERSION);
    CallManager::addHeader("clientPublisher", "lorvet");
    stepDone("gateway", attempt);
}

void LoadingPage::loadDeviceInfo(const Value&) {
    const std::uint32_t attempt = item("deviceInfo")->attempt;
    Device::loadInfo(fnOf<void()>(this, &kDeviceInfo, [this, attempt] { onDeviceInfo(attempt); }));
}

void LoadingPage::onDeviceInfo(std::uint32_t attempt) {
    if (!isCurrent("deviceInfo", attempt)) return;
    // Having no network counts as a failed step, so the player gets the retry button, and a retry
    // asks the device again.
    if (Device::networkType() == Device::NETWORK_NONE) {
        stepFailed("deviceInfo", attempt, "NO_NETWORK", ErrorManager::CATEGORY_LOAD_ERROR);
        return;
    }
    stepDone("deviceInfo", attempt);
}

void LoadingPage::loadConfig(const Value&) {
    const std::uint32_t attempt = item("config")->attempt;
    // A fresh summary: the device id is known by now.
    Value params = Device::summary();
    params["locale"] = I18N::deviceLocale();
    Config::load("config", params, fnOf<void()>(this, &kConfigDone, [this, attempt] { stepDone("config", attempt); }),
                 fnOf<void(const Value&)>(this, &kConfigFailed, [this, attempt](const Value& code) {
                     // The code that Config reports travels as the message, while the error itself
                     // is the fixed "config_failed".
                     stepFailed("config", attempt, "config_failed", ErrorManager::CATEGORY_LOAD_ERROR, code);
                 }));
}

void LoadingPage::initTrackers(const Value&) { TrackerAPI::init(); }

void LoadingPage::initSocial(const Value&) {
    SocialAPI::init();
}

void LoadingPage::initAds(const Value&) {
    // AdsAPI::init() joins here.
}

void LoadingPage::initNotif(const Value&) {
    // NotifAPI::init() joins here.
}

void LoadingPage::loadTexts(const Value&) {
    auto* it = item("i18n");
    const std::string files = Config::getStr("texts.files");
    std::vector<std::string> urls;
    // Splits a comma-separated list and drops blank entries. For "a.json, ,b.json" the commas are
    // at 6 and 8: "a.json" is kept, the blank is skipped, and the end of the text, 15, closes
    // "b.json"; start becomes 16 and the loop ends. An empty setting passes once and adds nothing.
    for (std::size_t start = 0; start <= files.size();) {
        auto comma = files.find(',', start);
        if (comma == std::string::npos) comma = files.size();
        if (auto url = TextUtil::trim(files.substr(start, comma - start)); !url.empty()) urls.push_back(url);
        start = comma + 1;
    }
    // None configured: the table compiled into the app serves.
    if (urls.empty()) {
        onItemLoaded(it->id);
        return;
    }
    // The attempt, the count and both listeners are in place before the first load, so a file that
    // answers at once is still counted.
    textsAttempt_ = it->attempt;
    textsPending_ = static_cast<int>(urls.size());
    I18N::onLoaded().addOnce(fn(this, &LoadingPage::onTextsLoaded));
    I18N::onError().add(fn(this, &LoadingPage::onTextsFailed));
    // A change of either the app's version or "texts.version" changes the address, so a copy
    // cached under the old one is not reused. With no such setting the suffix ends in ".0".
    const std::string cacheKey = "?v=" + Main::VERSION + "." + std::to_string(Config::getInt("texts.version", 0));
    for (const auto& url : urls) I18N::load(url + cacheKey);
}

void LoadingPage::onTextsLoaded() {
    // Once onLoaded has fired, failures of single files no longer matter to this step, so their
    // count stops here.
    I18N::onError().remove(fn(this, &LoadingPage::onTextsFailed));
    stepDone("i18n", textsAttempt_);
}

void LoadingPage::onTextsFailed() {
    // With three files, the first two failures bring the count to 2 and 1 and return; the third
    // brings it to 0 and fails the step.
    if (--textsPending_ > 0) return;
    // Every file failed: no onLoaded is coming.
    I18N::onLoaded().remove(fn(this, &LoadingPage::onTextsLoaded));
    I18N::onError().remove(fn(this, &LoadingPage::onTextsFailed));
    stepFailed("i18n", textsAttempt_, ERROR_TEXTS, ErrorManager::CATEGORY_LOAD_ERROR);
}

void LoadingPage::loadStatus(const Value&) {
    const std::uint32_t attempt = item("status")->attempt;
    CallManager::httpPost(
        "status", nullptr,
        fnOf<void(const Value&)>(this, &kStatusDone, [this, attempt](const Value& answer) { onStatus(attempt, answer); }),
        fnOf<void(const Value&)>(this, &kStatusFailed, [this, attempt](const Value& error) {
            stepFailed("status", attempt, ERROR_STATUS, ErrorManager::CATEGORY_LOAD_ERROR,
                       ValueUtil::field(error, "code"));
        }));
}

void LoadingPage::onStatus(std::uint32_t attempt, const Value& answer) {
    auto* it = item("status");
    if (!it || !isCurrent("status", attempt)) return;
    // An answer came: what it says stands, however long the page then waits.
    stopWaiting(*it);
    // An empty object counts as no answer: its status and action are ignored, and the code falls
    // back to "MAINTENANCE" below.
    const bool present = answer.is_object() && !answer.empty();
    // Whatever button action was stored before is dropped, so showError can offer only the one
    // that came with this answer. If the status is "OK", loadNextItem clears the action again.
    actionData_.reset();
    if (present && answer.contains("action") && answer["action"].is_object()) {
        const Value& a = answer["action"];
        Action action;
        if (a.contains("uri") && a["uri"].is_string()) action.uri = a["uri"].get<std::string>();
        action.data = ValueUtil::field(a, "data");
        if (a.contains("textId") && a["textId"].is_string()) action.textId = a["textId"].get<std::string>();
        action.textParams = ValueUtil::field(a, "textParams");
        actionData_ = std::move(action);
    }
    const Value& status = present ? ValueUtil::field(answer, "status") : Value();
    const std::string code = status.is_null() ? std::string() : ValueUtil::text(status);
    if ((present && code == "OK") || Config::trusted()) {
        stepDone("status", attempt);
        return;
    }
    // The step stays "loading": the sequence goes no further.
    showError(code.empty() ? std::string("MAINTENANCE") : code, ErrorManager::CATEGORY_LOAD_ERROR);
}

// The first try names no account type and does not force the login; the guest fallback below does
// both.
void LoadingPage::login(const Value&) { loginAs(std::nullopt, false, item("auth")->attempt); }

void LoadingPage::loginAs(const std::optional<std::string>& type, bool forceLogin, std::uint32_t attempt) {
    // Needed again here because the guest try arrives a frame later, when the step may have timed
    // out or the page may have left.
    if (!isCurrent("auth", attempt)) return;
    AuthManager::login(type, forceLogin, fnOf<void()>(this, &kLoggedIn, [this, attempt] { onLoggedIn(attempt); }),
                       fnOf<void(const std::string&, const std::string&)>(
                           this, &kLoginFailed, [this, attempt](const std::string& code, const std::string& tried) {
                               onLoginFailed(attempt, code, tried);
                           }));
}

void LoadingPage::onLoggedIn(std::uint32_t attempt) {
    if (!isCurrent("auth", attempt)) return;
    // Completing auth, the last step, only schedules the landing route 100 ms ahead, so the calls
    // below still run before the next page opens. They come after the login because they need its
    // result, such as the user id.
    stepDone("auth", attempt);
    if (PageBridge::available()) PageBridge::call("updateLanguage", {I18N::userLanguage(), I18N::deviceCountry()});
    TrackerAPI::trackUser(std::to_string(Player::me()->userId()));
    HealthTracker::init();
    Inventory::loadCatalog();
}

void LoadingPage::onLoginFailed(std::uint32_t attempt, const std::string& code, const std::string& type) {
    if (!isCurrent("auth", attempt)) return;
    // Another account type failed: the guest account follows on the next frame, unshown.
    if (type != "guest") {
        // The step stays under way with the same attempt number, so its time limit, if it has one,
        // covers both logins together.
        Updater::timer().addEventNextFrame(fn(this, &LoadingPage::loginAs), std::optional<std::string>("guest"), true,
                                           attempt);
        return;
    }
    // The guest account was the last resort. Its own error code is shown with a retry, which
    // starts over from a login without a type.
    stepFailed("auth", attempt, code, "auth");
}

}  // namespace zolkavra
