#pragma once
// What the login and the account APIs need of the player state, in one place: the load
// after a login, the refresh after an account link, and the signal of every update.
#include <functional>
#include <string>

#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "platform/core/Fn.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class PlayerLink {
public:
    using Load = std::function<void(int userId, Fn<void()> onSuccess, Fn<void(const std::string& code)> onError)>;
    using Update = std::function<void(const Value& filters, Fn<void()> callback)>;

    // Tests may replace these to script the player state; unset, the player manager serves.
    static inline Load load;
    static inline Update update;
    static inline Signal<>& updated = Player::updated;

    static void loadPlayer(int userId, Fn<void()> onSuccess, Fn<void(const std::string& code)> onError) {
        if (load) load(userId, std::move(onSuccess), std::move(onError));
        else PlayerManager::load(userId, std::move(onSuccess), std::move(onError));
    }
    static void updatePlayer(const Value& filters, Fn<void()> callback) {
        if (update) update(filters, std::move(callback));
        else PlayerManager::update(filters, std::move(callback));
    }
};

}  // namespace zolkavra
