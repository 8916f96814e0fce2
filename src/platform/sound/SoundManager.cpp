/*
 * Keeps a model of groups, sounds and playing instances that runs with or without an audio device.
 * Starting a sound adds an instance; advance() then moves it along the sound clock and mirrors it
 * to a mixer channel if it has one. Plays, fades and queries call advance() first, so they work on
 * current instances, and scheduleStep() keeps frames coming while a fade or delay is under way.
 * The shared State has no lock, so calls belong on one thread.
 */
#include "platform/sound/SoundManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "platform/core/Clock.h"
#include "platform/core/PlatformLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/sound/OggVorbisInfo.h"
#include "platform/sound/SoundMixer.h"

namespace zolkavra::platform {

namespace {

struct Sound {
    std::string name;
    std::string file;
    double lengthMs = 0;  // 0 when the file does not tell: a sound played once ends at once
};

// A node of the group tree. Children are held by pointer, so a group's address stays the same as
// siblings are added; parent links and instances rely on that.
struct Group {
    std::string name;
    std::string path;
    Group* parent = nullptr;
    bool muted = false;
    // Held by value, so adding a sound can move the others. Instances therefore copy the name,
    // file and length instead of pointing here.
    std::vector<Sound> sounds;
    std::vector<std::unique_ptr<Group>> children;

