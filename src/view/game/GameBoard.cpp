/*
 * Runs a match page from the waiting room to the exit. Server commands enter at onServerEvent(),
 * pass through the inbox and reach handle(), which ignores most of them until createGame() has
 * stored a record. A question then advances by steps on the shared timer: nextQuestion() plans the
 * preparation, startQuestion() shows the text, startAnswer() unlocks the zones, questionTimeout()
 * locks them, and endQuestion() leads to the reveal and the ranking. gamePhase_ and gameStatus_
 * say how far the match is and decide which commands and taps count. dispose() removes the
 * listeners and clears the planned steps.
 */
#include "view/game/GameBoard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <random>

#include "Main.h"
#include "classes/ErrorManager.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "classes/SFSManager.h"
#include "classes/social/SocialAPI.h"
#include "classes/tracker/TrackerAPI.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/HealthTracker.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "foundation/utils/Tools.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/core/Fn.h"
#include "platform/core/MouseEvent.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "view/HUD/MainHUD.h"
#include "view/fx/ErrorFX.h"
#include "view/fx/LoaderFX.h"
#include "view/fx/avatar/ChatBubbleFX.h"
#include "view/fx/match/EndGameFX.h"
#include "view/fx/match/QuestionJingleFX.h"
#include "view/fx/match/ScoreFX.h"
#include "view/fx/match/WaveFX.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameChrono.h"
#include "view/game/GameMessager.h"
#include "view/game/chat/ChatBox.h"
#include "view/game/chat/ChatBoxTextual.h"
#include "view/game/MasterBoard.h"
#include "view/game/MatchAchievements.h"
#include "view/game/MatchExit.h"
#include "view/game/MatchInbox.h"
#include "view/game/MatchPositions.h"
#include "view/game/PlayerAvatar.h"
#include "view/game/QuestionTimeline.h"
#include "view/game/RoomCountdown.h"
#include "view/game/ranking/GameRanking.h"
#include "view/popup/PopupEndGame.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra {

using platform::SoundManager;
using Step = QuestionTimeline::Step;

namespace {

constexpr const char* FX = "fx";
constexpr const char* DURING_QUESTION = "during_question";
constexpr const char* GAME_FX = "game_fx";

// A user id as the positions list writes it; empty when the value is none.
std::string idText(const Value& v) {
    // Ids arrive as strings or as numbers and are compared as text, so "42" and 42 name the same
    // player. A whole number sent as a float passes too, while 42.5, a boolean or null gives the
    // empty text that callers take for no id.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer() || v.is_number_unsigned()) return ValueUtil::text(v);
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d)) return ValueUtil::numberText(d);
    }
    return {};
}

std::string myIdText() { return std::to_string(Player::me()->userId()); }

// The clamp comes before the cast because converting a double beyond the range of int is
// undefined: 5e12 becomes 1000000000. A missing, non-numeric or infinite field gives the fallback,
// and fractions are cut, 2.9 to 2.
int intField(const Value& record, const char* key, int fallback = 0) {
    auto n = ValueUtil::number(ValueUtil::field(record, key));
    if (!n || !std::isfinite(*n)) return fallback;
    return static_cast<int>(std::clamp(*n, -1e9, 1e9));
}

double random01() {
    // One engine, seeded on first use, serves all callers.
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0, 1)(engine);
}

void playFx(const std::string& name, double volume = 1) { SoundManager::play(FX, name, volume); }

}  // namespace

GameBoard::GameBoard() : BasePage("mcGameBoard") {
    setName(NAME);
    instance_ = this;
    MemoryTracker::track(*this, NAME);
    inbox_ = std::make_unique<MatchInbox>([this](const std::string& c, const Value& p) { handle(c, p); });
    // The exit gets a function that returns gameData_ by reference, so it also sees what is
    // written there later, such as the rewards.
    exit_ = std::make_unique<MatchExit>([this]() -> const Value& { return gameData_; },
                                        [] { SFSManager::disconnect(); });
    auto chronoClip = part<platform::MovieClip>("roomChrono");
    // The countdown gets this function to put its clip in place. showMoveTime() shrinks the same
    // clip and moves it to the bottom, so size and position are both set again here.
    roomChrono_ = std::make_unique<RoomCountdown>(chronoClip, [this, chronoClip] {
        if (!chronoClip) return;
        clip()->addChild(chronoClip);
        chronoClip->setMouseEnabled(false);
        chronoClip->setScaleX(1);
        chronoClip->setScaleY(1);
        Screen::attach(chronoClip, Screen::TOP_CENTER, 0, 240);
    });
    containerAvatars_ = part<platform::DisplayObjectContainer>("container_avatars");
    containerAnswers_ = part<platform::DisplayObjectContainer>("container_answers");
    containerFx_ = part<platform::DisplayObjectContainer>("container_fx");
}

GameBoard::~GameBoard() {
    // A newer board may have taken instance_ already; it must not be cleared then.
    if (instance_ == this) instance_ = nullptr;
}

// Gives 1 as long as no record with a mode has arrived.
int GameBoard::modeId() const { return intField(gameData_, "modeId", 1); }

std::shared_ptr<AnswerBox> GameBoard::answerBox(int zone) const {
    // Zones count from 1 and are stored from index 0. Zone 0, the waiting place, and numbers past
    // the list give null, which callers use as "no zone here".
    if (zone < 1 || zone > static_cast<int>(answerBoxes_.size())) return nullptr;
    return answerBoxes_[static_cast<std::size_t>(zone - 1)];
}

