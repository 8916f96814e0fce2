#pragma once
// What the HTTP side needs to know of the game server: where it listens, and the private
// rooms that take players, by code. The game server's thread writes it, the HTTP workers
// read it; one lock.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ServerJson.h"

namespace zolkavra::server::game {

class GameDirectory {
public:
    // Codes are compared in upper case: the app sends what the player typed, upper-cased.
    static std::string normalize(std::string_view code);

    // {"host", "port", "altPort1", "altPort2"}; none while the game server is not running.
    void setAddress(std::optional<Json> address);
    std::optional<Json> address() const;

    void openPrivate(const std::string& code, int gameId);
    void closePrivate(const std::string& code);
    // The room of a code that still takes players.
    std::optional<int> privateGame(std::string_view code) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::optional<Json> address_;
    std::map<std::string, int, std::less<>> privateGames_;
};

}  // namespace zolkavra::server::game
