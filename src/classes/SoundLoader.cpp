#include "classes/SoundLoader.h"

#include "platform/sound/SoundManager.h"

namespace zolkavra {

using platform::SoundManager;

namespace {

constexpr std::string_view MAIN_MUSIC = "main_music";

// Registers the packaged sound `asset` as `name` in `group`; a missing one is skipped.
void add(const std::string& group, const std::string& name, std::string_view asset) {
    SoundManager::registerSound(group, name, SoundManager::packagedSoundFile("sound." + std::string(asset)));
}

}  // namespace

const std::vector<SoundLoader::EffectGroup>& SoundLoader::effectGroups() {
    static const std::vector<EffectGroup> groups = [] {
        std::vector<EffectGroup> all{
            {"empty", 5},       {"boing_1", 8},     {"step", 8},   {"hello", 31},   {"waiting", 11},
            {"bomb", 12},       {"oups", 5},        {"lalalere", 5}, {"clap", 4},   {"goodafternoon", 8},
            {"goodevening", 8}, {"goodmorning", 8}, {"coucou", 8}, {"salut", 8},    {"bonjour", 8},
            {"bonsoir", 8},     {"yolo", 8},
        };
        // The crowd reactions: each family for one, two, three, and four or more players.
        for (const char* family : {"ahah", "bouh", "grrr", "ohh", "ouai", "ouou", "rire", "snif", "yeah", "ypee"})
            for (int crowd = 1; crowd <= 4; ++crowd) all.push_back({family + ("_" + std::to_string(crowd)), 3});
        return all;
    }();
    return groups;
}

const std::vector<std::string_view>& SoundLoader::singleEffects() {
    static const std::vector<std::string_view> effects{
        "popup",        "start_game",   "question_start", "select_answer", "during_question", "question_timeout",
        "blind_on",     "ghost_on",     "ghost_off",      "glue",          "apparition_1",    "apparition_2",
        "apparition_3", "apparition_4", "jingle_glu",     "jingle_blind",  "jingle_ghost",    "jingle_panic",
        "jingle_bad",   "jingle_bomb",  "ranking_up",     "ranking_out",   "ranking_select",  "win_game",
        "lost_game",    "sound_on",     "level_up",       "evol_up",       "score_up",        "score_down",
        "score_woosh",
    };
    return effects;
}

void SoundLoader::loadSounds() {
    SoundManager::addGroup(MUSIC);
    add(MUSIC, std::string(MAIN_MUSIC), MAIN_MUSIC);
    add(MUSIC, BACKGROUND_LOOP, MAIN_MUSIC);

    SoundManager::addGroup(FX);
    for (auto name : singleEffects()) add(FX, std::string(name), name);
    for (auto& g : effectGroups()) {
        // The group is there even when none of its sounds is: it plays nothing then.
        const std::string path = std::string(FX) + "/" + g.name;
        SoundManager::addGroup(path);
        for (int i = 1; i <= g.count; ++i) {
            const std::string name = g.name + "_" + std::to_string(i);
            add(path, name, name);
        }
    }

    // A second load starts no second loop.
    if (!SoundManager::isPlaying(MUSIC, BACKGROUND_LOOP)) SoundManager::playLoop(MUSIC, BACKGROUND_LOOP, 0);
}

}  // namespace zolkavra
