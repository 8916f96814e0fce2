#pragma once
// The app's sounds, registered once at start: the music in the group "music", and in "fx"
// the single effects that screens play by name and the numbered effect groups ("fx/step"
// holds "step_1" to "step_8"), each from the packaged sound asset "sound." + its name.
// A silent background loop keeps playing for the whole run.
#include <string>
#include <string_view>
#include <vector>

namespace zolkavra {

class SoundLoader {
public:
    static constexpr const char* MUSIC = "music";
    static constexpr const char* FX = "fx";
    static constexpr const char* BACKGROUND_LOOP = "background_loop";

    // A group G of N sounds holds G + "_1" to G + "_" + N, a sub-group of "fx".
    struct EffectGroup {
        std::string name;
        int count;
    };

    // Registers every sound (an asset that is missing is skipped) and starts the
    // background loop of "music" at volume 0.
    static void loadSounds();

    // What loadSounds registers: the effect groups in order, and the single effects of "fx".
    static const std::vector<EffectGroup>& effectGroups();
    static const std::vector<std::string_view>& singleEffects();
};

}  // namespace zolkavra
