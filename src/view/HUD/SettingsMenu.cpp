/*
 * Builds the settings popup, a panel that slides in with a scrolling list of rows, and carries out
 * what a clicked row asks for. buildRows() picks the rows from the page, the player, the connected
 * accounts and the config, and a clicked row is passed to onOption(), where its id selects the
 * action. Closing takes two steps: hide() starts the slide-out, and dispose() takes the listeners
 * and rows apart when that slide has ended.
 */
#include "view/HUD/SettingsMenu.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "Main.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "classes/PopupEvent.h"
#include "classes/social/SocialAPI.h"
#include "classes/tracker/TrackerAPI.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/assets/Assets.h"
#include "platform/sound/SoundManager.h"
#include "platform/display/Shape.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

namespace {

const char* const ON_OFF = SettingsOption::TYPE_ON_OFF;
const char* const LINK = SettingsOption::TYPE_LINK;
const Value ADMIN = {{"admin", true}};

// Gives null both for a missing API and for one that is not connected, so callers need one test.
std::shared_ptr<SocialAPI> connectedAPI(const std::string& name) {
    auto api = SocialAPI::getSocialAPI(name);
    return api && api->isConnected() ? api : nullptr;
}

// An account that is offered for linking: its API is there and not yet tied to the player.
bool linkOffered(const std::string& name, const std::optional<std::string>& playerId) {
    // With no stored id, or an empty one, the link is offered. With an id it is offered only while
    // the API is not connected.
    auto api = SocialAPI::getSocialAPI(name);
    return api && (!playerId || playerId->empty() || !api->isConnected());
}

Value withState(bool state, bool admin = false) {
    Value v = {{"state", state}};
    if (admin) v["admin"] = true;
    return v;
}

void openAddress(const char* key, Value params, std::optional<std::string> target) {
    if (auto* main = Main::instance()) main->openURL(Config::getStr(key), std::move(params), std::move(target));
}

}  // namespace

std::shared_ptr<SettingsMenu> SettingsMenu::create() {
    auto menu = std::make_shared<SettingsMenu>();
    menu->build();
    return menu;
}

void SettingsMenu::build() {
    setName(NAME);
    clip_ = Assets::create<MovieClip>("mcSettingsMenu");
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addChild(clip_);

    if (auto panel = clip_->getChildByName("bg_scroll")) {
        panel->setMouseEnabled(false);
        Screen::fillHeight(panel, false);
    }
    if (auto bg = clip_->getChildByName("bg")) {
        Screen::attach(bg, Screen::MIDDLE_CENTER, 0, 0);
        Screen::fillBest(bg, false);
        // No cooldown is needed: the first click makes bg invisible, and hide() returns at once
        // when it already is.
        Button::setup(bg, fn(this, &SettingsMenu::hide), Value{{"clickCooldown", 0}});
    }
    buildRows();
    auto scroll = clip_->getChild<DisplayObjectContainer>("clipScroll");
    if (auto items = scroll ? scroll->getChild<DisplayObjectContainer>("container_items") : nullptr) {
        // The window starts under the title and ends above the version line.
        const double top = items->y(), height = std::max(ROW_PITCH, Screen::screenHeight() - top - 50);
        // Rows scrolled out of the window hide, so they never cover the title.
        auto window = std::make_shared<Shape>();
        // On a screen 800 high with the list at 120, the window is 800 - 120 - 50 = 630 high. A
        // very short screen still gets one ROW_PITCH.
        window->graphics().beginFill(0x000000);
        window->graphics().drawRect(0, top, Screen::DESIGN_WIDTH, height);
        window->graphics().endFill();
        window->setName("mask_items");
        // Goes into the parent of the list, since the rectangle uses items->y(), which is measured
        // there.
        scroll->addChild(window);
        items->setMask(window);
        scroller_ = std::make_unique<ScrollPanel>(items, Rect{0, top, 0, height});
    }
    show();

    if (auto version = clip_->getChild<TextField>("txtVersion")) {
        const std::string env = Config::getStr("env");
        // For "DEV" the mark is "d". tolower() needs the cast, as a negative char is outside its
        // range.
        std::string mark = env.empty() ? "" : std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(env[0]))));
        TextUtil::setText(version, Main::VERSION + mark);
        version->setAlpha(0.5);
        Screen::attach(version, Screen::BOTTOM_RIGHT, 105, 30);
    }
    if (auto title = scroll ? scroll->getChild<TextField>("txtTitle") : nullptr) TextUtil::setText(title, "settings.title");

    addEventListener(PopupEvent::CLOSE, fn(this, &SettingsMenu::onCloseEvent));
    // The swipe signal belongs to Screen and not to the menu, so dispose() must take this off
    // again.
    Screen::onSwipe().add(fn(this, &SettingsMenu::onSwipe));
    MemoryTracker::track(*this, "settings_menu");
    TrackerAPI::trackView("app", "settings");
}

