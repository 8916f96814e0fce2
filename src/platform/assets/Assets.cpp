#include "platform/assets/Assets.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/assets/AssetBuilder.h"
#include "platform/assets/AssetError.h"
#include "platform/assets/AssetParser.h"
#include "platform/display/MovieClip.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/Value.h"
#include "platform/core/ValueParser.h"

namespace zolkavra::platform {

namespace {

struct Library {
    std::map<std::string, std::shared_ptr<const AssetNode>> assets;
    std::map<std::string, std::string> sources;
    // The place of each asset's file in the name order of the folders read in the
    // background (0 for what was read at once): such a file, merged out of that order,
    // replaces only those before it; what is read at once is read after all of them.
    std::map<std::string, std::size_t> ranks;
    std::vector<std::string> unknown;
    std::set<std::string> reportedCycles;
    bool loaded = false;
};

Library& library() {
    static Library lib;
    return lib;
}

// One file's text made into checked descriptions, touching nothing shared, so it can run
// on a worker thread. Its reports wait for the merge, on the app's thread.
struct ParsedFile {
    std::string source;
    std::size_t rank = 0;
    std::vector<std::pair<std::string, std::shared_ptr<const AssetNode>>> assets;
    std::vector<std::string> errors;
};

ParsedFile parseText(const std::string& json, const std::string& sourceName, std::size_t rank);

// Merges parsed files into the library in the order given; returns the assets taken.
int merge(ParsedFile&& file) {
    auto& lib = library();
    lib.loaded = true;
    for (auto& e : file.errors) platformError(e);
    int count = 0;
    for (auto& [name, node] : file.assets) {
        ++count;
        auto old = lib.sources.find(name);
        if (old != lib.sources.end()) {
            // Of two files of one folder, the later by name wins, whichever was parsed first.
            if (file.rank > 0 && lib.ranks[name] > file.rank) {
                platformWarning("[Assets::load] " + old->second + ": " + name + " replaces the one from " + file.source);
                continue;
            }
            platformWarning("[Assets::load] " + file.source + ": " + name + " replaces the one from " + old->second);
        }
        lib.assets[name] = std::move(node);
        lib.sources[name] = file.source;
        lib.ranks[name] = file.rank;
    }
    return count;
}

// The files of a folder read and parsed on a worker thread, smallest first, so the few
// small ones that the first screens need are ready long before the big ones; the app's
// thread merges each when a look-up needs what is not there yet.
class Preloader {
public:
    ~Preloader() { join(); }

