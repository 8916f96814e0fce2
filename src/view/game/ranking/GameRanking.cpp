/*
 * Runs the ranking panel of a match: init() builds or takes a line for each player, update() feeds
 * the server's scores into the lines, re-sorts them by rank and glides them to their new places.
 * Warnings, the elimination notice and the automatic hide are timer events counted from the
 * update, and cancelPending() drops them when the next update or dispose() comes. The order of
 * lines_ is the display order. Spares from prepare() wait off the display until init() takes or
 * disposes them.
 */
#include "view/game/ranking/GameRanking.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/assets/Assets.h"
#include "platform/sound/SoundManager.h"
#include "platform/tween/Tween.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

using namespace platform;

namespace {

const Value RICH_TEXT = {{"verticalCenter", true}};

// A user id as the server sends it: a whole number or its digits.
std::optional<std::int64_t> userIdOf(const Value& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        // 42.0 gives 42 and 42.5 gives nothing. The bound stays under the int64 limit of about
        // 9.22e18, since casting a double beyond it is undefined.
        const double d = v.get<double>();
        if (std::trunc(d) == d && std::abs(d) < 9.2e18) return static_cast<std::int64_t>(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        std::int64_t id = 0;
        auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), id);
        if (error == std::errc() && end == s.data() + s.size()) return id;
    }
    return std::nullopt;
}

}  // namespace

// Two steps, because build() calls shared_from_this(), which works only once a shared_ptr owns the
// panel.
std::shared_ptr<GameRanking> GameRanking::create(const ContainerPtr& container) {
    auto panel = std::make_shared<GameRanking>(Key{});
    panel->build(container);
    return panel;
}

GameRanking::~GameRanking() = default;

void GameRanking::build(const ContainerPtr& container) {
    setName("gameRanking");
    clip_ = Assets::create<MovieClip>("mcGameRanking");
    // An empty clip takes the place of a missing one, as the other methods use clip_ and
    // linesHolder_ without a null check.
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addChild(clip_);
    linesHolder_ = clip_->getChild<MovieClip>("container_lines");
    if (!linesHolder_) linesHolder_ = std::make_shared<MovieClip>();
    setVisible(false);
    container_ = container;
    if (container) container->addChild(shared_from_this());
    updateLayout();
}

// Small lines fill the left column top down, then the right one. With 11 lines half is 5.5: index
// 5 stands at (-120, 230), index 6 at (120, 0) and index 10 at (120, 184).
Point GameRanking::linePosition(int index, int count, const std::string& size) {
    if (size != GameRankingItem::SIZE_SMALL) return {0, index * BIG_STEP};
    // With an odd count the left column holds one line more.
    const double half = count / 2.0;
    if (index < half) return {-SMALL_COLUMN_X, index * SMALL_STEP};
    return {SMALL_COLUMN_X, std::trunc(index - half) * SMALL_STEP};
}

std::string GameRanking::sizeFor(int count) {
    return count >= SMALL_FROM ? GameRankingItem::SIZE_SMALL : GameRankingItem::SIZE_BIG;
}

// `count` matters only through the size it leads to: a line prepared for 9 players is big, so an
// init() with 10 does not use it.
bool GameRanking::prepare(const PlayerPtr& player, int count) {
    if (!player) return false;
    const std::string size = sizeFor(count);
    for (const auto& spare : spares_)
        if (spare->player() == player && spare->size() == size) return false;
    spares_.push_back(GameRankingItem::create(player, size));
    return true;
}

// Hands the spare over by removing it from spares_, so disposeSpares() can't dispose a line that
// is in use. A spare whose figure no longer looks current is passed over, and init() builds a new
// line.
GameRankingItemPtr GameRanking::takeSpare(const PlayerPtr& player, const std::string& size) {
    auto it = std::find_if(spares_.begin(), spares_.end(), [&](const GameRankingItemPtr& l) {
        return l->player() == player && l->size() == size && (!l->avatar() || l->avatar()->looksCurrent());
    });
    if (it == spares_.end()) return nullptr;
    auto line = *it;
    spares_.erase(it);
    // As a line built now would be: the status and item of the player as they are now.
    if (line->avatar()) line->avatar()->updateStatus();
    return line;
}

