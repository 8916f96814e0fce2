#include "view/page/HomePage.h"

#include <algorithm>
#include <utility>

#include "Main.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "classes/tracker/TrackerAPI.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/sound/SoundManager.h"
#include "view/HUD/MainHUD.h"
#include "view/fx/LoaderFX.h"
#include "view/popup/PopupDialog.h"
#include "view/popup/PopupMessage.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra {

using namespace platform;

namespace {

constexpr const char* MUSIC_GROUP = "music";
constexpr const char* MUSIC = "main_music";
constexpr const char* BUTTONS[] = {"btnPlay", "btnMissions", "btnLeaderboard", "btnVideo"};

void showIf(const DisplayObjectPtr& obj, bool visible) {
    if (obj) obj->setVisible(visible);
}

void takeTaps(const DisplayObjectPtr& obj, bool on) {
    if (!obj) return;
    obj->setMouseEnabled(on);
    if (auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(obj)) c->setMouseChildren(on);
}

std::string textOf(const Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

HomePage::HomePage(Value data) : BasePage("mcHomePage"), data_(std::move(data)) {
    setName(NAME);
    MemoryTracker::track(*this, "home_page");
}

MovieClipPtr HomePage::missionsBadge() const {
    auto missions = btnMissions();
    return missions ? missions->getChild<MovieClip>("clipNew") : nullptr;
}

bool HomePage::shown() const { return !exited_ && visible() && stage() != nullptr; }

// ---------------------------------------------------------------------------------------
// Entering

void HomePage::enter() {
    if (entered_ || exited_) return;
    entered_ = true;
    TrackerAPI::trackView("page", "enter", NAME);

    Button::setup(btnPlay(), fn(this, &HomePage::onPlay),
                  Value{{"textId", "homepage.buttons.play.label"}, {"animation", Button::ANIMATION_BOUNCE}});
    Button::setup(btnMissions(), fn(this, &HomePage::onMissions), Value{{"textId", "homepage.buttons.missions.label"}});
    Button::setup(btnLeaderboard(), fn(this, &HomePage::onLeaderboard),
                  Value{{"textId", "homepage.buttons.leaderboard.label"}});
    Button::setup(btnVideo(), fn(this, &HomePage::onVideo),
                  Value{{"textId", "homepage.buttons.video.label"},
                        {"textParams", Value::array({Config::getInt(VIDEO_REWARD_KEY, VIDEO_REWARD_DEFAULT)})}});
    if (auto leaderboard = btnLeaderboard())
        if (auto icon = leaderboard->getChild<MovieClip>("icon")) {
            if (Button::hasLabel(icon, Device::provider())) icon->gotoAndStop(Device::provider());
            else icon->gotoAndStop(1);
        }

    showIf(missionsBadge(), false);
    showIf(btnPlay(), false);
    showIf(btnVideo(), false);
    takeTaps(btnPlay(), false);

    // MARKED CALL (progression map): map_ = ProgressMap made here, added to the layer
    // "background", its onAnimation signal heard by onMapAnimation; disposed in exit().

    if (auto* m = Main::instance(); m && m->bg) m->bg->gotoAndStop(1);
    // A match left the music faded out but playing: start it once, not on top of itself.
    SoundManager::stop(MUSIC_GROUP, MUSIC);
    SoundManager::play(MUSIC_GROUP, MUSIC, 0, true);
    SoundManager::fade(MUSIC_GROUP, MUSIC, MUSIC_VOLUME, MUSIC_FADE_MS);

    Player::updated.add(fn(this, &HomePage::onPlayerUpdated));
    Main::onInvoked.add(fn(this, &HomePage::checkInvokeData));
    // MARKED CALL (ads facade): for the providers "Radova" and "Zimbraxo", listen to
    // Updater::onTick (AdsAPI::getVideoDelay(VIDEO_PLACEMENT): the countdown on a disabled
    // btnVideo, then AdsAPI::prepareVideoForReward) and to AdsAPI::onVideoReady (the reward
    // label, btnVideo shown and enabled, or hidden). Without the facade btnVideo stays hidden.
    LoaderFX::stop();

    if (stage()) init();
    else addEventListener(Event::ADDED_TO_STAGE, fn(this, &HomePage::onAddedToStage));
}

void HomePage::onAddedToStage(Event& e) {
    if (e.target() != this) return;
    removeEventListener(Event::ADDED_TO_STAGE, fn(this, &HomePage::onAddedToStage));
    init();
}

void HomePage::init() {
    if (initialised_ || exited_) return;
    initialised_ = true;
    takeTaps(btnPlay(), true);
    MainHUD::hideBackButton();
    const Value& modeId = ValueUtil::field(data_, "modeId");
    if (!modeId.is_null()) Navigation::go("/play", data_);
    else checkNews();
    layout();
}

void HomePage::layout() {
    if (auto bg = part("bg")) {
        bg->setX(0);
        bg->setY(0);
        bg->setWidth(Screen::screenWidth());
    }
    const double top = Screen::statusBarHeight();
    Screen::attach(btnPlay(), Screen::BOTTOM_CENTER, 0, 60);
    Screen::attach(btnMissions(), Screen::TOP_LEFT, 40, 110 + top);
    Screen::attach(btnVideo(), Screen::TOP_LEFT, 40, 170 + top);
    Screen::attach(btnLeaderboard(), Screen::TOP_RIGHT, 40, 110 + top);
}

// ---------------------------------------------------------------------------------------
// The chain

void HomePage::checkNews() {
    // MARKED CALL (news popup): while news are left, the first one is taken off the list
    // and shown in the news popup "popup_news", whose close runs this link again. Until
    // then the entries stay in the list and the chain goes on.
    const Value& news = PlayerManager::news();
    if (news.is_array() && !news.empty())
        Log::debug("[HomePage::checkNews]", std::to_string(news.size()) + " news left for the news popup");
    onPlayerUpdated();
}

bool HomePage::hasUnviewedMission() {
    const Value& missions = PlayerManager::missions();
    if (!missions.is_array()) return false;
    const Value viewed = PlayerManager::viewedMissions();
    for (const Value& mission : missions) {
        const Value& id = ValueUtil::field(mission, "missionId");
        if (id.is_null()) continue;
        if (std::find(viewed.begin(), viewed.end(), id) == viewed.end()) return true;
    }
    return false;
}

void HomePage::onPlayerUpdated() {
    if (exited_) return;
    showIf(btnPlay(), true);
    if (auto badge = missionsBadge()) {
        badge->setVisible(hasUnviewedMission());
        I18N::localizeClip(badge->getChild<MovieClip>("icon"));
    }
    checkMessages();
}

void HomePage::checkMessages() {
    if (!shown()) return;
    Value messages = PlayerManager::messages();
    while (messages.is_array() && !messages.empty()) {
        const Value message = messages[0];
        messages.erase(messages.begin());
        PlayerManager::setMessages(messages);
        const Value& text = ValueUtil::field(message, "text");
        if (!text.is_string()) {
            Log::error("[HomePage::checkMessages] a message without a text is skipped");
            continue;
        }
        Popup::show(std::make_shared<PopupDialog>(text.get<std::string>(), ValueUtil::field(message, "params"),
                                                  ValueUtil::field(message, "reward")),
                    fn(this, &HomePage::onMessageClosed), POPUP_MESSAGE);
        return;
    }
    checkInvokeData();
}

void HomePage::checkInvokeData() {
    if (!shown()) return;
    PlayerManager::sendInvokeData(fn(this, &HomePage::onInvokeAnswer));
    checkMapProgress();
}

void HomePage::onInvokeAnswer(const Value& answer) {
    // An error record has no success: nothing shows.
    if (!ValueUtil::truthy(ValueUtil::field(answer, "success"))) return;
    const std::string type = textOf(ValueUtil::field(answer, "type"));
    if (type == "sponsor") {
        const auto sponsor = ValueUtil::number(ValueUtil::field(answer, "sponsorUserId"));
        if (sponsor) Player::me()->setSponsorUserId(static_cast<std::int64_t>(*sponsor));
    } else if (type == "privateGame") {
        const Value& joinData = ValueUtil::field(answer, "joinData");
        if (!joinData.is_object()) {
            if (!joinData.is_null()) Log::error("[HomePage::onInvokeAnswer] privateGame without a join record");
            return;
        }
        // The creator's name reaches the question as a parameter, escaped, never as markup.
        const std::string creator = ValueUtil::text(ValueUtil::field(joinData, "creator"));
        Popup::show(std::make_shared<PopupYesNo>("game.private.join.confirm", Value::array({creator})),
                    [joinData](const std::vector<Value>& result) {
                        if (!result.empty() && result[0] == true) Navigation::go("/play", joinData);
                    },
                    POPUP_JOIN_CONFIRM);
    } else if (type == "reward") {
        PlayerManager::update(Value::array({"user", "messages", "credits"}));
    } else if (type == "message") {
        Popup::show(std::make_shared<PopupMessage>(textOf(ValueUtil::field(answer, "message")),
                                                   ValueUtil::field(answer, "params"),
                                                   textOf(ValueUtil::field(answer, "title")),
                                                   ValueUtil::field(answer, "titleParams")),
                    nullptr, POPUP_INVOKE_MESSAGE);
    } else {
        Log::debug("[HomePage::onInvokeAnswer] nothing to do for the type", type);
    }
}

void HomePage::checkMapProgress() {
    if (!shown()) return;
    Updater::timer().addEventFromNow(MAP_CHECK_DELAY_MS, fn(this, &HomePage::runMapCheck));
}

void HomePage::runMapCheck() {
    if (exited_) return;
    // MARKED CALL (progression map): map_->checkProgress() (evolution, missions completed,
    // the level-up walk, the map's tutorials).
    Log::debug("[HomePage::checkMapProgress] no progression map yet: nothing to check");
}

void HomePage::onMapAnimation(bool on) {
    auto play = btnPlay();
    if (!play) return;
    play->setAlpha(on ? 0.5 : 1);
    takeTaps(play, !on);
}

// ---------------------------------------------------------------------------------------
// Buttons

void HomePage::onPlay() { Navigation::go("/play"); }

void HomePage::onMissions() { Navigation::go("/missions"); }

void HomePage::onLeaderboard() { Navigation::go("/leaderboard"); }

void HomePage::onVideo() {
    // MARKED CALL (ads facade): AdsAPI::onAdReward.addOnce (a PopupDialog
    // "popup_video_success" with "message.dialog.video_reward" and the server's coins, a
    // refresh of "user" and "credits"; or btnVideo back when another video is available),
    // then AdsAPI::watchVideoForReward(VIDEO_PLACEMENT, {reward}). The button never shows
    // before the facade is part of the app.
    TrackerAPI::trackEvent("homePage", "click", "video");
    showIf(btnVideo(), false);
}

// ---------------------------------------------------------------------------------------
// Leaving

void HomePage::exit() {
    if (exited_) return;
    exited_ = true;
    // Hidden first, so that no pending link of the chain goes on.
    setVisible(false);
    removeEventListener(Event::ADDED_TO_STAGE, fn(this, &HomePage::onAddedToStage));
    for (const char* name : BUTTONS) Button::release(part(name));
    Player::updated.remove(fn(this, &HomePage::onPlayerUpdated));
    Main::onInvoked.remove(fn(this, &HomePage::checkInvokeData));
    Updater::timer().clearEvents(fn(this, &HomePage::runMapCheck));
    // MARKED CALL (progression map): map_->dispose().
    if (auto p = parent()) p->removeChild(this);
}

}  // namespace zolkavra
