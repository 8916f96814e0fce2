/*
 * Dispatches life-cycle events, records platform requests and runs posted callbacks through one
 * shared instance. Activation events go to the current stage; suspend, exiting, invoke and
 * uncaught errors go to the runtime's own listeners. Exceptions from posted callbacks and menu
 * entries become an event through describe, and dispatchUncaught logs it unless a listener
 * prevents the default.
 */
#include "platform/runtime/Runtime.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "platform/core/InvokeEvent.h"
#include "platform/core/PlatformLog.h"
#include "platform/display/Stage.h"
#include "platform/core/UncaughtErrorEvent.h"

namespace zolkavra::platform {

namespace {

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangler returns memory from malloc, so it must be released with std::free, not delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

UncaughtErrorEvent describe(const std::exception_ptr& error) {
    auto of = [](const std::exception& e, int id) {
        return UncaughtErrorEvent(e.what(), id, typeName(typeid(e)) + ": " + e.what());
    };
    // Rethrowing is the way to get at the type behind the pointer. The specific handlers must
    // stand before std::exception, or their numbers would be lost. A std::runtime_error("x") gives
    // message "x", number 0 and the text "std::runtime_error: x".
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Value::exception& e) {
        return of(e, e.id);
    } catch (const std::system_error& e) {
        return of(e, e.code().value());
    } catch (const std::exception& e) {
        return of(e, 0);
    } catch (...) {
    }
    // Reached for a null pointer and for thrown objects that are not a std::exception, such as an
    // int.
    return UncaughtErrorEvent("unknown exception");
}

}  // namespace

Runtime& Runtime::get() {
    static Runtime r;
    return r;
}

void Runtime::addEventListener(const std::string& type, const EventListener& listener) {
    // Checked only when a listener is added; marking an event missing later leaves existing
    // listeners in place.
    if (isMissing(type)) throw std::runtime_error("the runtime has no event " + type);
    EventDispatcher::addEventListener(type, listener);
}

void Runtime::setMissing(const std::string& eventOrService, bool missing) {
    if (missing) missing_.insert(eventOrService);
    else missing_.erase(eventOrService);
}

void Runtime::activate() {
    // Without a current stage the event is dropped.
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

bool Runtime::requestSoftKeyboard() {
    ++softKeyboardRequests_;
    return !isMissing(SERVICE_SOFT_KEYBOARD);
}

void Runtime::exit(int code) {
    // The first code wins: exit(3) followed by exit(0) still ends with 3.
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
            // Called through a copy because the callback may call setContextMenu, which replaces
            // menu_ and would destroy the function while it runs. For the same reason the loop is
            // left right after it.
            auto f = item.onSelect;
            try {
                if (f) f();
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
            // True means the entry was found, even if it had no callback or its callback threw.
            // With duplicate captions only the first is run.
            return true;
        }
    return false;
}

void Runtime::reportUncaughtError(const std::string& message) {
    UncaughtErrorEvent e(message);
    dispatchUncaught(e);
}

void Runtime::reportUncaughtError(std::exception_ptr error) {
    UncaughtErrorEvent e = describe(error);
    dispatchUncaught(e);
}

void Runtime::dispatchUncaught(UncaughtErrorEvent& e) {
    try {
        dispatchEvent(e);
    } catch (...) {
        // The error handling itself failed; nothing more can be done for this one.
        platformError("[Runtime] uncaught error in the error handler: " + e.stackTrace);
        // Not reported again as an event, since a handler that keeps throwing would then recurse
        // without end.
        return;
    }
    // Nobody took it over: the runtime's own report (a phone would show its error dialog).
    if (!e.isDefaultPrevented()) platformError("[Runtime] uncaught error: " + e.stackTrace);
}

std::optional<std::string> Runtime::readPackagedFile(const std::string& path) const {
    // Refuses ".." anywhere in the path, so a harmless name such as "a..b" is turned down as well.
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos) {
        platformError("[Runtime::readPackagedFile] refused path " + path);
        return std::nullopt;
    }
    std::ifstream in(packagedDir + "/" + path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file gives empty text, which differs from the nullopt of a file that cannot be
    // opened.
    return ss.str();
}

void Runtime::runPosted() {
    // The queue is taken out first because a callback may post again: that would grow the vector
    // being walked. Such new entries wait for the next call.
    auto batch = std::move(posted_);
    posted_.clear();
    for (auto& f : batch) {
        // Caught per callback, so one that throws does not keep the rest of the batch from
        // running.
        try {
            f();
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    }
}

double Runtime::memoryInUse() const {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second number is the resident size in pages: 500 pages of 4096 bytes give 2048000.
        // An unreadable file gives 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace zolkavra::platform