void GameRanking::init(const std::vector<PlayerPtr>& players) {
    disposeLines();
    numPlayers_ = static_cast<int>(players.size());
    size_ = sizeFor(numPlayers_);
    for (int i = 0; i < numPlayers_; ++i) {
        const auto& player = players[static_cast<std::size_t>(i)];
        auto line = takeSpare(player, size_);
        if (!line) line = GameRankingItem::create(player, size_);
        line->setMouseEnabled(false);
        line->setMouseChildren(false);
        const Point at = linePosition(i, numPlayers_, size_);
        line->setX(at.x);
        line->setY(at.y);
        linesHolder_->addChild(line);
        lines_.push_back(line);
    }
    disposeSpares();
    if (auto header = clip_->getChild<MovieClip>("header"))
        if (auto title = header->getChild<TextField>("txtTitle")) TextUtil::setText(title, "game.ui.ranking_title");
    updateLayout();
}

void GameRanking::updateLayout() {
    const double w = Screen::screenWidth();
    // Docking is skipped while the panel is active. show() sets isActive_ after calling this, so a
    // hidden panel is docked before its slide starts.
    if (!isActive_) Screen::attach(this, Screen::TOP_LEFT, 0, 0);
    linesHolder_->setX(w / 2);
    if (auto header = clip_->getChildByName("header")) header->setX(w / 2);
    if (auto bg = clip_->getChildByName("bg")) {
        bg->setX(0);
        bg->setY(0);
        Screen::fillBest(bg, false);
    }
    if (auto tf = message()) {
        tf->setX(0);
        tf->setBoxSize(w, tf->boxHeight());
    }
}

TextFieldPtr GameRanking::message() const { return clip_->getChild<TextField>("txtMessage"); }

void GameRanking::setMessage(const std::string& key, const Value& params) {
    if (auto tf = message()) TextUtil::setHtmlText(tf, key, params, RICH_TEXT);
}

GameRankingItemPtr GameRanking::lineOf(std::int64_t userId) const {
    for (const auto& line : lines_)
        if (line->player()->userId() == userId) return line;
    return nullptr;
}

void GameRanking::update(const Value& scores, bool autoHide, int quota) {
    // Steps left from the previous update must go first, or its hide could close the panel in the
    // middle of this showing.
    cancelPending();
    show();
    setMessage("");

    int alive = 0;
    if (scores.is_array()) {
        for (const auto& entry : scores) {
            const auto id = userIdOf(ValueUtil::field(entry, "userId"));
            auto line = id ? lineOf(*id) : nullptr;
            if (!line) continue;
            line->update(entry);
            if (!line->player()->isEliminated()) ++alive;
        }
    } else if (!scores.is_null()) {
        Log::error("[GameRanking::update]", "the scores are no list");
    }

    // Runs after the entries are applied, since rank() reads what they set. Equal ranks keep their
    // previous order, so tied lines don't swap places.
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const GameRankingItemPtr& a, const GameRankingItemPtr& b) { return a->rank() < b->rank(); });
    const int n = static_cast<int>(lines_.size());
    for (int i = 0; i < n; ++i) {
        auto& line = lines_[static_cast<std::size_t>(i)];
        const Point at = linePosition(i, n, size_);
        // A glide still running from the previous update would pull the line towards its old
        // place.
        Tween::killTweensOf(line);
        Tween::to(line, GLIDE_SECONDS, {.x = at.x, .y = at.y, .delay = GLIDE_DELAY_SECONDS, .ease = Ease::Linear});
    }

    double hideTime = HIDE_MS;
    // With 6 players left and a quota of 4 the warnings start at 3000 ms and the panel hides at
    // 8500 ms instead of 5500. A quota of 6 or more warns nobody.
    if (quota > 0 && quota < alive) {
        hideTime += QUOTA_MS;
        Updater::timer().addEventFromNow(QUOTA_MS, fn(this, &GameRanking::runQuotaWarnings), quota);
    }
    // Comes 1 s before the quota step, which then leaves the elimination message standing.
    if (localPlayerEliminated())
        Updater::timer().addEventFromNow(ELIMINATED_MS, fn(this, &GameRanking::notifyEliminated));
    if (autoHide) Updater::timer().addEventFromNow(hideTime, fn(this, &GameRanking::hide));
}

