/*
 * Plays sound files on SDL_mixer channels and measures how long files last once decoded. One
 * process-wide state holds the open flag and a cache of decoded chunks, which play() fills and
 * close() frees. Until open() has succeeded, playing gives -1 and the channel calls do nothing;
 * only the length measuring works without it. The channel number from play() is the caller's
 * handle for later volume, halt and query calls.
 */
#include "platform/sound/SoundMixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace zolkavra::platform {

namespace {

constexpr int CHANNELS = 32;

struct State {
    bool open = false;
    std::map<std::string, Mix_Chunk*> chunks;
};

State& state() {
    static State s;
    return s;
}

// The negated test also sends NaN to 0. Values above 1 are capped, so with SDL_mixer's maximum of
// 128, 0.5 gives 64 and 3.0 gives 128.
int toMixVolume(double volume) {
    if (!(volume > 0)) return 0;
    return static_cast<int>(std::lround(std::min(volume, 1.0) * MIX_MAX_VOLUME));
}

Mix_Chunk* chunkOf(const std::string& file) {
    auto& s = state();
    auto it = s.chunks.find(file);
    if (it != s.chunks.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(file.c_str());
    // A file that does not decode stays null, so it is tried once only.
    s.chunks[file] = c;
    return c;
}

// The length of a chunk decoded into the output format that is open.
double chunkLengthMs(const Mix_Chunk* chunk) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels) || rate <= 0 || channels <= 0) return 0;
    // A frame is one sample for each output channel: 16-bit stereo takes 4 bytes, so 176400 bytes
    // at 44100 Hz are 44100 frames, or 1000 ms.
    const double frameBytes = channels * (SDL_AUDIO_BITSIZE(format) / 8.0);
    return chunk->alen / frameBytes * 1000.0 / rate;
}

}  // namespace

bool SoundMixer::open(std::string& error) {
    auto& s = state();
    if (s.open) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        error = Mix_GetError();
        // Balances the init above, since SDL counts the starts of a subsystem; a later open() then
        // begins afresh.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(CHANNELS);
    s.open = true;
    return true;
}

void SoundMixer::close() {
    auto& s = state();
    if (!s.open) return;
    // Channels read straight from the chunks, so they stop before the memory is freed.
    Mix_HaltChannel(-1);
    for (auto& [file, chunk] : s.chunks)
        if (chunk) Mix_FreeChunk(chunk);
    // The chunks are in the format of the output being closed and cannot serve another one.
    // Dropping the null entries also lets failed files be tried again after the next open().
    s.chunks.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.open = false;
}

bool SoundMixer::isOpen() { return state().open; }

int SoundMixer::play(const std::string& file, bool loop, double volume, bool paused) {
    if (!state().open) return -1;
    Mix_Chunk* chunk = chunkOf(file);
    if (!chunk) return -1;
    // Gives -1 when all channels are busy, so a new sound never cuts off one that is playing.
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) return -1;
    // The volume is set before the start, so the first samples are not heard too loud.
    Mix_Volume(channel, toMixVolume(volume));
    channel = Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
    if (channel >= 0 && paused) Mix_Pause(channel);
    return channel;
}

void SoundMixer::setVolume(int channel, double volume) {
    // SDL_mixer takes channel -1 as all channels, so the check keeps a failed play() result from
    // changing every sound.
    if (state().open && channel >= 0) Mix_Volume(channel, toMixVolume(volume));
}

void SoundMixer::halt(int channel) {
    if (state().open && channel >= 0) Mix_HaltChannel(channel);
}

bool SoundMixer::playing(int channel) { return state().open && channel >= 0 && Mix_Playing(channel) != 0; }

void SoundMixer::pauseAll() {
    if (state().open) Mix_Pause(-1);
}

void SoundMixer::resumeAll() {
    if (state().open) Mix_Resume(-1);
}

std::vector<std::optional<double>> SoundMixer::decodedLengthsMs(const std::vector<std::string>& files) {
    auto decodeAll = [&] {
        std::vector<std::optional<double>> lengths;
        for (auto& file : files) {
            // Loaded past the cache: under the dummy output the chunk has that output's format,
            // which must not reach play().
            Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
            lengths.push_back(chunk ? std::optional<double>(chunkLengthMs(chunk)) : std::nullopt);
            if (chunk) Mix_FreeChunk(chunk);
        }
        return lengths;
    };
    if (state().open) return decodeAll();
    // SDL picks its driver when the audio part starts: the dummy one consumes the mix
    // and plays nothing, which is all the decoder needs.
    std::vector<std::optional<double>> lengths(files.size());
    // The override priority wins even over a driver named in the environment.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // If the silent output cannot start, the result still has one empty entry per file, so indexes
    // match the input.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024) == 0) {
            lengths = decodeAll();
            Mix_CloseAudio();
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Without this a later open() would get the dummy driver too and stay silent.
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return lengths;
}

}  // namespace zolkavra::platform
