#pragma once
// The user's data folder, where the app's stores live: the launcher's --data-dir
// (Runtime::dataDir) when set, else $XDG_DATA_HOME/zolkavra, else
// ~/.local/share/zolkavra.
#include <string>

namespace zolkavra::platform {

class DataDir {
public:
    // The folder as configured now; empty when no home folder can be found.
    static std::string path();
    // Makes sure the folder exists, creating it and missing parents private to the
    // user (0700). Gives the folder, or empty with the reason in `error`.
    static std::string ensure(std::string* error = nullptr);
};

}  // namespace zolkavra::platform
