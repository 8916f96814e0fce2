#include "view/game/PlayerAvatar.h"

#include "view/fx/avatar/BoumFX.h"

namespace zolkavra {

using namespace platform;

platform::ColorTransform PlayerAvatar::elimCT() {
    ColorTransform ct;
    ct.redMultiplier = ct.greenMultiplier = ct.blueMultiplier = 0.7;
    ct.redOffset = ct.greenOffset = ct.blueOffset = 200;
    ct.alphaMultiplier = 0.5;
    return ct;
}

const std::vector<PlayerAvatar::Animation>& PlayerAvatar::animations() {
    static const std::vector<Animation> table = {
        {"wait", 1, 0, ""},      {"angry", 2, 3, "wait"},   {"move", 3, 0, ""},       {"move_panic", 4, 0, ""},
        {"happy", 5, 2, "wait"}, {"very_happy", 6, 1, "wait"}, {"blink", 7, 1, "wait"}, {"bravo", 8, 3, "wait"},
        {"sing", 9, 2, "wait"},  {"snore", 10, 2, "wait"}, {"shame", 11, 1, "wait"},  {"whistle", 12, 2, "wait"},
        {"boum", 13, 1, ""},
    };
    return table;
}

const PlayerAvatar::Animation* PlayerAvatar::animation(std::string_view name) {
    for (const auto& a : animations())
        if (a.name == name) return &a;
    return nullptr;
}

void PlayerAvatar::setRandomSource(RandomSource) {}
double PlayerAvatar::random() { return 0; }
std::vector<std::string> PlayerAvatar::greetings(const std::string&, int) { return {}; }

PlayerAvatar::PlayerAvatar(PlayerPtr player, double scale, bool useCache, std::string context)
    : player_(std::move(player)), scale_(scale), useCache_(useCache), context_(std::move(context)) {}
PlayerAvatar::~PlayerAvatar() = default;

void PlayerAvatar::setPlayer(PlayerPtr player) { player_ = std::move(player); }
void PlayerAvatar::update() {}
void PlayerAvatar::updateStatus() {}
void PlayerAvatar::setItem(const std::string&) {}
void PlayerAvatar::removeItem() {}
void PlayerAvatar::setScale(double scale) { scale_ = scale; }
void PlayerAvatar::animate(const std::string& name) { currentAnim_ = name; }
void PlayerAvatar::moveTo(double, double, std::optional<double>, bool) {}
void PlayerAvatar::say(const std::string&, bool, bool) {}
void PlayerAvatar::addPoints(int) {}
void PlayerAvatar::glue() {}
void PlayerAvatar::boum() {}
void PlayerAvatar::ghost(bool) {}
void PlayerAvatar::blind(bool) {}
void PlayerAvatar::showPseudo() {}
void PlayerAvatar::hidePseudo() {}
platform::BitmapDataPtr PlayerAvatar::getSelfie(int width, int height, bool) {
    return std::make_shared<BitmapData>(width, height, true);
}
void PlayerAvatar::dispose() { disposed_ = true; }
const PlayerAvatar::CacheEntry* PlayerAvatar::cacheEntry(int, int) const { return nullptr; }
std::size_t PlayerAvatar::cacheSize() const { return 0; }
platform::Point PlayerAvatar::screenPosition() const { return {}; }

}  // namespace zolkavra