std::shared_ptr<PlayerAvatar> GameBoard::getAvatar(const Value& userId) const {
    const std::string id = idText(userId);
    if (id.empty()) return nullptr;
    for (const auto& a : avatars_)
        if (a->player() && std::to_string(a->player()->userId()) == id) return a;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Entering

void GameBoard::enter() {
    // A second entry would add the listeners twice and create four more zones.
    if (entered_) return;
    entered_ = true;
    TrackerAPI::trackView("page", "enter", NAME);
    SFSManager::onEvent.add(fn(this, &GameBoard::onServerEvent));
    Updater::addListener(fn(this, &GameBoard::warmUp));
    // Stays hidden until createGame() has a record to show.
    setVisible(false);

    // The widgets come first: the chat setting works on the chat boxes made here, and layout() at
    // the end needs the zones and the buttons.
    buildWidgets();
    applyTextChatSetting();

    // MARKED CALL (ads facade): AdsAPI::skipNextAd = false.
    if (containerFx_) {
        containerFx_->setMouseEnabled(false);
        containerFx_->setMouseChildren(false);
        Layer::addLayer(GAME_FX, containerFx_, Value{{"mouseEnabled", false}, {"mouseChildren", false}});
    }
    if (containerAvatars_) {
        // The figures take no clicks, so a tap on one goes through to the zone under it.
        containerAvatars_->setMouseEnabled(false);
        containerAvatars_->setMouseChildren(false);
    }
    for (int zone = 1; zone <= QuestionTimeline::ZONES; ++zone) {
        auto box = std::make_shared<AnswerBox>(containerAnswers_, zone);
        box->addEventListener(platform::MouseEvent::CLICK, fn(this, &GameBoard::onAnswerClicked));
        // Pushed in order of their number, which is what lets answerBox() find zone n at index n -
        // 1.
        answerBoxes_.push_back(box);
    }
    setupButtons();
    roomChrono_->stop();
    setDefaultBackground();
    SoundManager::fade("music", "main_music", 0, 2000);

    // The private-game invitation offers every friend again.
    Value friends = PlayerManager::friends();
    if (friends.is_array())
        for (Value& f : friends)
            if (f.is_object()) f.erase("notified");
    PlayerManager::setFriends(std::move(friends));
    layout();
}

void GameBoard::buildWidgets() {
    auto messagerBox = part<platform::DisplayObjectContainer>("container_messager");
    messager_ = GameMessager::create(messagerBox);
    // The master board shares its container with the messager. It starts hidden, and while it
    // shows the other methods hold the messager's text back.
    masterBoard_ = std::make_shared<MasterBoard>(messagerBox);
    masterBoard_->hide();
    chrono_ = std::make_shared<GameChrono>(part<platform::DisplayObjectContainer>("container_chrono"));
    ranking_ = GameRanking::create(part<platform::DisplayObjectContainer>("container_rankings"));
    ranking_->onEliminated().addOnce(fn(this, &GameBoard::onEliminated));
    if (messager_) messager_->addEventListener(platform::MouseEvent::CLICK, fn(this, &GameBoard::onBannerClick));
    auto chatBox = part<platform::DisplayObjectContainer>("container_chat");
    chatbox_ = ChatBox::create(chatBox);
    chatbox_->onChat.add(fn(this, &GameBoard::onChatPhrase));
    chatboxText_ = ChatBoxTextual::create(chatBox);
    chatboxText_->onChat.add(fn(this, &GameBoard::onChatText));
}

void GameBoard::setupButtons() {
    if (Config::trusted()) {
        Button::setup(part("btnAddBot"), fn(this, &GameBoard::onAddBot), Value{{"clickCooldown", 0}, {"textId", "+BOT"}});
        Button::setup(part("btnStart"), fn(this, &GameBoard::onForceStart));
    } else {
        // Without Config::trusted() the two tester buttons leave the page altogether instead of
        // being hidden.
        removeTesterButtons();
    }
    if (auto btn = part("btnRewards")) {
        Button::setup(btn, fn(this, &GameBoard::onRewardsClicked), Value{{"textId", "game.ui.rewards"}});
        // Comes into view through showRewardsButton(), after the end banner.
        btn->setVisible(false);
    }
    if (auto spiral = part<platform::MovieClip>("spirale")) {
        spiral->setVisible(false);
        spiral->stop();
        spiral->setMouseEnabled(false);
        spiral->setMouseChildren(false);
    }
    // The buttons need no cooldown of their own: takeChatCooldown() limits what is sent, while the
    // player's own figure answers each tap.
    const Value noCooldown = {{"clickCooldown", 0}};
    Button::setup(part("btnHappy"), fn(this, &GameBoard::onEmoteHappy), noCooldown);
    Button::setup(part("btnAngry"), fn(this, &GameBoard::onEmoteAngry), noCooldown);
    Button::setup(part("btnBravo"), fn(this, &GameBoard::onEmoteBravo), noCooldown);
    Button::setup(part("btnShame"), fn(this, &GameBoard::onEmoteShame), noCooldown);
    Button::setup(part("btnChat"), fn(this, &GameBoard::onChatToggle), Value{{"clickCooldown", 200}});
    // onEmoteBravo() tests the same limit of 4 and tells the player why nothing happens; the two
    // must change together.
    if (Player::me()->evol() < 4)
        if (auto bravo = part("btnBravo")) Button::disable(bravo, true);
    if (auto spectator = part<platform::DisplayObjectContainer>("clipSpectator")) {
        spectator->setVisible(false);
        if (auto tf = spectator->getChild<platform::TextField>("tf")) TextUtil::setText(tf, "game.ui.spectator_mode");
    }
    if (auto arena = part("arena")) arena->setAlpha(ARENA_ALPHA);
}

void GameBoard::removeTesterButtons() {
    for (const char* name : {"btnAddBot", "btnStart"}) {
        // A button taken out earlier is no longer found, so a second call, as startGame() makes,
        // does nothing.
        if (auto btn = part(name)) {
            Button::release(btn);
            if (auto parent = btn->parent()) parent->removeChild(btn.get());
        }
    }
}

void GameBoard::layout() {
    if (messager_) messager_->updateLayout();
    if (masterBoard_) masterBoard_->updateLayout();
    // Zones 1 and 2 are placed from the top of the screen, 3 and 4 from the bottom, each pair 105
    // to the left and right of the centre.
    const double offsets[4][2] = {{-105, 250}, {105, 250}, {-105, 200}, {105, 200}};
    for (std::size_t i = 0; i < answerBoxes_.size(); ++i)
        Screen::attach(std::static_pointer_cast<platform::DisplayObject>(answerBoxes_[i]),
                       i < 2 ? Screen::TOP_CENTER : Screen::BOTTOM_CENTER, offsets[i][0], offsets[i][1]);
    // Reads the y the zones have just been given, so it must follow the loop above. With zone 1 at
    // 250 and zone 3 at 750, the figures and the arena sit at 500, midway between the rows.
    const double middle = answerBoxes_.size() >= 3 ? (answerBoxes_[0]->y() + answerBoxes_[2]->y()) / 2 : 0;
    for (const char* name : {"container_avatars", "arena"}) Screen::attach(part(name), Screen::TOP_CENTER, 0, middle);
    Screen::attach(part("clipSpectator"), Screen::BOTTOM_CENTER, 0, 50);
    const double w = Screen::screenWidth() / 5;
    const char* row[] = {"btnHappy", "btnAngry", "btnBravo", "btnShame", "btnChat"};
    // Five equal columns around the centre: on a screen 500 wide the buttons sit at -200, -100, 0,
    // 100 and 200.
    for (int i = 0; i < 5; ++i) Screen::attach(part(row[i]), Screen::BOTTOM_CENTER, (i - 2) * w, 50);
    Screen::attach(part("btnRewards"), Screen::BOTTOM_CENTER, 0, 120);
    Screen::attach(part("spirale"), Screen::BOTTOM_CENTER, 0, 120);
    if (chrono_) Screen::attach(std::static_pointer_cast<platform::DisplayObject>(chrono_), Screen::BOTTOM_CENTER, 0, 70);
    Screen::attach(part("btnAddBot"), Screen::TOP_RIGHT, 35, 200);
    Screen::attach(part("btnStart"), Screen::TOP_RIGHT, 35, 280);
    if (ranking_) ranking_->updateLayout();
}

void GameBoard::setDefaultBackground() {
    // Mode 2 has a background of its own on frame 4. hasGame() is asked first, so a board without
    // a record shows frame 1.
    if (auto* m = Main::instance(); m && m->bg) m->bg->gotoAndStop(hasGame() && modeId() == 2 ? 4 : 1);
}

void GameBoard::setPhase(const char* phase) {
    gamePhase_ = phase;
    // The mode is reported only with a record, since modeId() would otherwise pass off its
    // fallback of 1 as a real mode.
    if (hasGame()) TrackerAPI::trackView("game", "phase", phase, modeId());
    else TrackerAPI::trackView("game", "phase", phase);
}

// ---------------------------------------------------------------------------------------
// Messages

void GameBoard::onServerEvent(const std::string& command, const Value& params) {
    if (disposed_) return;
    inbox_->receive(command, params);
}

void GameBoard::send(const std::string& command, const Value& params) {
    // Listeners of sent_ get an empty object in place of null and needn't test for it; the server
    // call takes the parameters unchanged.
    sent_.dispatch(command, params.is_null() ? Value::object() : params);
    SFSManager::sendEvent(command, params);
}

void GameBoard::handle(const std::string& command, const Value& params) {
    if (disposed_) return;
    // These three commands come before the test for a game record: the first one brings the
    // record, and the two errors must lead out of the page even without one.
    if (command == "createGame") return createGame(params);
    if (command == "onError") return onServerError(params);
    if (command == "joinError") return leave(false, false);
    if (!hasGame()) {
        // Out of order: nothing to show it on.
        Log::warning("[GameBoard::handle] before createGame, ignored:", command);
        return;
    }
    if (command == "startChrono") return roomChrono_->start(params);
    if (command == "stopChrono") return roomChrono_->stop();
    if (command == "playerJoin") return playerJoin(params, true);
    if (command == "playerLeft") return playerLeft(params);
    if (command == "setMasterStatus") return setMasterStatus(params);
    if (command == "startGame") return startGame();
    if (command == "nextQuestion") return nextQuestion(params);
    if (command == "displayQuestion") {
        // Heeded only while a question is being prepared. If the planned start has already come,
        // the status has moved on and the command changes nothing, so a question doesn't start
        // twice.
        if (gameStatus_ == STATUS_WAITING_QUESTION) startQuestion(true);
        return;
    }
    if (command == "updatePositions") return updatePositions(params, true);
    if (command == "questionTimeout") return questionTimeout();
    if (command == "endQuestion") return endQuestion(params);
    if (command == "endGame") return endGame(params);
    if (command == "reward") return reward(params);
    if (command == "onMessage") return onServerMessage(params);
    // The link's own events and anything else are not for the board.
}

// ---------------------------------------------------------------------------------------
// The waiting room

void GameBoard::createGame(const Value& data) {
    if (!data.is_object()) {
        Log::error("[GameBoard::createGame] no game record");
        return;
    }
    // Replaces the whole record, and with it the "end", "win" and "rewards" entries that later
    // steps write into it.
    gameData_ = data;
    LoaderFX::stop();
    setPhase(PHASE_WAIT);
    gameStatus_ = STATUS_CREATED;
    // MARKED CALL (ads facade): AdsAPI::prepareInterstitial("AfterGame") and
    // AdsAPI::prepareVideoForReward("AfterGame").
    setVisible(true);
    // Missing or negative counts become 0. A minimum of 0 makes avatarCountChanged() wait for a
    // full room.
    minPlayers_ = std::max(0, intField(data, "minPlayers"));
    maxPlayers_ = std::max(0, intField(data, "maxPlayers"));
    // A new game record (a rejoin) starts the room anew: the figures show once.
    for (const auto& a : avatars_) {
        if (auto parent = a->parent()) parent->removeChild(a.get());
        a->dispose();
    }
    avatars_.clear();
    myAvatar_.reset();
    setDefaultBackground();
    if (auto arena = part<platform::MovieClip>("arena")) arena->gotoAndStop(std::max(1, modeId()));
    if (const Value& privateId = ValueUtil::field(data, "privateId"); !privateId.is_null() && masterBoard_)
        masterBoard_->setPrivateId(privateId);
    HealthTracker::setData("modeId", modeId());
    for (const auto& box : answerBoxes_) box->setModeId(modeId());

    const Value& players = ValueUtil::field(data, "players");
    if (players.is_array()) {
        const std::string me = myIdText();
        // The local player's record is held back and joins last, after the others have been placed
        // without animation, so its arrival is the one that is animated.
        const Value* mine = nullptr;
        for (const Value& p : players) {
            if (idText(ValueUtil::field(p, "userId")) == me) mine = &p;
            else playerJoin(p, false);
        }
        if (mine) playerJoin(*mine, true);
    } else if (!players.is_null()) {
        Log::error("[GameBoard::createGame] players is no list");
    }
    // A record that already carries a start time starts the countdown without waiting for
    // "startChrono".
    if (const Value& start = ValueUtil::field(data, "willStartTime"); !start.is_null()) roomChrono_->start(start);
    MainHUD::setupBackButton(fn(this, &GameBoard::sendQuit));
    // The first waiting sound comes after 10 to 20 seconds; playWaitingSound() then plans the next
    // one itself.
    scheduleWaitingSound(10000 + random01() * 10000);
}

void GameBoard::playerJoin(const Value& record, bool animated) {
    // Players can join only between createGame() and startGame(), which moves the status on. The
    // ranking is built from the figures present at that moment.
    if (gameStatus_ != STATUS_CREATED) return;
    const std::string id = idText(ValueUtil::field(record, "userId"));
    if (!record.is_object() || id.empty()) {
        Log::error("[GameBoard::playerJoin] a player without a user id");
        return;
    }
    // A repeated join of a player already in the room changes nothing.
    if (getAvatar(id)) return;
    const bool isMe = id == myIdText();
    // The local figure uses the object Player::me() returns, so an answer id set through one is
    // seen through the other. It isn't made anew for a match as the others are, hence the reset
    // that follows.
    PlayerPtr player = isMe ? Player::me() : std::make_shared<Player>(record);
    player->resetBeforeGame();
    auto avatar = std::make_shared<PlayerAvatar>(player, AVATAR_SCALE, Device::isMobile(), "game");
    avatar->targetReached().add(fn(this, &GameBoard::onAvatarReachTarget));
    avatars_.push_back(avatar);
    if (containerAvatars_) containerAvatars_->addChild(avatar);
    if (isMe) myAvatar_ = avatar;
    else if (myAvatar_ && containerAvatars_) containerAvatars_->addChild(myAvatar_);  // kept on top
    warmAhead(avatar);

    if (animated) {
        const double w = Screen::screenWidth(), h = Screen::screenHeight();
        double x, y;
        // Half the arrivals start on the left or right edge, the rest on the top or bottom one, at
        // a random point along it. With a screen of 400 by 600, the first kind has x at -200 or
        // 200 and y between -300 and 300.
        if (random01() < 0.5) {
            x = random01() < 0.5 ? w / 2 : -w / 2;
            y = -h / 2 + random01() * h;
        } else {
            y = random01() < 0.5 ? h / 2 : -h / 2;
            x = -w / 2 + random01() * w;
        }
        avatar->setX(x);
        avatar->setY(y);
        // Start and target are the same point for now; avatarCountChanged() below gives the order
        // to walk to the waiting slot.
        avatar->setTarget({x, y});
        // The greeting holds the figure weakly, because the player may leave within the half
        // second before it comes.
        Updater::timer().addEventFromNow(random01() * 500, fn(this, &GameBoard::greet),
                                         std::weak_ptr<PlayerAvatar>(avatar));
    } else {
        avatar->animate("wait");
    }
    avatarCountChanged(animated);
}

void GameBoard::warmAhead(const std::shared_ptr<PlayerAvatar>& avatar) {
    std::weak_ptr<PlayerAvatar> weak = avatar;
    // The task runs on some later frame, when the player may have left or the match begun, so it
    // tests again before building anything. It captures the board itself, which is why dispose()
    // clears the warmer.
    warmer_.addTask([this, weak] {
        auto a = weak.lock();
        if (!a || a->disposed() || gamePhase_ != PHASE_WAIT || !ranking_) return;
        ranking_->prepare(a->player(), maxPlayers_);
    });
    // What a match plays most, in the order of need for every avatar: the blinks, the walks
    // to the zones (the last ones run), the reactions to the answer; the idle loop last, as
    // each avatar plays it at once on arrival.
    int rank = 0;
    for (const char* name : {"blink", "move", "move_panic", "angry", "happy", "wait"})
        warmer_.add(avatar->frameSheet(), {PlayerAvatar::animation(name)->id}, rank++);
}

void GameBoard::warmUp() {
    if (!disposed_) warmer_.run(WARM_BUDGET_MS);
}

void GameBoard::greet(std::weak_ptr<PlayerAvatar> avatar) {
    if (auto a = avatar.lock(); a && !a->disposed()) a->say("[hello]");
}

void GameBoard::playerLeft(const Value& params) {
    const Value& userId = ValueUtil::field(params, "userId");
    auto avatar = getAvatar(userId);
    if (!avatar) {
        Log::warning("[GameBoard::playerLeft] unknown player", ValueUtil::text(userId));
        return;
    }
    // Out of the list before avatarCountChanged() runs, or the leaver would still be counted and
    // given a slot.
    avatars_.erase(std::remove(avatars_.begin(), avatars_.end(), avatar), avatars_.end());
    if (avatar == myAvatar_) myAvatar_.reset();
    if (auto parent = avatar->parent()) parent->removeChild(avatar.get());
    // Read before dispose(), as the ranking needs the id after the figure has been given up.
    const std::int64_t id = avatar->player() ? avatar->player()->userId() : 0;
    avatar->dispose();
    avatarCountChanged(true);
    // After the end the ranking keeps those who leave, so the final standing stays complete.
    if (gamePhase_ != PHASE_END && ranking_) ranking_->removePlayer(id);
}

void GameBoard::avatarCountChanged(bool animated) {
    if (gamePhase_ != PHASE_WAIT) return;
    if (messager_ && !(masterBoard_ && masterBoard_->showing())) {
        const int n = static_cast<int>(avatars_.size());
        // Without a minimum the room waits to be full: 7 of 10 players show 3 missing. With a
        // minimum of 4, three players show 1 missing and the fourth clears the text. While the
        // master board shows, the text is left alone but the figures are still placed.
        if (minPlayers_ == 0 && n < maxPlayers_)
            messager_->display("game.messages.missing_players", Value::array({maxPlayers_ - n}));
        else if (minPlayers_ > 0 && n < minPlayers_)
            messager_->display("game.messages.missing_players", Value::array({minPlayers_ - n}));
        else
            messager_->display("");
    }
    resetPositions(animated);
}

void GameBoard::resetPositions(bool animated) {
    // Puts the whole room into list 0 in the order of avatars_, where the index picks the waiting
    // slot. Dropping the default positions makes updatePositions() work the slots out again, which
    // closes the gap of a player who left. The answer ids go back to 0 first, since a leftover
    // choice of the local player would be laid over the new list.
    Value waiting = Value::array();
    for (const auto& a : avatars_) {
        if (!a->player()) continue;
        waiting.push_back(std::to_string(a->player()->userId()));
        a->player()->setAnswerId(0);
        a->setDefaultPosition(std::nullopt);
    }
    updatePositions(Value::array({waiting}), animated);
}

void GameBoard::placeAvatar(const std::shared_ptr<PlayerAvatar>& avatar, platform::Point to, bool animated,
                            bool panic) {
    // A duration of 0 puts the figure there at once; no value leaves the length of the walk to
    // moveTo().
    avatar->moveTo(to.x, to.y, animated ? std::nullopt : std::optional<double>(0), panic);
}

// The list has one array of user ids per place: index 0 is the waiting place, 1 to 4 are the
// zones. [["7"], ["3", "5"]] leaves player 7 waiting and puts 3 and 5 on zone 1, in slots 0 and 1.
void GameBoard::updatePositions(const Value& list, bool animated) {
    positions_ = MatchPositions::sanitize(list);
    // The local choice is laid over a copy. positions_ keeps the server's list, so
    // onAnswerClicked() can pass it in again after a change of mind without the earlier choice
    // being stuck in it.
    Value shown = positions_;
    if (myAvatar_) {
        const auto me = Player::me();
        // A move the server knows and the board does not (the board was built again by a
        // rejoin): the server's place stands until the player chooses again.
        if (me->answerId() == 0) {
            const Value mine = myIdText();
            for (std::size_t i = 1; i < positions_.size() && me->answerId() == 0; ++i)
                if (std::find(positions_[i].begin(), positions_[i].end(), mine) != positions_[i].end())
                    me->setAnswerId(static_cast<int>(i));
        }
        shown = MatchPositions::withLocalChoice(shown, myIdText(), me->answerId());
    }
    // Panic walks only once an answer time has run, while less than 2 s are left of it.
    const bool panic = chrono_ && chrono_->started() && chrono_->timeLeft() < QuestionTimeline::PANIC_UNDER;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto zone = answerBox(static_cast<int>(i));
        // A zone in the list first goes back to OUT, and further down to SELECTED if the local
        // figure stands on it. An exploded zone keeps its look until init() prepares it for the
        // next question.
        if (i > 0 && zone && zone->state() != AnswerBox::EXPLODE) zone->setState(AnswerBox::OUT);
        const Value& ids = shown[i];
        for (std::size_t j = 0; j < ids.size(); ++j) {
            auto avatar = getAvatar(ids[j]);
            if (!avatar) {
                Log::debug("[GameBoard::updatePositions] no player", ValueUtil::text(ids[j]));
                // The id is skipped but its index j is still used up, so the players after it keep
                // the slots the list gives them.
                continue;
            }
            auto& player = avatar->player();
            player->setAnswerRank(static_cast<int>(j));
            // Written to the player for later steps: onAvatarReachTarget() finds the zone by this
            // id, and revealAnswer() uses it to gather who stands there.
            player->setAnswerId(static_cast<int>(i));
            avatar->setVisible(true);
            if (i == 0) {
                // A slot once given is kept until resetPositions(), so waiting figures don't shift
                // when others walk off to a zone and the list gets shorter.
                if (!avatar->defaultPosition())
                    avatar->setDefaultPosition(MatchPositions::waitingSlot(static_cast<int>(j), maxPlayers_));
                placeAvatar(avatar, *avatar->defaultPosition(), animated, false);
            } else if (zone) {
                if (avatar == myAvatar_ && zone->state() != AnswerBox::EXPLODE) zone->setState(AnswerBox::SELECTED);
                placeAvatar(avatar, zone->getPosition(*avatar, static_cast<int>(j)), animated, panic);
            }
        }
    }
    MatchPositions::layOutTags(avatars_, maxPlayers_);
}

