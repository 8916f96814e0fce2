#pragma once
// The match page on the whole app (manual clock, no game server): the route builds it,
// scripted server messages reach it through the link's signal as the link would deliver
// them, and what it sends is recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppFixture.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/SFSManager.h"
#include "view/game/AnswerBox.h"
#include "view/game/GameBoard.h"
#include "view/game/GameChrono.h"
#include "view/game/MatchExit.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra::test {

class MatchApp : public zolkavra::testing::AppFixture {
protected:
    static constexpr int ME = 7;

    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
        Player::me()->update(Value{{"userId", ME}, {"pseudo", "me"}, {"evol", 5}}, false);
        // Every board a test opens stays readable after its exit has gone to the home page.
        Navigation::onChange.add([this](const std::string& uri) {
            if (uri == "/page/game") boards.push_back(Navigation::currentPage());
        });
        Navigation::go("/page/game");
        board = GameBoard::instance();
        ASSERT_NE(board, nullptr);
        board->sent().add([this](const std::string& c, const Value& p) { sent.emplace_back(c, p); });
    }

    void server(const std::string& command, const Value& params = Value::object()) {
        SFSManager::onEvent.dispatch(command, params);
    }
    void frame(double ms = 33) { stage->advance(ms); }
    // Steps the manual clock ms on, in frames of at most 100 ms.
    void run(double ms) {
        while (ms > 0) {
            const double step = std::min(ms, 100.0);
            stage->advance(step);
            ms -= step;
        }
    }

    static Value player(int id) { return {{"userId", id}, {"pseudo", "p" + std::to_string(id)}, {"evol", 2}}; }
    // A room with these players (ME among them or not), taken on the next frame.
    void createGame(std::vector<int> ids, int maxPlayers = 6, int minPlayers = 0, int modeId = 1) {
        Value players = Value::array();
        for (int id : ids) players.push_back(player(id));
        server("createGame", {{"gameId", 99}, {"modeId", modeId}, {"minPlayers", minPlayers},
                              {"maxPlayers", maxPlayers}, {"players", players}});
        frame();
    }
    void startGame() {
        server("startGame");
        frame();
    }
    static Value question(double startDelay = 8000, double totalTime = 10000, const Value& special = nullptr) {
        Value q = {{"questOrder", 1}, {"maxQuestions", 5}, {"label", "Capital of France?"},
                   {"answers", {"Lyon", "Paris", "Nice", "Lille"}}, {"startDelay", startDelay},
                   {"totalTime", totalTime}};
        if (!special.is_null()) q["special"] = special;
        return q;
    }
    // A started match with these players, the question arrived at t 0.
    void toQuestion(std::vector<int> ids, const Value& q) {
        createGame(std::move(ids));
        startGame();
        server("nextQuestion", q);
    }

    std::shared_ptr<AnswerBox> zone(int i) const { return board->answerBox(i); }
    bool shown(int i) const { return zone(i)->visible() && zone(i)->parent() != nullptr; }
    std::vector<bool> zonesShown() const {
        std::vector<bool> out;
        for (int i = 1; i <= 4; ++i) out.push_back(shown(i));
        return out;
    }
    std::shared_ptr<PlayerAvatar> avatar(int id) const { return board->getAvatar(id); }
    std::vector<Value> moves() const {
        std::vector<Value> out;
        for (const auto& [c, p] : sent)
            if (c == "move") out.push_back(p);
        return out;
    }
    bool tapZone(int i) { return stage->tap(zone(i)); }

    GameBoard* board = nullptr;
    std::vector<std::shared_ptr<Page>> boards;
    std::vector<std::pair<std::string, Value>> sent;
};

}  // namespace zolkavra::test
