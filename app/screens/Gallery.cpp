/*
 * Draws gallery scenes to PNG files, with a separate forked process for each pair of scene and
 * language, so that a crash or a hang costs one picture and not the run. The command line becomes
 * an Options, which filters the scenes into a list of Job entries; the parent then keeps up to
 * `jobs` children alive and collects them as they end. A child reports back through its exit
 * status alone, and the parent turns these into a count of failures. The process exits with 0 when
 * all went well, 1 when drawing or the output directory failed, and 2 for bad options, scene
 * faults or an empty selection.
 */
#include "screens/Gallery.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/PngWriter.h"
#include "screens/SceneRun.h"
#include "screens/Scenes.h"

namespace zolkavra::screens {

namespace {

// A scene that is still drawing after this long is stuck: its process is ended.
constexpr unsigned SCENE_SECONDS = 60;

struct Options {
    std::string out = "build/screens";
    std::vector<std::string> only;
    std::vector<std::string> languages = SceneRun::languages();
    // hardware_concurrency() may return 0 when the count is unknown. The floor of 1 matters: with
    // a limit of 0 the loop in main would spin without starting a job.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    bool list = false;
};

struct Job {
    // Borrowed from Scenes::all(), not owned, so the scene has to outlive the job.
    const Scene* scene;
    std::string language;
    std::string label() const { return scene->name + "." + language; }
};

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: zolkavra-screens [options]\n"
                 "  --out DIR      where the PNG files go (default build/screens): DIR/<scene>.<language>.png\n"
                 "  --only TEXT    only the scenes whose name holds TEXT (may be given again: any of them)\n"
                 "  --lang en|fa   only this language (default both)\n"
                 "  --jobs N       scenes drawn at the same time (default: one per processor)\n"
                 "  --list         print the names of the scenes and stop\n");
}

// 0 to go on, else the exit code.
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves i past it, so the loop does not read it as an
        // option. Whatever follows is taken, even text that starts with a dash.
        auto value = [&]() -> const char* {
            if (i + 1 < argc) return argv[++i];
            std::fprintf(stderr, "zolkavra-screens: %s needs a value\n", a.c_str());
            return nullptr;
        };
        const char* v = nullptr;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return -1;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--out") {
            if (!(v = value())) return 2;
            o.out = v;
        } else if (a == "--only") {
            if (!(v = value())) return 2;
            o.only.push_back(v);
        } else if (a == "--lang") {
            if (!(v = value())) return 2;
            const auto& known = SceneRun::languages();
            if (std::find(known.begin(), known.end(), v) == known.end()) {
                std::fprintf(stderr, "zolkavra-screens: --lang takes en or fa, not %s\n", v);
                return 2;
            }
            // Replaces the whole list, so the last --lang wins, whereas repeated --only options
            // add up.
            o.languages = {v};
        } else if (a == "--jobs") {
            if (!(v = value())) return 2;
            // Text without a leading number gives 0 and is turned down by the range check.
            const long n = std::atol(v);
            if (n < 1 || n > 256) {
                std::fprintf(stderr, "zolkavra-screens: --jobs takes a number from 1 to 256\n");
                return 2;
            }
            o.jobs = static_cast<unsigned>(n);
        } else {
            std::fprintf(stderr, "zolkavra-screens: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    return 0;
}

// A case-sensitive substring match: "chat-lines" picks chat-lines-off as well.
bool selected(const Scene& scene, const Options& o) {
    if (o.only.empty()) return true;
    for (const auto& part : o.only)
        if (scene.name.find(part) != std::string::npos) return true;
    return false;
}

// Runs in the child process: its exit code.
int drawOne(const Job& job, const std::string& out) {
    try {
        SceneRun run(*job.scene, job.language);
        // Errors noted during the run are printed but do not fail the scene; its picture is still
        // written.
        for (const auto& line : run.errors()) std::fprintf(stderr, "%s: %s\n", job.label().c_str(), line.c_str());
        const std::string path = (std::filesystem::path(out) / run.fileName()).string();
        std::string error;
        if (!platform::PngWriter::write(run.image(), path, &error)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", job.label().c_str(), path.c_str(), error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: the scene failed: %s\n", job.label().c_str(), e.what());
        return 1;
    }
}

pid_t start(const Job& job, const std::string& out) {
    // Text still buffered at the fork would be copied into the child and printed a second time by
    // its own flush.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    // Returns in the parent, with the child's id or with -1 when the fork failed; only the child
    // goes on.
    if (pid != 0) return pid;
    // Set after the fork because a child does not inherit a pending alarm. Unhandled, SIGALRM ends
    // the process, which ended() then recognises.
    alarm(SCENE_SECONDS);
    const int code = drawOne(job, out);
    // _exit does not flush stdio buffers, so messages and the printed path would be lost without
    // this.
    std::fflush(stdout);
    std::fflush(stderr);
    // Straight out: the app's static services are not taken down one by one.
    _exit(code);
}

// Whether the process ended well; reports it when not.
bool ended(const Job& job, int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFSIGNALED(status))
        std::fprintf(stderr, "zolkavra-screens: %s: ended by signal %d%s\n", job.label().c_str(), WTERMSIG(status),
                     WTERMSIG(status) == SIGALRM ? " (still drawing after a minute)" : "");
    // A nonzero exit code adds no message, as drawOne has already printed the reason.
    return false;
}

}  // namespace

