#include "platform/store/KeyValueStore.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

#include "platform/store/DataDir.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/ValueParser.h"

namespace zolkavra::platform {

namespace {

constexpr std::size_t MAX_FILE_NAME = 200;  // leaves room for the set-aside suffixes

void warn(const std::string& text) { platformWarning("[KeyValueStore] " + text); }

bool exists(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

// The store, its journal and WAL index are the user's alone. SQLite gives new -wal,
// -shm and -journal files the mode of the database file, so a 0600 file is enough;
// older files are tightened here too.
void makePrivate(const std::string& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600)
        chmod(p.c_str(), 0600);
}

std::int64_t epochMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Whether this process may write the store: its folder (for new files, the journal and
// the WAL index) and the files already there. access() also sees a read-only disk.
bool writable(const std::string& dir, const std::string& path) {
    if (access(dir.c_str(), W_OK) != 0) return false;
    for (const char* side : {"", "-wal", "-shm"}) {
        const std::string p = path + side;
        if (exists(p) && access(p.c_str(), W_OK) != 0) return false;
    }
    return true;
}

// A path as an SQLite file URI: every byte but the plain ones escaped, so "?", "#" and
// "%" in a folder name stay part of the path.
std::string fileUri(const std::string& path, const char* query) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '_' || c == '-' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "?" + query;
}

bool isCorruption(int rc) {
    rc &= 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || rc == SQLITE_FORMAT;
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
};

// Runs a statement that is done after one step and makes it ready for the next use.
bool stepOnce(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

}  // namespace

KeyValueStore::~KeyValueStore() { close(); }

std::string KeyValueStore::fileNameFor(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.empty() || out.size() + 3 > MAX_FILE_NAME) return {};
    return out + ".db";
}

bool KeyValueStore::open(const std::string& name) {
    close();
    open_ = true;
    std::string file = fileNameFor(name);
    if (file.empty()) {
        warn("refused the store name \"" + name + "\" (empty or too long); the store is kept in memory only");
        return false;
    }
    std::string why;
    std::string dir = DataDir::ensure(&why);
    if (dir.empty()) {
        warn("no data folder (" + why + "); the store \"" + name + "\" is kept in memory only");
        return false;
    }
    std::string path = dir + "/" + file;
    path_ = path;
    if (!writable(dir, path)) {
        // A read-only disk, folder or file: the values are read, the file is left as it
        // is, and changes live in memory for this run (write() refuses them, logged).
        readOnly_ = true;
        why.clear();
        if (openReadOnly(path, why)) {
            warn(path + " cannot be written; the store \"" + name + "\" is read, its changes kept in memory only");
            return true;
        }
        dropFile();
        warn("cannot read " + path + " (" + why + "); the store \"" + name + "\" is kept in memory only");
        return false;
    }
    // A file that is not a store is set aside once; the fresh file must then work.
    for (int attempt = 0; attempt < 2; ++attempt) {
        why.clear();
        if (!openFile(path, why)) break;
        Check check = prepareSchema(why);
        if (check == Check::Ok) check = load(why);
        if (check == Check::Ok) return true;
        if (check == Check::Busy) break;
        closeDb();
        setAside(why);
        if (exists(path)) break;  // it could not be moved away
    }
    dropFile();
    warn("cannot use " + path + " (" + why + "); the store \"" + name + "\" is kept in memory only");
    return false;
}

bool KeyValueStore::openFile(const std::string& path, std::string& why) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            // Not a file at all (a folder, a link): nothing SQLite should follow.
            why = "not a regular file";
            setAside(why);
            if (exists(path)) return false;
        } else {
            makePrivate(path);
            makePrivate(path + "-wal");
            makePrivate(path + "-shm");
            makePrivate(path + "-journal");
        }
    }
    if (!exists(path)) {
        // Made here with its mode rather than by SQLite, which would follow the umask.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            why = std::string("cannot create the file: ") + std::strerror(errno);
            return false;
        }
        if (fd >= 0) {
            fchmod(fd, 0600);
            ::close(fd);
        }
    }
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        closeDb();
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another instance of the app may hold the file for a moment.
    sqlite3_busy_timeout(db_, 2000);
    return true;
}

bool KeyValueStore::openReadOnly(const std::string& path, std::string& why) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = exists(path) ? "not a regular file" : "no store file, and none can be made";
        return false;
    }
    // Plain read-only first: it reads what a killed run left in the WAL. Where SQLite
    // cannot open the WAL index beside the file, it reads the file alone as immutable.
    for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
        closeDb();
        why.clear();
        int rc = sqlite3_open_v2(fileUri(path, query).c_str(), &db_,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (rc != SQLITE_OK) {
            why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            continue;
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 2000);
        bool empty = false;
        Check check = prepareSchema(why, &empty);
        if (check == Check::Ok && empty) {
            root_ = Value::object();
            return true;
        }
        if (check == Check::Ok) check = load(why);
        if (check == Check::Ok) return true;
    }
    return false;
}