    Group* child(const std::string& n) const {
        for (auto& c : children)
            if (c->name == n) return c.get();
        return nullptr;
    }
    Sound* sound(const std::string& n) {
        for (auto& s : sounds)
            if (s.name == n) return &s;
        return nullptr;
    }
    // A group counts as within itself, so stopping a group also stops its own sounds.
    bool within(const Group* ancestor) const {
        for (const Group* g = this; g; g = g->parent)
            if (g == ancestor) return true;
        return false;
    }
    // A mute anywhere above is enough; clearing this group's own flag does not lift a parent's.
    bool silenced() const {
        for (const Group* g = this; g; g = g->parent)
            if (g->muted) return true;
        return false;
    }
};

// The start is a time on the sound clock, so a fade stands still during a pause like the sound it
// belongs to.
struct Fade {
    double from = 0, to = 0, start = 0, ms = 0;
    bool stopAtEnd = false;
};

// One playing (or delayed) start of a sound. Times are on the sound clock, which stands
// still while sounds are paused.
struct Instance {
    Group* group = nullptr;
    std::string name;
    std::string file;
    double lengthMs = 0;
    bool loop = false;
    double volume = 1;
    double startAt = 0;
    // Stays false while the delay runs; such an instance can be stopped or faded but is not
    // counted as playing.
    bool started = false;
    bool ended = false;
    // Below 0 when no mixer channel is held; advance() then ends a sound played once by its
    // length.
    int channel = -1;
    double deviceVolume = -1;  // what the channel was last given
    std::optional<Fade> fade;
};

struct State {
    Group root;
    std::vector<Instance> instances;
    double master = 1;
    bool paused = false;
    double pausedSince = 0;
    // The sum of all finished pauses, which soundNow() takes off the runtime clock.
    double pausedTotal = 0;
    bool stepPosted = false;
    bool deviceWarned = false;
    // Seeded at random, so picks differ between runs until setSeed() is called.
    std::mt19937_64 rng{std::random_device{}()};
    std::vector<SoundCall> calls;
};

State& state() {
    static State s;
    return s;
}

void record(std::string op, Value args = Value::object()) { state().calls.push_back({std::move(op), std::move(args)}); }

// Time without the pauses. Paused at 3000 ms it keeps giving 3000; resumed at 5000, resumeAll()
// adds 2000 to the total and the clock goes on from 5000 - 2000 = 3000 without a jump.
double soundNow() {
    auto& s = state();
    return (s.paused ? s.pausedSince : clock().runtimeMs()) - s.pausedTotal;
}

double unitVolume(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }  // NaN gives 0

// Empty parts are dropped: "a//b/" gives "a" and "b", and an empty path gives no parts, which
// findGroup() takes as the root.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Without create, the first missing part gives null and the tree is left alone. With it, missing
// groups are made on the way down and the result is never null.
Group* findGroup(const std::string& path, bool create) {
    Group* g = &state().root;
    for (auto& part : splitPath(path)) {
        Group* next = g->child(part);
        if (!next) {
            if (!create) return nullptr;
            auto made = std::make_unique<Group>();
            made->name = part;
            made->path = g->path.empty() ? part : g->path + "/" + part;
            made->parent = g;
            next = made.get();
            g->children.push_back(std::move(made));
        }
        g = next;
    }
    return g;
}

// The group is the one that holds the sound, which may lie below the one asked for. Instances are
// stored and matched by it, so a sound started through a parent group is also found through its
// own.
struct Found {
    Group* group = nullptr;
    Sound* sound = nullptr;
};

// The group's own sound of that name first, then the first one found below it.
Found findSound(Group* g, const std::string& name) {
    if (Sound* s = g->sound(name)) return {g, s};
    for (auto& c : g->children)
        if (Found f = findSound(c.get(), name); f.sound) return f;
    return {};
}

Found resolve(const std::string& group, const std::string& name) {
    Group* g = findGroup(group, false);
    return g ? findSound(g, name) : Found{};
}

// The instance's volume times the master, so 0.5 at a master of 0.8 gives 0.4. A pause is not
// counted here; audibleVolumeOf() adds that.
double audible(const Instance& i) {
    auto& s = state();
    if (i.group->silenced()) return 0;
    return i.volume * s.master;
}

// With the device closed the instance keeps channel -1 and runs on in the model alone. It must
// already be in the instances list, as the loop below tells it from the others by address.
void startOnDevice(Instance& i) {
    if (!SoundMixer::isOpen()) return;
    i.deviceVolume = audible(i);
    // A loop may be started during a pause, so the mixer is told of the pause along with the
    // start.
    i.channel = SoundMixer::play(i.file, i.loop, i.deviceVolume, state().paused);
    if (i.channel < 0) return;
    // The channel was free: whatever still claimed it had ended.
    for (auto& other : state().instances)
        if (&other != &i && other.channel == i.channel) {
            other.channel = -1;
            other.ended = true;
        }
}

// Leaves the ended flag to the caller: closeDevice() takes the channel away from instances that go
// on in the model.
void endOnDevice(Instance& i) {
    SoundMixer::halt(i.channel);
    i.channel = -1;
}

// Brings every instance to the sound clock's time: delayed starts, fades, ends.
void advance() {
    auto& s = state();
    const double now = soundNow();
    // Instances are only marked as ended inside the loop and erased after it, because
    // startOnDevice() walks the same list and the references must hold.
    for (auto& i : s.instances) {
        if (i.ended) continue;
        if (!i.started) {
            if (now < i.startAt) continue;
            i.started = true;
            startOnDevice(i);
        }
        if (i.fade) {
            const Fade& f = *i.fade;
            // The share of the fade that is done. From 1 to 0 over 400 ms, after 100 ms it is 0.25
            // and the volume 0.75. A fade without length is done at once.
            const double p = f.ms > 0 ? std::clamp((now - f.start) / f.ms, 0.0, 1.0) : 1.0;
            i.volume = f.from + (f.to - f.from) * p;
            if (p >= 1) {
                // Sets the exact target, free of rounding from the sum above.
                i.volume = f.to;
                // Read before the reset, which destroys the fade that f refers to.
                const bool stopNow = f.stopAtEnd;
                i.fade.reset();
                if (stopNow) i.ended = true;
            }
        }
        if (!i.loop && !i.ended) {
            // A held channel decides by what the mixer reports; otherwise the length does. A sound
            // of 1500 ms started at 200 then ends at 1700. Loops skip this and run until they are
            // stopped, faded out or lose their channel.
            if (i.channel >= 0) i.ended = !SoundMixer::playing(i.channel);
            else i.ended = now >= i.startAt + i.lengthMs;
        }
        if (i.ended) {
            endOnDevice(i);
        } else if (i.channel >= 0 && audible(i) != i.deviceVolume) {
            // This one comparison carries fades, mutes and master changes to the device, and
            // leaves the mixer alone while nothing changed.
            i.deviceVolume = audible(i);
            SoundMixer::setVolume(i.channel, i.deviceVolume);
        }
    }
    std::erase_if(s.instances, [](const Instance& i) { return i.ended; });
}

// Sounds that merely play need no frames of their own, as the next call to advance() notices their
// end.
bool timed() {
    for (auto& i : state().instances)
        if (!i.started || i.fade) return true;
    return false;
}

// Fades and delayed starts need a step each frame; the runtime runs posted work once a frame.
void scheduleStep() {
    auto& s = state();
    // At most one step waits at a time. During a pause the sound clock stands still, so none is
    // posted and resumeAll() starts the chain again.
    if (s.stepPosted || s.paused || !timed()) return;
    s.stepPosted = true;
    Runtime::get().post([] {
        // Cleared first, or the update below could not post the step for the next frame.
        state().stepPosted = false;
        SoundManager::update();
    });
}

// Takes delayed instances as well as started ones, unless the test given leaves them out.
void stopWhere(const std::function<bool(const Instance&)>& which) {
    for (auto& i : state().instances)
        if (which(i)) {
            i.ended = true;
            endOnDevice(i);
        }
    std::erase_if(state().instances, [](const Instance& i) { return i.ended; });
}

// Instances are kept in the order they were asked for, so the last match is the newest. The
// pointer holds only until the list changes.
const Instance* newestPlaying(const Found& f) {
    const Instance* newest = nullptr;
    for (auto& i : state().instances)
        if (i.started && i.group == f.group && i.name == f.sound->name) newest = &i;
    return newest;
}

// Starts a resolved sound; the result word for the record.
std::string start(const Found& f, double volume, bool loop, double delayMs) {
    auto& s = state();
    // Sounds played once are refused while muted or paused. Loops are taken in anyway, so that
    // they are heard once the mute or pause ends.
    if (!loop && f.group->silenced()) return "muted";
    if (!loop && s.paused) return "paused";
    Instance i;
    i.group = f.group;
    i.name = f.sound->name;
    i.file = f.sound->file;
    i.lengthMs = f.sound->lengthMs;
    i.loop = loop;
    i.volume = unitVolume(volume);
    // A negative delay or NaN counts as none.
    i.startAt = soundNow() + (delayMs > 0 ? delayMs : 0);
    s.instances.push_back(std::move(i));
    // Starts an undelayed sound within this call. With no device and no known length it also ends
    // here, and the result is still "played".
    advance();
    scheduleStep();
    return "played";
}

// Dots and slashes are refused, so the name stays one plain file name in the sounds folder. The
// character is taken as unsigned because isalnum() is not defined for negative values.
bool plainAssetName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

}  // namespace

void SoundManager::addGroup(const std::string& path) {
    findGroup(path, true);
    record("addGroup", {{"group", path}});
}

bool SoundManager::hasGroup(const std::string& path) { return findGroup(path, false) != nullptr; }

std::vector<std::string> SoundManager::subGroups(const std::string& path) {
    std::vector<std::string> names;
    if (Group* g = findGroup(path, false))
        for (auto& c : g->children) names.push_back(c->name);
    return names;
}

std::vector<std::string> SoundManager::soundNames(const std::string& path) {
    std::vector<std::string> names;
    if (Group* g = findGroup(path, false))
        for (auto& s : g->sounds) names.push_back(s.name);
    return names;
}

bool SoundManager::registerSound(const std::string& group, const std::string& name, const std::string& file) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as not found instead of throwing.
    // A failed registration is recorded but makes no group.
    const bool found = !name.empty() && !file.empty() && std::filesystem::is_regular_file(file, ec);
    record("register", {{"group", group}, {"name", name}, {"file", file}, {"found", found}});
    if (!found) return false;
    Group* g = findGroup(group, true);
    Sound sound{name, file, 0};
    // A file that cannot be read as Ogg Vorbis is still registered, with its length left at 0.
    if (auto info = OggVorbisInfo::read(file)) sound.lengthMs = info->durationMs();
    // Replacing in place keeps the name unique within the group. Instances already playing keep
    // the file they started with.
    if (Sound* old = g->sound(name)) *old = std::move(sound);
    else g->sounds.push_back(std::move(sound));
    return true;
}

