#pragma once
// What the login and the account APIs need of the player state, in one place: the load
// after a login, the refresh after an account link, and the signal of every update.
#include <functional>
#include <string>

#include "platform/core/Fn.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class PlayerLink {
public:
    using Load = std::function<void(int userId, Fn<void()> onSuccess, Fn<void(const std::string& code)> onError)>;
    using Update = std::function<void(const Value& filters, Fn<void()> callback)>;

    // Unset until the player state is part of the app: the load then succeeds at once.
    static inline Load load;
    static inline Update update;
    static inline Signal<> updated;

    static void loadPlayer(int userId, Fn<void()> onSuccess, Fn<void(const std::string& code)> onError) {
        if (load) load(userId, std::move(onSuccess), std::move(onError));
        else if (onSuccess) onSuccess();
    }
    static void updatePlayer(const Value& filters, Fn<void()> callback) {
        if (update) update(filters, std::move(callback));
    }
};

}  // namespace zolkavra