// Walks the lines in rank order, as update() has sorted them. With quota 3, ranks 1 to 6 and rank
// 5 eliminated, rank 4 is flagged at once, rank 6 after 100 ms, and the message gets the count 2.
void GameRanking::runQuotaWarnings(int quota) {
    int warned = 0;
    for (const auto& line : lines_) {
        if (line->rank() <= quota || line->player()->isEliminated()) continue;
        if (warned == 0)
            line->showWarning();
        else
            Updater::timer().addEventFromNow(warned * WARNING_STEP_MS, fn(this, &GameRanking::warnLine),
                                             std::weak_ptr<GameRankingItem>(line));
        ++warned;
    }
    if (!localPlayerEliminated()) setMessage("game.messages.ranking_quota", Value::array({warned}));
}

bool GameRanking::localPlayerEliminated() const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const GameRankingItemPtr& l) { return l->player()->isMe() && l->player()->isEliminated(); });
}

void GameRanking::warnLine(std::weak_ptr<GameRankingItem> line) {
    if (auto l = line.lock()) l->showWarning();
}

void GameRanking::notifyEliminated() {
    setMessage("game.messages.eliminated");
    onEliminated_.dispatch();
}

void GameRanking::show() {
    updateLayout();
    setVisible(true);
    // Stops a slide-out still under way; otherwise its slidOut() would hide the panel just shown.
    Tween::killTweensOf(this);
    Tween::fromTo(shared_from_this(), SLIDE_IN_SECONDS, {.x = Screen::DESIGN_WIDTH * Screen::zoom()}, {.x = 0});
    SoundManager::play("fx", "ranking_up");
    isActive_ = true;
}

void GameRanking::hide() {
    Updater::timer().clearEvents(fn(this, &GameRanking::hide));
    if (visible()) {
        Tween::killTweensOf(this);
        Tween::to(shared_from_this(), SLIDE_OUT_SECONDS,
                  {.x = -Screen::DESIGN_WIDTH * Screen::zoom(), .onComplete = fn(this, &GameRanking::slidOut)});
        SoundManager::play("fx", "ranking_out");
    }
    isActive_ = false;
}

void GameRanking::slidOut() { setVisible(false); }

void GameRanking::onChat(std::int64_t userId, const std::string& message) {
    if (auto line = lineOf(userId); line && line->avatar()) line->avatar()->say(message, true, true);
}

void GameRanking::removePlayer(std::int64_t userId) {
    if (auto line = lineOf(userId)) line->disconnect();
}

void GameRanking::setWinner(const Player& player) {
    setMessage("game.messages.end_game", Value::array({player.pseudo()}));
}

// Events are cleared by object and method, so a new kind of delayed step has to be listed here
// too.
void GameRanking::cancelPending() {
    auto& timer = Updater::timer();
    timer.clearEvents(fn(this, &GameRanking::notifyEliminated));
    timer.clearEvents(fn(this, &GameRanking::runQuotaWarnings));
    timer.clearEvents(fn(this, &GameRanking::warnLine));
    timer.clearEvents(fn(this, &GameRanking::hide));
}

void GameRanking::disposeLines() {
    for (const auto& line : lines_) line->dispose();
    lines_.clear();
}

void GameRanking::disposeSpares() {
    for (const auto& spare : spares_) spare->dispose();
    spares_.clear();
}

// `self` keeps the panel alive to the end of the method, as leaving the parent may drop the last
// other reference. Pending events are cancelled before the lines go, so no step reaches a disposed
// line.
void GameRanking::dispose() {
    auto self = shared_from_this();
    cancelPending();
    Tween::killTweensOf(this);
    disposeLines();
    disposeSpares();
    onEliminated_.removeAll();
    if (auto p = parent()) p->removeChild(self);
    container_.reset();
    isActive_ = false;
}

}  // namespace zolkavra