bool SoundManager::hasSound(const std::string& group, const std::string& name) {
    return resolve(group, name).sound != nullptr;
}

// Maps "sound.click" to "sounds/click.ogg" under the packaged folder, and a name of another form
// to an empty string. Whether the file exists is not looked at.
std::string SoundManager::packagedSoundFile(const std::string& assetName) {
    const std::string prefix = "sound.";
    if (assetName.rfind(prefix, 0) != 0) return "";
    const std::string name = assetName.substr(prefix.size());
    if (!plainAssetName(name)) return "";
    return Runtime::get().packagedDir + "/sounds/" + name + ".ogg";
}

bool SoundManager::play(const std::string& group, const std::string& name, double volume, bool loop,
                        double delayMs) {
    advance();
    Found f = resolve(group, name);
    const std::string result = f.sound ? start(f, volume, loop, delayMs) : "unknown";
    // Recorded after the attempt so that the result is known; volume and delay are written as they
    // were applied, not as they were passed.
    record("play", {{"group", group},
                    {"name", name},
                    {"volume", unitVolume(volume)},
                    {"loop", loop},
                    {"delay", delayMs > 0 ? delayMs : 0},
                    {"result", result}});
    return result == "played";
}

std::optional<std::string> SoundManager::playRandom(const std::string& group, double volume) {
    advance();
    Group* g = findGroup(group, false);
    std::string result = g ? "empty" : "unknown";
    std::optional<std::string> picked;
    if (g && !g->sounds.empty()) {
        // Picks among the group's own sounds, not those of groups below it. The upper bound is
        // inclusive, hence the - 1, and the check above keeps it from wrapping on an empty list.
        std::uniform_int_distribution<std::size_t> pick(0, g->sounds.size() - 1);
        Sound& s = g->sounds[pick(state().rng)];
        result = start({g, &s}, volume, false, 0);
        // A pick refused by a mute or pause is recorded with a null name, and the caller gets
        // nothing.
        if (result == "played") picked = s.name;
    }
    record("playRandom", {{"group", group},
                          {"volume", unitVolume(volume)},
                          {"name", picked ? Value(*picked) : Value(nullptr)},
                          {"result", result}});
    return picked;
}

