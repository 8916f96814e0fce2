/*
 * Builds the top bar from its clip and keeps it in step with the page, the player state and a
 * running countdown. build() hooks the buttons and signals up to this object, and dispose() takes
 * the signal callbacks off again. Navigation decides which counters show, player updates fill
 * them, and both end in onTick(), which redraws the refill timer. The back handler lives in
 * BackKey, so the static functions work before a bar exists.
 */
#include "view/HUD/MainHUD.h"

#include <string>

#include "classes/BackKey.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/SFSManager.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/MemoryTracker.h"
#include "foundation/utils/Tools.h"
#include "platform/assets/Assets.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

namespace zolkavra {

using namespace platform;

std::shared_ptr<MainHUD> MainHUD::create() {
    auto hud = std::make_shared<MainHUD>();
    hud->build();
    return hud;
}

void MainHUD::build() {
    instance_ = this;
    setName("main_hud");
    clip_ = Assets::create<MovieClip>("mcMainHUD");
    // Without the asset an empty clip stands in, so addChild() gets an object and part() finds no
    // children.
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addChild(clip_);
    if (auto b = part("btnBack")) b->setVisible(false);
    if (auto b = part("btnInvite")) b->setVisible(false);
    // Until the first page arrives nothing but the menu shows.
    if (auto b = part("btnTokens")) b->setVisible(false);
    if (auto b = part("btnCoins")) b->setVisible(false);

    Button::setup(part("btnMenu"), fn(this, &MainHUD::onMenu), Value{{"addMouseEvent", true}});
    Button::setup(part("btnBack"), fn(this, &MainHUD::onBack), Value{{"addMouseEvent", true}});
    Button::setup(part("btnTokens"), fn(this, &MainHUD::onTokens));
    Button::setup(part("btnInvite"), fn(this, &MainHUD::onInvite));

    addEventListener(Event::ADDED_TO_STAGE, fn(this, &MainHUD::onAddedToStage));
    Player::updated.add(fn(this, &MainHUD::onPlayerUpdated));
    Navigation::onChange.add(fn(this, &MainHUD::onNavigation));
    Updater::onTick().add(fn(this, &MainHUD::onTick));
    layout();
    onTick();
}

MainHUD::~MainHUD() {
    // A newer bar may have taken over instance_, and then it must stay.
    if (instance_ == this) instance_ = nullptr;
}

void MainHUD::dispose() {
    Player::updated.remove(fn(this, &MainHUD::onPlayerUpdated));
    Navigation::onChange.remove(fn(this, &MainHUD::onNavigation));
    Updater::onTick().remove(fn(this, &MainHUD::onTick));
    // The key listeners sit on the stage, so they are removed while the bar is still attached to
    // it.
    if (auto* s = stage()) {
        s->removeEventListener(KeyboardEvent::KEY_DOWN, fn(this, &MainHUD::onKeyDown));
        s->removeEventListener(KeyboardEvent::KEY_UP, fn(this, &MainHUD::onKeyUp));
    }
    for (const char* name : {"btnMenu", "btnBack", "btnTokens", "btnInvite"})
        if (auto b = part(name)) Button::release(b);
    if (instance_ == this) instance_ = nullptr;
    // Last, because the parent may hold the last reference to the bar.
    if (auto p = parent()) p->removeChild(this);
}

void MainHUD::layout() {
    const double top = Screen::statusBarHeight();
    Screen::attach(part("btnMenu"), Screen::TOP_LEFT, 0, top);
    // Back and invite share this corner; onNavigation() shows invite on the home page only.
    Screen::attach(part("btnBack"), Screen::TOP_RIGHT, 0, top);
    Screen::attach(part("btnInvite"), Screen::TOP_RIGHT, 0, top);
    Screen::attach(part("btnTokens"), Screen::TOP_CENTER, -60, 35 + top);
    Screen::attach(part("btnCoins"), Screen::TOP_CENTER, 60, 35 + top);
}

void MainHUD::setupBackButton(Fn<void()> callback) {
    BackKey::setBackHandler(std::move(callback));
    if (instance_)
        if (auto b = instance_->part("btnBack")) b->setVisible(true);
}

void MainHUD::hideBackButton() {
    BackKey::setBackHandler(nullptr);
    if (instance_)
        if (auto b = instance_->part("btnBack")) b->setVisible(false);
}

const Fn<void()>& MainHUD::backHandler() { return BackKey::backHandler(); }

void MainHUD::onNavigation(const std::string& uri) {
    // Popups and actions leave the bar as it is.
    if (uri.find("/page/") == std::string::npos) return;
    // Compared as a whole, so a uri with anything after the page name counts as another page and
    // hides these buttons.
    const bool home = uri == "/page/home", editor = uri == "/page/editor";
    const bool invites = Config::getBoolean("invites.enabled", true);
    if (auto b = part("btnTokens")) b->setVisible(home || editor);
    if (auto b = part("btnCoins")) b->setVisible(home || editor);
    if (auto b = part("btnInvite")) b->setVisible(home && invites);
    // onTick() skips a hidden counter, so the timer may be stale when it shows again.
    onTick();
}

void MainHUD::onPlayerUpdated() {
    if (auto tokens = part<MovieClip>("btnTokens")) {
        // A maximum of 0 or less means unlimited tokens: the counter goes to its own frame and
        // takes no clicks, and onTokens() opens nothing.
        if (PlayerManager::maxTokens() > 0) {
            tokens->gotoAndStop(1);
            tokens->setMouseEnabled(true);
            tokens->setMouseChildren(true);
            TextUtil::setText(tokens->getChild<TextField>("tf"), std::to_string(PlayerManager::nbTokens()));
        } else {
            tokens->gotoAndStop(FRAME_INFINITE);
            tokens->setMouseEnabled(false);
            tokens->setMouseChildren(false);
        }
    }
    if (auto coins = part<MovieClip>("btnCoins"))
        TextUtil::setText(coins->getChild<TextField>("tf"), std::to_string(PlayerManager::nbCoins()));
    onTick();
}

void MainHUD::onTick() {
    auto tokens = part<MovieClip>("btnTokens");
    auto timer = tokens ? tokens->getChild<TextField>("txtTimer") : nullptr;
    if (!timer || !tokens->visible()) return;
    const int d = PlayerManager::getNextTokenDelay();
    // With 3 of 5 tokens and no delay left the timer is empty; with 5 of 5 it shows the full text,
    // provided dtNextToken() is not negative.
    if (d > 0) {
        const auto c = Tools::computeCountdown(d);
        TextUtil::setText(timer, c.sM + ":" + c.sS);
    } else if (PlayerManager::dtNextToken() >= 0 && PlayerManager::nbTokens() >= PlayerManager::maxTokens()) {
        TextUtil::setText(timer, "ui.lives.full");
    } else {
        TextUtil::setText(timer, "");
    }
}

void MainHUD::onMenu() {
    // In a trusted setup a click with Ctrl held rejoins and leaves the settings shut; without Ctrl
    // it checks memory and then opens them.
    if (Config::trusted()) {
        if (controlHeld_) {
            SFSManager::rejoin();
            return;
        }
        MemoryTracker::gcAndCheck();
    }
    Navigation::go("/settings");
}

void MainHUD::onBack() {
    // setupBackButton() accepts an empty callback, so the button can be visible with nothing to
    // run.
    if (const auto& handler = BackKey::backHandler(); handler.alive()) handler();
}

void MainHUD::onTokens() {
    if (PlayerManager::maxTokens() > 0) Navigation::go("/noToken");
}

void MainHUD::onInvite() { Navigation::go("/invite"); }

void MainHUD::onAddedToStage(Event&) {
    // The Ctrl key is held for the tester's rejoin shortcut on the menu button.
    if (auto* s = stage()) {
        // build() runs before the bar is on the stage, so the stage listeners are added here.
        s->addEventListener(KeyboardEvent::KEY_DOWN, fn(this, &MainHUD::onKeyDown));
        s->addEventListener(KeyboardEvent::KEY_UP, fn(this, &MainHUD::onKeyUp));
    }
}

void MainHUD::onKeyDown(Event& e) {
    if (auto* key = e.as<KeyboardEvent>(); key && key->keyCode == KEY_CONTROL) controlHeld_ = true;
}

void MainHUD::onKeyUp(Event& e) {
    if (auto* key = e.as<KeyboardEvent>(); key && key->keyCode == KEY_CONTROL) controlHeld_ = false;
}

}  // namespace zolkavra
