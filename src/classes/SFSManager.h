#pragma once
// The app's one way into and out of a match: the route "/play" joins through it, the match
// screen, the host panel and the tutorial listen to onEvent and send with sendEvent. It
// forwards to one SFSLink (classes/sfs/SFSLink.h) that speaks for the local player, made on
// first use and kept for the run.
#include <cstdint>
#include <string>

#include "classes/sfs/SFSLink.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class SFSManager {
public:
    static void join(const Value& data);
    static bool rejoin();
    static void sendEvent(const std::string& command, const Value& params = nullptr);
    static void disconnect();

    // The link's commands and local events: (command, params).
    static inline Signal<const std::string&, const Value&> onEvent;

    static std::int64_t gameId();
    // The current match, else the last of the run; what error reports carry.
    static std::int64_t lastGameId();
    static const Value& joinData();
    static SFSLink& link();
};

}  // namespace zolkavra