void GameBoard::scheduleWaitingSound(double delay) {
    Updater::timer().addEventFromNow(delay, fn(this, &GameBoard::playWaitingSound));
}

void GameBoard::playWaitingSound() {
    if (gamePhase_ != PHASE_WAIT) return;
    SoundManager::playRandom("fx/waiting", 0.3);
    const double fill = maxPlayers_ > 0 ? static_cast<double>(avatars_.size()) / maxPlayers_ : 0;
    // The fuller the room, the shorter the longest pause: 10 to 35 seconds when empty, 10 to 29
    // when half full, 10 to 23 when full. The chain ends at the phase test above.
    scheduleWaitingSound(10000 + random01() * (25000 - 12000 * std::min(fill, 1.0)));
}

void GameBoard::setMasterStatus(const Value& params) {
    // After the waiting room the level counts as 0, whatever the message says.
    const int level = gamePhase_ == PHASE_WAIT ? intField(params, "level") : 0;
    const Value& userId = ValueUtil::field(params, "userId");
    if (masterBoard_) {
        masterBoard_->setMasterStatus(level, userId);
        if (masterBoard_->showing() && messager_) messager_->hideText();
    }
    const std::string host = idText(userId);
    for (const auto& a : avatars_) {
        if (!a->player()) continue;
        // An empty host id matches nobody, so a message without a user takes the mark off all
        // figures.
        const bool first = !host.empty() && std::to_string(a->player()->userId()) == host;
        a->player()->setStatus(first ? std::optional<std::string>(Player::STATUS_FIRST) : std::nullopt);
        a->updateStatus();
    }
}

