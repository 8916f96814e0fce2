#pragma once
// One scene drawn: starts the app as the launcher does, but on a manual clock, with a
// store in a fresh temporary folder, in the given language and with no server, no
// window, no sound; draws its start screen; lets the scene build its state; draws the
// stage again. The app's static services start once per process, so a process runs one
// scene (the gallery forks for each; every test runs in its own process).
#include <memory>
#include <string>
#include <vector>

#include "platform/render/BitmapData.h"
#include "screens/SceneApp.h"
#include "screens/Scenes.h"

namespace zolkavra::screens {

class SceneRun {
public:
    // The wall clock of every run, so that what shows a date or a time is the same each time.
    static constexpr double WALL_MS = 1'714'564'800'000.0;  // 2024-05-01 12:00 UTC

    // Whatever the scene throws comes out of here; the temporary folder is gone by then.
    SceneRun(const Scene& scene, const std::string& language);
    ~SceneRun();
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    const Scene& scene() const { return scene_; }
    SceneApp& app() const;
    // The app as it started, before the scene built anything.
    const platform::BitmapData& startScreen() const;
    // The stage once the scene has built its state: what the gallery writes.
    const platform::BitmapData& image() const;
    // The error lines the app logged in this run (an unknown asset is one).
    const std::vector<std::string>& errors() const;
    // "<scene>.<language>.png"
    std::string fileName() const;

    // The languages every scene is drawn in.
    static const std::vector<std::string>& languages();

private:
    struct State;
    const Scene& scene_;
    std::unique_ptr<State> s_;
};

}  // namespace zolkavra::screens
