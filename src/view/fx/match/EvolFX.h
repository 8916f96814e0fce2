#pragma once
// The evolution ceremony (mcEvolFX: `bg`, `spirale`, `container_avatar`, `title` with
// `tf`), over the screen on the layer "popup": the player's figure walks in, vanishes in
// smoke among particles, comes back at its new evolution and jumps for joy; the callback
// runs at 9.5 s, then the ceremony fades out.
#include <functional>
#include <memory>

#include "view/fx/match/MatchFX.h"

namespace zolkavra {

class PlayerAvatar;

class EvolFX : public MatchFX {
    struct Key {};

public:
    static constexpr double FIGURE_SCALE = 3;
    static constexpr double FIGURE_START_X = -300;
    static constexpr double TITLE_ABOVE = 200;
    static constexpr double TITLE_MS = 1000;
    static constexpr double VANISH_MS = 3000;
    static constexpr double RETURN_MS = VANISH_MS + 3500;
    static constexpr double JOY_MS = RETURN_MS + 1000;
    static constexpr double END_MS = JOY_MS + 2000;
    static constexpr double FADE_OUT_SECONDS = 0.5;
    static constexpr int PARTICLES = 10;
    static constexpr double PARTICLE_MIN_RADIUS = 60;
    static constexpr double PARTICLE_MAX_RADIUS = 200;

    static std::shared_ptr<EvolFX> show(std::function<void()> onComplete = nullptr);
    explicit EvolFX(Key);
    ~EvolFX() override;

    const std::shared_ptr<PlayerAvatar>& figure() const { return figure_; }

    const char* kind() const override { return "EvolFX"; }

protected:
    void stop() override;

private:
    void start(std::function<void()> onComplete);
    void showTitle();
    void vanish();
    void comeBack();
    void rejoice();
    void end();
    void arrived(PlayerAvatar& avatar);

    std::function<void()> onComplete_;
    std::shared_ptr<PlayerAvatar> figure_;
};

}  // namespace zolkavra
