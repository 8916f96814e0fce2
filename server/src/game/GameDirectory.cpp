/*
 * Keeps the game server's published address and the map from private code to game id behind one
 * mutex, hands out copies so that no reader holds the lock, and looks codes up exactly as given,
 * so typed text has to go through normalize() first.
 */
#include "GameDirectory.h"

#include <cctype>

namespace zolkavra::server::game {

std::string GameDirectory::normalize(std::string_view code) {
    std::string out(code);
    // The cast to unsigned char matters: toupper is undefined for the negative values that a char
    // beyond ASCII may have.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void GameDirectory::setAddress(std::optional<Json> address) {
    std::lock_guard lock(mutex_);
    address_ = std::move(address);
}

std::optional<Json> GameDirectory::address() const {
    std::lock_guard lock(mutex_);
    return address_;
}

void GameDirectory::openPrivate(const std::string& code, int gameId) {
    std::lock_guard lock(mutex_);
    privateGames_[code] = gameId;
}

void GameDirectory::closePrivate(const std::string& code) {
    std::lock_guard lock(mutex_);
    privateGames_.erase(code);
}

std::optional<int> GameDirectory::privateGame(std::string_view code) const {
    std::lock_guard lock(mutex_);
    const auto at = privateGames_.find(code);
    if (at == privateGames_.end()) return std::nullopt;
    return at->second;
}

void GameDirectory::clear() {
    std::lock_guard lock(mutex_);
    privateGames_.clear();
    address_.reset();
}

}  // namespace zolkavra::server::game
