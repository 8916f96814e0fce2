/*
 * Keeps the scenes that static initializers register through add() in one list, and hands out
 * pointers into it, by name or sorted. Registration accepts bad names and missing functions;
 * faults() reports them afterwards.
 */
#include "screens/Scenes.h"

#include <algorithm>
#include <map>

namespace zolkavra::screens {

namespace {
// Filled while the program starts, from every file's ZK_SCENE, in no set order.
std::vector<Scene>& registry() {
    // Built on the first call, so it exists whichever file's static initializer runs first.
    static std::vector<Scene> scenes;
    return scenes;
}

bool goodFileName(const std::string& name) {
    if (name.empty() || name.front() == '-') return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}
}  // namespace

bool Scenes::add(Scene scene) {
    registry().push_back(std::move(scene));
    return true;
}

std::vector<const Scene*> Scenes::all() {
    // These pointers lead into the registry's vector, so a later add() may reallocate it and leave
    // them dangling.
    std::vector<const Scene*> out;
    for (const Scene& s : registry()) out.push_back(&s);
    std::stable_sort(out.begin(), out.end(), [](const Scene* a, const Scene* b) { return a->name < b->name; });
    return out;
}

const Scene* Scenes::find(const std::string& name) {
    for (const Scene& s : registry())
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<std::string> Scenes::faults() {
    std::vector<std::string> out;
    std::map<std::string, int> uses;
    for (const Scene& s : registry()) {
        // Equal to 2, not above 1: a name used three times is still reported once.
        if (++uses[s.name] == 2) out.push_back("the scene name \"" + s.name + "\" is used more than once");
        if (!goodFileName(s.name))
            out.push_back("the scene name \"" + s.name + "\" is not lower case letters, digits and \"-\"");
        if (!s.build) out.push_back("the scene \"" + s.name + "\" has no function");
    }
    return out;
}

}  // namespace zolkavra::screens
