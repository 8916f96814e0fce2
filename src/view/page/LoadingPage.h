#pragma once
// The first page of every run. It runs the start-up sequence, one step at a time, each on
// a frame of its own: the packaged environment file and the call layer, the device facts,
// the server configuration, the service facades, the translation files, the server's
// status and the login. A gauge shows how far it has come; a button stands in its place
// when a step needs the player (retry, or an action that the server sent). When every
// step is done it opens "/page/landing".
//
// No step can hang: each one that waits for something outside the app gives up after its
// time-out (stepTimeouts) and offers the retry button, as a failed step does. An answer
// that comes after its step was given up is ignored.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/timer/EventTimer.h"
#include "platform/core/Fn.h"
#include "platform/core/Value.h"
#include "platform/text/TextField.h"
#include "view/page/BasePage.h"

namespace zolkavra {

class LoadingPage : public BasePage {
public:
    static constexpr const char* STATE_READY = "ready";
    static constexpr const char* STATE_LOADING = "loading";
    static constexpr const char* STATE_LOADED = "loaded";

    // The packaged environment file and the build settings that hold GATEWAY_URL.
    static constexpr const char* TARGET_FILE = "data/TARGET";
    static constexpr const char* BUILD_SETTINGS_FILE = "build-settings.json";
    // The start parameter that points the app at another server than its environment's
    // (the launcher sets it to the local server it starts).
    static constexpr const char* GATEWAY_PARAMETER = "gateway";

    // The error codes of the failures that the sequence adds to those of its steps.
    static constexpr const char* ERROR_TIMEOUT = "load_timeout";       // a step that did not end in time
    static constexpr const char* ERROR_GATEWAY = "gateway_failed";     // data/TARGET could not be read
    static constexpr const char* ERROR_TEXTS = "texts_failed";         // no translation file loaded
    static constexpr const char* ERROR_STATUS = "status_failed";       // the status request failed

    // How long each step may wait before it is given up, in ms; a step missing here, or
    // with 0 or less, waits as long as it takes. The configuration step covers both of
    // its attempts (12 s each, 5 s apart), the login its login and player requests.
    static inline std::map<std::string, double> stepTimeouts = {
        {"gateway", 15000}, {"deviceInfo", 15000}, {"config", 35000},
        {"i18n", 30000},    {"status", 15000},     {"auth", 30000},
    };

    // One start-up step, kept in the order of registration.
    struct LoadItem {
        std::string id;
        Fn<void(const Value&)> func;
        Value params;
        double weight = 100;  // the step's share of the gauge
        std::string state = STATE_READY;
        bool autoComplete = false;  // done as soon as func has returned
        std::uint32_t attempt = 0;  // which start of the step its answers belong to
        EventTimer::Id timeout = 0;
    };

    // The pending action of the button: a retry (func) or the server's action (uri).
    struct Action {
        std::string uri;
        Value data;
        std::string textId;
        Value textParams;
        Fn<void()> func;
    };

    // Its timers and listeners hold the page weakly: a page that is gone hears nothing.
    LoadingPage();

    std::string pageName() const override { return "loading"; }
    void enter() override {}
    // Stops the sequence, fades out in 0.5 s, then leaves the display.
    void exit() override;

    // The environment file's word as the app reads it: trimmed and upper-cased.
    static std::string cleanEnvironment(const std::string& text);
    // GATEWAY_URL of the environment, that of "PROD" for one the table lacks ("DIST").
    static std::string gatewayUrl(const std::string& env);

    // What the page stands at, for the tests and the screens gallery.
    const std::vector<LoadItem>& loadItems() const { return loadItems_; }
    bool sequenceEnded() const { return ended_; }
    const std::optional<Action>& actionData() const { return actionData_; }
    double progress() const { return progress_; }
    platform::DisplayObjectPtr gauge() const { return part("gauge"); }
    platform::DisplayObjectPtr btnAction() const { return part("btnAction"); }
    platform::TextFieldPtr gaugeText() const;
    // The gauge's mask, scaled horizontally from 0 to 1 as the steps are done.
    platform::DisplayObjectPtr gaugeMask() const;
    platform::TextFieldPtr devMark() const;

    const char* kind() const override { return "LoadingPage"; }

private:
    void addLoadItem(const std::string& id, const Fn<void(const Value&)>& func, const Value& params = nullptr,
                     double weight = 100, bool autoComplete = false);
    void loadNextItem();
    void startItem(const std::string& id, std::uint32_t attempt);
    void onItemLoaded(const std::string& id);
    void resetItem(const std::string& id);
    void showError(const Value& error, const std::string& category = "load", const Value& message = nullptr);
    void onBtnActionClicked();

    LoadItem* item(const std::string& id);
    // The step's answer belongs to its running start.
    bool isCurrent(const std::string& id, std::uint32_t attempt);
    void stepDone(const std::string& id, std::uint32_t attempt);
    // The step goes back to "ready" and the retry button shows with the error.
    void stepFailed(const std::string& id, std::uint32_t attempt, const Value& error, const std::string& category,
                    const Value& message = nullptr);
    void onStepTimeout(const std::string& id, std::uint32_t attempt);
    void stopWaiting(LoadItem& item);
    void setRetry();
    void setProgress(double value);
    void layout();
    void endSequence();
    void stopSequence();
    void openLanding();

    // The steps.
    void loadGateway(const Value&);
    void onGatewayLoaded(std::uint32_t attempt, const std::string& text);
    void loadDeviceInfo(const Value&);
    void onDeviceInfo(std::uint32_t attempt);
    void loadConfig(const Value&);
    void initTrackers(const Value&);
    void initSocial(const Value&);
    void initAds(const Value&);
    void initNotif(const Value&);
    void loadTexts(const Value&);
    void onTextsLoaded();
    void onTextsFailed();
    void loadStatus(const Value&);
    void onStatus(std::uint32_t attempt, const Value& answer);
    void login(const Value&);
    void loginAs(const std::optional<std::string>& type, bool forceLogin, std::uint32_t attempt);
    void onLoggedIn(std::uint32_t attempt);
    void onLoginFailed(std::uint32_t attempt, const std::string& code, const std::string& type);

    std::vector<LoadItem> loadItems_;
    std::optional<Action> actionData_;
    bool ended_ = false;
    bool exiting_ = false;
    double progress_ = 0;
    std::uint32_t attempts_ = 0;
    // The translation step: its start, and how many of its files are still on their way.
    std::uint32_t textsAttempt_ = 0;
    int textsPending_ = 0;
};

}  // namespace zolkavra
