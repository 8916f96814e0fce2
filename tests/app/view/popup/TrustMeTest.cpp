// The tester's "Trust me": the password entry and the administrator check, against the
// local server in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "HttpServer.h"
#include "app/view/popup/DialogFixture.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/runtime/Runtime.h"
#include "support/NetworkWait.h"
#include "view/fx/ErrorFX.h"
#include "view/popup/PopupInput.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

constexpr const char* PASSWORD = "open-sesame-7";
// Must equal the menu caption exactly, as the entry is both chosen and searched for by this text.
constexpr const char* TRUST_ME = "Trust me";

// Logs a guest in on a local server, so that a test can follow a typed password from the context
// menu through the request to the trusted flags on both sides.
struct TrustMe : DialogApp {
    std::unique_ptr<server::HttpServer> server;
    int userId = 0;

    void SetUp() override {
        // Only a web page that asks for it offers the entry.
        Runtime::get().inWebPage = true;
        // Set before the base SetUp, because the entry is offered according to what holds when the
        // menu is set up, and ask does not set it up again.
        Runtime::get().setParameter("_ffdm", "1");
        DialogApp::SetUp();
        server::HttpServerOptions options;
        options.adminPassword = PASSWORD;
        server = std::make_unique<server::HttpServer>(options);
        ASSERT_TRUE(server->start()) << server->lastError();
        // Comes after start, so that calls are pointed at a server that is already running.
        CallManager::setup(server->baseUrl());
        server::PlayerStore::LoginRequest guest;
        guest.mode = "guest";
        guest.deviceId = "trust-me-device";
        // The login goes straight to the player store rather than through a network call.
        auto login = server->players().login(guest);
        ASSERT_TRUE(login.ok());
        userId = login.answer["userId"].get<int>();
        // Later calls carry this key, which ties them to userId; without it the server refuses the
        // password check.
        CallManager::addHeader("authKey", login.answer["authKey"].get<std::string>());
    }
    void TearDown() override { server->stop(); }

    // Chooses the entry and waits until the password entry is open.
    std::shared_ptr<PopupInput> ask() {
        EXPECT_TRUE(Runtime::get().selectContextMenuItem(TRUST_ME));
        run(300);
        // The cast gives null when the top popup is not a text entry, so callers assert on the
        // result before using dialog.
        auto input = std::dynamic_pointer_cast<PopupInput>(Popup::getPopup());
        dialog = input;
        return input;
    }
    // Types the text into the focused entry and presses Enter.
    void answer(const std::string& typed) {
        // A failed assertion returns from this helper only, and the calling test carries on to its
        // own wait.
        ASSERT_TRUE(ask());
        stage->typeText(typed);
        stage->pressKey(KeyboardEvent::ENTER);
    }
    bool waitFor(const std::function<bool()>& done) { return stepUntil(*stage, done); }
    // A recorded request only shows that the server was reached; no running calls means that the
    // client has finished with the reply too.
    bool checked() const { return !server->requests("/checkAdminPassword").empty() && CallManager::runningCalls() == 0; }
    // Also looks at the queue, so a call that is waiting to be sent counts as activity.
    static bool idle() { return CallManager::runningCalls() == 0 && CallManager::queueLength() == 0; }
    // Whether a text stands anywhere in the log or in the files of the local store.
    bool kept(const std::string& text) const {
        if (Log::bufferToString().find(text) != std::string::npos) return true;
        for (auto& entry : std::filesystem::recursive_directory_iterator(dir.root()))
            if (entry.is_regular_file() && TempDataDir::read(entry.path().string()).find(text) != std::string::npos)
                return true;
        return false;
    }
    // Compares the text id, so a different error on screen does not count as this toast.
    static bool toastShown() { return ErrorFX::current() && ErrorFX::current()->textId() == "errors.trust_failed"; }
};

}  // namespace

