#pragma once
// A virtual X display for one test: Xvfb on a display number it finds free itself
// (-displayfd), one screen whose memory it keeps in a file (-fbdir), so a test reads
// what the display server shows without any capture tool; and xdotool to send input
// through it as a user would.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace zolkavra::test {

// Pixels as 0xRRGGBB words, rows packed.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class VirtualDisplay {
public:
    // Starts the server; `error` tells why when it is not ready().
    VirtualDisplay(int width, int height) : dir_("zk-xvfb") {
        auto xvfb = findProgram("Xvfb");
        if (!xvfb) {
            error = "no Xvfb on PATH";
            return;
        }
        xdotool_ = findProgram("xdotool").value_or("");
        if (xdotool_.empty()) {
            error = "no xdotool on PATH";
            return;
        }
        int fd[2];
        if (::pipe2(fd, O_CLOEXEC) != 0) {
            error = "no pipe";
            return;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        server_.emplace(std::vector<std::string>{*xvfb, "-displayfd", std::to_string(fd[1]), "-screen", "0", screen,
                                                 "-fbdir", dir_.path(), "-nolisten", "tcp", "-noreset"},
                        std::vector<std::string>{}, fd[1]);
        ::close(fd[1]);
        // The number comes once the server takes connections.
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd entry{fd[0], POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) {
                if (!server_->running()) break;
                continue;
            }
            char c[16];
            const ssize_t n = ::read(fd[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<std::size_t>(n));
        }
        ::close(fd[0]);
        if (number.find('\n') == std::string::npos) {
            error = "Xvfb did not start: " + server_->output();
            server_.reset();
            return;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    bool ready() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    std::vector<std::string> env() const { return {"DISPLAY=" + display_}; }

    // Runs xdotool on this display; its output, or nothing when it failed.
    std::optional<std::string> xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), xdotool_);
        auto r = runToEnd(std::move(args), env(), std::chrono::seconds(5));
        if (r.status != 0) return std::nullopt;
        return r.output;
    }

    // A part of the screen as the server holds it; nothing when the memory file cannot
    // be read or is not 24-bit colour in 32-bit pixels.
    std::optional<RgbImage> capture(int x, int y, int width, int height) const {
        std::ifstream in(dir_.path() + "/Xvfb_screen0", std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file is an XWD image: a header of big-endian 32-bit fields.
        auto field = [&](std::size_t i) -> std::uint32_t {
            const auto* b = reinterpret_cast<const unsigned char*>(file.data()) + i * 4;
            return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        };
        if (file.size() < 100) return std::nullopt;
        const std::uint32_t headerSize = field(0), screenW = field(4), screenH = field(5), lsbFirst = field(7) == 0,
                            bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
        if (field(1) != 7 || bitsPerPixel != 32 || field(14) != 0xFF0000 || field(15) != 0xFF00 || field(16) != 0xFF)
            return std::nullopt;
        const std::size_t start = std::size_t(headerSize) + std::size_t(colours) * 12;
        if (x < 0 || y < 0 || width <= 0 || height <= 0 || std::uint32_t(x + width) > screenW ||
            std::uint32_t(y + height) > screenH || file.size() < start + std::size_t(bytesPerLine) * screenH)
            return std::nullopt;
        RgbImage img{width, height, {}};
        img.pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + start +
                                std::size_t(y + row) * bytesPerLine + std::size_t(x + col) * 4;
                const std::uint32_t v = lsbFirst ? (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                                                    std::uint32_t(p[1]) << 8 | p[0])
                                                 : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                                    std::uint32_t(p[2]) << 8 | p[3]);
                img.pixels.push_back(v & 0xFFFFFF);
            }
        }
        return img;
    }

    std::string error;

private:
    TempDir dir_;
    std::string xdotool_;
    std::optional<Subprocess> server_;
    std::string display_;
};

}  // namespace zolkavra::test