void GameBoard::startGame() {
    setPhase(PHASE_GAME);
    gameStatus_ = STATUS_STARTED;
    if (messager_) messager_->display("game.messages.starting_game");
    playFx("start_game");
    std::vector<PlayerPtr> players;
    for (const auto& a : avatars_) {
        if (!a->player()) continue;
        a->player()->setStatus(std::nullopt);
        a->updateStatus();
        players.push_back(a->player());
    }
    // Fixed for the rest of the match. showLostBanner() compares the rank with it, and leave()
    // takes a value above 0 as the sign that a match was started.
    nbPlayers_ = static_cast<int>(players.size());
    if (ranking_) ranking_->init(players);
    roomChrono_->stop();
    if (masterBoard_) masterBoard_->hide();
    Popup::closeAll();
    // Bots and a forced start make sense only in the waiting room, and their handlers test for
    // that phase too.
    removeTesterButtons();
    Updater::timer().clearEvents(fn(this, &GameBoard::playWaitingSound));
}

// ---------------------------------------------------------------------------------------
// Chat

bool GameBoard::takeChatCooldown() {
    // chatCooldown_ is true while sending is allowed. Taking it closes the gate until the timer
    // opens it again; a message that finds it closed is dropped, not queued.
    if (!chatCooldown_) return false;
    chatCooldown_ = false;
    Updater::timer().addEventFromNow(Config::getNum("chat.cooldown", CHAT_COOLDOWN_DEFAULT),
                                     fn(this, &GameBoard::freeChatCooldown));
    return true;
}

void GameBoard::freeChatCooldown() { chatCooldown_ = true; }

void GameBoard::sendEmote(const std::string& emote) {
    // The player sees the emote at once, in the ranking while that is up and otherwise over the
    // figure, even if the cooldown then keeps it from being sent. onServerMessage() skips the
    // player's own emotes, so one that comes back isn't shown twice.
    if (ranking_ && ranking_->isActive()) ranking_->onChat(Player::me()->userId(), emote);
    else if (myAvatar_) myAvatar_->say(emote);
    if (takeChatCooldown()) send("chat", Value{{"text", emote}});
}

void GameBoard::onEmoteBravo() {
    if (Player::me()->evol() < 4) {
        ErrorFX::show("bravo.disabled", 3000, ErrorFX::TYPE_INFO);
        return;
    }
    sendEmote("[bravo]");
}

void GameBoard::onChatToggle() {
    if (!chatbox_) return;
    if (chatbox_->visible()) chatbox_->hide();
    else chatbox_->show();
}

void GameBoard::onChatPhrase(const std::string& key) {
    // The brackets are for the display here; the phrase goes to the server as the bare key, unlike
    // the emotes above.
    const std::string shown = "[" + key + "]";
    if (ranking_ && ranking_->isActive()) ranking_->onChat(Player::me()->userId(), shown);
    else if (myAvatar_) myAvatar_->say(shown);
    if (takeChatCooldown()) send("chat", Value{{"text", key}});
}

// The "#" marks free text, so "hi" goes out as "#hi". Nothing is shown here: onServerMessage()
// tests for the mark before it drops the player's own messages, so the sender's line appears when
// the server sends it back.
void GameBoard::onChatText(const std::string& text) { send("chat", Value{{"text", "#" + text}}); }

