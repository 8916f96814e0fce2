/*
 * Shows one player's row in the ranking: build() sets up the designed clip and the player's figure
 * once, and update() writes a score entry into the Player, then draws the row from it. Warned and
 * disconnected are drawn straight on the row and leave the Player untouched. Texts and frames go
 * through setField() and setFrame(), which skip a part the design lacks.
 */
#include "view/game/ranking/GameRankingItem.h"

#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Device.h"
#include "foundation/utils/Tools.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/assets/Assets.h"
#include "platform/sound/SoundManager.h"
#include "platform/tween/Tween.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

using namespace platform;

namespace {

// A null status and an empty one both come out as no status; a value that is not text is turned
// into text first.
std::optional<std::string> statusOf(const Value& entry) {
    const Value& status = ValueUtil::field(entry, "status");
    if (status.is_null()) return std::nullopt;
    std::string text = status.is_string() ? status.get<std::string>() : ValueUtil::text(status);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::shared_ptr<GameRankingItem> GameRankingItem::create(PlayerPtr player, const std::string& size) {
    auto line = std::make_shared<GameRankingItem>(Key{});
    line->build(std::move(player), size);
    return line;
}

GameRankingItem::~GameRankingItem() = default;

void GameRankingItem::build(PlayerPtr player, const std::string& size) {
    // player_ is never null from here on, which lets the panel read line->player() without a
    // check.
    player_ = player ? std::move(player) : std::make_shared<Player>();
    size_ = size == SIZE_SMALL ? SIZE_SMALL : SIZE_BIG;
    item_ = Assets::create<MovieClip>("mcGameRankingItem");
    if (!item_) item_ = std::make_shared<MovieClip>();
    item_->gotoAndStop(size_);
    addChild(item_);
    look_ = item_->getChild<MovieClip>("clip");
    if (!look_) look_ = std::make_shared<MovieClip>();
    look_->gotoAndStop(LOOK_OTHER);

    if (auto tf = field("txtPseudo")) {
        if (player_->isMe()) {
            auto format = tf->defaultTextFormat();
            format.color = ME_PSEUDO_COLOR;
            tf->setDefaultTextFormat(format);
        }
        // A player's own text: shown as it is, never read as a translation key or markup.
        tf->setText(player_->pseudo());
        TextUtil::verticalCenterText(tf);
    }
    setField("txtScore", "0");
    setField("txtRank", "");
    setField("txtPoints", "");
    setField("txtTime", "00:00");
    setFrame("clipSpecial", MEDAL_NONE);
    setFrame("border", BORDER_OTHER);

    const bool mobile = Device::isMobile();
    avatar_ = std::make_shared<PlayerAvatar>(player_, 1, mobile, "ranking");
    avatar_->setFixed(mobile);
    avatar_->hidePseudo();
    if (auto holder = part("container_avatar")) holder->addChild(avatar_);
}

TextFieldPtr GameRankingItem::field(const std::string& name) const { return look_->getChild<TextField>(name); }

MovieClipPtr GameRankingItem::part(const std::string& name) const { return look_->getChild<MovieClip>(name); }

void GameRankingItem::setField(const std::string& name, const std::string& text) const {
    if (auto tf = field(name)) tf->setText(text);
}

void GameRankingItem::setFrame(const std::string& name, int frame) const {
    if (auto c = part(name)) c->gotoAndStop(frame);
}

// Sort key for the panel's order: a player without a rank counts as UNRANKED, as a plain 0 would
// sort ahead of rank 1.
int GameRankingItem::rank() const { return player_->rank() == 0 ? UNRANKED : player_->rank(); }

void GameRankingItem::update(const Value& score) {
    player_->setScore(Player::toInt(ValueUtil::field(score, "score")));
    // Taken over for an eliminated player too, so the line can still move in the order although
    // the rank it shows stays.
    player_->setRank(Player::toInt(ValueUtil::field(score, "rank")));
    player_->setStatus(statusOf(score));

    const int r = player_->rank();
    const bool podium = r >= 1 && r <= 3;
    setField("txtPoints", "");
    setFrame("clipSpecial", podium ? r : MEDAL_NONE);
    // The local player's own look wins over the podium look: at rank 2 they get medal frame 2 but
    // LOOK_ME, while another player gets frame 2 for both.
    look_->gotoAndStop(player_->isMe() ? LOOK_ME : podium ? r : LOOK_OTHER);

    const Value& points = ValueUtil::field(score, "questionPoints");
    if (!points.is_null()) {
        const int p = Player::toInt(points);
        // 5 gives "+5", -3 gives "-3" as to_string() writes the minus itself, and 0 leaves the
        // field blank.
        if (p != 0) setField("txtPoints", (p > 0 ? "+" : "") + std::to_string(p));
    }

    if (player_->isEliminated()) {
        // Its rank and time stay those it was eliminated with.
        setFrame("border", BORDER_ELIMINATED);
    } else {
        setFrame("border", player_->isMe() ? BORDER_ME : BORDER_OTHER);
        const auto time = ValueUtil::number(ValueUtil::field(score, "totalTime"));
        setField("txtTime", Tools::timeToString(time.value_or(0)));
        setField("txtRank", std::to_string(r));
    }
    setField("txtScore", std::to_string(player_->score()));
    if (avatar_) {
        avatar_->updateStatus();
        avatar_->animate("wait");
    }
}

// The warned border lasts until the next update(), which sets the border in both of its branches.
void GameRankingItem::showWarning() {
    setFrame("border", BORDER_WARNED);
    SoundManager::play("fx", "ranking_select", WARNING_VOLUME);
}

void GameRankingItem::disconnect() {
    setFrame("border", BORDER_DISCONNECTED);
    if (auto tf = field("txtRank")) tf->setVisible(false);
    if (auto tf = field("txtPoints")) tf->setVisible(false);
    if (avatar_) avatar_->setVisible(false);
}

// `self` keeps the line alive while the parent lets go of it. Killing the tweens ends a glide the
// panel started, and the cleared avatar_ is what the null checks elsewhere look for.
void GameRankingItem::dispose() {
    auto self = shared_from_this();
    Tween::killTweensOf(this);
    if (avatar_) {
        avatar_->dispose();
        avatar_.reset();
    }
    if (auto p = parent()) p->removeChild(self);
}

}  // namespace zolkavra
