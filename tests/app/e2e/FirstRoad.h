#pragma once
// A new player's first road through the whole app by scripted taps, on a manual clock:
// from Main's start (its loading page against local servers) through the tutorial, the
// pseudo saved, into a first match of mode 1 against the server's bots, with a tap on a
// zone at each question, to the match's reward. The end-to-end test and the first
// match's memory bench both drive it; it reports what failed instead of asserting.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes/Navigation.h"
#include "classes/SFSManager.h"
#include "classes/event/SFSEvent.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"
#include "platform/game/GameClient.h"
#include "platform/net/HttpLoader.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameBoard.h"
#include "view/page/TutoPage.h"

namespace zolkavra::test {

class FirstRoad {
public:
    explicit FirstRoad(platform::Stage& stage) : stage_(stage) {
        SFSManager::onEvent.add([this](const std::string& c, const Value& params) {
            events.push_back(c);
            if (c == SFSEvent::NEXT_QUESTION) zone_ = answer ? answer(params) : 1;
            // In the match, a tap on the chosen zone shortly after each question's answers open.
            if (c != SFSEvent::DISPLAY_QUESTION) return;
            Updater::timer().addEventFromNow(60, [this] {
                if (auto* board = GameBoard::instance())
                    if (auto zone = board->answerBox(zone_)) stage_.tap(zone);
            });
        });
    }

    // Frames that move the manual clock as far as real time went, so the servers' times
    // and the app's agree; with `fastMs` each frame moves it that far instead (the
    // tutorial's own delays, while no server is waited for).
    bool play(const std::function<bool()>& done, double realMs, double fastMs = 0) {
        using steady = std::chrono::steady_clock;
        const auto deadline = steady::now() + std::chrono::duration<double, std::milli>(realMs);
        auto last = steady::now();
        while (!done()) {
            const auto now = steady::now();
            if (now > deadline) return false;
            platform::waitGameClients(1);
            platform::waitHttp(0);
            const double real = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
            stage_.advance(fastMs > 0 ? fastMs : std::clamp(real, 1.0, 50.0));
            if (onFrame) onFrame();
        }
        return true;
    }
    // Runs the clock `ms` ahead in frames of 100 ms.
    void wait(double ms) {
        const double until = Updater::timer().currentTime() + ms;
        play([&] { return Updater::timer().currentTime() >= until; }, 10000, 100);
    }

    // From a Main just put on the stage to the first match's reward; false with `failure`.
    bool run(const std::string& pseudo) {
        if (!play([] { return std::dynamic_pointer_cast<TutoPage>(Navigation::currentPage()) != nullptr; }, 15000))
            return fail("the start-up never reached the tutorial");
        page = std::dynamic_pointer_cast<TutoPage>(Navigation::currentPage());
        wait(3000);
        if (page->step() != 2) return fail("the tutorial did not start at step 2");
        if (!tapPanel("btnNext") || page->step() != 3) return fail("no sample question after step 2");
        if (!stage_.tap(page->answerBox(1))) return fail("zone 1 of the sample question takes no tap");
        wait(5000);
        if (page->step() != 4 || !tapPanel("btnPlay") || page->step() != 5) return fail("no pseudo step");
        auto tf = page->pseudoField();
        if (!tf) return fail("no pseudo field");
        stage_.setFocus(tf);
        stage_.typeText(pseudo);
        stage_.pressKey(platform::KeyboardEvent::ENTER);
        if (!play([] { return GameBoard::instance() != nullptr; }, 15000)) return fail("the tutorial joined no match");
        if (!play([&] { return count(SFSEvent::REWARD) >= 1; }, 120000)) return fail("the match did not end");
        return true;
    }

    std::size_t count(const std::string& command) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), command));
    }

    std::shared_ptr<TutoPage> page;
    std::vector<std::string> events;  // what the game-server link dispatched, in order
    std::string failure;
    std::function<void()> onFrame;  // after each frame (a bench draws it)
    // The zone to tap for a question, from its "nextQuestion" message; zone 1 without it.
    std::function<int(const Value& question)> answer;

private:
    bool tapPanel(const char* button) {
        auto panel = page->clip()->getChild<platform::MovieClip>("tuto");
        if (!panel || !stage_.tap(panel->getChildByName(button))) return false;
        wait(200);
        return true;
    }
    bool fail(const std::string& why) {
        failure = why;
        return false;
    }

    platform::Stage& stage_;
    int zone_ = 1;
};

}  // namespace zolkavra::test