TEST_F(TrustMe, TheServersYesTurnsTesterModeOnForTheNextRun) {
    auto input = ask();
    ASSERT_TRUE(input);
    EXPECT_EQ(text("txtTitle"), "Mot de passe Admin ?");
    stage->typeText(PASSWORD);
    auto field = dialog->clip()->getChild<TextField>("txtInput");
    EXPECT_TRUE(field->displayAsPassword());
    // A bullet takes three bytes in UTF-8, so the 13 characters of the password lay out as 39
    // bytes.
    EXPECT_EQ(field->layout().textBytes(), 3 * std::string(PASSWORD).size()) << "a bullet per character";
    stage->pressKey(KeyboardEvent::ENTER);
    // The exit request is what the test waits for; the trusted flags are read after it.
    ASSERT_TRUE(waitFor([] { return Runtime::get().exitRequested(); }));
    EXPECT_TRUE(Config::trusted());
    EXPECT_TRUE(server->players().isTrusted(userId));
    auto posted = server->requests("/checkAdminPassword");
    ASSERT_EQ(posted.size(), 1u);
    // Compares the whole form, so an additional field would fail as well.
    EXPECT_EQ(posted[0].form, (server::Fields{{"pwd", PASSWORD}})) << "the single field pwd";
    EXPECT_FALSE(toastShown());
    // The typed text went into the request only.
    LocalStorage::flushData(true);
    EXPECT_FALSE(kept(PASSWORD));
}

TEST_F(TrustMe, AWrongPasswordShowsTheToastAndChangesNothing) {
    answer("wrong-guess-42");
    // Waits for the toast as well as the finished call, since the two need not fall on the same
    // step.
    ASSERT_TRUE(waitFor([this] { return checked() && toastShown(); }));
    EXPECT_FALSE(Config::trusted());
    EXPECT_FALSE(Runtime::get().exitRequested());
    EXPECT_FALSE(server->players().isTrusted(userId));
    // Pending data is written out first, so that kept searches files holding all that the store
    // has to save.
    LocalStorage::flushData(true);
    EXPECT_FALSE(kept("wrong-guess-42"));
}

TEST_F(TrustMe, AFailedRequestShowsNothing) {
    // Drops the authKey header that SetUp added.
    CallManager::headers.clear();  // no key: the server refuses the call
    answer(PASSWORD);
    ASSERT_TRUE(waitFor([this] { return checked(); }));
    // Runs on a little after the call has ended, so that a late toast would still be seen. A
    // refused call is not the same as the server's no, which does show one.
    run(100);
    EXPECT_FALSE(toastShown());
    EXPECT_FALSE(Config::trusted());
    EXPECT_FALSE(Runtime::get().exitRequested());
}

TEST_F(TrustMe, NothingIsSentWithoutAPassword) {
    // The three ways hand over different results, a null, an empty list and an empty string, and
    // none of them may lead to a request.
    for (const char* how : {"btnCancel", "back", "btnOk"}) {  // OK on the empty field
        SCOPED_TRACE(how);
        ASSERT_TRUE(ask());
        closeBy(how);
        // Checked after each close, so a call started by one way is not hidden by the next.
        EXPECT_TRUE(idle());
    }
    run(100);
    EXPECT_TRUE(server->requests("/checkAdminPassword").empty());
    EXPECT_FALSE(toastShown());
}

TEST_F(TrustMe, OfferedOnlyOutsideTesterModeInAWebPageThatAsks) {
    struct Case {
        bool inWebPage;
        const char* ffdm;
        bool trusted;
        bool offered;
    };
    const Case cases[] = {
        {true, "1", false, true},  {true, "0", false, false}, {true, "", false, false},
        {false, "1", false, false}, {true, "1", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inWebPage ? "web page" : "app") + " _ffdm=" + c.ffdm + (c.trusted ? " trusted" : ""));
        Runtime::get().inWebPage = c.inWebPage;
        Runtime::get().setParameter("_ffdm", c.ffdm);
        Config::setTrusted(c.trusted);
        // The menu is set up anew for each case and must lose its old entry: the first case offers
        // it, and the second, with "0", expects it gone.
        main->setupContextMenu();
        bool offered = false;
        // Looks through all items, so the position of the entry in the menu does not matter.
        for (auto& item : Runtime::get().contextMenu()) offered |= item.caption == TRUST_ME;
        EXPECT_EQ(offered, c.offered);
    }
}
