#pragma once
// The one frame handler of the app: each frame it advances the app clock, runs the
// due timed callbacks, calls the per-frame listeners and, when the app clock passed
// a whole second, fires onTick (at most once per frame).
#include <memory>
#include <string>

#include "platform/core/Signal.h"
#include "platform/display/Stage.h"

namespace zolkavra {

class EventTimer;

class Updater {
public:
    static constexpr int DELTA_FPS = 30;

    // Does nothing once a stage was given. A null stage: 30 frames a second and no frame hook.
    static void init(const std::shared_ptr<platform::Stage>& stage, bool autoUpdate = true);
    static void update();
    // Adding a listener that is already there changes nothing.
    static void addListener(const Fn<void()>& listener);
    static void removeListener(const Fn<void()>& listener);
    static void pauseApplication();
    static void resumeApplication();
    // Local wall-clock time as [hh:mm:ss-mmm].
    static std::string getTimeString();

    static platform::Stage* stage();
    static double applicationFPS();
    static double realFPS();
    static double startTime();
    static double totalTime();   // the app clock: epoch ms, fixed for the frame
    static double offsetTime();
    static double deltaTime();
    static double ratio();
    static double timeScale();
    static double offsetMemory();
    static double totalMemory();  // memory in use now minus offsetMemory, bytes
    static EventTimer& timer();   // the app's one scheduler (made by init)
    static Signal<>& updated();
    static Signal<>& onTick();
};

}  // namespace zolkavra
