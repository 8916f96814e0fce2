#pragma once
// The answer-time bar of a match, built on the designed clip mcGameChrono: the child `bar`
// is scaled horizontally to the share of the answer time left (1 = full). Its times are
// on the timer clock (Updater::timer()), read afresh, so a move's time is exact between
// frames. Its owner docks it; the bar only attaches itself to its container when shown.
#include <optional>

#include "view/game/BoardWidget.h"

namespace zolkavra {

class GameChrono : public BoardWidget {
public:
    explicit GameChrono(const platform::ContainerPtr& container);

    // Runs the bar for `ms`: each frame it shrinks, and it stops itself when the time is up.
    void startChrono(double ms);
    // totalTime becomes 0; the bar stands where it is.
    void stopChrono();

    // ms left: totalTime - (now - startTime); negative once stopped. 0 before the first start.
    double timeLeft() const;
    // ms since the last start (totalTime - timeLeft); 0 before the first start.
    double timeElapsed() const;
    // Whether an answer time has been started at least once.
    bool started() const { return totalTime_.has_value(); }
    double totalTime() const { return totalTime_.value_or(0); }
    double startTime() const { return startTime_; }
    bool running() const { return running_; }

    void clear();  // bar full
    void show();   // attached when detached, bar full, fades in over 0.5 s
    void hide();   // detached
    void updateLayout() {}  // its owner docks it
    void dispose();

    const char* kind() const override { return "GameChrono"; }

private:
    void onFrame();
    void setBar(double share);

    double startTime_ = 0;
    std::optional<double> totalTime_;
    bool running_ = false;
};

}  // namespace zolkavra
