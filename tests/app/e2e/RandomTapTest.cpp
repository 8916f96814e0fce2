// The whole app from its start-up, as the launcher starts it, in the hands of a seeded
// random tapper: the loading page, the guest login, the landing route, the tutorial for a
// fresh store and whatever follows, against the local HTTP API and game server of the test
// process (matches of a few seconds). Frames step the manual clock at the app's frame rate.
// Every seed must run its frames with no uncaught error, no error report, no error line
// of a fault and no dead end; the sanitizer build adds crashes and leaks. A seed that once
// failed stays as a test of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/classes/sfs/LinkFixture.h"
#include "app/view/page/LoadingFixture.h"
#include "classes/Navigation.h"
#include "classes/SFSManager.h"
#include "foundation/files/File.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/Log.h"
#include "game/GameServer.h"
#include "platform/game/GameClient.h"
#include "platform/net/HttpLoader.h"
#include "platform/net/UncaughtErrors.h"
#include "platform/runtime/Runtime.h"
#include "support/RandomTapper.h"
#include "support/TempDir.h"
#include "view/HUD/MainHUD.h"
#include "view/HUD/SettingsMenu.h"
#include "view/fx/LoaderFX.h"

using namespace zolkavra;
using zolkavra::testing::RandomTapper;

namespace {

constexpr double FRAME_MS = 1000.0 / 30;
constexpr long FRAMES = 20000;
// App time on one page with nothing to tap but the top bar's menu, no request under way.
constexpr double DEAD_END_MS = 30000;
// App time on one page that no way on was found from, taps and all: every page of the
// app leads on within seconds (the tutorial's steps, a match's end, the home page's Play).
constexpr double STUCK_MS = 120000;
// In a room the app clock may run this many times faster than real time: the game
// server's times are real and the app waits for its messages, and the tapper's taps come
// no faster than the server lets a player send (20 a second).
constexpr double MATCH_SPEED = 4;

class RandomTap : public test::LoadingApp {
protected:
    void SetUp() override {
        LoadingApp::SetUp();
        if (HasFatalFailure()) return;
        unlimitedTokens();
        server::GameServerOptions o;
        o.adjust = zolkavra::testing::quickMatch;
        o.seed = 11;
        // A quick match four times quicker again: the run is bound by the server's real times.
        o.timeScale = 0.25;
        game = std::make_unique<server::GameServer>(*server, std::move(o));
        ASSERT_TRUE(game->start()) << game->lastError();
        Log::added().add([this](const std::string& line) {
            if (line.rfind(Log::LEVEL_ERROR, 0) == 0) errorLines.push_back(line);
            static const std::string unknown = "uri not found : ";
            if (auto at = line.find(unknown); at != std::string::npos) unknownRoutes.push_back(line.substr(at + unknown.size()));
        });
        Navigation::onChange.add([this](const std::string&) { ++routeChanges; });
    }
    void TearDown() override {
        SFSManager::disconnect();
        if (game) game->stop();
        LoadingApp::TearDown();
    }

    // The API on a copy of its data with tokens without limit: the run keeps playing
    // matches instead of stopping at the out-of-tokens route after a few.
    void unlimitedTokens() {
        std::filesystem::copy(server::HttpServer::defaultDataDir(), serverData.path(),
                              std::filesystem::copy_options::recursive);
        const std::string file = serverData.path() + "/server.json";
        Value settings = Value::parse(std::ifstream(file));
        settings["tokens"]["max"] = 0;
        std::ofstream(file) << settings.dump(2);
        server->stop();
        server::HttpServerOptions options;
        options.dataDir = serverData.path();
        server = std::make_unique<server::HttpServer>(options);
        ASSERT_TRUE(server->start()) << server->lastError();
        platform::Runtime::get().setParameter(LoadingPage::GATEWAY_PARAMETER, server->baseUrl());
    }

    // The run of one seed; fails at the first dead end.
    void run(std::uint32_t seed, long frames = FRAMES) {
        RandomTapper::Options options;
        options.typeChance = 0.3;
        options.idleBackChance = 0.25;
        options.avoid = [](const platform::DisplayObject& obj) { return quits(obj); };
        RandomTapper tapper(*stage, seed, options);
        start();
        if (HasFatalFailure()) return;
        last_ = std::chrono::steady_clock::now();
        for (long f = 0; f < frames; ++f) {
            const auto before = tapper.taps();
            tapper.step();
            const bool tapped = tapper.taps() != before && !tapper.history().empty() &&
                                !onTheMenu(tapper.history().back());
            pace();
            stage->advance(FRAME_MS);
            if (watch(tapped, tapper)) return;
        }
        std::cout << "seed " << seed << ": " << tapper.taps() << " taps, " << tapper.backs() << " backs, "
                  << tapper.typed() << " texts, " << matches() << " matches, routes:" << routeSummary() << "\nroutes not built:";
        for (auto& uri : unknownRoutes) std::cout << " " << uri;
        std::cout << "\n";
    }

    static long matches() { return std::count(Navigation::history().begin(), Navigation::history().end(), "/page/game"); }

