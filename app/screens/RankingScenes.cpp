// The between-question ranking as the match shows it: the panel slid in, the lines glided
// into the order of ranks and the quota's warnings given.
#include <memory>
#include <string>
#include <vector>

#include "classes/Player.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "screens/Scenes.h"
#include "view/game/PlayerAvatar.h"
#include "view/game/ranking/GameRanking.h"

namespace zolkavra::screens {

namespace {

const std::vector<std::string> PSEUDOS = {"Zelda", "Momo", "Kiki", "Lulu", "Pip",  "Rex",  "Nono",
                                          "Bibi",  "Tao",  "Yuki", "Sam",  "Ines", "Omid", "Sara",
                                          "Leo",   "Nika", "Arya", "Dani", "Milo", "Roya"};

struct Panel {
    std::vector<PlayerPtr> players;
    GameRankingPtr ranking;
};

// n players (the local one at `me`, 1-based), ranked in the order of their ids, with some
// eliminated and one who left; the quota's warnings have all been given.
Panel rankingOf(SceneApp& app, int n, int me, const std::vector<int>& eliminated, int left, int quota) {
    Panel p;
    for (int i = 1; i <= n; ++i) {
        auto player = std::make_shared<Player>(
            Value{{"userId", i},
                  {"pseudo", i == me ? std::string("Me") : PSEUDOS[static_cast<std::size_t>(i - 1)]},
                  {"evol", 1 + (i * 7) % 11},
                  {"color", PlayerAvatar::COLORS[static_cast<std::size_t>(i) % 10]}});
        player->setIsMe(i == me);
        p.players.push_back(player);
    }
    p.ranking = GameRanking::create(app.layer("game")->container());
    // The lines start out of order, as the players joined.
    std::vector<PlayerPtr> joined(p.players.rbegin(), p.players.rend());
    p.ranking->init(joined);
    Value scores = Value::array();
    for (int i = 1; i <= n; ++i) {
        Value entry = {{"userId", i},
                       {"score", 60 - i * 3},
                       {"rank", i},
                       {"totalTime", 9000 + i * 731},
                       {"questionPoints", i % 4 == 0 ? -1 : 4 - i % 4}};
        for (int e : eliminated)
            if (e == i) entry["status"] = Player::STATUS_ELIMINATED;
        scores.push_back(entry);
    }
    p.ranking->update(scores, true, quota);
    p.ranking->removePlayer(left);
    app.advance(3000 + GameRanking::WARNING_STEP_MS * n);
    if (auto header = p.ranking->clip()->getChild<platform::MovieClip>("header"))
        app.checkDirection(header->getChild<platform::TextField>("txtTitle"));
    app.checkDirection(p.ranking->message());
    return p;
}

}  // namespace

// Six players in big lines: the medals, the local player, one who left (2nd), one warned
// below the quota (5th) and one eliminated (6th).
ZK_SCENE("ranking-panel-6") { rankingOf(app, 6, 4, {6}, 2, 4); }

// Twenty players in two columns of small lines: the local player, warned lines below the
// quota of 14, two eliminated and one who left.
ZK_SCENE("ranking-panel-20") { rankingOf(app, 20, 7, {19, 20}, 10, 14); }

// The last question's panel naming the winner.
ZK_SCENE("ranking-panel-winner") {
    auto p = rankingOf(app, 8, 3, {7, 8}, 0, 0);
    p.ranking->setWinner(*p.players[0]);
    app.frames(1);
}

}  // namespace zolkavra::screens
