/*
 * Relays calls down to one link and that link's events up to the static signal.
 */
#include "classes/SFSManager.h"

#include <memory>

namespace zolkavra {

SFSLink& SFSManager::link() {
    static std::unique_ptr<SFSLink> one;
    if (!one) {
        one = std::make_unique<SFSLink>();
        // Subscribed only in the call that makes the link, so each event is relayed once;
        // listeners can join the static onEvent before any link exists.
        one->onEvent.add([](const std::string& command, const Value& params) { onEvent.dispatch(command, params); });
    }
    return *one;
}

void SFSManager::join(const Value& data) { link().join(data); }
bool SFSManager::rejoin() { return link().rejoin(); }
void SFSManager::sendEvent(const std::string& command, const Value& params) { link().sendEvent(command, params); }
void SFSManager::disconnect() { link().disconnect(); }
// Even a getter makes the link when none exists yet.
std::int64_t SFSManager::gameId() { return link().gameId(); }
std::int64_t SFSManager::lastGameId() { return link().lastGameId(); }
const Value& SFSManager::joinData() { return link().joinData(); }

}  // namespace zolkavra
