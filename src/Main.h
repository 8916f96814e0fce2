#pragma once
// The app's entry object and the root of its display. It sets the app up in a fixed
// order, turns the runtime's life-cycle events into one app status signal, keeps the
// invoke data of a deep link, ends the app and opens outside links.
#include <optional>
#include <string>

#include "platform/display/MovieClip.h"
#include "platform/runtime/Runtime.h"
#include "platform/core/Signal.h"
#include "platform/display/Sprite.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Main : public platform::Sprite {
public:
    Main();
    ~Main() override;

    static Main* instance() { return instance_; }
    // The client version: the packaged version file, or the start parameter "version".
    static inline std::string VERSION;
    // true when the app comes to the foreground; false when it goes to the background,
    // is suspended, is exiting or is ended.
    static inline Signal<bool> onAppStatus;
    // Fired after invokeData was set by an invocation of the app.
    static inline Signal<> onInvoked;

    // The start parameter, or nothing when it is absent or empty.
    static std::optional<std::string> getStartParameter(const std::string& id);

    void exit(bool askConfirm = true);
    // A url without "://" is made relative to the configured server; params join the
    // query in their field order, with `lang` added when missing. No target opens the
    // in-app web view.
    void openURL(std::string url, Value params = nullptr, std::optional<std::string> urlTarget = "_blank");
    void openRequest(const platform::LinkRequest& request, std::optional<std::string> urlTarget = "_blank");
    void goAppStore(Value params = nullptr);
    std::string getAppStoreUrl() const;
    void setupContextMenu();

    platform::MovieClipPtr bg;
    // The pending deep link {reason, args}, or null.
    Value invokeData;

    const char* kind() const override { return "Main"; }

private:
    void onAddedToStage(platform::Event& e);
    void setupStage();
    void onActivate(platform::Event& e);
    void onDeactivate(platform::Event& e);
    void onSuspend(platform::Event& e);
    void onExiting(platform::Event& e);
    void onInvoke(platform::Event& e);
    void readInvokeParameters();
    void updateVersionLabel();

    static inline Main* instance_ = nullptr;
    platform::DisplayObjectPtr versionLabel_;
    bool setupComplete_ = false;
};

}  // namespace zolkavra
