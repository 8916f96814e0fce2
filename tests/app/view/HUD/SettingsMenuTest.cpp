// The settings menu on the app as it starts, on the manual clock: the rows each page,
// configuration and tester mode offer, what a row's tap does, the drag that ends on a row,
// and the ways it closes (the dim area, the back key, a swipe, a row that closes it).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/classes/PopupFixture.h"
#include "classes/Navigation.h"
#include "classes/Page.h"
#include "classes/social/SocialAPI.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/runtime/Runtime.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "view/HUD/SettingsMenu.h"
#include "view/components/WebView.h"

using namespace zolkavra;
using namespace zolkavra::platform;
using namespace zolkavra::test;

namespace {

// Stands in for a real page where just the page's name matters: the tests choose between "home",
// "tuto" and "game" and compare the rows that follow.
struct NamedPage : Page {
    explicit NamedPage(std::string n) : name(std::move(n)) {}
    std::string pageName() const override { return name; }
    std::string name;
};

struct Settings : PopupApp {
    void SetUp() override {
        PopupApp::SetUp();
        I18N::setUserLanguage("en");
    }
    // Call this before open(): the tests set page, configuration and tester mode first and then
    // open a fresh menu to read its rows.
    void onPage(const std::string& name) { Navigation::switchPage(std::make_shared<NamedPage>(name)); }
    // Opens the menu by its route and steps through its slide-in.
    std::shared_ptr<SettingsMenu> open() {
        Navigation::go("/settings");
        // Looked up with no frame in between, so the route has to put the menu on the layer during
        // the go() call itself. A failed lookup is reported here but does not stop the test,
        // because an ASSERT cannot be used in a function that returns a value; callers that need
        // the pointer assert it themselves.
        auto menu = std::dynamic_pointer_cast<SettingsMenu>(layer()->getChildByName(SettingsMenu::NAME));
        EXPECT_TRUE(menu);
        run(300);
        return menu;
    }
    // Keeps the order of the menu's items, so comparing the result with a list checks the order of
    // the rows as well as which ones are there.
    static std::vector<std::string> ids(const SettingsMenu& menu) {
        std::vector<std::string> out;
        for (const auto& row : menu.items()) out.push_back(row->id());
        return out;
    }
    // Waits on the manual clock until no popup at all is counted, not just the menu, so another
    // popup left open makes it return false too.
    bool gone() { return stage->advanceUntil([&] { return Popup::numPopups() == 0; }, 30, FRAME_MS); }
    static int routed(const std::string& uri) {
        int n = 0;
        // Each matching line adds 1. The closing bar is part of the search, so "/report" does not
        // count a longer route that begins the same way. The buffer also holds earlier routes, so
        // compare against a count taken before the action.
        for (const auto& line : Log::buffer()) n += line.find("[Navigation::go]|" + uri + "|") != std::string::npos;
        return n;
    }
    // Counts over the whole recorded list, not since the last tap: 0 after muting and at least 1
    // after unmuting are both totals.
    static int switchSounds() {
        return static_cast<int>(std::count_if(SoundManager::calls().begin(), SoundManager::calls().end(), [](const SoundCall& c) {
            // A sound played into a muted group is recorded as such, and not heard.
            const std::string args = c.args.dump();
            // The arguments are searched as dumped text. The quotes around "muted" make it match
            // that exact word as a key or a string, not a part of a longer one.
            return c.op == "play" && args.find("sound_on") != std::string::npos && args.find("\"muted\"") == std::string::npos;
        }));
    }
    void tapRow(const std::shared_ptr<SettingsMenu>& menu, const char* id) {
        // A failed ASSERT here leaves this helper only; the calling test goes on with its next
        // line.
        ASSERT_TRUE(menu->item(id)) << id;
        ASSERT_TRUE(stage->tap(menu->item(id))) << id;
        // The row's handler does not run inside tap(), so frames must pass before a test looks at
        // what the tap did.
        run(2 * FRAME_MS);
        run(600);  // past the row's click cooldown
    }
};

// An account service that is logged in and counts its log-outs.
struct ConnectedAPI : SocialAPI {
    using SocialAPI::SocialAPI;
    // Stays true even after logout(), so a log-out in a test changes the counter and nothing else.
    bool isConnected() override { return true; }
    void logout() override { ++logouts; }
    int logouts = 0;
};

// Registers the service for the menu to find and hands back the same object, so that a test can
// read its log-out count later. Both tests that use it connect before they open the menu.
std::shared_ptr<ConnectedAPI> connect(const std::string& name) {
    auto api = std::make_shared<ConnectedAPI>(name);
    SocialAPI::addSocialAPI(api);
    return api;
}

using Ids = std::vector<std::string>;

}  // namespace

