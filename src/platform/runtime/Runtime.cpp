#include "platform/runtime/Runtime.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "platform/core/InvokeEvent.h"
#include "platform/core/PlatformLog.h"
#include "platform/display/Stage.h"
#include "platform/core/UncaughtErrorEvent.h"

namespace zolkavra::platform {

Runtime& Runtime::get() {
    static Runtime r;
    return r;
}

void Runtime::addEventListener(const std::string& type, const EventListener& listener) {
    if (isMissing(type)) throw std::runtime_error("the runtime has no event " + type);
    EventDispatcher::addEventListener(type, listener);
}

void Runtime::setMissing(const std::string& eventOrService, bool missing) {
    if (missing) missing_.insert(eventOrService);
    else missing_.erase(eventOrService);
}

void Runtime::activate() {
    if (auto* s = Stage::current()) {
        Event e(Event::ACTIVATE);
        s->dispatchEvent(e);
    }
}

void Runtime::deactivate() {
    if (auto* s = Stage::current()) {
        Event e(Event::DEACTIVATE);
        s->dispatchEvent(e);
    }
}

void Runtime::suspend() {
    Event e(Event::SUSPEND);
    dispatchEvent(e);
}

void Runtime::exiting() {
    Event e(Event::EXITING);
    dispatchEvent(e);
}

void Runtime::invoke(const std::string& reason, const std::vector<std::string>& arguments) {
    InvokeEvent e(reason, arguments);
    dispatchEvent(e);
}

void Runtime::setKeepAwake(bool on) {
    if (isMissing(SERVICE_KEEP_AWAKE)) throw std::runtime_error("keep-awake is not supported");
    keepAwake_ = on;
}

void Runtime::exit(int code) {
    if (!exitCode_) exitCode_ = code;
}

void Runtime::openLink(const LinkRequest& request, const std::string& target) { links_.push_back({request, target}); }

void Runtime::setContextMenu(std::vector<ContextMenuItem> items) {
    if (isMissing(SERVICE_CONTEXT_MENU)) throw std::runtime_error("no context menu on this runtime");
    menu_ = std::move(items);
}

bool Runtime::selectContextMenuItem(const std::string& caption) {
    for (auto& item : menu_)
        if (item.caption == caption) {
            auto f = item.onSelect;
            try {
                if (f) f();
            } catch (const std::exception& e) {
                reportUncaughtError(e.what());
            }
            return true;
        }
    return false;
}

void Runtime::reportUncaughtError(const std::string& message) {
    if (!hasEventListener(UncaughtErrorEvent::UNCAUGHT_ERROR)) {
        platformError("[Runtime] uncaught error: " + message);
        return;
    }
    UncaughtErrorEvent e(message);
    try {
        dispatchEvent(e);
    } catch (...) {
        // The error handling itself failed; nothing more can be done for this one.
        platformError("[Runtime] uncaught error in the error handler: " + message);
    }
}

std::optional<std::string> Runtime::readPackagedFile(const std::string& path) const {
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos) {
        platformError("[Runtime::readPackagedFile] refused path " + path);
        return std::nullopt;
    }
    std::ifstream in(packagedDir + "/" + path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Runtime::runPosted() {
    auto batch = std::move(posted_);
    posted_.clear();
    for (auto& f : batch) {
        try {
            f();
        } catch (const std::exception& e) {
            reportUncaughtError(e.what());
        }
    }
}

double Runtime::memoryInUse() const {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace zolkavra::platform
