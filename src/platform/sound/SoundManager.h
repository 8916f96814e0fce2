#pragma once
// The app's sounds: nested named groups ("music", "fx" holding "fx/step", "fx/hello", ...)
// of registered sound files, played once or in loops at a volume, faded, stopped by name
// or by group, muted per group, paused and resumed all at once, under a master volume.
//
// The manager keeps its own model of what plays, on the platform clock, and records every
// call, so tests read what the app asked for; audio comes out only after openDevice(),
// which the launcher calls when it runs with a window. Fades and delayed starts step once
// per frame (posted to the runtime), so a manual clock drives them in tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace zolkavra::platform {

// One call to the manager: the operation's name and its arguments by name, with what came
// of it where that is not plain ("result": "played", "unknown", "muted", "paused", ...).
struct SoundCall {
    std::string op;
    Value args;
};

class SoundManager {
public:
    // A group is named by its path from the top, parts joined by '/': "fx/step".
    // Groups are made on first use; the parents of a new group are made too.
    static void addGroup(const std::string& path);
    static bool hasGroup(const std::string& path);
    // The direct sub-groups and the sounds of a group, in the order they were added.
    static std::vector<std::string> subGroups(const std::string& path);
    static std::vector<std::string> soundNames(const std::string& path);

    // Registers a sound file under a name in a group (replacing a sound of that name
    // there). A file that is not there is skipped without a word; false then.
    static bool registerSound(const std::string& group, const std::string& name, const std::string& file);
    // True when the group or one of its sub-groups holds the name.
    static bool hasSound(const std::string& group, const std::string& name);
    // The file of a packaged sound by its asset name ("sound.step_3"): the packaged
    // folder's sounds/step_3.ogg; empty for a name that is not a plain asset name.
    static std::string packagedSoundFile(const std::string& assetName);

    // Plays a named sound of a group (looked up in the group first, then in its sub-groups)
    // at a volume from 0 to 1, once or looping until stopped, after delayMs. Returns false
    // when nothing starts: an unknown name, a sound played once in a muted group or while
    // paused. A loop in a muted group or started while paused starts silent and is heard
    // once the group is unmuted or sounds resume.
    static bool play(const std::string& group, const std::string& name, double volume = 1, bool loop = false,
                     double delayMs = 0);
    static bool playLoop(const std::string& group, const std::string& name, double volume = 1) {
        return play(group, name, volume, true);
    }
    // Plays one sound of the group itself, drawn at random; returns its name, or nothing
    // when the group holds no sound or nothing starts.
    static std::optional<std::string> playRandom(const std::string& group, double volume = 1);

    // Fades every playing instance of the sound from its volume to `volume` over ms, on
    // the frame loop; with stopAtEnd the instances stop once there. False when none plays.
    static bool fade(const std::string& group, const std::string& name, double volume, double ms,
                     bool stopAtEnd = false);
    // Stops every instance of the sound, and its starts still waiting for their delay.
    static void stop(const std::string& group, const std::string& name);
    // Stops everything of the group and of its sub-groups.
    static void stopGroup(const std::string& group);
    static void stopAll();

    // A muted group is silent, and so are its sub-groups: see play().
    static void setMuted(const std::string& group, bool muted);
    static bool isMuted(const std::string& group);    // its own switch
    static bool isSilenced(const std::string& group);  // it or a group above it is muted

    // Holds every sound where it is, delays and fades included, until resumeAll().
    static void pauseAll();
    static void resumeAll();
    static bool isPaused();

    // Scales every sound, from 0 to 1.
    static void setMasterVolume(double volume);
    static double masterVolume();

    // What plays: instances started and not yet ended, stopped or waiting for their delay.
    static bool isPlaying(const std::string& group, const std::string& name);
    static int playingCount(const std::string& group, const std::string& name);
    // The volume of the newest playing instance of the sound (before mute and master), or
    // nothing when none plays.
    static std::optional<double> volumeOf(const std::string& group, const std::string& name);
    // How loud it comes out: that volume times the master volume, 0 when silenced or paused.
    static std::optional<double> audibleVolumeOf(const std::string& group, const std::string& name);

    // The random draws of playRandom come from this seed on.
    static void setSeed(std::uint64_t seed);

    // Audio through the sound card. Without it the manager plays silently. Where no device
    // can be opened it stays silent and logs a warning once; false then.
    static bool openDevice();
    static bool deviceOpen();
    static void closeDevice();

    // Steps fades, delayed starts and the ends of sounds to the clock's time. Runs once a
    // frame by itself while anything is timed; queries bring the model up to date too.
    static void update();

    static const std::vector<SoundCall>& calls();
    static void clearCalls();
};

}  // namespace zolkavra::platform
