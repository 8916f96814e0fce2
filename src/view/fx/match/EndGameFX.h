#pragma once
// The end-of-match banner: the local player's figure on a podium with the result's title
// and subtitle, in the look of "win", "lose" or "neutral" (mcEndGameFX, text fields
// `tfTitle` and `tf`). It rises into the middle of the screen on the layer "fx", reacts,
// runs its callback at 5 s and fades out; it outlives the match screen.
#include <functional>
#include <memory>
#include <string>

#include "view/fx/match/MatchFX.h"

namespace zolkavra {

class PlayerAvatar;

class EndGameFX : public MatchFX {
    struct Key {};

public:
    static constexpr const char* WIN = "win";
    static constexpr const char* LOSE = "lose";
    static constexpr const char* NEUTRAL = "neutral";
    static constexpr double FIGURE_SCALE = 3;
    static constexpr double FIGURE_Y = 120;
    static constexpr double START_Y = 600;
    static constexpr double LOST_SOUND_MS = 500;
    static constexpr double TITLE_MS = 1000;
    static constexpr double REACTION_MS = 2000;
    static constexpr double END_MS = 5000;
    static constexpr double FADE_OUT_SECONDS = 0.5;

    static std::shared_ptr<EndGameFX> show(const std::string& state = WIN, int rank = 1,
                                           std::function<void()> callback = nullptr);
    explicit EndGameFX(Key);
    ~EndGameFX() override;

    const std::string& state() const { return state_; }
    int rank() const { return rank_; }
    const std::shared_ptr<PlayerAvatar>& figure() const { return figure_; }
    // The key of the title shown: the rank's own title when it has a text, else the state's.
    static std::string titleKey(const std::string& state, int rank);

    const char* kind() const override { return "EndGameFX"; }

protected:
    void stop() override;

private:
    void start(const std::string& state, int rank, std::function<void()> callback);
    void playLost();
    void showTitle();
    void react();
    void end();

    std::string state_;
    int rank_ = 1;
    std::function<void()> callback_;
    std::shared_ptr<PlayerAvatar> figure_;
};

}  // namespace zolkavra