    // No uncaught error, no error report, no error line but those the run itself causes.
    void expectClean() const {
        for (auto& m : uncaught.messages) ADD_FAILURE() << "uncaught error: " << m;
        for (auto& r : server->errorReports().reports())
            ADD_FAILURE() << "error report: code " << r.field("code").value_or("?") << ", message "
                          << r.field("message").value_or("?") << ", log:\n" << lastLines(r.field("text").value_or(""), 30);
        for (auto& line : errorLines)
            if (!expected(line)) ADD_FAILURE() << "error line: " << line;
    }
    static std::string lastLines(const std::string& text, int n) {
        std::size_t at = text.size();
        for (int i = 0; i <= n && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
        return at == std::string::npos ? text : text.substr(at + 1);
    }
    // Error lines that come from what the run did, not from a fault of the app or its servers.
    static bool expected(const std::string& line) {
        (void)line;
        return false;
    }

    test::TempDir serverData{"zolkavra-monkey"};
    std::vector<std::string> errorLines;
    // Routes that the table lacks, in order: popups not built yet, or a page.
    std::vector<std::string> unknownRoutes;
    std::unique_ptr<server::GameServer> game;
    test::UncaughtErrors uncaught;
    int routeChanges = 0;

private:
    // The quit dialog's yes ends the run: the tapper leaves it.
    static bool quits(const platform::DisplayObject& obj) {
        if (obj.name() != "btnOk") return false;
        for (auto p = obj.parent(); p; p = p->parent())
            if (p->name() == "popup_exit_app") return true;
        return false;
    }
    // A tap on the top bar's menu button or in the settings menu leaves the page as it was.
    static bool onTheMenu(const std::string& action) {
        return action.find("btnMenu") != std::string::npos || action.find(SettingsMenu::NAME) != std::string::npos;
    }
    // A request or a file load under way, or a join that has no room yet (its busy
    // overlay shows).
    static bool waitingOnHttp() { return CallManager::runningCalls() > 0 || File::pending() > 0; }
    static bool waitingOnNetwork() {
        return waitingOnHttp() ||
               (LoaderFX::current() && SFSManager::joinData().is_object() && SFSManager::gameId() == 0);
    }

    static bool inRoom() { return SFSManager::gameId() != 0 && SFSManager::link().connected(); }

    // Keeps the app clock from running ahead of real time while requests are under way
    // (their time-outs run on it: a frame waits until news comes, at most a frame's time)
    // and from running far ahead in a room; elsewhere the frames come as fast as they run.
    void pace() {
        using Ms = std::chrono::duration<double, std::milli>;
        if (waitingOnNetwork()) {
            if (waitingOnHttp()) platform::waitHttp(FRAME_MS);
            else platform::waitGameClients(FRAME_MS);
        } else if (inRoom()) {
            const auto until = last_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Ms(FRAME_MS / MATCH_SPEED));
            if (const double left = Ms(until - std::chrono::steady_clock::now()).count(); left > 0) platform::waitGameClients(left);
            std::this_thread::sleep_until(until);
        }
        last_ = std::chrono::steady_clock::now();
    }

    // After each frame: the page the run stands on and how long; true at a dead end.
    bool watch(bool tapped, const RandomTapper& tapper) {
        auto page = Navigation::currentPage();
        if (page != page_) {
            page_ = page;
            stayMs_ = stuckMs_ = 0;
        }
        // A page the table lacks: the old page has gone and none takes its place.
        if (unknownRoutes.size() > routesSeen_) {
            const std::string uri = unknownRoutes.back();
            routesSeen_ = unknownRoutes.size();
            if (uri.rfind("/page/", 0) == 0) {
                ADD_FAILURE() << "dead end: the app went to " << uri << ", which does not exist; " << where(tapper);
                return true;
            }
        }
        stayMs_ += FRAME_MS;
        stuckMs_ = tapped || waitingOnNetwork() ? 0 : stuckMs_ + FRAME_MS;
        if (stuckMs_ >= DEAD_END_MS) {
            ADD_FAILURE() << "dead end: " << where(tapper);
            return true;
        }
        if (stayMs_ >= STUCK_MS) {
            ADD_FAILURE() << "stuck: " << where(tapper);
            return true;
        }
        return false;
    }

    std::string where(const RandomTapper& tapper) const {
        std::ostringstream out;
        out << "page \"" << (page_ ? page_->pageName() : std::string("none")) << "\" for " << stayMs_ / 1000
            << " s (" << stuckMs_ / 1000 << " s with nothing tapped), at frame " << stage->frameCount() << "\n"
            << "routes:" << routeSummary() << "\ntappable now:";
        for (auto& obj : tapper.candidates()) out << " " << RandomTapper::path(*obj);
        out << "\nlast actions:";
        for (auto& a : tapper.history()) out << "\n  " << a;
        out << "\nlast log lines:";
        const auto& log = Log::buffer();
        for (std::size_t i = log.size() > 25 ? log.size() - 25 : 0; i < log.size(); ++i) out << "\n  " << log[i].substr(0, 300);
        return out.str();
    }

    std::string routeSummary() const {
        // The settings menu comes and goes all the time: it is left out.
        std::vector<std::string> pages;
        for (auto& uri : Navigation::history())
            if (uri != "/settings") pages.push_back(uri);
        std::string out;
        for (std::size_t i = pages.size() > 12 ? pages.size() - 12 : 0; i < pages.size(); ++i) out += " " + pages[i];
        return out;
    }

    std::chrono::steady_clock::time_point last_;
    std::shared_ptr<Page> page_;
    double stayMs_ = 0, stuckMs_ = 0;
    std::size_t routesSeen_ = 0;
};

}  // namespace

#define ZK_RANDOM_TAP_SEED(seed) \
    TEST_F(RandomTap, Seed##seed) {  \
        run(seed);                   \
        expectClean();               \
    }

// Found the exit of a first match going to a home page that did not exist yet.
ZK_RANDOM_TAP_SEED(1)
// Seeds 2 to 4 found the tutorial locked by a second tap on the wrong zone the avatar
// stood on (TutoPageTest: TheSameWrongZoneTwice...).
ZK_RANDOM_TAP_SEED(2)
ZK_RANDOM_TAP_SEED(3)
ZK_RANDOM_TAP_SEED(4)
