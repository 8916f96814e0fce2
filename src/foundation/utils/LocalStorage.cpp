/*
 * Keeps the app's options in one process-wide key-value store, with a record per user nested under
 * a single top-level key. Reads and changes reach the store through openStore(), which gives null
 * until setup() has opened it; before that the getters return their default and the setters do
 * nothing. The per-user operations first resolve the current user from a global option, then use
 * userRecord() to read or editUserRecord() to change. Changes made through the setters and deletes
 * end in flushData().
 */
#include "LocalStorage.h"

#include <cmath>
#include <limits>
#include <memory>

#include "foundation/utils/Device.h"
#include "foundation/utils/JSONUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/store/KeyValueStore.h"

namespace zolkavra {

namespace {

constexpr const char* USERS = "users";
constexpr const char* USER_ID = "userId";
constexpr const char* DEVICE_ID = "deviceId";

// Built on first use, so it does not depend on the initialization order of other statics. The
// pointer stays empty until setup() fills it.
std::unique_ptr<platform::KeyValueStore>& store() {
    static std::unique_ptr<platform::KeyValueStore> s;
    return s;
}

platform::KeyValueStore* openStore() {
    auto& s = store();
    return s && s->isOpen() ? s.get() : nullptr;
}

std::string userKey(int id) { return "u" + std::to_string(id); }

// The current user's record, or null when there is none. Never creates anything.
const Value* userRecord() {
    auto* s = openStore();
    int id = LocalStorage::currentUserId();
    if (!s || id == 0) return nullptr;
    const Value* users = s->find(USERS);
    if (!users || !users->is_object()) return nullptr;
    auto it = users->find(userKey(id));
    return it != users->end() && it->is_object() ? &*it : nullptr;
}

// The current user's record for a change, made when missing (as is "users").
Value* editUserRecord() {
    auto* s = openStore();
    int id = LocalStorage::currentUserId();
    if (!s || id == 0) return nullptr;
    Value& users = s->edit(USERS);
    // A value of another type under this key is replaced by an empty record, since indexing by a
    // text key works only on a record or null.
    if (!users.is_object()) users = Value::object();
    Value& record = users[userKey(id)];
    if (!record.is_object()) record = Value::object();
    return &record;
}

Value orDefault(const Value* v, const Value& defaultValue) { return v && !v->is_null() ? *v : defaultValue; }

}  // namespace

void LocalStorage::setup(const std::string& id) {
    auto& s = store();
    if (s) return;
    s = std::make_unique<platform::KeyValueStore>();
    s->open(id);  // in memory only when the file cannot be used; the warning is in the log
    // Only a store without the key is seeded and written; existing user records are left as they
    // are.
    if (!s->find(USERS)) {
        s->set(USERS, Value::object());
        s->write();
    }
}

bool LocalStorage::isReady() { return openStore() != nullptr; }

Value LocalStorage::getGlobalOption(const std::string& key, const Value& defaultValue) {
    auto* s = openStore();
    return orDefault(s ? s->find(key) : nullptr, defaultValue);
}

void LocalStorage::setGlobalOption(const std::string& key, const Value& value) {
    auto* s = openStore();
    if (!s) return;
    s->set(key, value);
    flushData();
}

void LocalStorage::deleteGlobalOption(const std::string& key) {
    auto* s = openStore();
    if (!s) return;
    s->remove(key);
    flushData();
}

Value LocalStorage::getUserOption(const std::string& key, const Value& defaultValue) {
    const Value* record = userRecord();
    if (!record) return defaultValue;
    auto it = record->find(key);
    return orDefault(it != record->end() ? &*it : nullptr, defaultValue);
}

void LocalStorage::setUserOption(const std::string& key, const Value& value) {
    Value* record = editUserRecord();
    if (!record) return;
    (*record)[key] = value;
    flushData();
}

void LocalStorage::deleteUserOption(const std::string& key) {
    // Looks with the read-only lookup first, so deleting an option that is absent neither creates
    // a user record nor causes a write.
    const Value* current = userRecord();
    if (!current || !current->contains(key)) return;
    // Not null here: userRecord() has just succeeded with the same store and the same user id.
    Value* record = editUserRecord();
    record->erase(key);
    flushData();
}

int LocalStorage::currentUserId() {
    auto n = ValueUtil::number(getGlobalOption(USER_ID, 0));
    if (!n || !std::isfinite(*n)) return 0;
    double d = std::trunc(*n);
    // Converting a double outside the range of int is undefined, so such an id counts as no user:
    // 3e9 gives 0, while 7.9 has been truncated to 7 and passes.
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(d);
}

void LocalStorage::setCurrentUserId(int id) { setGlobalOption(USER_ID, id); }

void LocalStorage::flushData(bool /*immediate*/) {
    // A failed write stays pending in the store and goes with the next one.
    if (auto* s = openStore()) s->write();
}

void LocalStorage::reset() {
    auto* s = openStore();
    if (!s) return;
    // The current user's id goes too, so currentUserId() gives 0 and user options are ignored
    // until an id is set again. editUserRecord() then makes the users record anew.
    s->clear();
    flushData();
}

void LocalStorage::dump() {
    auto* s = openStore();
    // The device id stays out of the log, as everywhere else.
    Value root = s ? Device::withoutDeviceId(s->root()) : Value::object();
    // This erases from the local value only; the stored id stays. The record is encoded below
    // because Log writes an unencoded one as "[object Object]".
    root.erase(DEVICE_ID);
    Log::debug("[LocalStorage::dump]", JSONUtil::encode(root));
}

}  // namespace zolkavra
