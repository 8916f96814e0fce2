#pragma once
// The phone runtime's application object as this desktop stands in for it: start
// parameters, life-cycle events, keep-awake, exit, clipboard, link opener, context
// menu and uncaught errors. Every side effect is recorded so tests can assert it.
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/EventDispatcher.h"
#include "platform/core/Value.h"

namespace zolkavra::platform {

class UncaughtErrorEvent;

struct LinkRequest {
    std::string url;
    std::string method = "GET";
    Value data;  // form fields, or null
};

struct OpenedLink {
    LinkRequest request;
    std::string target;
};

struct ContextMenuItem {
    std::string caption;
    std::function<void()> onSelect;
};

class Runtime : public EventDispatcher {
public:
    // Services a platform may lack; a test marks one missing to see the app cope.
    static constexpr const char* SERVICE_KEEP_AWAKE = "keepAwake";
    static constexpr const char* SERVICE_CONTEXT_MENU = "contextMenu";
    static constexpr const char* SERVICE_SOFT_KEYBOARD = "softKeyboard";

    static Runtime& get();

    // Start parameters (the launcher takes them as --param name=value).
    void setParameter(const std::string& name, const std::string& value) { params_[name] = value; }
    const std::map<std::string, std::string>& parameters() const { return params_; }

    // Runtime facts.
    std::string applicationId = "ir.lorvet.zolkavra";
    std::string storePackage = "ir.lorvet.zolkavra";
    // The runtime's version text: a platform prefix and its digit groups.
    std::string versionText = "LNX 32,0,0,100";
    bool inWebPage = false;
    std::string dataDir;  // where the app's stores live (empty: the user's data folder)
    std::string packagedDir = ZOLKAVRA_DATA_DIR;  // the files packaged with the app

    // A file packaged with the app, by its path inside the package; nothing when it is
    // absent or the path would leave the package.
    std::optional<std::string> readPackagedFile(const std::string& path) const;

    // Listening to a life-cycle event that is marked missing throws, as a runtime
    // without that event would.
    void addEventListener(const std::string& type, const EventListener& listener) override;
    void setMissing(const std::string& eventOrService, bool missing = true);
    bool isMissing(const std::string& eventOrService) const { return missing_.count(eventOrService) > 0; }

    // Life-cycle events. activate and deactivate come from the stage, the rest from here.
    void activate();
    void deactivate();
    void suspend();
    void exiting();
    void invoke(const std::string& reason, const std::vector<std::string>& arguments);

    // Keeps the screen from dimming; throws when the service is missing.
    void setKeepAwake(bool on);
    bool keepAwake() const { return keepAwake_; }

    // Asks for the on-screen keyboard for the focused field; false when the device
    // refuses (it has none: the service is missing). Each request is counted.
    bool requestSoftKeyboard();
    int softKeyboardRequests() const { return softKeyboardRequests_; }

    // Ends the app: the launcher stops its loop once this is set.
    void exit(int code = 0);
    bool exitRequested() const { return exitCode_.has_value(); }
    int exitCode() const { return exitCode_.value_or(0); }

    void setClipboardText(const std::string& text) { clipboard_ = text; }
    const std::string& clipboardText() const { return clipboard_; }

    // Opens a link in the system browser or store app.
    void openLink(const LinkRequest& request, const std::string& target);
    const std::vector<OpenedLink>& openedLinks() const { return links_; }

    // Throws when the runtime offers no context menu.
    void setContextMenu(std::vector<ContextMenuItem> items);
    const std::vector<ContextMenuItem>& contextMenu() const { return menu_; }
    // Selects an entry by its caption, as the user would; false when there is none.
    bool selectContextMenuItem(const std::string& caption);

    // An exception that escaped a callback: dispatched as the uncaught-error event. A
    // listener that prevents its default takes it over; else it is reported here.
    void reportUncaughtError(const std::string& message);
    // The same for the exception in flight (`catch (...)` passes std::current_exception()):
    // its message, number and type go with the event.
    void reportUncaughtError(std::exception_ptr error);

    // Runs `f` at the start of the next frame, before the frame event: how native
    // services answer, between frames as a phone's would.
    void post(std::function<void()> f) { posted_.push_back(std::move(f)); }
    // Runs what was posted before this call; the stage calls it once per frame.
    void runPosted();

    // Memory in use by the process, in bytes.
    double memoryInUse() const;

private:
    std::map<std::string, std::string> params_;
    std::set<std::string> missing_;
    bool keepAwake_ = false;
    int softKeyboardRequests_ = 0;
    std::optional<int> exitCode_;
    std::string clipboard_;
    std::vector<OpenedLink> links_;
    std::vector<ContextMenuItem> menu_;
    std::vector<std::function<void()>> posted_;

    void dispatchUncaught(UncaughtErrorEvent& e);
};

}  // namespace zolkavra::platform
