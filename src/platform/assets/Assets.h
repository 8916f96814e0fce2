#pragma once
// The designed-asset library: named descriptions read from data/assets/*.json, each
// built into a fresh display tree on request. docs/ASSETS.md gives the file format.
// A fault in a file is reported with its place and only that asset (or, for a syntax
// error, that file) is left out; an unknown name gives an empty clip and the run goes on.
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetNode.h"
#include "platform/display/DisplayObject.h"

namespace zolkavra::platform {

class Assets {
public:
    // Reads every *.json file of a folder, in the order of their names. Returns the
    // number of assets read.
    static int loadDirectory(const std::string& path);
    static int loadFile(const std::string& path);
    // As loadDirectory, but the files are read and parsed on a worker thread, the
    // smallest first, and returns at once. A look-up waits only until its name has come
    // (or every file, for a name that none holds); faults are reported as the files are
    // taken in, and the later file by name still wins a name that two files give.
    static void preloadDirectory(const std::string& path);
    // `sourceName` names the text in reports.
    static int loadText(const std::string& json, const std::string& sourceName);
    // The packaged folder, read by the first look-up when nothing was loaded before.
    static std::string defaultDirectory();

    // A fresh display tree: a MovieClip for clips and buttons, a Sprite, Shape or
    // TextField for the other kinds; an empty MovieClip for an unknown name.
    static DisplayObjectPtr create(const std::string& name);
    template <class T>
    static std::shared_ptr<T> create(const std::string& name) {
        return std::dynamic_pointer_cast<T>(create(name));
    }

    static bool has(const std::string& name);
    // Every asset name, sorted.
    static std::vector<std::string> names();
    // The checked description of an asset, or null.
    static std::shared_ptr<const AssetNode> description(const std::string& name);
    // The unknown names asked for during the run, each once, in the order first asked.
    static const std::vector<std::string>& unknownRequested();
};

}  // namespace zolkavra::platform
