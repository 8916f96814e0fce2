// The desktop launcher run as a child process: the screen size it accepts.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/PngWriter.h"
#include "support/TempDir.h"

extern char** environ;

namespace zolkavra {
namespace {

struct Launched {
    int status = -1;     // the exit status; -1 when it did not end in time or was killed
    std::string output;  // standard output and standard error
};

Launched launch(std::vector<std::string> args) {
    using clock = std::chrono::steady_clock;
    std::string exe = ZOLKAVRA_EXE;
    std::vector<char*> argv{exe.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Launched run;
    int out[2];
    if (::pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    const auto deadline = clock::now() + std::chrono::seconds(20);
    while (spawned) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        pollfd entry{out[0], POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) break;
        char chunk[512];
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;  // the launcher ended
        run.output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (!spawned) return run;
    // Its output has ended: it exits now, or is stopped at the deadline.
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Launcher, RefusesAScreenBeyondTheBitmapLimit) {
    test::TempDir dir("zk-launcher");
    struct Case {
        std::vector<std::string> size;
        std::string message;
    };
    const Case cases[] = {
        // Once an uncaught allocation failure.
        {{"--width", "100000", "--height", "100000"}, "a screen of 100000 by 100000 pixels is beyond the bitmap limit"},
        // Once no int at all: a PNG one pixel wide.
        {{"--width", "1e10"}, "a screen of 1e+10 by 960 pixels is beyond the bitmap limit"},
        {{"--height", "8192"}, "a screen of 540 by 8192 pixels is beyond"},
        {{"--width", "8191", "--height", "2049"}, "a screen of 8191 by 2049 pixels is beyond"},
        {{"--width", "nan"}, "--width takes a positive number"},
        {{"--height", "-inf"}, "--height takes a positive number"},
    };
    const std::string shot = dir.path() + "/shot.png";
    for (auto& c : cases) {
        auto args = c.size;
        for (const char* a : {"--frames", "1", "--headless", "--screenshot"}) args.push_back(a);
        args.push_back(shot);
        args.push_back("--data-dir");
        args.push_back(dir.path());
        Launched run = launch(args);
        EXPECT_EQ(run.status, 2) << c.message << "\n" << run.output;
        EXPECT_NE(run.output.find("zolkavra: " + c.message), std::string::npos) << run.output;
        EXPECT_FALSE(platform::PngWriter::read(shot)) << c.message << ": no screenshot";
    }

    // At the limit of a side, and a small screen, it runs and draws the screen.
    for (auto [w, h] : {std::pair{8191, 16}, std::pair{64, 48}}) {
        Launched run = launch({"--width", std::to_string(w), "--height", std::to_string(h), "--frames", "1", "--screenshot", shot,
                          "--data-dir", dir.path()});
        EXPECT_EQ(run.status, 0) << run.output;
        auto image = platform::PngWriter::read(shot);
        ASSERT_TRUE(image) << w << " x " << h;
        EXPECT_EQ(image->width(), w);
        EXPECT_EQ(image->height(), h);
    }
}

}  // namespace
}  // namespace zolkavra