    void start(std::vector<std::pair<std::string, std::size_t>> files) {
        join();
        std::lock_guard lock(mutex_);
        pending_ = files.size();
        worker_ = std::thread([this, files = std::move(files)] {
            for (const auto& [path, rank] : files) {
                ParsedFile parsed;
                try {
                    std::ifstream in(path, std::ios::binary);
                    std::stringstream buf;
                    if (in) buf << in.rdbuf();
                    if (!in || in.bad()) parsed.errors.push_back("[Assets::loadFile] cannot read " + path);
                    else parsed = parseText(buf.str(), path, rank);
                } catch (const std::exception& e) {
                    parsed = {};
                    parsed.errors.push_back("[Assets::load] " + path + ": " + e.what() + " (file skipped)");
                }
                std::lock_guard done(mutex_);
                ready_.push_back(std::move(parsed));
                ready_.back().source = path;
                changed_.notify_all();
            }
#ifdef __GLIBC__
            // The parsing's scratch lies free in this thread's own heap, which would keep
            // it for the rest of the run: give it back.
            ::malloc_trim(0);
#endif
        });
    }
    bool busy() {
        std::lock_guard lock(mutex_);
        return pending_ > 0;
    }
    // Merges what is parsed; with `wait`, first waits for one more file when none is.
    void mergeReady(bool wait) {
        std::vector<ParsedFile> files;
        {
            std::unique_lock lock(mutex_);
            if (wait && ready_.empty() && pending_ > 0) changed_.wait(lock, [&] { return !ready_.empty(); });
            files.swap(ready_);
            pending_ -= files.size();
        }
        for (auto& f : files) merge(std::move(f));
        if (!busy()) join();
    }
    void mergeAll() {
        while (busy()) mergeReady(true);
    }

private:
    void join() {
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ParsedFile> ready_;
    std::size_t pending_ = 0;
    std::thread worker_;
};

Preloader& preloader() {
    static Preloader p;
    return p;
}

void ensureLoaded() {
    if (!library().loaded) Assets::loadDirectory(Assets::defaultDirectory());
}

// The *.json files of a folder in the order of their names; false when it cannot be read.
bool jsonFiles(const std::string& path, std::vector<std::filesystem::path>& files) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json" && it->is_regular_file()) files.push_back(it->path());
    if (ec) {
        platformError("[Assets::loadDirectory] cannot read " + path + ": " + ec.message());
        return false;
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return true;
}

// nlohmann gives the byte after which parsing stopped; people read lines and columns.
std::string lineColumn(const std::string& text, std::size_t byte) {
    std::size_t offset = std::min(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
    auto nl = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    std::size_t column = nl == std::string::npos ? offset + 1 : offset - nl;
    return std::to_string(line) + ":" + std::to_string(column);
}

// The library's message without its own prefix and position.
std::string parseDetail(const std::string& what) {
    auto p = what.find("parse error");
    if (p != std::string::npos) {
        auto colon = what.find(": ", p);
        if (colon != std::string::npos) return what.substr(colon + 2);
    }
    return what;
}

}  // namespace

std::string Assets::defaultDirectory() { return ZOLKAVRA_DATA_DIR "/assets"; }

int Assets::loadDirectory(const std::string& path) {
    preloader().mergeAll();
    library().loaded = true;
    std::vector<std::filesystem::path> files;
    if (!jsonFiles(path, files)) return 0;
    int count = 0;
    for (auto& f : files) count += loadFile(f.string());
    return count;
}

void Assets::preloadDirectory(const std::string& path) {
    preloader().mergeAll();
    library().loaded = true;
    std::vector<std::filesystem::path> files;
    if (!jsonFiles(path, files)) return;
    // Ranks go on from one folder to the next, so a folder read later wins over an earlier one.
    static std::size_t ranked = 0;
    std::vector<std::pair<std::string, std::size_t>> jobs;
    for (std::size_t i = 0; i < files.size(); ++i) jobs.emplace_back(files[i].string(), ++ranked);
    std::error_code ec;
    std::stable_sort(jobs.begin(), jobs.end(), [&](const auto& a, const auto& b) {
        return std::filesystem::file_size(a.first, ec) < std::filesystem::file_size(b.first, ec);
    });
    preloader().start(std::move(jobs));
}

int Assets::loadFile(const std::string& path) {
    library().loaded = true;
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    if (in) buf << in.rdbuf();
    if (!in || in.bad()) {
        platformError("[Assets::loadFile] cannot read " + path);
        return 0;
    }
    return loadText(buf.str(), path);
}

int Assets::loadText(const std::string& json, const std::string& sourceName) {
    preloader().mergeAll();
    return merge(parseText(json, sourceName, 0));
}

namespace {

ParsedFile parseText(const std::string& json, const std::string& sourceName, std::size_t rank) {
    ParsedFile out;
    out.source = sourceName;
    out.rank = rank;
    Value doc;
    try {
        doc = ValueParser::parse(json, true);
    } catch (const ValueParser::Error& e) {
        out.errors.push_back("[Assets::load] " + sourceName + ":" + lineColumn(json, e.byte()) + ": " +
                             parseDetail(e.what()) + " (file skipped)");
        return out;
    }
    if (!doc.is_object()) {
        out.errors.push_back("[Assets::load] " + sourceName + ": expected an object of asset names, got " +
                             doc.type_name() + " (file skipped)");
        return out;
    }
    for (auto& [name, description] : doc.items()) {
        if (name.empty()) {
            out.errors.push_back("[Assets::load] " + sourceName + ": an asset needs a name (asset skipped)");
            continue;
        }
        try {
            out.assets.emplace_back(name, AssetParser::parse(name, description));
        } catch (const AssetError& e) {
            out.errors.push_back("[Assets::load] " + sourceName + ": " + e.path() + ": " + e.what() + " (asset " + name +
                                 " skipped)");
        }
    }
    return out;
}

}  // namespace

DisplayObjectPtr Assets::create(const std::string& name) {
    auto node = description(name);
    if (!node) {
        auto& unknown = library().unknown;
        if (std::find(unknown.begin(), unknown.end(), name) == unknown.end()) unknown.push_back(name);
        platformError("[Assets::create] unknown asset " + name);
        return std::make_shared<MovieClip>();
    }
    if (AssetBuilder::isBuilding(name)) {
        std::string chain;
        auto& stack = AssetBuilder::building();
        for (auto it = std::find(stack.begin(), stack.end(), name); it != stack.end(); ++it) chain += *it + " > ";
        chain += name;
        if (library().reportedCycles.insert(chain).second)
            platformError("[Assets::create] cycle " + chain + ": the inner " + name + " is left empty");
        return std::make_shared<MovieClip>();
    }
    AssetBuilder::Scope scope(name);
    return AssetBuilder::build(*node);
}

bool Assets::has(const std::string& name) { return description(name) != nullptr; }

std::vector<std::string> Assets::names() {
    preloader().mergeAll();
    ensureLoaded();
    std::vector<std::string> out;
    for (auto& [name, node] : library().assets) out.push_back(name);
    return out;
}

std::shared_ptr<const AssetNode> Assets::description(const std::string& name) {
    auto& assets = library().assets;
    // While files are parsed in the background, a name not there yet waits for the next file.
    for (preloader().mergeReady(false); preloader().busy() && !assets.count(name);) preloader().mergeReady(true);
    ensureLoaded();
    auto it = assets.find(name);
    return it == assets.end() ? nullptr : it->second;
}

const std::vector<std::string>& Assets::unknownRequested() { return library().unknown; }

}  // namespace zolkavra::platform
