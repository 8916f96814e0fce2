#pragma once
// The page of a live match, built on the designed clip mcGameBoard. It is the one consumer
// of the match's server messages (through MatchInbox, so "createGame" is taken on its own
// frame and nothing overtakes it): it keeps the match's phase and status, shows the
// waiting room, places every avatar in a waiting slot or an answer zone, runs each
// question's timeline (QuestionTimeline) on the shared timer, reveals the server's verdict,
// shows the end of the match and leaves through MatchExit. The server decides everything
// that counts; the board shows it. Indices and records from the server are checked: a bad
// one is logged and ignored.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/Player.h"
#include "platform/core/Geometry.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "view/game/AvatarFrameCache.h"
#include "view/page/BasePage.h"

namespace zolkavra {

class AnswerBox;
class ChatBox;
class ChatBoxTextual;
class GameChrono;
class GameMessager;
class GameRanking;
class MasterBoard;
class MatchExit;
class MatchInbox;
class PlayerAvatar;
class RoomCountdown;

namespace platform {
class Event;
}

class GameBoard : public BasePage {
public:
    static constexpr const char* NAME = "game";

    static constexpr const char* PHASE_WAIT = "wait";
    static constexpr const char* PHASE_GAME = "game";
    static constexpr const char* PHASE_END = "end";

    static constexpr const char* STATUS_CREATED = "created";
    static constexpr const char* STATUS_STARTED = "started";
    static constexpr const char* STATUS_WAITING_QUESTION = "waiting_question";
    static constexpr const char* STATUS_QUESTION = "question";
    static constexpr const char* STATUS_END_QUESTION = "end_question";
    static constexpr const char* STATUS_REVELATION = "revelation";
    static constexpr const char* STATUS_RANKING = "ranking";
    static constexpr const char* STATUS_EXITING = "exiting";

    static constexpr double AVATAR_SCALE = 1.4;
    static constexpr double CHAT_COOLDOWN_DEFAULT = 1500;
    static constexpr double QUIT_DELAY = 2000;
    static constexpr double END_BANNER_MS = 5000;
    static constexpr double ACHIEVEMENTS_DELAY = 5000;
    static constexpr double ARENA_ALPHA = 0.7;
    // Drawing a frame may take of the avatars' frames drawn ahead.
    static constexpr double WARM_BUDGET_MS = 0.5;

    // The live match page, null when none.
    static GameBoard* instance() { return instance_; }

    GameBoard();
    ~GameBoard() override;

    std::string pageName() const override { return NAME; }
    void enter() override;
    void exit() override;

    // The avatar of that user (a number or its text), or null.
    std::shared_ptr<PlayerAvatar> getAvatar(const Value& userId) const;
    const std::vector<std::shared_ptr<PlayerAvatar>>& avatars() const { return avatars_; }
    const std::shared_ptr<PlayerAvatar>& myAvatar() const { return myAvatar_; }

    // A message of the link (SFSManager::onEvent).
    void onServerEvent(const std::string& command, const Value& params);

    void sendQuit();
    void exitGame(bool replay = false);

    // Chat entry points: the emote row, a phrase of the picker, free text of the text chat.
    void sendEmote(const std::string& emote);
    void onChatPhrase(const std::string& key);
    void onChatText(const std::string& text);
    void setChatVisibility(bool visible);
    bool chatVisible() const { return chatVisible_; }

    const std::optional<std::string>& gamePhase() const { return gamePhase_; }
    const std::optional<std::string>& gameStatus() const { return gameStatus_; }
    const Value& gameData() const { return gameData_; }
    const Value& question() const { return question_; }
    const Value& positions() const { return positions_; }
    const Value& scores() const { return scores_; }
    int minPlayers() const { return minPlayers_; }
    int maxPlayers() const { return maxPlayers_; }
    int nbPlayers() const { return nbPlayers_; }
    int modeId() const;
    bool replay() const { return replay_; }
    int happyClicks() const { return statsHappy_; }
    int angryClicks() const { return statsAngry_; }
    // The achievement data built after the last "reward" with statistics; null when none.
    const Value& achievements() const { return achievements_; }

    // Zone 1 to 4, or null.
    std::shared_ptr<AnswerBox> answerBox(int zone) const;
    const std::shared_ptr<GameChrono>& chrono() const { return chrono_; }
    const std::shared_ptr<GameMessager>& messager() const { return messager_; }
    const std::shared_ptr<MasterBoard>& masterBoard() const { return masterBoard_; }
    const std::shared_ptr<GameRanking>& ranking() const { return ranking_; }
    const std::shared_ptr<ChatBox>& chatbox() const { return chatbox_; }
    const std::shared_ptr<ChatBoxTextual>& chatboxText() const { return chatboxText_; }
    const RoomCountdown& roomChrono() const { return *roomChrono_; }
    const MatchExit& exitSequence() const { return *exit_; }
    platform::DisplayObjectPtr child(const std::string& name) const { return part(name); }
    // Every message the board sends, as it sends it.
    Signal<const std::string&, const Value&>& sent() { return sent_; }