bool SoundManager::fade(const std::string& group, const std::string& name, double volume, double ms,
                        bool stopAtEnd) {
    advance();
    Found f = resolve(group, name);
    std::string result = f.sound ? "notPlaying" : "unknown";
    if (f.sound) {
        const double now = soundNow();
        for (auto& i : state().instances) {
            if (i.group != f.group || i.name != f.sound->name) continue;
            // Starts from the current volume, which advance() has just brought up to date, so
            // replacing a running fade makes no jump. For a delayed instance the fade begins with
            // the sound: asked at 100 for a start at 300, it runs from 300.
            i.fade = Fade{i.volume, unitVolume(volume), std::max(now, i.startAt), ms > 0 ? ms : 0, stopAtEnd};
            result = "faded";
        }
    }
    record("fade", {{"group", group},
                    {"name", name},
                    {"volume", unitVolume(volume)},
                    {"ms", ms > 0 ? ms : 0},
                    {"stopAtEnd", stopAtEnd},
                    {"result", result}});
    // Applies a fade without length right away to instances that have started.
    advance();
    scheduleStep();
    return result == "faded";
}

void SoundManager::stop(const std::string& group, const std::string& name) {
    advance();
    Found f = resolve(group, name);
    // Ends all instances of the sound. The recorded result tells whether the sound is known, not
    // whether one was playing.
    if (f.sound)
        stopWhere([&](const Instance& i) { return i.group == f.group && i.name == f.sound->name; });
    record("stop", {{"group", group}, {"name", name}, {"result", f.sound ? "stopped" : "unknown"}});
}

void SoundManager::stopGroup(const std::string& group) {
    advance();
    Group* g = findGroup(group, false);
    if (g) stopWhere([&](const Instance& i) { return i.group->within(g); });
    record("stopGroup", {{"group", group}, {"result", g ? "stopped" : "unknown"}});
}

void SoundManager::stopAll() {
    stopWhere([](const Instance&) { return true; });
    record("stopAll");
}

void SoundManager::setMuted(const std::string& group, bool muted) {
    // Makes the group if needed, so a mute can be set before its sounds are registered. Sounds
    // already playing run on at volume 0 and come back when it is lifted.
    findGroup(group, true)->muted = muted;
    record("setMuted", {{"group", group}, {"muted", muted}});
    advance();
}

bool SoundManager::isMuted(const std::string& group) {
    Group* g = findGroup(group, false);
    return g && g->muted;
}