KeyValueStore::Check KeyValueStore::prepareSchema(std::string& why, bool* emptyReadOnly) {
    auto readInt = [&](const char* sql, std::int64_t& out) -> int {
        Stmt st(db_, sql);
        if (!st.s) return sqlite3_errcode(db_);
        int rc = sqlite3_step(st.s);
        if (rc == SQLITE_ROW) {
            out = sqlite3_column_int64(st.s, 0);
            return SQLITE_OK;
        }
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };
    auto fail = [&](int rc) {
        why = sqlite3_errstr(rc);
        return isCorruption(rc) ? Check::Foreign : Check::Busy;
    };

    std::int64_t appId = 0, version = 0, objects = 0;
    int rc = readInt("PRAGMA application_id", appId);
    if (rc == SQLITE_OK) rc = readInt("PRAGMA user_version", version);
    if (rc == SQLITE_OK) rc = readInt("SELECT count(*) FROM sqlite_master", objects);
    if (rc != SQLITE_OK) return fail(rc);

    bool fresh = appId == 0 && version == 0 && objects == 0;
    if (readOnly_ && fresh) {
        // An empty file that cannot be written: an empty store, nothing to prepare.
        if (emptyReadOnly) *emptyReadOnly = true;
        return Check::Ok;
    }
    if (!fresh) {
        if (appId != APPLICATION_ID) {
            why = "not a store of this app";
            return Check::Foreign;
        }
        if (version != SCHEMA_VERSION) {
            why = "store layout " + std::to_string(version) + ", expected " + std::to_string(SCHEMA_VERSION);
            return Check::Foreign;
        }
    }

    // WAL with full syncs: each commit is on disk when write() returns, and a kill
    // mid-write leaves the last commit. Where WAL is not available the rollback
    // journal keeps the same guarantee.
    if (!readOnly_) {
        { Stmt st(db_, "PRAGMA journal_mode=WAL"); if (st.s) sqlite3_step(st.s); }
        if (!exec("PRAGMA synchronous=FULL")) return fail(sqlite3_errcode(db_));
    }

    if (fresh) {
        std::string sql = "BEGIN IMMEDIATE;"
                          "PRAGMA application_id=" + std::to_string(APPLICATION_ID) + ";"
                          "PRAGMA user_version=" + std::to_string(SCHEMA_VERSION) + ";"
                          "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                          "COMMIT;";
        if (!exec(sql.c_str())) {
            int err = sqlite3_errcode(db_);
            exec("ROLLBACK");
            return fail(err);
        }
    } else {
        Stmt check(db_, "PRAGMA quick_check");
        if (!check.s) return fail(sqlite3_errcode(db_));
        rc = sqlite3_step(check.s);
        if (rc != SQLITE_ROW) return fail(rc);
        const unsigned char* res = sqlite3_column_text(check.s, 0);
        if (!res || std::strcmp(reinterpret_cast<const char*>(res), "ok") != 0) {
            why = "damaged: " + std::string(res ? reinterpret_cast<const char*>(res) : "");
            for (char& c : why)
                if (c == '\n') c = ' ';
            return Check::Foreign;
        }
    }

    if (readOnly_) {
        // Nothing is written, but the table must be ours.
        Stmt st(db_, "SELECT key, value FROM kv LIMIT 0");
        if (st.s) return Check::Ok;
        why = std::string("unexpected layout: ") + sqlite3_errmsg(db_);
        return isCorruption(sqlite3_errcode(db_)) ? Check::Foreign : Check::Busy;
    }
    sqlite3_prepare_v2(db_,
                       "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &upsert_, nullptr);
    sqlite3_prepare_v2(db_, "DELETE FROM kv WHERE key = ?1", -1, &erase_, nullptr);
    sqlite3_prepare_v2(db_, "DELETE FROM kv", -1, &eraseAll_, nullptr);
    if (!upsert_ || !erase_ || !eraseAll_) {
        // Our marks but not our table: some other layout.
        why = std::string("unexpected layout: ") + sqlite3_errmsg(db_);
        return Check::Foreign;
    }
    return Check::Ok;
}

KeyValueStore::Check KeyValueStore::load(std::string& why) {
    root_ = Value::object();
    dirty_.clear();
    clearAll_ = false;
    Stmt st(db_, "SELECT key, value FROM kv ORDER BY rowid");
    if (!st.s) {
        why = sqlite3_errmsg(db_);
        return isCorruption(sqlite3_errcode(db_)) ? Check::Foreign : Check::Busy;
    }
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
        if (!k) continue;
        std::string key(k, static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0)));
        const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
        std::string_view text(v ? v : "", v ? static_cast<std::size_t>(sqlite3_column_bytes(st.s, 1)) : 0);
        Value value;
        try {
            value = ValueParser::parse(text);
        } catch (const ValueParser::Error& e) {
            platformError("[KeyValueStore] dropped the unreadable value of \"" + key + "\" in " + path_ + ": " +
                          e.what());
            dirty_.insert(key);  // deleted from the file at the next write
            continue;
        }
        root_[key] = std::move(value);
    }
    if (rc != SQLITE_DONE) {
        why = sqlite3_errstr(rc);
        return isCorruption(rc) ? Check::Foreign : Check::Busy;
    }
    return Check::Ok;
}

