#include "view/game/chat/ChatBox.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "foundation/ui/Screen.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/assets/Assets.h"

namespace zolkavra {

using namespace platform;

namespace {

struct State {
    ChatBox::Lists lists{
        {"hello", "good_luck", "come_on", "how_are_you", "thanks"},
        {"hem", "hello_all", "welcome", "grr", "cant_wait", "forever", "love_game", "love_all", "great_game", "im_cute",
         "i_will_win"},
        {"yes", "oh_no", "congrats", "easy", "close"},
        {"not_my_day", "not_fair", "im_first", "im_last", "panicked", "good_game", "too_fast", "be_back", "question",
         "omg", "bye"},
    };
    ChatBox::RandomSource random;
    std::mt19937_64 engine{std::random_device{}()};
};

State& state() {
    static State s;
    return s;
}

double draw() {
    auto& s = state();
    const double r = s.random ? s.random() : std::uniform_real_distribution<double>(0.0, 1.0)(s.engine);
    // A source that strays out of [0, 1) must not pick outside the list.
    return std::isfinite(r) ? std::clamp(r, 0.0, std::nextafter(1.0, 0.0)) : 0.0;
}

// Ids joined by ","; blanks around an id and empty ids are dropped.
std::vector<std::string> splitIds(const std::string& text) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string id = text.substr(start, end - start);
        const auto first = id.find_first_not_of(" \t");
        const auto last = id.find_last_not_of(" \t");
        if (first != std::string::npos) ids.push_back(id.substr(first, last - first + 1));
        start = end + 1;
    }
    return ids;
}

}  // namespace

const ChatBox::Lists& ChatBox::lists() { return state().lists; }

void ChatBox::setRandomSource(RandomSource source) { state().random = std::move(source); }

void ChatBox::applyConfig() {
    auto& l = state().lists;
    const std::pair<const char*, std::vector<std::string>*> keys[] = {
        {CONFIG_BEFORE_PERMANENT, &l.beforePermanent},
        {CONFIG_BEFORE_RANDOM, &l.beforeRandom},
        {CONFIG_GAME_PERMANENT, &l.gamePermanent},
        {CONFIG_GAME_RANDOM, &l.gameRandom},
    };
    for (const auto& [key, list] : keys)
        if (Config::exists(key)) *list = splitIds(Config::getStr(key));
}

std::shared_ptr<ChatBox> ChatBox::create(const ContainerPtr& container) {
    auto box = std::make_shared<ChatBox>(Key{});
    // A child can join only a container already held by a shared pointer.
    box->addChild(box->clip_);
    if (container) container->addChild(box);
    Screen::attach(box, Screen::BOTTOM_CENTER);
    applyConfig();
    box->initBeforeGame();
    box->hide();
    return box;
}

ChatBox::ChatBox(Key) {
    setName("chatBox");
    MemoryTracker::track(*this, "ChatBox");
    clip_ = Assets::create<MovieClip>("mcChatBox");
    if (!clip_) clip_ = std::make_shared<MovieClip>();
}

void ChatBox::initBeforeGame() { fill(lists().beforePermanent, lists().beforeRandom); }

void ChatBox::initDuringGame() { fill(lists().gamePermanent, lists().gameRandom); }

void ChatBox::fill(const std::vector<std::string>& permanent, const std::vector<std::string>& random) {
    clearItems();
    for (const std::string& id : permanent) addItem(id);
    const int wanted = MAX_ITEMS - static_cast<int>(items_.size());
    std::vector<std::string> shuffled = random;
    // Fisher-Yates: only the first `wanted` places are drawn.
    for (std::size_t i = 0; i < shuffled.size() && static_cast<int>(i) < wanted; ++i) {
        const auto j = i + static_cast<std::size_t>(draw() * static_cast<double>(shuffled.size() - i));
        std::swap(shuffled[i], shuffled[j]);
    }
    for (int i = 0; i < wanted && i < static_cast<int>(shuffled.size()); ++i) addItem(shuffled[i]);
    layOut();
}

void ChatBox::addItem(const std::string& id) {
    // A list from the configuration may hold more permanent phrases than the picker takes.
    if (static_cast<int>(items_.size()) >= MAX_ITEMS) return;
    const std::string key = KEY_PREFIX + id;
    // Only phrases written in the user language itself: a phrase in another language would
    // read as a stranger's to the player and to those who receive it.
    if (!I18N::hasTranslation(key, false)) return;
    auto item = Assets::create<MovieClip>("mcChatBoxItem");
    if (!item) item = std::make_shared<MovieClip>();
    item->setName(ITEM_PREFIX + id);

    const int k = static_cast<int>(items_.size());
    const int column = k % ITEMS_PER_ROW, row = k / ITEMS_PER_ROW;
    const double width = columnWidth();
    if (width < ITEM_WIDTH) {
        item->setScaleX(width / ITEM_WIDTH);
        item->setScaleY(width / ITEM_WIDTH);
    }
    // The same margin on both sides, whichever way the language reads.
    item->setX(Screen::screenWidth() / 2 - SCREEN_MARGIN - column * width - width / 2);
    item->setY(FIRST_ROW_Y - ROW_HEIGHT * row);
    clip_->addChild(item);
    items_.push_back(item);
    Button::setup(item, Button::Handler(fn(this, &ChatBox::onItemClick)),
                  Value{{"textId", key}, {"params", Value::array({key})}});
}

double ChatBox::columnWidth() { return std::max(0.0, Screen::screenWidth() - 2 * SCREEN_MARGIN) / ITEMS_PER_ROW; }

// The backdrop fits the rows shown and the screen's width, inside half the margin.
void ChatBox::layOut() {
    auto bg = clip_->getChild<MovieClip>("bg");
    if (!bg) return;
    const int rows = (static_cast<int>(items_.size()) + ITEMS_PER_ROW - 1) / ITEMS_PER_ROW;
    bg->setVisible(rows > 0);
    bg->gotoAndStop(std::clamp(rows, 1, bg->totalFrames()));
    const double designed = bg->getBounds(bg.get()).width;
    if (designed > 0) bg->setScaleX(std::max(0.0, Screen::screenWidth() - SCREEN_MARGIN) / designed);
}

void ChatBox::onItemClick(const ButtonClick& click) {
    if (click.params.empty() || !click.params[0].is_string()) return;
    const std::string key = click.params[0].get<std::string>();
    auto self = shared_from_this();  // a listener may let the picker go
    onChat.dispatch(key);
    hide();
}

void ChatBox::clearItems() {
    for (const auto& item : items_) {
        Button::release(item);
        clip_->removeChild(item);
    }
    items_.clear();
    layOut();
}

void ChatBox::dispose() {
    clearItems();
    onChat.removeAll();
    if (auto p = parent()) p->removeChild(this);
}

}  // namespace zolkavra