void SettingsMenu::buildRows() {
    const auto page = Navigation::currentPage();
    const std::string pageName = page ? page->pageName() : "";
    const bool home = pageName == "home", tuto = pageName == "tuto";
    // Besides the admin rows this lets the language row appear for the user language "fa", where
    // it is otherwise left out.
    const bool trusted = Config::trusted();
    // me() is dereferenced here, so the player must exist before the menu is built.
    const auto& me = *Player::me();

    // On means audible, the opposite of isMuted().
    addRow("sound", ON_OFF, withState(!SoundManager::isMuted("fx")));
    addRow("music", ON_OFF, withState(!SoundManager::isMuted("music")));
    // "notifications" (on the home page, when the notification service is there) joins
    // with the notification facade.
    if ((home || tuto) && (I18N::userLanguage() != "fa" || trusted) && Config::getBoolean("language.switch", false))
        addRow("language", LINK);
    if (home && linkOffered("google", me.gpid())) addRow("google", LINK);
    if (home && linkOffered("apple", me.gcid())) addRow("apple", LINK);
    if (home && PlayerManager::canRateApp()) addRow("rate_app", LINK);
    if (home && Config::getBoolean("invites.enabled", true)) addRow("invite", LINK);
    // onOption() opens the address under the same key, such as "rules.url", so a page without one
    // gets no row.
    for (const char* id : {"rules", "terms", "privacy", "support"})
        if (Config::exists(std::string(id) + ".url")) addRow(id, LINK);
    addRow("send_report", LINK);
    if (trusted) {
        addRow("reset_missions", LINK, ADMIN);
        addRow("forget_device", LINK, ADMIN);
        if (connectedAPI("facebook")) addRow("facebook_logout", LINK, ADMIN);
        if (connectedAPI("google")) addRow("google_logout", LINK, ADMIN);
        if (connectedAPI("apple")) addRow("apple_logout", LINK, ADMIN);
        addRow("lag", ON_OFF, withState(ValueUtil::truthy(LocalStorage::getGlobalOption("_lag", false)), true));
    }
    // Depends on the environment alone and not on the trusted flag.
    if (Config::getStr("env") == "DEV") addRow("free_coins", LINK, ADMIN);
}

void SettingsMenu::addRow(const std::string& id, const char* type, Value data) {
    auto scroll = clip_->getChild<DisplayObjectContainer>("clipScroll");
    auto items = scroll ? scroll->getChild<DisplayObjectContainer>("container_items") : nullptr;
    auto row = SettingsOption::create(id, type, std::move(data));
    // The count of rows so far gives the place: the third row lands at 2 * ROW_PITCH, and rows
    // left out leave no gap. The push_back must therefore come after this.
    row->setY(ROW_PITCH * static_cast<double>(items_.size()));
    if (!I18N::leftToRight()) row->mirror();
    row->onClicked.add(fn(this, &SettingsMenu::onOption));
    // Asked at tap time. The check for null matters, as rows exist before the scroller is made and
    // also when it could not be made.
    row->tapIgnored = [this] { return scroller_ && scroller_->hasMoved; };
    if (items) items->addChild(row);
    items_.push_back(std::move(row));
}

std::shared_ptr<SettingsOption> SettingsMenu::item(const std::string& id) const {
    for (const auto& row : items_)
        if (row->id() == id) return row;
    return nullptr;
}

void SettingsMenu::show() {
    // shared_from_this() needs an owning shared_ptr, so create() calls build() after make_shared;
    // the same work in a constructor would throw.
    if (auto layer = Layer::getLayer("popup")) layer->addChild(shared_from_this());
    // fromTo() writes SLIDE_X at once, so the parts do not show at their resting place before the
    // first tween step.
    for (const char* name : {"bg_scroll", "clipScroll"})
        if (auto part = clip_->getChildByName(name))
            Tween::fromTo(part, SLIDE_S, {.x = SLIDE_X}, {.x = 0.0, .ease = Ease::Linear});
}

