#pragma once
// One line of the between-question ranking: a player's figure, pseudo, score, rank,
// medal, the points of the last question and the cumulative answer time, in one of two
// sizes, built on the designed clip mcGameRankingItem (frames "BIG" and "SMALL", each
// holding `clip`, whose frames are the line's five looks and which holds the fields).
//
// The Player record is the match's own, shared with the player's avatar on the field,
// so the score, rank and status the line writes are seen there too.
#include <memory>
#include <string>

#include "classes/Player.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/text/TextField.h"

namespace zolkavra {

class PlayerAvatar;

class GameRankingItem : public platform::Sprite {
    struct Key {};

public:
    static constexpr const char* SIZE_BIG = "BIG";
    static constexpr const char* SIZE_SMALL = "SMALL";
    // Rank of a player the server has not ranked yet.
    static constexpr int UNRANKED = 99;
    // Frames of `clip`: ranks 1 to 3 of other players, the local player, other players.
    static constexpr int LOOK_ME = 4;
    static constexpr int LOOK_OTHER = 5;
    // Frames of `clipSpecial`: medals 1 to 3, then none.
    static constexpr int MEDAL_NONE = 4;
    // Frames of `border`.
    static constexpr int BORDER_OTHER = 1;
    static constexpr int BORDER_ME = 2;
    static constexpr int BORDER_WARNED = 3;
    static constexpr int BORDER_ELIMINATED = 4;
    static constexpr int BORDER_DISCONNECTED = 5;
    static constexpr std::uint32_t ME_PSEUDO_COLOR = 0x9B4200;
    static constexpr double WARNING_VOLUME = 0.6;

    static std::shared_ptr<GameRankingItem> create(PlayerPtr player, const std::string& size = SIZE_BIG);
    explicit GameRankingItem(Key) {}
    ~GameRankingItem() override;

    // A score entry {userId, score, rank, status, questionPoints, totalTime}.
    void update(const Value& score);
    // Below the elimination quota: the warned border and its sound.
    void showWarning();
    // The player left: the disconnected border, without rank, figure or points.
    void disconnect();
    // The player's rank, or UNRANKED while it is 0.
    int rank() const;
    const std::shared_ptr<PlayerAvatar>& avatar() const { return avatar_; }
    const PlayerPtr& player() const { return player_; }
    const std::string& size() const { return size_; }
    // The mcGameRankingItem clip and its `clip`, which holds the fields.
    const platform::MovieClipPtr& item() const { return item_; }
    const platform::MovieClipPtr& look() const { return look_; }
    platform::TextFieldPtr field(const std::string& name) const;
    platform::MovieClipPtr part(const std::string& name) const;

    // Disposes the figure and takes the line off the display.
    void dispose();

    const char* kind() const override { return "GameRankingItem"; }

private:
    void build(PlayerPtr player, const std::string& size);
    void setField(const std::string& name, const std::string& text) const;
    void setFrame(const std::string& name, int frame) const;

    PlayerPtr player_;
    std::string size_;
    platform::MovieClipPtr item_, look_;
    std::shared_ptr<PlayerAvatar> avatar_;
};

using GameRankingItemPtr = std::shared_ptr<GameRankingItem>;

}  // namespace zolkavra
