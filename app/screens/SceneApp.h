#pragma once
// What a scene works with: the app as it has just started, on a manual clock, in the
// gallery's language, with no server. A scene builds its state on the layers, steps
// frames until its animations are where they are worth seeing, and names the text
// fields whose direction the test checks.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/Layer.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"

namespace zolkavra {
class Main;
}

namespace zolkavra::screens {

class SceneApp {
public:
    static constexpr double FRAME_MS = 1000.0 / 30;

    SceneApp(platform::StagePtr stage, std::shared_ptr<Main> main, std::string language);

    platform::Stage& stage() const { return *stage_; }
    Main& main() const { return *main_; }
    // "en" or "fa": the user language the app started in.
    const std::string& language() const { return language_; }
    // The app's layer by name ("background", "game", "hud", "popup", "fx", "ads"); an
    // unknown name throws, and the gallery reports the scene as failed.
    Layer::Ptr layer(const std::string& name) const;

    // Runs frames of FRAME_MS until `ms` have passed on the app's clock (one at least).
    void advance(double ms);
    void frames(int count);

    // The test checks that this field's text runs right to left in Persian and left to
    // right in English, as it is drawn (through its right-to-left replacement, if any).
    void checkDirection(const platform::TextFieldPtr& field);
    const std::vector<platform::TextFieldPtr>& directionChecks() const { return directionChecks_; }

private:
    platform::StagePtr stage_;
    std::shared_ptr<Main> main_;
    std::string language_;
    std::vector<platform::TextFieldPtr> directionChecks_;
};

}  // namespace zolkavra::screens