// Each case sets up its configuration, tester mode and page, opens a new menu, compares the rows
// and their looks, and closes the menu before the next case starts.
TEST_F(Settings, RowsFollowThePageTheConfigurationAndTesterMode) {
    struct Case {
        const char* name;
        const char* page;
        bool trusted;
        std::vector<std::pair<const char*, const char*>> config;
        Ids rows;
    };
    const Ids tester = {"reset_missions", "forget_device", "lag"};
    // Takes the first list by value and appends to that copy, so the tester list can be used
    // again. Nested for DEV it gives 3 common rows, 3 tester rows and free_coins: 7 in that order.
    auto with = [](Ids a, const Ids& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"home", "home", false, {}, {"sound", "music", "invite", "send_report"}},
        {"home without invites", "home", false, {{"invites.enabled", "false"}}, {"sound", "music", "send_report"}},
        {"home, addresses and languages", "home", false,
         {{"language.switch", "true"}, {"rules.url", "http://r"}, {"support.url", "http://s"}},
         {"sound", "music", "language", "invite", "rules", "support", "send_report"}},
        // The tutorial keeps the sound, the language, the addresses and the report.
        {"tutorial", "tuto", false, {{"language.switch", "true"}, {"terms.url", "http://t"}, {"privacy.url", "http://p"}},
         {"sound", "music", "language", "terms", "privacy", "send_report"}},
        {"the match", "game", false, {{"language.switch", "true"}}, {"sound", "music", "send_report"}},
        {"tester", "game", true, {}, with({"sound", "music", "send_report"}, tester)},
        {"tester on DEV", "game", true, {{"env", "DEV"}}, with(with({"sound", "music", "send_report"}, tester), {"free_coins"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears every key that a case may set, so nothing carries over. Without it, the rules.url
        // of the third case would still be set for the tutorial case, whose expected rows hold no
        // rules.
        for (const char* key : {"invites.enabled", "language.switch", "rules.url", "terms.url", "privacy.url", "support.url", "env"})
            Config::deleteValue(key);
        for (const auto& [k, v] : c.config) Config::setValue(k, v);
        Config::setTrusted(c.trusted);
        onPage(c.page);
        auto menu = open();
        ASSERT_TRUE(menu);
        // The lists must match in length and order, so an extra row, a missing one or two swapped
        // ones fail.
        EXPECT_EQ(ids(*menu), c.rows);
        // Rows stand 56 apart; tester rows show the admin icon.
        for (std::size_t i = 0; i < menu->items().size(); ++i) {
            const auto& row = menu->items()[i];
            // Counted from 0: the first row stands at 0, the third at 112.
            EXPECT_EQ(row->y(), 56.0 * static_cast<double>(i));
            auto icon = row->clip()->getChild<MovieClip>("icon");
            // A row without the admin flag shows the icon frame labelled with its own id, so
            // "music" needs a frame of that name, while "lag" shows "admin".
            EXPECT_EQ(icon->currentLabel(), ValueUtil::truthy(ValueUtil::field(row->data(), "admin")) ? "admin" : row->id());
        }
        menu->hide();
        // open() finds the menu by its name on the layer, so the old one has to be gone before the
        // next case opens another.
        ASSERT_TRUE(gone());
    }
}

// The row's own switch and the sound group are checked together after each tap, since the two
// could drift apart.
TEST_F(Settings, SoundRowMutesSilentlyAndUnmutesWithTheSwitchSound) {
    auto menu = open();
    auto sound = menu->item("sound");
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->switchedOn());
    EXPECT_EQ(sound->clip()->getChild<TextField>("tf")->text(), "Sound effects");

    tapRow(menu, "sound");
    EXPECT_TRUE(SoundManager::isMuted("fx"));
    EXPECT_FALSE(sound->switchedOn());
    EXPECT_EQ(switchSounds(), 0);  // played into the muted group: not heard
    tapRow(menu, "sound");
    EXPECT_FALSE(SoundManager::isMuted("fx"));
    EXPECT_TRUE(sound->switchedOn());
    EXPECT_GE(switchSounds(), 1);

    tapRow(menu, "music");
    EXPECT_TRUE(SoundManager::isMuted("music"));
    // Muting the music must leave the effects group as it was: each switch acts on its own group.
    EXPECT_FALSE(SoundManager::isMuted("fx"));
    // The switches stay open for more.
    EXPECT_EQ(Popup::numPopups(), 1);
    menu->hide();
    ASSERT_TRUE(gone());
    // A new menu reads the groups again.
    auto again = open();
    // This is a different menu object, so its switches can match the earlier taps only through
    // state kept outside the menu.
    EXPECT_FALSE(again->item("music")->switchedOn());
    EXPECT_TRUE(again->item("sound")->switchedOn());
}

TEST_F(Settings, RowsOpenTheirRoutesAndAddressesAndCloseWhenTheyShould) {
    struct Case {
        const char* row;
        const char* route;  // nullptr: none
        bool closes;
    };
    const Case cases[] = {
        {"language", "/language", false},
        {"invite", "/invite", true},
        {"send_report", "/report", true},
        {"rules", nullptr, false},
        {"support", nullptr, false},
    };
    Config::setValue("language.switch", "true");
    Config::setValue("rules.url", "http://rules.example/page");
    Config::setValue("support.url", "http://help.example/");
    onPage("home");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto menu = open();
        ASSERT_TRUE(menu);
        // Taken before the tap because the log keeps the routes of earlier cases; the tap must add
        // exactly one.
        const int before = c.route ? routed(c.route) : 0;
        tapRow(menu, c.row);
        if (c.route) {
            EXPECT_EQ(routed(c.route), before + 1);
        }
        // Gives a menu that closes time to slide out and leave the layer before the lookup below.
        run(300);
        EXPECT_EQ(layer()->getChildByName(SettingsMenu::NAME) != nullptr, !c.closes);
        // Without a target the address opens in the app's own web view, over the menu.
        const auto& shown = layer()->children();
        // The last child is the topmost. The cast gives null for a menu or another popup, so the
        // block runs just when a web view lies on top, and its first check ties that to the rules
        // row.
        if (auto view = shown.empty() ? nullptr : std::dynamic_pointer_cast<WebView>(shown.back())) {
            EXPECT_EQ(std::string(c.row), "rules");
            // The address has no query of its own, so the language is added after a "?".
            EXPECT_EQ(view->url(), "http://rules.example/page?lang=en");
            // The web view lies on the popup layer over the menu and is taken away here, so it
            // does not stay there for the next case.
            view->dispose();
        }
        if (!c.closes) {
            menu->hide();
            ASSERT_TRUE(gone());
        }
        // For a row that closes the menu no hide() has been called, so this shows that the tap
        // alone was enough.
        ASSERT_TRUE(gone());
    }
    // Support goes to the system browser with who is asking.
    const auto& links = Runtime::get().openedLinks();
    // One link after all five rows: support alone went to the system browser, and rules did not.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].target, "_blank");
    EXPECT_NE(links[0].request.url.find("publisher=lorvet"), std::string::npos) << links[0].request.url;
    EXPECT_NE(links[0].request.url.find("lang=en"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the link begins with the address and that userId is the first parameter.
    EXPECT_EQ(links[0].request.url.rfind("http://help.example/?userId=", 0), 0u) << links[0].request.url;
}

TEST_F(Settings, TheLagRowFlipsTheTesterOption) {
    // The row is offered in tester mode, so this has to be set before the menu opens.
    Config::setTrusted(true);
    auto menu = open();
    ASSERT_TRUE(menu->item("lag"));
    EXPECT_FALSE(menu->item("lag")->switchedOn());
    tapRow(menu, "lag");
    // Read from the stored option as well as from the row, so a switch that changed only its
    // picture would fail.
    EXPECT_TRUE(ValueUtil::truthy(LocalStorage::getGlobalOption("_lag")));
    EXPECT_TRUE(menu->item("lag")->switchedOn());
    tapRow(menu, "lag");
    EXPECT_FALSE(ValueUtil::truthy(LocalStorage::getGlobalOption("_lag")));
}

TEST_F(Settings, TheDimAreaTheBackKeyAndASwipeLeftCloseIt) {
    for (const char* way : {"dim area", "back key", "swipe"}) {
        SCOPED_TRACE(way);
        auto menu = open();
        ASSERT_TRUE(menu);
        const std::string w = way;
        if (w == "dim area") {
            // A point to the right of the menu. The name of what was hit is checked, so the test
            // cannot pass by closing the menu through a row.
            auto hit = stage->tapAt(520, 480);
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->name(), "bg");
        }
        else if (w == "back key") stage->pressBack();
        else stage->swipe(-1, 0);
        ASSERT_TRUE(gone());
        // The page's handler and the quit question were not reached.
        EXPECT_FALSE(Popup::getPopup("popup_exit_app"));
    }
    // A swipe the other way leaves it open; a second back key while it slides out goes on
    // to the quit question.
    auto menu = open();
    stage->swipe(1, 0);
    run(300);
    EXPECT_TRUE(layer()->getChildByName(SettingsMenu::NAME));
    stage->pressBack();
    // No frame runs between the two presses, so the menu cannot have finished sliding out when the
    // second one arrives.
    stage->pressBack();
    EXPECT_TRUE(Popup::getPopup("popup_exit_app"));
}

TEST_F(Settings, AccountRowsOfferTheLinkAndTesterLogOutsCloseTheMenu) {
    auto google = connect("google");
    auto facebook = connect("facebook");
    Config::setTrusted(true);
    onPage("home");
    auto menu = open();
    // The log-out rows come as facebook, then google, although google was connected first, so
    // their order is not the order of registration. Both services are connected, yet google alone
    // gets a link row.
    EXPECT_EQ(ids(*menu), (Ids{"sound", "music", "google", "invite", "send_report", "reset_missions", "forget_device",
                               "facebook_logout", "google_logout", "lag"}));
    tapRow(menu, "google_logout");
    EXPECT_EQ(google->logouts, 1);
    EXPECT_EQ(facebook->logouts, 0);
    ASSERT_TRUE(gone());
    // The link offer closes the menu; its popup comes with the account links.
    menu = open();
    tapRow(menu, "google");
    ASSERT_TRUE(gone());
    // Still 1 from the log-out row tapped before: the link row must not log anyone out.
    EXPECT_EQ(google->logouts, 1);
}

TEST_F(Settings, ADragOfTheListThatEndsOnARowDoesNotTapIt) {
    // Three accounts, tester mode, DEV and all the addresses give the menu many rows, because the
    // last part needs a list long enough to scroll.
    for (const char* name : {"google", "apple", "facebook"}) connect(name);
    Config::setTrusted(true);
    Config::setValue("language.switch", "true");
    Config::setValue("env", "DEV");
    for (const char* key : {"rules.url", "terms.url", "privacy.url", "support.url"}) Config::setValue(key, "http://x");
    onPage("home");
    auto menu = open();
    ASSERT_TRUE(menu);
    auto* scroller = menu->scroller();
    ASSERT_TRUE(scroller);
    auto sound = menu->item("sound");
    // A point inside the row, turned into stage coordinates, because the mouse calls take those.
    const Point at = sound->localToGlobal({100, 25});
    stage->mouseDown(at.x, at.y);
    for (int i = 1; i <= 6; ++i) {
        stage->mouseMove(at.x, at.y - 10 * i);
        run(FRAME_MS);
    }
    // Moves back from 50 to 0, so the button is released exactly where it was pressed, on the same
    // row. By position alone this would be a tap; only the movement in between tells it apart.
    for (int i = 5; i >= 0; --i) {
        stage->mouseMove(at.x, at.y - 10 * i);
        run(FRAME_MS);
    }
    stage->mouseUp(at.x, at.y);
    run(3 * FRAME_MS);
    EXPECT_TRUE(scroller->hasMoved);
    EXPECT_FALSE(SoundManager::isMuted("fx"));
    EXPECT_TRUE(sound->switchedOn());
    // The list scrolls: a long one moves up under a drag.
    const double y0 = sound->parent()->y();
    const Point last = menu->items().back()->localToGlobal({100, 25});
    // Pressed on the last row, or at 900 when that row lies lower. From 900 the eight steps of 40
    // end at 580, which is also where the button is released.
    stage->mouseDown(at.x, std::min(last.y, 900.0));
    for (int i = 1; i <= 8; ++i) {
        stage->mouseMove(at.x, std::min(last.y, 900.0) - 40 * i);
        run(FRAME_MS);
    }
    stage->mouseUp(at.x, std::min(last.y, 900.0) - 320);
    // Lets the list come to rest after the release; the check then asks only that it ended higher
    // than it began.
    run(1000);
    EXPECT_LT(sound->parent()->y(), y0);
}