void GameBoard::setChatVisibility(bool visible) {
    // An eliminated player doesn't get the buttons back, whichever step asks for them.
    if (meEliminated()) visible = false;
    chatVisible_ = visible;
    for (const char* name : {"btnHappy", "btnAngry", "btnBravo", "btnShame", "btnChat"})
        if (auto btn = part(name)) btn->setVisible(visible);
    if (!visible) {
        if (chatbox_) chatbox_->hide();
        if (chatboxText_) chatboxText_->hide();
    }
}

void GameBoard::applyTextChatSetting() {
    if (Config::getBoolean("chatbox.text.enabled", false)) {
        // The text chat replaces the emote buttons. setChatVisibility(false) hides the text chat
        // as well, so show() has to come after it.
        setChatVisibility(false);
        if (chatboxText_) chatboxText_->show();
    } else if (chatboxText_) {
        chatboxText_->hide();
    }
}

void GameBoard::onServerMessage(const Value& params) {
    const Value& sender = ValueUtil::field(params, "sender");
    const Value& messageValue = ValueUtil::field(params, "message");
    const std::string message = messageValue.is_string() ? messageValue.get<std::string>() : std::string();
    if (sender.is_null()) {
        // A server announcement: a text key with its parameters.
        if (messager_ && !(masterBoard_ && masterBoard_->showing()))
            messager_->display(message, ValueUtil::field(params, "params"),
                               std::max(0.0, ValueUtil::number(ValueUtil::field(params, "duration")).value_or(0)));
        return;
    }
    const std::string from = idText(sender);
    auto avatar = getAvatar(sender);
    if (!message.empty() && message[0] == '#') {
        // Free text: a line of the text chat, shown as text (the chat cuts it to its limit).
        if (chatboxText_ && chatboxText_->visible() && avatar) chatboxText_->addMessage(avatar->player(), message.substr(1));
        return;
    }
    // The player's own emotes and phrases were shown when they were sent.
    if (from == myIdText() || message.empty()) return;
    if (ranking_ && ranking_->isActive()) {
        char* end = nullptr;
        const long long id = std::strtoll(from.c_str(), &end, 10);
        // The ranking takes a number, so the whole text must have been read as one; for "12a" the
        // reading stops at the "a" and the message is dropped.
        if (end && *end == '\0') ranking_->onChat(id, message);
    } else if (avatar) {
        avatar->say(message);
    } else {
        Log::warning("[GameBoard::onServerMessage] unknown sender", from);
    }
}

void GameBoard::onServerError(const Value& params) {
    const Value& error = ValueUtil::field(params, "error");
    // "EXIT" is a plain order to leave and isn't reported as an error; the way out is the same for
    // both.
    if (ValueUtil::text(error) != "EXIT")
        ErrorManager::handleError(error, ErrorManager::CATEGORY_GAME_ERROR, ErrorManager::LEVEL_ERROR2,
                                  ValueUtil::field(params, "message"));
    // The link is gone: nothing more comes from it.
    leave(false, false);
}

// ---------------------------------------------------------------------------------------
// Tester mode

void GameBoard::onBannerClick(platform::Event&) {
    if (!Config::trusted() || gamePhase_ != PHASE_WAIT) return;
    // On a mobile device a tap on the banner does the work of the bot button.
    if (Device::isMobile()) onAddBot();
}

void GameBoard::onAddBot() {
    if (gamePhase_ == PHASE_WAIT && static_cast<int>(avatars_.size()) < maxPlayers_) send("addBot");
}

void GameBoard::onForceStart() {
    if (gamePhase_ == PHASE_WAIT) send("forceStartGame");
}

void GameBoard::showMoveTime(double time) {
    // Borrows the room countdown's clip, which startGame() has stopped, to show how long the move
    // took.
    auto clip = roomChrono_->clip();
    if (!clip) return;
    if (!clip->parent()) this->clip()->addChild(clip);
    Screen::attach(clip, Screen::BOTTOM_CENTER, 0, 110);
    clip->setScaleX(0.6);
    clip->setScaleY(0.6);
    if (auto tf = clip->getChild<platform::TextField>("tf")) TextUtil::setText(tf, Tools::timeToString(time));
}

// ---------------------------------------------------------------------------------------
// The question cycle

bool GameBoard::meEliminated() const { return Player::me()->isEliminated(); }

std::string GameBoard::special() const { return QuestionTimeline::special(question_); }

void GameBoard::nextQuestion(const Value& data) {
    if (!data.is_object() || gamePhase_ == PHASE_END) {
        Log::warning("[GameBoard::nextQuestion] ignored");
        return;
    }
    // Opens the stretch in which "displayQuestion" is heeded; startQuestion() closes it.
    gameStatus_ = STATUS_WAITING_QUESTION;
    if (messager_)
        messager_->display("game.messages.question_announce",
                           Value::array({ValueUtil::field(data, "questOrder"), ValueUtil::field(data, "maxQuestions")}),
                           500);
    question_ = data;
    TrackerAPI::trackView("game", "prepare", "question", intField(data, "questOrder"));
    // init() also locks and hides the zone and takes off the look of the last question, an
    // explosion included.
    for (int zone = 1; zone <= QuestionTimeline::ZONES; ++zone)
        if (auto box = answerBox(zone)) box->init(Value{{"label", QuestionTimeline::answer(data, zone)}});
    if (ranking_) ranking_->hide();
    auto& timer = Updater::timer();
    const std::string type = special();
    // The plan gives only kinds of step and their delays from now. Each kind has a method of its
    // own, and the timer finds events by method, which lets startQuestion() force them and
    // cancelSteps() clear them kind by kind.
    for (const auto& step : QuestionTimeline::preparation(data, meEliminated())) {
        switch (step.step) {
            case Step::Zone: timer.addEventFromNow(step.at, fn(this, &GameBoard::showAnswerBox), step.zone); break;
            case Step::HideChat: timer.addEventFromNow(step.at, fn(this, &GameBoard::hideChatStep)); break;
            case Step::Chrono: timer.addEventFromNow(step.at, fn(this, &GameBoard::showChrono)); break;
            case Step::Announce:
                timer.addEventFromNow(step.at, fn(this, &GameBoard::jingleSpecial), type,
                                      ValueUtil::field(data, "specialParams"));
                break;
            case Step::SpecialMode: timer.addEventFromNow(step.at, fn(this, &GameBoard::startSpecialMode)); break;
            case Step::Start: timer.addEventFromNow(step.at, fn(this, &GameBoard::startQuestionStep)); break;
        }
    }
    // Brings the figures back to their waiting slots and sets the answer ids to 0, so that this
    // question starts without a choice.
    resetPositions(true);
    // Jumps are counted per question, since onAnswerClicked() sends the count along with a move.
    if (myAvatar_) myAvatar_->setJumps(0);
    if (chatbox_) {
        chatbox_->initDuringGame();
        chatbox_->hide();
    }
    if (chatboxText_) chatboxText_->hide();
    // Eliminated figures keep the alpha they have.
    for (const auto& a : avatars_)
        if (a->player() && !a->player()->isEliminated()) a->setAlpha(1);
    setDefaultBackground();
    if (auto spectator = part("clipSpectator")) spectator->setVisible(meEliminated());
}

void GameBoard::showAnswerBox(int zone) {
    if (auto box = answerBox(zone)) box->show();
}

// A step of its own, so the timer can force or clear it without touching other calls of
// setChatVisibility().
void GameBoard::hideChatStep() { setChatVisibility(false); }

void GameBoard::showChrono() {
    if (chrono_ && !meEliminated()) chrono_->show();
}

void GameBoard::startSpecialMode() {
    const std::string type = special();
    // Only these two types change the board before the question. "glu" and "bomb" act when a
    // figure reaches its zone, and "bad" changes the reveal.
    if (type == "blind") startBlindMode();
    else if (type == "ghost") startGhostMode();
}

void GameBoard::startBlindMode() {
    // A board without a figure of the local player gets no blind mode.
    if (!myAvatar_) return;
    myAvatar_->blind(true);
    if (messager_) messager_->startBlindMode();
    playFx("blind_on", 0.6);
    for (const auto& box : answerBoxes_) box->blindMode(true);
}

