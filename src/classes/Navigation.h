#pragma once
// Every change of screen goes through one router by a route: a text such as "/page/home"
// or "/noToken" with optional data. A route switches the page, opens a popup or runs an
// action; routes also come as data from the server, so the table is a vocabulary the
// server may use. After every known route the router tells its listeners which ran.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/Page.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Navigation {
public:
    // Runs a route; a route not in the table is logged and ignored.
    static void go(std::string uri, const Value& data = nullptr);
    // A route written as data: the route and its parameters joined by "###". The
    // parameters become `params` of the route data (none when there are none).
    static void goText(const std::string& routeText);
    static std::optional<std::string> getLastUri();

    static std::shared_ptr<Page> currentPage() { return currentPage_; }
    static const std::vector<std::string>& history() { return history_; }
    static inline Signal<const std::string&> onChange;

    // Makes a page the current one: the old page's exit, then the new page's enter.
    // The new page is already built (and on its layer) when the old one exits.
    static void switchPage(std::shared_ptr<Page> page);

private:
    static inline std::shared_ptr<Page> currentPage_;
    static inline std::vector<std::string> history_;
};

}  // namespace zolkavra
