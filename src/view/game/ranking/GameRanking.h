#pragma once
// The ranking panel that slides in between the questions of a match: one line per player
// (GameRankingItem) in the order of the server's ranks, the players below the next
// elimination quota flagged one after the other, a message line for the local player's
// elimination, the quota and the winner. Built on the designed clip mcGameRanking
// (`bg`, `header` with `txtTitle`, `container_lines`, `txtMessage`). The server computes
// every score, rank, status and quota; the panel only shows them.
#include <memory>
#include <string>
#include <vector>

#include "classes/Player.h"
#include "platform/core/Geometry.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"
#include "view/game/ranking/GameRankingItem.h"

namespace zolkavra {

class GameRanking : public platform::Sprite {
    struct Key {};

public:
    // From this many players on, the lines are small and stand in two columns.
    static constexpr int SMALL_FROM = 10;
    static constexpr double BIG_STEP = 53;
    static constexpr double SMALL_STEP = 46;
    static constexpr double SMALL_COLUMN_X = 120;
    static constexpr double SLIDE_IN_SECONDS = 0.5;
    static constexpr double SLIDE_OUT_SECONDS = 0.3;
    static constexpr double GLIDE_SECONDS = 0.5;
    static constexpr double GLIDE_DELAY_SECONDS = 0.5;
    static constexpr double HIDE_MS = 5500;
    static constexpr double QUOTA_MS = 3000;        // when the warnings start; also added to the hide time
    static constexpr double WARNING_STEP_MS = 100;  // between two warned lines
    static constexpr double ELIMINATED_MS = 2000;

    // The panel, hidden, added to `container`.
    static std::shared_ptr<GameRanking> create(const platform::ContainerPtr& container);
    explicit GameRanking(Key) {}
    ~GameRanking() override;

    // One line per player, in the given order; small lines from SMALL_FROM players on.
    // A line built ahead for the player and the size is taken as it is.
    void init(const std::vector<PlayerPtr>& players);
    // Builds ahead, off the display, the line that `init` of `count` players would build
    // for the player, so the start of a match does not build them all at once; false when
    // one is there already.
    bool prepare(const PlayerPtr& player, int count);
    const std::vector<GameRankingItemPtr>& preparedLines() const { return spares_; }
    // Docked at the top left, header and lines centred, `bg` over the screen.
    void updateLayout();
    // Shows the panel with a question's scores (each {userId, score, rank, status,
    // questionPoints, totalTime}); hides it later when autoHide. A quota above 0 and below
    // the players still in the match warns the lines ranked below it.
    void update(const Value& scores, bool autoHide = true, int quota = 0);
    void show();
    void hide();
    // The line of that user, if any, has its figure say the message over the panel.
    void onChat(std::int64_t userId, const std::string& message);
    // The line of a player who left, if any, shows as disconnected.
    void removePlayer(std::int64_t userId);
    // The message line names the winner.
    void setWinner(const Player& player);
    // Ends the panel: pending steps cancelled, lines disposed, listeners dropped.
    void dispose();

    // Dispatched ELIMINATED_MS into an update while the local player is eliminated.
    Signal<>& onEliminated() { return onEliminated_; }
    bool isActive() const { return isActive_; }
    const std::string& size() const { return size_; }
    int numPlayers() const { return numPlayers_; }
    // The lines in display order.
    const std::vector<GameRankingItemPtr>& lines() const { return lines_; }
    GameRankingItemPtr lineOf(std::int64_t userId) const;
    const platform::MovieClipPtr& clip() const { return clip_; }
    platform::TextFieldPtr message() const;

    // Where the line at display index `index` of `count` stands in `container_lines`.
    static platform::Point linePosition(int index, int count, const std::string& size);

    const char* kind() const override { return "GameRanking"; }

private:
    void build(const platform::ContainerPtr& container);
    void disposeLines();
    void disposeSpares();
    static std::string sizeFor(int count);
    GameRankingItemPtr takeSpare(const PlayerPtr& player, const std::string& size);
    void cancelPending();
    void runQuotaWarnings(int quota);
    void warnLine(std::weak_ptr<GameRankingItem> line);
    void notifyEliminated();
    bool localPlayerEliminated() const;
    void slidOut();
    void setMessage(const std::string& key, const Value& params = nullptr);

    platform::MovieClipPtr clip_, linesHolder_;
    std::weak_ptr<platform::DisplayObjectContainer> container_;
    std::vector<GameRankingItemPtr> lines_;
    std::vector<GameRankingItemPtr> spares_;  // built ahead, not shown yet
    std::string size_ = GameRankingItem::SIZE_BIG;
    int numPlayers_ = 0;
    bool isActive_ = false;
    Signal<> onEliminated_;
};

using GameRankingPtr = std::shared_ptr<GameRanking>;

}  // namespace zolkavra
