#pragma once
// The local HTTP API of a gallery scene that needs a server. It lives as long as the
// scene's process, so the page still has it while the scene is drawn.
#include <stdexcept>

#include "HttpServer.h"

namespace zolkavra::screens {

inline server::HttpServer& localServer() {
    static server::HttpServer api;
    if (!api.running() && !api.start()) throw std::runtime_error("no local server: " + api.lastError());
    return api;
}

}  // namespace zolkavra::screens
