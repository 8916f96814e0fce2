/*
 * Steps the stage in fixed frames for a scene and gathers the text fields whose direction is to be
 * checked after it.
 */
#include "screens/SceneApp.h"

#include <stdexcept>

#include "Main.h"

namespace zolkavra::screens {

SceneApp::SceneApp(platform::StagePtr stage, std::shared_ptr<Main> main, std::string language)
    : stage_(std::move(stage)), main_(std::move(main)), language_(std::move(language)) {}

Layer::Ptr SceneApp::layer(const std::string& name) const {
    if (auto l = Layer::getLayer(name)) return l;
    throw std::runtime_error("the app has no layer \"" + name + "\"");
}

// Only whole frames run, so the time rounds up: 50 ms takes two frames, about 66.7 ms, and 0 still
// takes one.
void SceneApp::advance(double ms) {
    double passed = 0;
    do {
        stage_->advance(FRAME_MS);
        passed += FRAME_MS;
    } while (passed < ms);
}

void SceneApp::frames(int count) {
    for (int i = 0; i < count; ++i) stage_->advance(FRAME_MS);
}

void SceneApp::checkDirection(const platform::TextFieldPtr& field) {
    if (field) directionChecks_.push_back(field);
}

}  // namespace zolkavra::screens
