#pragma once
// The points badge of a question (mcScoreFX: `clipScore`, frame 1 a gain and 2 a loss,
// with `txtScore` and `txtLabel`): it pops up in the middle of the screen and flies into
// the local player's avatar. Without an avatar nothing is shown.
#include <memory>

#include "view/fx/match/MatchFX.h"

namespace zolkavra {

class PlayerAvatar;

class ScoreFX : public MatchFX {
    struct Key {};

public:
    static constexpr double START_SCALE = 0.3;
    static constexpr double END_SCALE = 0.2;
    static constexpr double APPEAR_SECONDS = 0.7;
    static constexpr double SOUND_MS = 800;
    static constexpr double WOOSH_MS = 2200;
    static constexpr double WOOSH_VOLUME = 0.5;
    static constexpr double FLY_MS = 2400;
    static constexpr double FLY_SECONDS = 0.3;

    static std::shared_ptr<ScoreFX> show(int points, const std::shared_ptr<PlayerAvatar>& target);
    explicit ScoreFX(Key);

    int points() const { return points_; }

    const char* kind() const override { return "ScoreFX"; }

protected:
    void stop() override;

private:
    void start(int points, const std::shared_ptr<PlayerAvatar>& target);
    void playScore();
    void playWoosh();
    void fly();

    int points_ = 0;
    std::weak_ptr<PlayerAvatar> target_;
};

}  // namespace zolkavra
