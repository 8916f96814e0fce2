#pragma once
// The platform's persistent key-value store: one SQLite file per store name in the
// data folder, holding a root record of typed values (JSON per top-level key).
//
// The root record lives in memory; write() saves only the top-level keys changed
// since the last successful write, in one transaction, so a process killed in the
// middle leaves the file as it was before or after that write. A file that is not
// one of our stores is set aside (renamed "<file>.corrupt-<epoch ms>") and a new
// store starts; the app never fails to start because of its store.
#include <cstdint>
#include <set>
#include <string>

#include "platform/core/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zolkavra::platform {

class KeyValueStore {
public:
    // Marks the file as ours (PRAGMA application_id, "ZKVS") and its layout (user_version).
    static constexpr std::int32_t APPLICATION_ID = 0x5A4B5653;
    static constexpr int SCHEMA_VERSION = 1;

    KeyValueStore() = default;
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Opens the store `name` in the data folder and loads it. True when the store is
    // backed by its file; false when it runs in memory only for this run (a rejected
    // name, no data folder, a file that cannot be opened), the reason reported as a
    // platform warning. Either way the store is usable afterwards. Closes first when open.
    // A file that this process cannot write (a read-only disk, folder or file) is opened
    // for reading: its values are there, and every write fails (isReadOnly()).
    bool open(const std::string& name);
    // Writes what is pending, then closes the file. The memory copy is dropped.
    void close();
    bool isOpen() const { return open_; }
    bool isPersistent() const { return db_ != nullptr; }
    bool isReadOnly() const { return readOnly_; }
    // The file of the store; empty when it runs in memory.
    const std::string& filePath() const { return path_; }

    // The root record (always a record).
    const Value& root() const { return root_; }
    // The value under a top-level key, or null when absent.
    const Value* find(const std::string& key) const;
    void set(const std::string& key, Value value);
    void remove(const std::string& key);
    // Mutable access to a top-level value (null when it was absent), marked as changed.
    Value& edit(const std::string& key);
    // Removes every key.
    void clear();

    // Saves the pending changes in one transaction. False when it failed (or the store
    // is in memory); the changes stay pending and go with the next write. A failure is
    // reported as a platform error, once for each new cause.
    bool write();
    bool hasPendingChanges() const { return clearAll_ || !dirty_.empty(); }

    // The file name for a store name: letters, digits, "_" and "-" stay, every other
    // byte becomes %XX, so no name can leave the data folder. Empty for a name that is
    // empty or too long.
    static std::string fileNameFor(const std::string& name);

private:
    // Busy: the file is there but cannot be used now (locked, I/O); it is left alone.
    enum class Check { Ok, Foreign, Busy };

    bool openFile(const std::string& path, std::string& why);
    // Opens an existing file that this process cannot write, for reading only.
    bool openReadOnly(const std::string& path, std::string& why);
    // Read-only, an empty file is no store yet: *emptyReadOnly is set and nothing is prepared.
    Check prepareSchema(std::string& why, bool* emptyReadOnly = nullptr);
    Check load(std::string& why);
    void setAside(const std::string& why);
    void closeDb();
    // Leaves the file for a store in memory only, empty.
    void dropFile();
    bool exec(const char* sql);
    void mark(const std::string& key);
    void reportWriteFailure(const std::string& why);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
    bool open_ = false;
    std::string path_;
    Value root_ = Value::object();
    std::set<std::string> dirty_;
    bool clearAll_ = false;
    bool readOnly_ = false;
    std::string writeError_;  // the cause of the last failed write, already reported
};

}  // namespace zolkavra::platform
