/*
 * Checks that an unknown route changes nothing but the log, and that switching pages leaves the
 * old page before entering the new one. The pages record their own calls, so the order can be
 * compared as text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/Navigation.h"
#include "foundation/utils/Log.h"

using namespace zolkavra;

namespace {

// Writes each enter and exit, with the page that Navigation then holds as current, to a log shared
// by several pages.
struct Recorded : Page {
    Recorded(std::string n, std::vector<std::string>& log) : name(std::move(n)), log(log) {}
    std::string pageName() const override { return name; }
    void enter() override { log.push_back("enter " + name + " current=" + current()); }
    void exit() override { log.push_back("exit " + name + " current=" + current()); }
    static std::string current() {
        auto p = Navigation::currentPage();
        return p ? p->pageName() : "none";
    }
    std::string name;
    std::vector<std::string>& log;
};

}  // namespace

TEST(Navigation, UnknownRouteOnlyLogs) {
    std::vector<std::string> changes;
    Navigation::onChange.add([&](const std::string& uri) { changes.push_back(uri); });
    Navigation::go("page/nowhere");
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(Navigation::history().empty());
    EXPECT_FALSE(Navigation::getLastUri());
    // The route is logged with a leading slash although it was given without one.
    EXPECT_NE(Log::bufferToString().find("[Navigation::go] uri not found : /page/nowhere"), std::string::npos);
}

TEST(Navigation, PageSwitchExitsTheOldBeforeEnteringTheNew) {
    std::vector<std::string> log;
    auto a = std::make_shared<Recorded>("home", log);
    auto b = std::make_shared<Recorded>("home", log);
    Navigation::switchPage(a);
    Navigation::switchPage(b);
    // The first entry reads "home", not "none": a page is already current when its enter() runs.
    EXPECT_EQ(log, (std::vector<std::string>{"enter home current=home", "exit home current=home",
                                             "enter home current=home"}));
    EXPECT_EQ(Navigation::currentPage(), b);
}