bool SoundManager::isSilenced(const std::string& group) {
    // A group not made yet is silenced when the nearest group above it that exists is.
    Group* g = &state().root;
    // Checks each group before going down, so a mute high in the tree answers even if the rest of
    // the path does not exist.
    for (auto& part : splitPath(group)) {
        if (g->muted) return true;
        Group* next = g->child(part);
        if (!next) return false;
        g = next;
    }
    return g->muted;
}

void SoundManager::pauseAll() {
    auto& s = state();
    record("pauseAll");
    if (s.paused) return;
    // Must come before the flag is set, so that fades and delayed starts due by now are settled
    // before the clock stops.
    advance();
    s.pausedSince = clock().runtimeMs();
    s.paused = true;
    SoundMixer::pauseAll();
}

void SoundManager::resumeAll() {
    auto& s = state();
    record("resumeAll");
    if (!s.paused) return;
    // Counts the pause before clearing the flag; soundNow() needs both changes to go on from where
    // it stopped.
    s.pausedTotal += clock().runtimeMs() - s.pausedSince;
    s.paused = false;
    SoundMixer::resumeAll();
    advance();
    scheduleStep();
}

bool SoundManager::isPaused() { return state().paused; }

void SoundManager::setMasterVolume(double volume) {
    state().master = unitVolume(volume);
    record("setMasterVolume", {{"volume", state().master}});
    advance();
}

double SoundManager::masterVolume() { return state().master; }

bool SoundManager::isPlaying(const std::string& group, const std::string& name) {
    return playingCount(group, name) > 0;
}

// Delayed instances are left out until they start, and a sound that has just ended is dropped by
// advance() first.
int SoundManager::playingCount(const std::string& group, const std::string& name) {
    advance();
    Found f = resolve(group, name);
    if (!f.sound) return 0;
    return static_cast<int>(std::count_if(state().instances.begin(), state().instances.end(), [&](const Instance& i) {
        return i.started && i.group == f.group && i.name == f.sound->name;
    }));
}

// The newest instance's own volume, with mutes and the master left out; nothing when none has
// started.
std::optional<double> SoundManager::volumeOf(const std::string& group, const std::string& name) {
    advance();
    Found f = resolve(group, name);
    const Instance* i = f.sound ? newestPlaying(f) : nullptr;
    if (!i) return std::nullopt;
    return i->volume;
}

std::optional<double> SoundManager::audibleVolumeOf(const std::string& group, const std::string& name) {
    advance();
    Found f = resolve(group, name);
    const Instance* i = f.sound ? newestPlaying(f) : nullptr;
    if (!i) return std::nullopt;
    return state().paused ? 0 : audible(*i);
}

// The same seed makes playRandom() repeat its picks, provided the groups hold the same sounds in
// the same order.
void SoundManager::setSeed(std::uint64_t seed) { state().rng.seed(seed); }

bool SoundManager::openDevice() {
    auto& s = state();
    std::string error;
    const bool wasOpen = SoundMixer::isOpen();
    const bool ok = SoundMixer::open(error);
    record("openDevice", {{"result", ok}});
    if (!ok) {
        // Warns once, however often opening fails; the calls still record each failure.
        if (!s.deviceWarned) platformWarning("[SoundManager] no audio device (" + error + "): sounds stay silent");
        s.deviceWarned = true;
        return false;
    }
    if (!wasOpen) {
        // Loops that already play in the model are heard from here on.
        advance();
        // Sounds played once that began without a device are left silent and end by their length,
        // since startOnDevice() has no position to resume from.
        for (auto& i : s.instances)
            if (i.started && i.loop) startOnDevice(i);
    }
    return true;
}

bool SoundManager::deviceOpen() { return SoundMixer::isOpen(); }

void SoundManager::closeDevice() {
    // Instances stay in the list without a channel: loops can be heard again after openDevice(),
    // the others end by their length.
    for (auto& i : state().instances) endOnDevice(i);
    SoundMixer::close();
    record("closeDevice");
}

// The posted step lands here and posts the next one while a fade or delay remains, so the chain
// ends by itself.
void SoundManager::update() {
    advance();
    scheduleStep();
}

const std::vector<SoundCall>& SoundManager::calls() { return state().calls; }

void SoundManager::clearCalls() { state().calls.clear(); }

}  // namespace zolkavra::platform