void SettingsMenu::onOption(SettingsOption& row, bool state) {
    const std::string& id = row.id();
    bool closes = false;
    if (id == "sound" || id == "music") {
        const char* group = id == "sound" ? "fx" : "music";
        // `state` is the wanted switch position: true clears the mute and is tracked as "unmute".
        SoundManager::setMuted(group, !state);
        TrackerAPI::trackEvent("app", state ? "unmute" : "mute", id);
    } else if (id == "notifications") {
        Navigation::go("/notifPermissions");
    } else if (id == "language") {
        Navigation::go("/language");
    } else if (id == "google" || id == "apple") {
        closes = true;
        // The account-link popups (PopupGoogle / PopupApple, "popup.<id>.connect") join here.
        Log::warning("[SettingsMenu::onOption] no account-link popup yet for", id);
    } else if (id == "rate_app") {
        Navigation::go("/rateApp");
        closes = true;
    } else if (id == "invite") {
        Navigation::go("/invite");
        closes = true;
    } else if (id == "rules" || id == "terms" || id == "privacy") {
        // No target: the in-app web view on a phone.
        openAddress((id + ".url").c_str(), Value{{"lang", I18N::userLanguage()}}, std::nullopt);
    } else if (id == "support") {
        openAddress("support.url",
                    Value{{"userId", Player::me()->userId()}, {"lang", I18N::userLanguage()},
                          {"locale", I18N::deviceLocale()}, {"publisher", "lorvet"}},
                    "_blank");
    } else if (id == "send_report") {
        Navigation::go("/report");
        closes = true;
    } else if (id == "reset_missions") {
        PlayerManager::resetMissions();
        closes = true;
    } else if (id == "forget_device") {
        PlayerManager::forgetDevice();
        closes = true;
    } else if (id == "facebook_logout" || id == "google_logout") {
        // The account name is the part before the underscore: "google_logout" gives "google". If
        // the account was disconnected since the rows were made, nothing is logged out but the
        // menu still closes.
        if (auto api = connectedAPI(id.substr(0, id.find('_')))) api->logout();
        closes = true;
    } else if (id == "lag") {
        // Flips the stored option and does not use `state`, so storage decides which way the click
        // goes.
        const bool lag = ValueUtil::truthy(LocalStorage::getGlobalOption("_lag", false));
        LocalStorage::setGlobalOption("_lag", !lag);
    } else if (id == "free_coins") {
        PlayerManager::getFreeCoins(1000);
        closes = true;
    }
    row.toogleSwitch();
    if (closes) hide();
}

void SettingsMenu::onCloseEvent(Event&) { hide(); }

void SettingsMenu::onSwipe(int offsetX, int) {
    if (offsetX == -1) hide();
}

void SettingsMenu::hide() {
    auto bg = clip_->getChildByName("bg");
    // bg doubles as the open flag. A click, a swipe, a close event and a row can each ask to
    // close, but only the first starts the slide, and so dispose() is queued once.
    if (!bg || !bg->visible()) return;
    bg->setVisible(false);
    // Closing: the back key passes on to the page meanwhile.
    setName(std::string(Popup::CLOSING_PREFIX) + NAME);
    for (const char* name : {"bg_scroll", "clipScroll"}) {
        auto part = clip_->getChildByName(name);
        if (!part) continue;
        // The slide-in may still be running, and both tweens would write x.
        Tween::killTweensOf(part);
        // Only the clipScroll tween carries dispose(); on both parts it would run twice.
        const bool last = std::string(name) == "clipScroll";
        Tween::to(part, SLIDE_S, {.x = SLIDE_X, .ease = Ease::Linear,
                                  .onComplete = last ? fn(this, &SettingsMenu::dispose) : Fn<void()>{}});
    }
}

// As the completion of the slide-out this runs inside Tween::step(), which holds clipScroll until
// its turn is over, so removing that part here does not destroy it in the middle of the step.
void SettingsMenu::dispose() {
    removeEventListener(PopupEvent::CLOSE, fn(this, &SettingsMenu::onCloseEvent));
    Screen::onSwipe().remove(fn(this, &SettingsMenu::onSwipe));
    if (auto bg = clip_->getChildByName("bg")) Button::release(bg);
    for (const auto& row : items_) row->dispose();
    items_.clear();
    if (scroller_) scroller_->dispose();
    // From here on tapIgnored finds no scroller and answers false.
    scroller_.reset();
    if (auto scroll = clip_->getChildByName("clipScroll")) clip_->removeChild(scroll);
    // Last, because the layer may hold the last reference to the menu.
    if (auto p = parent()) p->removeChild(this);
}

}  // namespace zolkavra