void KeyValueStore::setAside(const std::string& why) {
    std::string base = path_ + ".corrupt-" + std::to_string(epochMs());
    std::string target = base;
    for (int i = 1; exists(target); ++i) target = base + "-" + std::to_string(i);
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        warn("cannot set aside " + path_ + " (" + why + "): " + std::strerror(errno));
        return;
    }
    // A stale WAL or journal next to the new file would be replayed into it.
    for (const char* side : {"-wal", "-journal"})
        if (exists(path_ + side)) std::rename((path_ + side).c_str(), (target + side).c_str());
    unlink((path_ + "-shm").c_str());
    warn("set aside " + path_ + " as " + target + " (" + why + "); starting a new store");
}

void KeyValueStore::close() {
    if (db_) write();
    closeDb();
    open_ = false;
    readOnly_ = false;
    writeError_.clear();
    path_.clear();
    root_ = Value::object();
    dirty_.clear();
    clearAll_ = false;
}

void KeyValueStore::dropFile() {
    closeDb();
    readOnly_ = false;
    path_.clear();
    root_ = Value::object();
    dirty_.clear();
}

void KeyValueStore::closeDb() {
    for (sqlite3_stmt** s : {&upsert_, &erase_, &eraseAll_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool KeyValueStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

const Value* KeyValueStore::find(const std::string& key) const {
    auto it = root_.find(key);
    return it == root_.end() ? nullptr : &*it;
}

void KeyValueStore::mark(const std::string& key) { dirty_.insert(key); }

void KeyValueStore::set(const std::string& key, Value value) {
    root_[key] = std::move(value);
    mark(key);
}

void KeyValueStore::remove(const std::string& key) {
    if (root_.erase(key) > 0) mark(key);
}

Value& KeyValueStore::edit(const std::string& key) {
    mark(key);
    return root_[key];
}

void KeyValueStore::clear() {
    root_ = Value::object();
    dirty_.clear();
    clearAll_ = true;
}

void KeyValueStore::reportWriteFailure(const std::string& why) {
    // Once per cause: a store that cannot be written refuses every write of the run,
    // and the log keeps room for the rest.
    if (why == writeError_) return;
    writeError_ = why;
    platformError("[KeyValueStore] cannot write " + path_ + " (" + why + "); the changes are kept in memory only");
}

bool KeyValueStore::write() {
    if (!db_) return false;
    if (!hasPendingChanges()) return true;
    if (readOnly_) {
        reportWriteFailure("the file or its folder cannot be written");
        return false;
    }
    if (!exec("BEGIN IMMEDIATE")) {
        reportWriteFailure(sqlite3_errmsg(db_));
        return false;
    }
    bool ok = !clearAll_ || stepOnce(eraseAll_);
    // In the order of the record, so that new rows (and the next load) keep it.
    for (auto it = root_.begin(); ok && it != root_.end(); ++it) {
        const std::string& key = it.key();
        if (!dirty_.count(key)) continue;
        // Texts that are not UTF-8 are stored with replacement characters rather than lost.
        std::string text = it->dump(-1, ' ', false, Value::error_handler_t::replace);
        if (key.size() > INT_MAX || text.size() > INT_MAX) {
            ok = false;
            break;
        }
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert_, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        ok = stepOnce(upsert_);
    }
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        if (root_.contains(*it)) continue;
        if (it->size() > INT_MAX) {
            ok = false;
            break;
        }
        sqlite3_bind_text(erase_, 1, it->data(), static_cast<int>(it->size()), SQLITE_STATIC);
        ok = stepOnce(erase_);
    }
    if (ok) ok = exec("COMMIT");
    if (!ok) {
        const std::string why = sqlite3_errmsg(db_);
        exec("ROLLBACK");
        reportWriteFailure(why);
        return false;
    }
    dirty_.clear();
    clearAll_ = false;
    writeError_.clear();
    return true;
}

}  // namespace zolkavra::platform