int Gallery::main(int argc, char** argv) {
    Options o;
    // --help gives -1, which becomes a successful exit.
    if (int code = parse(argc, argv, o)) return code < 0 ? 0 : code;

    if (auto faults = Scenes::faults(); !faults.empty()) {
        for (const auto& f : faults) std::fprintf(stderr, "zolkavra-screens: %s\n", f.c_str());
        return 2;
    }
    std::vector<Job> jobs;
    for (const Scene* scene : Scenes::all())
        if (selected(*scene, o))
            for (const auto& language : o.languages) jobs.push_back({scene, language});
    if (jobs.empty()) {
        std::fprintf(stderr, "zolkavra-screens: no scene matches\n");
        return 2;
    }
    if (o.list) {
        for (const Scene* scene : Scenes::all())
            if (selected(*scene, o)) std::printf("%s\n", scene->name.c_str());
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec) {
        std::fprintf(stderr, "zolkavra-screens: cannot make %s: %s\n", o.out.c_str(), ec.message().c_str());
        return 1;
    }

    const auto began = std::chrono::steady_clock::now();
    std::map<pid_t, const Job*> running;
    std::size_t next = 0, failed = 0;
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && running.size() < o.jobs) {
            const pid_t pid = start(jobs[next], o.out);
            if (pid < 0) {
                std::fprintf(stderr, "zolkavra-screens: %s: cannot start a process\n", jobs[next].label().c_str());
                ++failed;
            } else {
                // Points into `jobs`, which must not grow or be reordered from here on.
                running[pid] = &jobs[next];
            }
            ++next;
        }
        // Reached with nothing running only when the last jobs could not be started; the outer
        // loop then ends instead of waiting for a child.
        if (running.empty()) continue;
        int status = 0;
        // Blocks until any child ends, whichever is first, and the next pass refills its place:
        // with 10 jobs and a limit of 4, four start at once and the other six follow one by one.
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) break;
        auto it = running.find(pid);
        if (it == running.end()) continue;
        if (!ended(*it->second, status)) ++failed;
        running.erase(it);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (failed) {
        std::fprintf(stderr, "zolkavra-screens: %zu of %zu screens failed\n", failed, jobs.size());
        return 1;
    }
    std::printf("zolkavra-screens: %zu screen%s in %s (%.1f s)\n", jobs.size(), jobs.size() == 1 ? "" : "s", o.out.c_str(),
                seconds);
    return 0;
}

}  // namespace zolkavra::screens
