// "/newVersion": the outdated app's message, which sends the player to the store and comes
// back after every close.
#include <gtest/gtest.h>

#include "app/view/popup/DialogFixture.h"
#include "classes/Navigation.h"
#include "foundation/utils/I18N.h"
#include "platform/runtime/Runtime.h"
#include "view/popup/PopupMessage.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

struct Outdated : DialogApp {
    // The popup is looked up by this name, which tells the message apart from other popups.
    static constexpr const char* NAME = "popup_version_outdated";

    // The message now on screen, after its opening animation.
    std::shared_ptr<PopupMessage> shown() {
        run(300);
        auto message = std::dynamic_pointer_cast<PopupMessage>(Popup::getPopup(NAME));
        // Points the base lookups at the newest message; without this, text and part would go on
        // reading the closed one.
        dialog = message;
        return message;
    }
};

}  // namespace

TEST_F(Outdated, EveryCloseOpensTheStoreAndShowsTheMessageAgain) {
    I18N::setUserLanguage("en");
    // The link carries the device language, not the user language set above.
    const std::string store = main->getAppStoreUrl() + "&lang=" + I18N::deviceLanguage();
    Navigation::go("/newVersion");
    auto first = shown();
    ASSERT_TRUE(first);
    EXPECT_EQ(text("txtMessage"), "A new version of the game is out. Please update it to keep playing.");
    EXPECT_EQ(text("txtTitle"), "");

    // OK, then the back key: neither gets the player past it.
    std::shared_ptr<PopupMessage> last = first;
    for (const char* how : {"btnOk", "back"}) {
        SCOPED_TRACE(how);
        // Counted before each close, so that exactly one new link is expected from it.
        const std::size_t links = Runtime::get().openedLinks().size();
        if (std::string(how) == "back") stage->pressBack();
        else ASSERT_TRUE(stage->tap(part(how)));
        // The old message may still be found under the name while it closes, so the wait asks for
        // a different object. Because last holds the old one, its address cannot be reused for the
        // new one.
        ASSERT_TRUE(stage->advanceUntil([&] { return Popup::getPopup(NAME) && Popup::getPopup(NAME) != last; }, 30,
                                        FRAME_MS));
        ASSERT_EQ(Runtime::get().openedLinks().size(), links + 1);
        EXPECT_EQ(Runtime::get().openedLinks().back().request.url, store);
        EXPECT_EQ(Runtime::get().openedLinks().back().target, "_self");
        last = shown();
        ASSERT_TRUE(last);
        EXPECT_EQ(Popup::numPopups(), 1) << "one message at a time";
    }
    const auto& history = Navigation::history();
    // Each of the two closes adds the store and then the message, which makes these four entries;
    // the first "/newVersion", from the start of the test, lies before them.
    EXPECT_EQ(std::vector<std::string>(history.end() - 4, history.end()),
              (std::vector<std::string>{"/go/appstore", "/newVersion", "/go/appstore", "/newVersion"}));
}