    const char* kind() const override { return "GameBoard"; }

private:
    void handle(const std::string& command, const Value& params);
    void send(const std::string& command, const Value& params = nullptr);
    void setPhase(const char* phase);
    void setDefaultBackground();
    void buildWidgets();
    void setupButtons();
    void layout();
    bool hasGame() const { return gameData_.is_object(); }

    // Ahead of need, a little each frame: the ranking line of each player who arrives and
    // the frames its avatar will play.
    void warmUp();
    void warmAhead(const std::shared_ptr<PlayerAvatar>& avatar);

    // The waiting room.
    void createGame(const Value& data);
    void playerJoin(const Value& record, bool animated);
    void playerLeft(const Value& params);
    void avatarCountChanged(bool animated);
    void resetPositions(bool animated);
    void updatePositions(const Value& list, bool animated = true);
    void placeAvatar(const std::shared_ptr<PlayerAvatar>& avatar, platform::Point to, bool animated, bool panic);
    void greet(std::weak_ptr<PlayerAvatar> avatar);
    void scheduleWaitingSound(double delay);
    void playWaitingSound();
    void setMasterStatus(const Value& params);
    void startGame();
    void onServerMessage(const Value& params);
    void onServerError(const Value& params);
    bool takeChatCooldown();
    void freeChatCooldown();
    void onEmoteHappy() { statsHappy_++; sendEmote("[happy]"); }
    void onEmoteAngry() { statsAngry_++; sendEmote("[angry]"); }
    void onEmoteBravo();
    void onEmoteShame() { sendEmote("[shame]"); }
    void onChatToggle();
    void onBannerClick(platform::Event& e);
    void onAddBot();
    void onForceStart();
    void showMoveTime(double time);
    void removeTesterButtons();

    // The question cycle.
    void nextQuestion(const Value& data);
    void showAnswerBox(int zone);
    void hideChatStep();
    void showChrono();
    void startSpecialMode();
    void startBlindMode();
    void endBlindMode();
    void startGhostMode();
    void endGhostMode();
    void ghostAvatar(std::weak_ptr<PlayerAvatar> avatar, bool active);
    void jingleSpecial(std::string type, Value params);
    void startQuestion(bool forceEvents = false);
    void startQuestionStep() { startQuestion(false); }
    void startAnswer();
    void activateAnswers(const char* state = nullptr);
    void deactivateAnswers(const char* state = nullptr);
    void onAnswerClicked(platform::Event& e);
    void onAvatarReachTarget(PlayerAvatar& avatar);
    void questionTimeout();
    void endQuestion(const Value& data);
    void reveal(const Value& data);
    void revealAnswer(int answerId, std::string state);
    void reactOnZone(std::weak_ptr<PlayerAvatar> avatar, std::string animation, int points);
    void playRandSound(const std::vector<std::string>& groups, int count = 1);
    void myPointsAnim();
    void updateRanking(Value data);
    void onEliminated();
    bool meEliminated() const;
    std::string special() const;

    // The end of the match.
    void endGame(const Value& params);
    void showWonBanner();
    void showLostBanner();
    void showRewardsButton();
    void onRewardsClicked();
    void onEndPopupClosed(const std::vector<Value>& result);
    void reward(const Value& params);
    void onStatsRefreshed();
    void sendAchievements(Value data);
    void onQuitAnswer(const std::vector<Value>& result);
    // The exit sequence; mayWait: the link can still bring the rewards.
    void leave(bool replay, bool mayWait);
    void quitNow();
    void exitLater();
    void applyTextChatSetting();
    void dispose();
    void cancelSteps();

    static inline GameBoard* instance_ = nullptr;

    std::unique_ptr<MatchInbox> inbox_;
    std::unique_ptr<RoomCountdown> roomChrono_;
    std::unique_ptr<MatchExit> exit_;
    Signal<const std::string&, const Value&> sent_;

    Value gameData_;
    std::optional<std::string> gamePhase_, gameStatus_;
    int minPlayers_ = 0;
    int maxPlayers_ = 0;
    int nbPlayers_ = 0;
    std::vector<std::shared_ptr<PlayerAvatar>> avatars_;
    std::shared_ptr<PlayerAvatar> myAvatar_;
    AvatarFrameCache::Warmer warmer_;
    std::vector<std::shared_ptr<AnswerBox>> answerBoxes_;  // zones 1 to 4 at 0 to 3
    Value positions_ = Value::array();
    Value question_;
    Value scores_ = Value::array();
    Value achievements_;
    bool chatCooldown_ = true;
    bool chatVisible_ = true;
    bool replay_ = false;
    bool quitSent_ = false;
    bool eliminatedTaken_ = false;
    bool entered_ = false;
    bool disposed_ = false;
    int statsHappy_ = 0;
    int statsAngry_ = 0;

    std::shared_ptr<GameMessager> messager_;
    std::shared_ptr<MasterBoard> masterBoard_;
    std::shared_ptr<GameChrono> chrono_;
    std::shared_ptr<GameRanking> ranking_;
    std::shared_ptr<ChatBox> chatbox_;
    std::shared_ptr<ChatBoxTextual> chatboxText_;
    platform::ContainerPtr containerAvatars_, containerAnswers_, containerFx_;
};

}  // namespace zolkavra
