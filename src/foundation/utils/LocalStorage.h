#pragma once
// The app's persistent options: global options under their keys, and one option
// record per user under "users" ("u" + user id), the current user named by the
// global option "userId". Every write or delete is saved at once.
//
// Reads hand back a copy of the stored value: a caller that changes a returned
// record or list writes it back with the setter.
#include <string>

#include "platform/core/Value.h"

namespace zolkavra {

class LocalStorage {
public:
    // Opens the store `id` in the user's data folder; only the first call counts.
    static void setup(const std::string& id);
    static bool isReady();

    // An absent or null value gives the default; 0, false and "" are returned as stored.
    static Value getGlobalOption(const std::string& key, const Value& defaultValue = nullptr);
    static void setGlobalOption(const std::string& key, const Value& value);
    static void deleteGlobalOption(const std::string& key);

    // The same on the current user's record; nothing happens while there is no current user.
    static Value getUserOption(const std::string& key, const Value& defaultValue = nullptr);
    static void setUserOption(const std::string& key, const Value& value);
    static void deleteUserOption(const std::string& key);

    // The global option "userId"; 0 means no user.
    static int currentUserId();
    static void setCurrentUserId(int id);

    // Writes what is not yet on disk. `immediate` has no effect: every write is immediate.
    static void flushData(bool immediate = false);
    // Removes every key, global and per user, and saves.
    static void reset();
    // The whole store as one JSON text in the log at level Debug, without the device id.
    static void dump();
};

}  // namespace zolkavra
