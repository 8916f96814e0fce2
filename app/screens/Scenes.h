#pragma once
// The screens gallery's scenes: each one a name and a function that puts a freshly
// started app into a state worth seeing. A scene is written where its area's others are
// (StartScenes.cpp, TextScenes.cpp, ...), with one macro:
//
//     ZK_SCENE("popup-exit") {
//         app.layer("popup")->addChild(std::make_shared<ExitPopup>());
//         app.advance(500);  // until its opening tween has ended
//     }
//
// Options go after the name: ZK_SCENE("start", .testerMode = true, .drawsOverStart = false).
// The gallery draws every scene in English and in Persian; see docs/SCREENS.md.
#include <functional>
#include <string>
#include <vector>

#include "screens/SceneApp.h"

namespace zolkavra::screens {

struct SceneOptions {
    // The app starts in tester mode, as a tester's device would (the version label shows).
    bool testerMode = false;
    // The scene draws something over the app's start screen. Only a scene that shows the
    // start screen itself says false; for every other one the test checks that it did.
    bool drawsOverStart = true;
};

struct Scene {
    std::string name;  // also the file name: lower case letters, digits and "-"
    std::function<void(SceneApp&)> build;
    SceneOptions options;
};

class Scenes {
public:
    // Called by ZK_SCENE while the program starts; returns true.
    static bool add(Scene scene);
    // Every scene, sorted by name.
    static std::vector<const Scene*> all();
    static const Scene* find(const std::string& name);
    // What is wrong with the registered scenes (a name used twice, a name that is no
    // good as a file name); empty when nothing is.
    static std::vector<std::string> faults();
};

}  // namespace zolkavra::screens

#define ZK_SCENE_JOIN_(a, b) a##b
#define ZK_SCENE_JOIN(a, b) ZK_SCENE_JOIN_(a, b)
#define ZK_SCENE(name, ...) ZK_SCENE_AT_(ZK_SCENE_JOIN(zkScene_, __LINE__), name, __VA_ARGS__)
#define ZK_SCENE_AT_(id, name, ...)                                                                 \
    static void id(::zolkavra::screens::SceneApp& app);                                             \
    [[maybe_unused]] static const bool ZK_SCENE_JOIN(id, _added) = ::zolkavra::screens::Scenes::add( \
        {name, &id, ::zolkavra::screens::SceneOptions{__VA_ARGS__}});                               \
    static void id([[maybe_unused]] ::zolkavra::screens::SceneApp& app)
