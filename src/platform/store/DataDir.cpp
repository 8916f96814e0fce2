/*
 * Works out where the data folder is and creates it on demand. path() only looks, taking the first
 * source that gives an answer; ensure() takes that answer and makes the missing folders from the
 * top down, stopping at the first failure. Nothing is remembered between calls, so a changed
 * setting or environment counts from the next call on.
 */
#include "platform/store/DataDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime/Runtime.h"

namespace zolkavra::platform {

namespace {

std::string homeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // No HOME (a service or a cron job): ask the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, hence the fallback.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry is no error here: the call returns 0 and leaves found null.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// stat follows links, so a link to a folder counts as one.
bool isDir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p where every folder made here is 0700, whatever the umask.
bool makeDirs(const std::string& dir, std::string& error) {
    if (isDir(dir)) return true;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips the leading slash: "/a/b" gives "/a" first, then npos,
        // where substr takes the whole path and the loop ends.
        pos = dir.find('/', pos + 1);
        std::string part = dir.substr(0, pos);
        // Folders already there keep their mode.
        if (part.empty() || isDir(part)) continue;
        if (mkdir(part.c_str(), 0700) != 0) {
            // Another process may have made the folder since the check above, which is as good as
            // making it here.
            if (errno == EEXIST && isDir(part)) continue;
            error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
        if (chmod(part.c_str(), 0700) != 0) {
            error = "cannot make " + part + " private: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string DataDir::path() {
    const std::string& configured = Runtime::get().dataDir;
    if (!configured.empty()) return configured;
    // XDG base directories must be absolute; a relative one is ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/zolkavra";
    std::string home = homeDir();
    if (home.empty()) return {};
    return home + "/.local/share/zolkavra";
}

std::string DataDir::ensure(std::string* error) {
    std::string dir = path();
    std::string why;
    if (dir.empty()) why = "no home folder";
    else if (!makeDirs(dir, why)) dir.clear();
    // Written on success too, as an empty text, so no older message stays with the caller.
    if (error) *error = why;
    return dir;
}

}  // namespace zolkavra::platform
