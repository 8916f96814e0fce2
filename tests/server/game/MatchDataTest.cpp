#include <gtest/gtest.h>

#include <set>

#include "HttpServer.h"
#include "game/MatchData.h"

namespace zolkavra::server::game {
namespace {

class SampleData : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(MatchData::load(HttpServer::defaultDataDir(), data, error)) << error;
    }
    MatchData data;
};

TEST_F(SampleData, HasEnoughQuestionsInEveryLanguageAndEverySpecial) {
    EXPECT_GE(data.questions.size(), 40u);
    std::map<std::string, int> specials;
    for (const Question& q : data.questions) {
        for (const char* language : {"en", "fr", "es", "pt", "fa"}) {
            const auto text = q.texts.find(language);
            ASSERT_NE(text, q.texts.end()) << "question " << q.id << " in " << language;
            EXPECT_FALSE(text->second.label.empty());
            EXPECT_EQ(text->second.answers.size(), 4u);
        }
        ++specials[q.special];
    }
    for (const std::string_view special : MatchData::SPECIALS) EXPECT_GE(specials[std::string(special)], 2) << special;
    // A full room of chaos has a bot name for each of its 19 bots.
    EXPECT_GE(std::set<std::string>(data.bots.names.begin(), data.bots.names.end()).size(), 19u);
    EXPECT_FALSE(data.bots.waitingChat.empty());
}

TEST_F(SampleData, RoomsFitTheAnswerZonesOfTheirMode) {
    // The app places at most 6, 20 and 10 players on one zone in modes 1, 2 and 3.
    EXPECT_LE(data.mode(1)->maxPlayers, 6);
    EXPECT_LE(data.mode(2)->maxPlayers, 20);
    EXPECT_LE(data.mode(3)->maxPlayers, 10);
    EXPECT_GE(data.mode(3)->minPlayers, 2);
}

TEST_F(SampleData, AMatchGetsEverySpecialOnceAtLeastAndNoQuestionTwice) {
    std::mt19937_64 random(1);
    for (int count : {6, 10, 15}) {
        for (int round = 0; round < 20; ++round) {
            const auto picked = data.pick(count, random);
            ASSERT_EQ(picked.size(), static_cast<std::size_t>(count));
            std::set<std::string> specials;
            std::set<int> ids;
            for (const Question* q : picked) {
                if (!q->special.empty()) specials.insert(q->special);
                ids.insert(q->id);
            }
            EXPECT_EQ(specials.size(), std::size(MatchData::SPECIALS));
            EXPECT_EQ(ids.size(), picked.size());
        }
    }
    EXPECT_EQ(data.pick(1000, random).size(), data.questions.size());
}

TEST(MatchDataFiles, AWrongFileStopsTheStartWithItsReason) {
    const std::string good = R"([{"correct": 1, "texts": {"en": {"label": "q", "answers": ["a", "b", "c", "d"]}}}])";
    const struct {
        const char* file;
        std::string text;
        const char* reason;
    } cases[] = {
        {"questions.json", R"([{"correct": 5, "texts": {"en": {"label": "q", "answers": ["a", "b", "c", "d"]}}}])", "correct"},
        {"questions.json", R"([{"correct": 1, "texts": {"en": {"label": "q", "answers": ["a"]}}}])", "four answers"},
        {"questions.json", R"([{"correct": 1, "special": "fire", "texts": {}}])", "unknown special"},
        {"match.json", R"({"modes": {"1": {"maxPlayers": 2, "minPlayers": 3}}})", "modes.1"},
        {"match.json", R"({"timeScale": 0})", "timeScale"},
        {"match.json", R"({"question": {"totalTimeMs": -1}})", "below 0"},
        {"bots.json", "[1, 2]", "not a JSON object"},
    };
    for (const auto& c : cases) {
        MatchData data;
        std::string error;
        std::map<std::string, std::string, std::less<>> files{{"questions.json", good}};
        files[c.file] = c.text;
        EXPECT_FALSE(MatchData::parse(files, data, error)) << c.text;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    MatchData data;
    std::string error;
    ASSERT_TRUE(MatchData::parse({{"questions.json", good}}, data, error)) << error;
    EXPECT_EQ(data.questions.size(), 1u);
    EXPECT_EQ(data.mode(2)->maxPlayers, 20);
}

}  // namespace
}  // namespace zolkavra::server::game
