#pragma once
// The whole app on a manual clock against the local server in the test process, with a
// guest logged in as the login service does it: the auth key among the shared headers
// and the player the store's current user. Calls take real time, so `settle()` steps 1 ms
// frames until none is running or waiting.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "view/popup/PopupYesNo.h"

namespace zolkavra::testing {

class PlayerFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
    }

    // A guest of the server, in the user language so no language switch follows.
    int login(const std::string& deviceId = "device-1") {
        server::PlayerStore::LoginRequest request;
        request.mode = "guest";
        request.deviceId = deviceId;
        request.locale = I18N::userLanguage() + "_US";
        const auto result = server->players().login(request);
        EXPECT_TRUE(result.ok());
        const int userId = result.answer.value("userId", 0);
        CallManager::addHeader("authKey", result.answer.value("authKey", ""));
        LocalStorage::setCurrentUserId(userId);
        return userId;
    }

    // Logs in and loads the whole state, as the login does.
    int loadPlayer(const std::string& deviceId = "device-1") {
        const int userId = login(deviceId);
        bool loaded = false;
        PlayerManager::load(userId, [&] { loaded = true; });
        EXPECT_TRUE(settle());
        EXPECT_TRUE(loaded);
        return userId;
    }

    // The filters of a refresh.
    static Value blocks(std::initializer_list<const char*> names) {
        Value out = Value::array();
        for (const char* n : names) out.push_back(n);
        return out;
    }

    bool settle() {
        return waitFor([] { return CallManager::runningCalls() == 0 && CallManager::queueLength() == 0; });
    }

    std::size_t sent(const std::string& path) const { return server->requests(path).size(); }
    // A form field of the last request to the path; "<none>" when there is none.
    std::string lastField(const std::string& path, const std::string& name) const {
        auto requests = server->requests(path);
        if (requests.empty()) return "<none>";
        return requests.back().formField(name).value_or("<none>");
    }

    // The path answers this JSON from now on, in place of the server's own route.
    void cannedAnswer(const std::string& path, const server::Json& answer) {
        server->routes().post(path, [answer](const server::ServerRequest&) { return server::ServerAnswer::json(answer); });
    }

    // Answers the shown yes/no popup of that name with its yes or no button.
    void answerPopup(const std::string& name, bool yes) {
        auto popup = std::dynamic_pointer_cast<PopupYesNo>(Popup::getPopup(name));
        ASSERT_NE(popup, nullptr) << name;
        stage->advance(600);  // opened, past the buttons' cooldown
        ASSERT_TRUE(stage->tap(popup->clip()->getChildByName(yes ? "btnOk" : "btnCancel")));
        ASSERT_TRUE(stage->advanceUntil([] { return Popup::numPopups() == 0; }, 100, 33));
    }
};

}  // namespace zolkavra::testing
