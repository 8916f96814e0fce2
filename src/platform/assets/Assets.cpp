#include "platform/assets/Assets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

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
    std::vector<std::string> unknown;
    std::set<std::string> reportedCycles;
    bool loaded = false;
};

Library& library() {
    static Library lib;
    return lib;
}

void ensureLoaded() {
    if (!library().loaded) Assets::loadDirectory(Assets::defaultDirectory());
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
    library().loaded = true;
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json" && it->is_regular_file()) files.push_back(it->path());
    if (ec) {
        platformError("[Assets::loadDirectory] cannot read " + path + ": " + ec.message());
        return 0;
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    int count = 0;
    for (auto& f : files) count += loadFile(f.string());
    return count;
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
    auto& lib = library();
    lib.loaded = true;
    Value doc;
    try {
        doc = ValueParser::parse(json, true);
    } catch (const ValueParser::Error& e) {
        platformError("[Assets::load] " + sourceName + ":" + lineColumn(json, e.byte()) + ": " + parseDetail(e.what()) +
                      " (file skipped)");
        return 0;
    }
    if (!doc.is_object()) {
        platformError("[Assets::load] " + sourceName + ": expected an object of asset names, got " + doc.type_name() +
                      " (file skipped)");
        return 0;
    }
    int count = 0;
    for (auto& [name, description] : doc.items()) {
        if (name.empty()) {
            platformError("[Assets::load] " + sourceName + ": an asset needs a name (asset skipped)");
            continue;
        }
        try {
            auto node = AssetParser::parse(name, description);
            auto old = lib.sources.find(name);
            if (old != lib.sources.end())
                platformWarning("[Assets::load] " + sourceName + ": " + name + " replaces the one from " + old->second);
            lib.assets[name] = std::move(node);
            lib.sources[name] = sourceName;
            ++count;
        } catch (const AssetError& e) {
            platformError("[Assets::load] " + sourceName + ": " + e.path() + ": " + e.what() + " (asset " + name +
                          " skipped)");
        }
    }
    return count;
}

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
    ensureLoaded();
    std::vector<std::string> out;
    for (auto& [name, node] : library().assets) out.push_back(name);
    return out;
}

std::shared_ptr<const AssetNode> Assets::description(const std::string& name) {
    ensureLoaded();
    auto& assets = library().assets;
    auto it = assets.find(name);
    return it == assets.end() ? nullptr : it->second;
}

const std::vector<std::string>& Assets::unknownRequested() { return library().unknown; }

}  // namespace zolkavra::platform
