#pragma once
// Steps frames 1 ms apart on the stage until `done` holds, waiting on the network between
// frames; false when `realMs` of real time passed first. Tests against local servers wait
// this way, never by sleeping a fixed time.
#include <chrono>
#include <functional>

#include "platform/net/HttpLoader.h"
#include "platform/display/Stage.h"

namespace zolkavra::test {

inline bool stepUntil(platform::Stage& stage, const std::function<bool()>& done, double realMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::waitHttp(20);
        stage.advance(1);
    }
    return true;
}

}  // namespace zolkavra::test