void GameBoard::endBlindMode() {
    // Zones and messager are restored even if the local figure has gone since blind mode began.
    if (myAvatar_) myAvatar_->blind(false);
    for (const auto& box : answerBoxes_) box->blindMode(false);
    if (messager_) messager_->endBlindMode();
}

void GameBoard::startGhostMode() {
    playFx("ghost_on");
    // The other figures fade one by one within half a second; the local player's own stays
    // visible.
    for (const auto& a : avatars_)
        if (a != myAvatar_)
            Updater::timer().addEventFromNow(random01() * 500, fn(this, &GameBoard::ghostAvatar),
                                             std::weak_ptr<PlayerAvatar>(a), true);
}

void GameBoard::endGhostMode() {
    playFx("ghost_off");
    // A fade still waiting would fire after the return below and leave its figure a ghost.
    Updater::timer().clearEvents(fn(this, &GameBoard::ghostAvatar));
    for (const auto& a : avatars_)
        if (a != myAvatar_) a->ghost(false);
}

void GameBoard::ghostAvatar(std::weak_ptr<PlayerAvatar> avatar, bool active) {
    if (auto a = avatar.lock(); a && !a->disposed()) a->ghost(active);
}

// Takes its arguments by value because it runs from the timer, after the message they came from
// has been handled.
void GameBoard::jingleSpecial(std::string type, Value params) { QuestionJingleFX::show(type, params); }

void GameBoard::startQuestion(bool forceEvents) {
    auto& timer = Updater::timer();
    if (forceEvents) {
        // What was still to come of the preparation happens now, kind by kind.
        timer.clearEvents(fn(this, &GameBoard::showAnswerBox), true);
        timer.clearEvents(fn(this, &GameBoard::hideChatStep), true);
        timer.clearEvents(fn(this, &GameBoard::showChrono), true);
        timer.clearEvents(fn(this, &GameBoard::jingleSpecial), true);
        // Last of the forced steps, so that blind mode finds the zones already shown.
        timer.clearEvents(fn(this, &GameBoard::startSpecialMode), true);
    }
    // After a forced start the plan's own start step would otherwise come later and start the same
    // question again.
    timer.clearEvents(fn(this, &GameBoard::startQuestionStep));
    gameStatus_ = STATUS_QUESTION;
    TrackerAPI::trackView("game", "start", "question", intField(question_, "questOrder"));
    playFx("question_start");
    const double d = QuestionTimeline::dispTime(question_);
    const Value& label = ValueUtil::field(question_, "label");
    if (messager_) messager_->display(label.is_string() ? label.get<std::string>() : std::string(), nullptr, d);
    // The zones stay locked for the d ms in which the question's text is displayed; only then does
    // the answer time begin.
    timer.addEventFromNow(d, fn(this, &GameBoard::startAnswer));
    if (special() == "ghost")
        timer.addEventFromNow(QuestionTimeline::ghostReturn(question_), fn(this, &GameBoard::endGhostMode));
}

void GameBoard::startAnswer() {
    const double t = QuestionTimeline::totalTime(question_);
    activateAnswers(AnswerBox::OUT);
    // Begins at volume 0 and rises to full over the answer time. questionTimeout(), endQuestion(),
    // reveal() and dispose() stop it, so it ends even when one of the messages doesn't come.
    SoundManager::play(FX, DURING_QUESTION, 0, true);
    SoundManager::fade(FX, DURING_QUESTION, 1, t);
    if (chrono_) chrono_->startChrono(t);
}

void GameBoard::activateAnswers(const char* state) {
    for (const auto& box : answerBoxes_) {
        box->activate();
        // A null state unlocks the zones and leaves their look alone; deactivateAnswers() follows
        // the same rule when it locks them.
        if (state) box->setState(state);
    }
}

void GameBoard::deactivateAnswers(const char* state) {
    for (const auto& box : answerBoxes_) {
        box->deactivate();
        if (state) box->setState(state);
    }
}

void GameBoard::onAnswerClicked(platform::Event& e) {
    std::shared_ptr<AnswerBox> zone;
    // The current target is the object the listener was added to, so this finds the zone whichever
    // of its parts was hit.
    for (const auto& box : answerBoxes_)
        if (e.currentTarget() == box.get()) zone = box;
    if (!zone) return;
    const double time = chrono_ ? chrono_->timeElapsed() : 0;
    if (zone->locked()) {
        // A tap on a locked zone is no answer. Until the reveal begins it gets a wave at the place
        // of the tap, and later nothing at all.
        if (gameStatus_ == STATUS_WAITING_QUESTION || gameStatus_ == STATUS_QUESTION) {
            if (auto* mouse = dynamic_cast<platform::MouseEvent*>(&e)) WaveFX::show(mouse->stageX, mouse->stageY);
        }
        return;
    }
    const auto me = Player::me();
    // A second tap on the chosen zone ends here and isn't sent to the server.
    if (!myAvatar_ || me->answerId() == zone->id()) return;
    TrackerAPI::trackEvent("game", "click", "answer", zone->id());
    playFx("select_answer");
    // Before the first choice the answer id is 0, for which answerBox() gives null.
    if (auto previous = answerBox(me->answerId())) previous->setState(AnswerBox::OUT);
    // Set before updatePositions(), which lays this choice over the server's last list. The figure
    // so starts walking at once, without waiting for the server's reply.
    me->setAnswerId(zone->id());
    updatePositions(positions_, true);
    zone->setState(AnswerBox::SELECTED);
    // Sent after updatePositions() has ordered the walk, as the jump count includes nextJumps().
    // The time was read at the top, before any of this work.
    send("move", Value{{"pos", zone->id()}, {"time", time}, {"jumps", myAvatar_->jumps() + myAvatar_->nextJumps()}});
    if (Config::trusted()) showMoveTime(time);
}

void GameBoard::onAvatarReachTarget(PlayerAvatar& avatar) {
    const auto& player = avatar.player();
    // Figures arriving at their waiting slot have answer id 0 and need nothing more.
    if (!player || player->answerId() <= 0) return;
    auto zone = answerBox(player->answerId());
    if (!zone) return;
    const std::string type = special();
    const bool mine = &avatar == myAvatar_.get();
    if (mine) {
        // With "glu" the first zone the local player reaches is final: all four lock. This also
        // sets each of them to INACTIVE, so the chosen one must get SELECTED back afterwards.
        if (type == "glu") deactivateAnswers(AnswerBox::INACTIVE);
        if (zone->state() != AnswerBox::EXPLODE) zone->setState(AnswerBox::SELECTED);
    }
    if (type == "glu") avatar.glue();
    if (type == "bomb") {
        const Value& params = ValueUtil::field(question_, "specialParams");
        // specialParams lists the mined zones: with [2, 4], arriving on zone 2 sets it off and
        // zone 3 does nothing. An entry that is no number yields no value and so matches no zone.
        bool mined = false;
        if (params.is_array())
            for (const Value& v : params)
                if (ValueUtil::number(v) == static_cast<double>(zone->id())) mined = true;
        if (mined) {
            // Locks the other zones too, without changing their look: the local player can't walk
            // on after stepping on a mine.
            if (mine) deactivateAnswers();
            // A figure already eliminated doesn't set the zone off.
            if (!player->isEliminated()) {
                avatar.boum();
                zone->deactivate();
                zone->setState(AnswerBox::EXPLODE);
            }
        }
    }
}

void GameBoard::questionTimeout() {
    if (question_.is_object()) TrackerAPI::trackView("game", "end", "question", intField(question_, "questOrder"));
    SoundManager::stop(FX, DURING_QUESTION);
    playFx("question_timeout");
    if (chrono_) chrono_->hide();
    // Locks without a new look, so the chosen zone stays marked until the reveal.
    deactivateAnswers();
    if (special() == "blind") endBlindMode();
    setChatVisibility(true);
}

void GameBoard::endQuestion(const Value& data) {
    if (!question_.is_object()) {
        Log::warning("[GameBoard::endQuestion] no question, ignored");
        return;
    }
    SoundManager::stop(FX, DURING_QUESTION);
    gameStatus_ = STATUS_END_QUESTION;
    // The final places are taken over first, without walking, because the reveal sorts the figures
    // by the answer ids set here. A message without positions keeps the places as they are.
    if (const Value& positions = ValueUtil::field(data, "positions"); !positions.is_null())
        updatePositions(positions, false);
    reveal(data);
}

