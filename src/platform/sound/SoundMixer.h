#pragma once
// The sound card through SDL_mixer, kept behind this small header: channels that play
// decoded files at a volume, and a decoder that runs without any sound output.
#include <optional>
#include <string>
#include <vector>

namespace zolkavra::platform {

class SoundMixer {
public:
    // Opens the default audio output; on failure `error` says why.
    static bool open(std::string& error);
    static void close();
    static bool isOpen();

    // Starts a file on a free channel at a volume from 0 to 1, paused when asked; the
    // channel, or -1 when the file cannot be decoded or every channel is busy.
    static int play(const std::string& file, bool loop, double volume, bool paused);
    static void setVolume(int channel, double volume);
    static void halt(int channel);
    // Paused channels count as playing.
    static bool playing(int channel);
    static void pauseAll();
    static void resumeAll();

    // Decodes each whole file with SDL_mixer, on SDL's silent "dummy" driver when no
    // output is open: its length in milliseconds, or nothing when it does not decode.
    static std::vector<std::optional<double>> decodedLengthsMs(const std::vector<std::string>& files);
};

}  // namespace zolkavra::platform
