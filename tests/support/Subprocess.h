#pragma once
// A program run as a child process for a test: its standard output and error gathered
// as it runs, waited on with deadlines, and stopped (then killed) when the test is done.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zolkavra::test {

using Clock = std::chrono::steady_clock;

// The program's path on PATH, or nothing.
inline std::optional<std::string> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        auto p = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return std::nullopt;
}

class Subprocess {
public:
    // Starts `argv` with the environment plus `env` ("NAME=value" each, replacing a
    // variable of that name); `keepFd`, when given, stays open in the child.
    Subprocess(std::vector<std::string> argv, const std::vector<std::string>& env = {}, int keepFd = -1) {
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            bool replaced = false;
            for (auto& mine : env) replaced |= v.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
            if (!replaced) vars.push_back(v);
        }
        vars.insert(vars.end(), env.begin(), env.end());
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        if (keepFd >= 0) {
            // A dup2 onto itself clears close-on-exec in the child only.
            ::fcntl(keepFd, F_SETFD, FD_CLOEXEC);
            posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);
        }
        const bool spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (!spawned) {
            pid_ = -1;
            ::close(out[0]);
            return;
        }
        out_ = out[0];
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Subprocess() {
        stop(std::chrono::seconds(2));
        if (out_ >= 0) ::close(out_);
    }
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() {
        reap(false);
        return pid_ > 0 && !status_;
    }
    // Its exit status once it ended normally; -1 when a signal ended it.
    std::optional<int> status() {
        reap(false);
        return status_;
    }

    // What it wrote so far.
    const std::string& output() {
        drain(0);
        return output_;
    }

    // Reads its output until `done` holds or the deadline passes; true when it held.
    bool waitFor(const std::function<bool(const std::string& output)>& done, Clock::time_point deadline) {
        for (;;) {
            drain(0);
            if (done(output_)) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            if (out_ < 0 || closed_) {
                // No more output can come; it may still end.
                if (!running()) return done(output_);
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
            } else {
                drain(static_cast<int>(std::min<long long>(left, 50)));
            }
        }
    }
    bool waitForOutput(const std::string& text, Clock::time_point deadline) {
        return waitFor([&](const std::string& out) { return out.find(text) != std::string::npos; }, deadline);
    }
    // Waits for it to end by itself; true when it did before the deadline.
    bool waitForExit(Clock::time_point deadline) {
        while (running()) {
            if (Clock::now() >= deadline) return false;
            if (out_ < 0 || closed_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            else drain(10);
        }
        drain(0);
        return true;
    }

    // SIGTERM, then SIGKILL when it has not ended within `grace`.
    void stop(Clock::duration grace) {
        if (!running()) return;
        ::kill(pid_, SIGTERM);
        if (waitForExit(Clock::now() + grace)) return;
        ::kill(pid_, SIGKILL);
        reap(true);
    }

private:
    // Reads what is there, waiting up to `ms` for something to come.
    void drain(int ms) {
        if (out_ < 0 || closed_) return;
        pollfd entry{out_, POLLIN, 0};
        if (::poll(&entry, 1, ms) <= 0) return;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n > 0) {
                output_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) closed_ = true;
            break;
        }
    }
    void reap(bool block) {
        if (pid_ <= 0 || status_) return;
        int st = 0;
        if (::waitpid(pid_, &st, block ? 0 : WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool closed_ = false;
    std::optional<int> status_;
    std::string output_;
};

// Runs a program to its end, or kills it at the deadline; its status and output.
struct Finished {
    std::optional<int> status;  // none when it did not end in time
    std::string output;
};

inline Finished runToEnd(std::vector<std::string> argv, const std::vector<std::string>& env,
                         Clock::duration timeout) {
    Subprocess p(std::move(argv), env);
    Finished f;
    if (!p.started()) return f;
    if (p.waitForExit(Clock::now() + timeout)) f.status = p.status();
    f.output = p.output();
    return f;
}

}  // namespace zolkavra::test