void GameBoard::reveal(const Value& data) {
    SoundManager::stop(FX, DURING_QUESTION);
    gameStatus_ = STATUS_REVELATION;
    const Value& scores = ValueUtil::field(data, "scores");
    scores_ = scores.is_array() ? scores : Value::array();
    TrackerAPI::trackView("game", "reveal", "question", intField(question_, "questOrder"));
    // Points of an earlier question never show again.
    for (const auto& a : avatars_)
        if (a->player()) a->player()->setResult(nullptr);
    for (const Value& entry : scores_) {
        if (!entry.is_object()) continue;
        // getAvatar() returns only figures that have a player, so the player needs no test here.
        if (auto a = getAvatar(ValueUtil::field(entry, "userId"))) a->player()->setResult(entry);
        else Log::debug("[GameBoard::reveal] score of no player", ValueUtil::text(ValueUtil::field(entry, "userId")));
    }
    auto& timer = Updater::timer();
    const auto plan = QuestionTimeline::reveal(data, special() == "bad");
    // Each zone is revealed at its own delay from now; the points badge and the ranking follow at
    // the times the same plan sets.
    for (const auto& r : plan.zones) timer.addEventFromNow(r.at, fn(this, &GameBoard::revealAnswer), r.zone, r.state);
    timer.addEventFromNow(plan.badgeAt, fn(this, &GameBoard::myPointsAnim));
    timer.addEventFromNow(plan.rankingAt, fn(this, &GameBoard::updateRanking), data);
}

void GameBoard::revealAnswer(int answerId, std::string state) {
    auto zone = answerBox(answerId);
    if (!zone) return;
    std::vector<std::shared_ptr<PlayerAvatar>> on;
    // Gathers the figures by answer id, not by where they are on the screen, so one still walking
    // counts as well.
    for (const auto& a : avatars_)
        if (a->player() && a->player()->answerId() == answerId) on.push_back(a);
    const int count = static_cast<int>(on.size());
    zone->setState(state);
    const bool correct = state == AnswerBox::CORRECT;
    // On an empty zone the right answer gets the "bouh" sound, except in a "bad" question; the
    // others get a quiet one.
    if (count == 0) {
        if (correct && special() != "bad") SoundManager::playRandom("fx/bouh_4");
        else SoundManager::playRandom("fx/empty", 0.1);
    } else if (correct) {
        playRandSound(count == 1 ? std::vector<std::string>{"ouou", "ypee", "ahah"}
                                 : std::vector<std::string>{"yeah", "ahah", "ouai"},
                      count);
    } else {
        playRandSound(count == 1 ? std::vector<std::string>{"snif", "ohh"} : std::vector<std::string>{"ohh", "grrr", "snif"},
                      count);
    }
    const std::string animation = correct ? (count == 1 ? "very_happy" : "happy") : "angry";
    for (const auto& a : on) {
        // The points are read now and travel with the event; the reactions then start at random
        // within 400 ms, so the group doesn't move as one.
        const int points = intField(a->player()->result(), "questionPoints");
        Updater::timer().addEventFromNow(random01() * 400, fn(this, &GameBoard::reactOnZone),
                                         std::weak_ptr<PlayerAvatar>(a), animation, points);
    }
}

void GameBoard::reactOnZone(std::weak_ptr<PlayerAvatar> avatar, std::string animation, int points) {
    auto a = avatar.lock();
    if (!a || a->disposed()) return;
    a->animate(animation);
    // A change of a single point shows only over the local figure; for the others it takes at
    // least 2, up or down.
    if (points != 0 && (std::abs(points) > 1 || a == myAvatar_)) a->addPoints(points);
}

void GameBoard::playRandSound(const std::vector<std::string>& groups, int count) {
    if (groups.empty()) return;
    // The min() covers a product that rounds up to the size of the list. The sounds exist for 1 to
    // 4 voices, so "yeah" with 6 figures on the zone plays from "fx/yeah_4".
    const auto pick = std::min(groups.size() - 1, static_cast<std::size_t>(random01() * groups.size()));
    SoundManager::playRandom("fx/" + groups[pick] + "_" + std::to_string(std::clamp(count, 1, 4)));
}

void GameBoard::myPointsAnim() {
    const int points = intField(Player::me()->result(), "questionPoints");
    if (points != 0 && myAvatar_) ScoreFX::show(points, myAvatar_);
}

// Takes a copy of the message, as it runs from the timer long after endQuestion() has returned.
void GameBoard::updateRanking(Value data) {
    gameStatus_ = STATUS_RANKING;
    const int order = intField(question_, "questOrder");
    TrackerAPI::trackView("game", "ranking", "question/" + std::to_string(order), order);
    for (const auto& box : answerBoxes_) box->hide();
    if (messager_) messager_->display("");
    ChatBubbleFX::hideAll();
    // The second argument says whether another question follows: true for question 9 of 10, false
    // for 10 of 10. A missing or negative quota counts as 0.
    if (ranking_)
        ranking_->update(scores_, order < intField(question_, "maxQuestions"), std::max(0, intField(data, "nextQuota")));
    for (const auto& a : avatars_) {
        // The figures make way for the ranking; updatePositions() makes them visible again when
        // the next question puts them back.
        a->setVisible(false);
        a->updateStatus();
    }
}

void GameBoard::onEliminated() {
    // Nothing to do while the local player is still in the match.
    if (!meEliminated()) return;
    showLostBanner();
    setChatVisibility(false);
}

// ---------------------------------------------------------------------------------------
// The end of the match

void GameBoard::endGame(const Value& params) {
    // A result that comes while the page is already leaving must not set the phase or raise a
    // banner any more.
    if (gameStatus_ == STATUS_EXITING) return;
    setPhase(PHASE_END);
    // With this mark sendQuit() leaves without asking first.
    gameData_["end"] = true;
    // With no status, joins and "displayQuestion" are ignored from here on.
    gameStatus_.reset();
    const Value& winnerId = ValueUtil::field(params, "winnerUserId");
    if (auto winner = getAvatar(winnerId)) {
        // With a known winner, a player who isn't that winner gets the lost banner, including one
        // who already left the match by elimination.
        if (winner == myAvatar_) showWonBanner();
        else showLostBanner();
        if (ranking_ && winner->player()) ranking_->setWinner(*winner->player());
    } else if (!winnerId.is_null()) {
        Log::warning("[GameBoard::endGame] the winner has no figure", ValueUtil::text(winnerId));
    }
    applyTextChatSetting();
}

void GameBoard::showWonBanner() {
    gameData_["win"] = true;
    gameData_["end"] = true;
    EndGameFX::show(EndGameFX::WIN, Player::me()->rank(), fn(this, &GameBoard::showRewardsButton));
}

void GameBoard::showLostBanner() {
    gameData_["win"] = false;
    gameData_["end"] = true;
    // A player eliminated earlier has had this banner from onEliminated(). If the button it leads
    // to is already up, the banner isn't played a second time at the end of the match.
    if (auto btn = part("btnRewards"); btn && btn->visible()) return;
    const int rank = Player::me()->rank();
    // The last rank loses, and any better one is neutral: in a match of 10, rank 10 gets LOSE and
    // rank 4 gets NEUTRAL.
    EndGameFX::show(rank >= nbPlayers_ ? EndGameFX::LOSE : EndGameFX::NEUTRAL, rank,
                    fn(this, &GameBoard::showRewardsButton));
}

void GameBoard::showRewardsButton() {
    // Raised over the last question's ranking, which stays up and would take its taps.
    auto raise = [](const platform::DisplayObjectPtr& obj) {
        if (auto p = obj ? obj->parent() : nullptr) p->setChildIndex(obj, p->numChildren() - 1);
    };
    if (auto spiral = part<platform::MovieClip>("spirale")) {
        raise(spiral);
        spiral->setVisible(true);
        spiral->play();
    }
    if (auto btn = part("btnRewards")) {
        // Raised after the spiral, so that the button ends up above it when both have the same
        // parent.
        raise(btn);
        btn->setVisible(true);
    }
}

void GameBoard::onRewardsClicked() {
    TrackerAPI::trackEvent("game", "click", "rewards");
    // Hidden at the click, so the popup can't be opened twice from it.
    if (auto btn = part("btnRewards")) btn->setVisible(false);
    if (auto spiral = part<platform::MovieClip>("spirale")) {
        spiral->stop();
        spiral->setVisible(false);
    }
    Popup::show(std::make_shared<PopupEndGame>(gameData_), fn(this, &GameBoard::onEndPopupClosed), "popup_end_game");
}

