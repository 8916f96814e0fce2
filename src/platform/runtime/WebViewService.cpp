/*
 * Keeps a table of web views by id and a log of the calls made on them. Calls that change a live
 * view are logged, applied to its entry and then counted in the revision, so a drawer can compare
 * revisions and fetch shown() again. Stacking and hit testing both rest on the order number a view
 * gets when it is put on stage.
 */
#include "platform/runtime/WebViewService.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/PlatformLog.h"

namespace zolkavra::platform {

namespace {

struct View {
    bool onStage = false;
    std::uint64_t order = 0;  // stacking: the later placed lies above
    Rect viewPort;
    std::string location;
};

struct State {
    int lastId = 0;
    std::uint64_t nextOrder = 1;
    std::uint64_t revision = 0;
    std::map<int, View> views;  // the live ones
    std::vector<WebViewCall> calls;
};

// Never destroyed: views held by other statics are disposed at the very end of a run.
State& state() {
    static State* s = new State;
    return *s;
}

// The live view, or null for an id that was never made or is disposed.
View* live(int id) {
    auto it = state().views.find(id);
    return it == state().views.end() ? nullptr : &it->second;
}

void record(int view, const char* op, Value args = Value::object()) {
    state().calls.push_back({view, op, std::move(args)});
}

}  // namespace

int WebViewService::create() {
    auto& s = state();
    const int id = ++s.lastId;
    // The revision stays as it is here, since a new view is off the stage and shown() does not
    // change.
    s.views[id] = View{};
    record(id, "create");
    return id;
}

void WebViewService::setOnStage(int id, bool on) {
    View* v = live(id);
    if (!v) return;
    record(id, "stage", {{"on", on}});
    v->onStage = on;
    // A view already on the stage gets a fresh number too, so a repeated call raises it to the
    // top.
    if (on) v->order = state().nextOrder++;
    ++state().revision;
}

void WebViewService::setViewPort(int id, const Rect& r) {
    View* v = live(id);
    if (!v) return;
    // Logged before the check, so a refused rectangle still appears in calls() while the revision
    // stands still.
    record(id, "viewPort", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    if (!finite || r.width < 0 || r.height < 0) {
        platformError("[WebViewService::setViewPort] not a viewport; the view keeps its old one");
        return;
    }
    v->viewPort = r;
    ++state().revision;
}

void WebViewService::loadURL(int id, const std::string& url) {
    View* v = live(id);
    if (!v) return;
    record(id, "loadURL", {{"url", url}});
    v->location = url;
    ++state().revision;
}

void WebViewService::dispose(int id) {
    if (!live(id)) return;
    record(id, "dispose");
    state().views.erase(id);
    ++state().revision;
}

const std::vector<WebViewCall>& WebViewService::calls() { return state().calls; }

std::vector<ShownWebView> WebViewService::shown() {
    std::vector<std::pair<std::uint64_t, ShownWebView>> on;
    for (auto& [id, v] : state().views)
        if (v.onStage) on.push_back({v.order, {id, v.viewPort, v.location}});
    // The map runs in id order, so the views must be sorted by stacking number to come out bottom
    // first.
    std::sort(on.begin(), on.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<ShownWebView> out;
    out.reserve(on.size());
    for (auto& p : on) out.push_back(std::move(p.second));
    return out;
}

std::uint64_t WebViewService::revision() { return state().revision; }

int WebViewService::viewAt(double x, double y) {
    auto views = shown();
    // Walks from the top down, so where views overlap the upper one wins; 0 can mean no view
    // because ids start at 1.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (it->viewPort.contains(x, y)) return it->view;
    return 0;
}

// With neither mark present the search gives npos and substr keeps the whole text; "a.html?x=1#b"
// becomes "a.html".
std::string WebViewService::shownAddress(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace zolkavra::platform
