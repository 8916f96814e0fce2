#pragma once
// The script bridge to the web page that hosts the app when it runs in a browser: whether
// the page takes calls, and a call of one of its functions by name. This desktop runs in
// no page, so the bridge is unavailable unless a test or the launcher offers it; each call
// made while it is available is recorded.
#include <string>
#include <vector>

namespace zolkavra::platform {

class PageBridge {
public:
    struct PageCall {
        std::string function;
        std::vector<std::string> args;
    };

    static bool available();
    static void setAvailable(bool available);
    // Calls the page's function with the texts; nothing without a bridge.
    static void call(const std::string& function, const std::vector<std::string>& args = {});
    static const std::vector<PageCall>& calls();
};

}  // namespace zolkavra::platform