void GameBoard::onEndPopupClosed(const std::vector<Value>& result) {
    // The first result says whether to play again; a popup closed without any result counts as no.
    exitGame(!result.empty() && ValueUtil::truthy(result[0]));
}

void GameBoard::reward(const Value& params) {
    // Stored before the exit is told, because the exit reads the record through the function it
    // was given. The end popup gets the same record.
    gameData_["rewards"] = params;
    exit_->rewardArrived();
    // The stats are fetched again only when the reward says that they changed; onStatsRefreshed()
    // then reports to the social platform.
    if (ValueUtil::field(params, "gameStats").is_object())
        PlayerManager::update(Value::array({"stats"}), fn(this, &GameBoard::onStatsRefreshed));
}

void GameBoard::onStatsRefreshed() {
    // Without a provider there is nobody to report to, and the achievements aren't built either.
    auto social = MatchExit::providerApi();
    if (!social) return;
    const Value& stats = PlayerManager::stats();
    const Value& tag = ValueUtil::field(gameData_, "modeLbl");
    social->updateScore(ValueUtil::number(MatchAchievements::stat(stats, "game.global.defeatedOpponents")).value_or(0),
                        tag.is_null() ? std::nullopt : std::optional<std::string>(ValueUtil::text(tag)));
    // Stays at -1 when there is no second entry or its score is no number.
    double second = -1;
    if (scores_.is_array() && scores_.size() >= 2)
        second = ValueUtil::number(ValueUtil::field(scores_[1], "score")).value_or(-1);
    MatchAchievements::Input in;
    in.gameStats = ValueUtil::field(ValueUtil::field(gameData_, "rewards"), "gameStats");
    in.modeId = modeId();
    in.secondScore = second;
    in.happy = statsHappy_;
    in.angry = statsAngry_;
    in.winningStreak = ValueUtil::number(MatchAchievements::stat(stats, "game.chaos.winningStreak")).value_or(0);
    achievements_ = MatchAchievements::build(in);
    // The report goes even when the page has gone by then.
    Updater::timer().addEventFromNow(ACHIEVEMENTS_DELAY, [social, data = achievements_] { social->updateAchievements(data); });
}

void GameBoard::sendQuit() {
    // Asks only while there is something to give up. An eliminated player already has the "end"
    // mark from the banner and leaves at once, as does a player before any phase is set. The phase
    // picks the wording of the question.
    if (gamePhase_ && gamePhase_ != PHASE_END && !ValueUtil::truthy(ValueUtil::field(gameData_, "end"))) {
        Popup::show(std::make_shared<PopupYesNo>("game.messages.quit." + *gamePhase_), fn(this, &GameBoard::onQuitAnswer),
                    "quit_game");
        return;
    }
    quitNow();
}

void GameBoard::onQuitAnswer(const std::vector<Value>& result) {
    if (!result.empty() && ValueUtil::truthy(result[0])) quitNow();
}

void GameBoard::quitNow() {
    send("quit");
    // Tells leave(), which runs after the delay, that the server already knows.
    quitSent_ = true;
    Updater::timer().addEventFromNow(QUIT_DELAY, fn(this, &GameBoard::exitLater));
}

void GameBoard::exitLater() { exitGame(false); }

void GameBoard::exitGame(bool replay) { leave(replay, true); }

// Every way out ends here. mayWait is false when the join failed or the server reported an error,
// as no reward will come then.
void GameBoard::leave(bool replay, bool mayWait) {
    replay_ = replay;
    if (gameStatus_ == STATUS_EXITING) {
        // Already leaving: only the new choice about playing again is passed on, and "quit" isn't
        // sent a second time.
        exit_->start(replay);
        return;
    }
    // Both are read before setPhase() overwrites the phase they depend on.
    const bool inMatch = gamePhase_ == PHASE_GAME;
    const bool started = nbPlayers_ > 0;
    setPhase(PHASE_END);
    gameStatus_ = STATUS_EXITING;
    // An eliminated player's rewards come after its "quit"; someone still in gets none,
    // so the wait has its time-out.
    const bool waitForReward = mayWait && started && !ValueUtil::field(gameData_, "rewards").is_object();
    // Covers the exits from a running match that didn't go through quitNow(), which sends its own
    // "quit".
    if (waitForReward && inMatch && !quitSent_) send("quit");
    exit_->start(replay, waitForReward);
}

// ---------------------------------------------------------------------------------------
// Leaving

void GameBoard::exit() { dispose(); }

// The timer is shared by the whole program and doesn't know when the page ends. A new kind of step
// needs its line here, or it may still fire on a disposed board.
void GameBoard::cancelSteps() {
    auto& timer = Updater::timer();
    timer.clearEvents(fn(this, &GameBoard::startQuestionStep));
    timer.clearEvents(fn(this, &GameBoard::showAnswerBox));
    timer.clearEvents(fn(this, &GameBoard::startAnswer));
    timer.clearEvents(fn(this, &GameBoard::hideChatStep));
    timer.clearEvents(fn(this, &GameBoard::showChrono));
    timer.clearEvents(fn(this, &GameBoard::startSpecialMode));
    timer.clearEvents(fn(this, &GameBoard::endGhostMode));
    timer.clearEvents(fn(this, &GameBoard::ghostAvatar));
    timer.clearEvents(fn(this, &GameBoard::jingleSpecial));
    timer.clearEvents(fn(this, &GameBoard::revealAnswer));
    timer.clearEvents(fn(this, &GameBoard::reactOnZone));
    timer.clearEvents(fn(this, &GameBoard::myPointsAnim));
    timer.clearEvents(fn(this, &GameBoard::updateRanking));
    timer.clearEvents(fn(this, &GameBoard::exitLater));
    timer.clearEvents(fn(this, &GameBoard::playWaitingSound));
    timer.clearEvents(fn(this, &GameBoard::greet));
    roomChrono_->stop();
    exit_->cancel();
}

void GameBoard::dispose() {
    if (disposed_) return;
    // Set first, so that anything the calls below trigger finds the board closed: handle(),
    // warmUp() and dispose() itself return at once.
    disposed_ = true;
    if (instance_ == this) instance_ = nullptr;
    SFSManager::onEvent.remove(fn(this, &GameBoard::onServerEvent));
    Updater::removeListener(fn(this, &GameBoard::warmUp));
    // The warm-up jobs hold frame sheets, and the bitmaps can't be released while they do.
    warmer_.clear();
    inbox_->clear();
    cancelSteps();
    // The local player's object outlives the page and must not carry a host mark into the next
    // one.
    Player::me()->setStatus(std::nullopt);
    Popup::closeAll();
    if (containerFx_) {
        // Gathered into a list first, because an effect that removes itself on dispose() would
        // shift the indices and make the loop skip its neighbour.
        std::vector<platform::DisplayObjectPtr> effects;
        for (int i = 0; i < containerFx_->numChildren(); ++i) effects.push_back(containerFx_->getChildAt(i));
        for (const auto& e : effects)
            if (auto fx = std::dynamic_pointer_cast<MatchFX>(e)) fx->dispose();
    }
    Layer::removeLayer(GAME_FX);
    SoundManager::stop(FX, DURING_QUESTION);
    HealthTracker::setData("modeId", 0);
    // The board's references to the figures go before the widgets are disposed; events that hold a
    // figure weakly then find it gone.
    for (const auto& a : avatars_) a->dispose();
    avatars_.clear();
    myAvatar_.reset();
    if (messager_) messager_->dispose();
    if (chrono_) chrono_->dispose();
    if (ranking_) ranking_->dispose();
    if (masterBoard_) masterBoard_->dispose();
    if (chatbox_) chatbox_->dispose();
    if (chatboxText_) chatboxText_->dispose();
    for (const char* name : {"btnRewards", "btnHappy", "btnAngry", "btnBravo", "btnShame", "btnChat", "btnAddBot", "btnStart"})
        if (auto btn = part(name)) Button::release(btn);
    for (const auto& box : answerBoxes_) box->dispose();
    // The next page may already have set up the back button for itself; it is hidden only while it
    // still leads to this board.
    if (MainHUD::backHandler() == fn(this, &GameBoard::sendQuit)) MainHUD::hideBackButton();
    // Leaving the parent may drop the last reference to the page, so this has to stay the final
    // statement.
    if (auto parent = this->parent()) parent->removeChild(this);
}

}  // namespace zolkavra
