/*
 * Checks the sample questions and match settings, the picking of questions for a match, and the
 * errors for bad data files. SampleData loads the default data directory anew for each of its
 * tests; the other tests build their data in memory. The picking tests go through fixed seeds with
 * a new generator for each try, and countSpecials sums up what was picked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "HttpServer.h"
#include "game/MatchData.h"

namespace zolkavra::server::game {
namespace {

class SampleData : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on
        // half-loaded data.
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
            // This has to be an ASSERT: the lines below follow the iterator, which must not be
            // end().
            ASSERT_NE(text, q.texts.end()) << "question " << q.id << " in " << language;
            EXPECT_FALSE(text->second.label.empty());
            EXPECT_EQ(text->second.answers.size(), 4u);
        }
        // Plain questions are counted under the empty name, which the check below does not look
        // at.
        ++specials[q.special];
    }
    // A special that no question has reads as 0 here, so it fails the check and is named in the
    // message.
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

// How many times each special stands in a pick, and whether a question came twice.
std::map<std::string, int> countSpecials(const std::vector<const Question*>& picked, bool& twice) {
    std::map<std::string, int> specials;
    std::set<int> ids;
    for (const Question* q : picked) {
        if (!q->special.empty()) ++specials[q->special];
        ids.insert(q->id);
    }
    // The set holds an id once: picks with the ids 7, 3, 7 leave two ids against three picks, so
    // `twice` becomes true.
    twice = ids.size() != picked.size();
    return specials;
}

TEST_F(SampleData, AMatchOfSixOrMoreGetsEachSpecialExactlyOnceAndNoQuestionTwice) {
    const auto plain = static_cast<int>(std::count_if(data.questions.begin(), data.questions.end(),
                                                      [](const Question& q) { return q.special.empty(); }));
    const int specials = static_cast<int>(std::size(MatchData::SPECIALS));
    // Every count a match can have while plain questions remain to fill it, over many seeds.
    for (int count = specials; count <= plain + specials; ++count) {
        for (std::uint64_t seed = 1; seed <= 50; ++seed) {
            std::mt19937_64 random(seed);
            const auto picked = data.pick(count, random);
            ASSERT_EQ(picked.size(), static_cast<std::size_t>(count));
            bool twice = false;
            const auto found = countSpecials(picked, twice);
            EXPECT_FALSE(twice) << count << " questions, seed " << seed;
            // An absent special has no entry in the map, and at() would throw on it, so count()
            // turns that case into 0 first.
            for (const std::string_view special : MatchData::SPECIALS)
                ASSERT_EQ(found.count(std::string(special)) ? found.at(std::string(special)) : 0, 1)
                    << special << " in " << count << " questions, seed " << seed;
        }
    }
    std::mt19937_64 random(1);
    // Asking for more than there is gives the whole set once instead of repeating questions to
    // reach the count.
    EXPECT_EQ(data.pick(1000, random).size(), data.questions.size());
}

// A set with one question of each special and nothing else: a match of six plays them all,
// a shorter one as many different ones as it has questions.
TEST(MatchDataPick, ASetOfOneQuestionPerSpecialGivesThemAll) {
    MatchData data;
    int id = 0;
    for (const std::string_view special : MatchData::SPECIALS) {
        Question q;
        // The ids have to differ, because countSpecials recognises a repeated question by its id
        // alone.
        q.id = ++id;
        q.special = std::string(special);
        data.questions.push_back(q);
    }
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        // Goes one past the six questions of the set: a count of 7 has to give min(7, 6) = 6.
        for (int count = 1; count <= 7; ++count) {
            std::mt19937_64 random(seed);
            const auto picked = data.pick(count, random);
            ASSERT_EQ(picked.size(), static_cast<std::size_t>(std::min(count, 6)));
            bool twice = false;
            const auto found = countSpecials(picked, twice);
            EXPECT_FALSE(twice);
            // Every question here is special, so equal sizes mean that no special came twice. A
            // pick of 4 has to show four different ones.
            EXPECT_EQ(found.size(), picked.size()) << count << " questions, seed " << seed;
        }
    }
}

TEST(MatchDataFiles, AWrongFileStopsTheStartWithItsReason) {
    const std::string good = R"([{"correct": 1, "texts": {"en": {"label": "q", "answers": ["a", "b", "c", "d"]}}}])";
    // Each text breaks one rule: a `correct` of 5 points past the four answers, and a minPlayers
    // of 3 is more than a maxPlayers of 2. `reason` is a piece of the expected message, not all of
    // it.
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
        // Replaces the good questions when the case is about that file and otherwise adds a second
        // file beside them, so just one file is wrong.
        files[c.file] = c.text;
        EXPECT_FALSE(MatchData::parse(files, data, error)) << c.text;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    MatchData data;
    std::string error;
    ASSERT_TRUE(MatchData::parse({{"questions.json", good}}, data, error)) << error;
    EXPECT_EQ(data.questions.size(), 1u);
    // No match.json was given, so this 20 is the value the mode has without any file.
    EXPECT_EQ(data.mode(2)->maxPlayers, 20);
}

}  // namespace
}  // namespace zolkavra::server::game
