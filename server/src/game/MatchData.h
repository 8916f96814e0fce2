#pragma once
// What the game server plays: the match settings (match.json: times, room sizes, cuts,
// rewards, bots), the bots' names and chat lines (bots.json) and the questions
// (questions.json, each in every language of the app). Read once when the server starts.
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ServerJson.h"

namespace zolkavra::server::game {

// The room of a mode: its size, the cuts and what the final ranks earn.
struct ModeRules {
    int modeId = 0;
    int maxPlayers = 6;
    int minPlayers = 0;   // 0: the waiting room counts up to maxPlayers
    bool bots = true;     // bots fill the room after a wait
    int questions = 10;
    std::map<int, int> quotas;      // after question N only the first M go on
    std::vector<long long> coins;   // by final rank; past the end, none
    long long xp = 0;               // for every match played to its end, plus the score
};

struct QuestionText {
    std::string label;
    std::vector<std::string> answers;  // four, zones 1 to 4
};

struct Question {
    int id = 0;
    std::string special;  // "glu", "bomb", "blind", "ghost", "bad", "panic" or empty
    int correct = 1;      // the right zone, 1 to 4
    std::map<std::string, QuestionText, std::less<>> texts;  // by language

    // The player's language, else English, else any.
    const QuestionText& text(std::string_view language) const;
};

struct BotRules {
    double skillMin = 0.35, skillMax = 0.85;
    double answerAtMin = 0.08, answerAtMax = 0.8;
    double changeMind = 0.15;
    double chat = 0.2;
    std::vector<std::uint32_t> colors;
    int evolMin = 1, evolMax = 6;
    std::vector<std::string> names;
    std::vector<std::string> waitingChat, rightChat, wrongChat, endChat;
};

struct MatchData {
    static constexpr std::string_view SPECIALS[] = {"glu", "bomb", "blind", "ghost", "bad", "panic"};
    // The mode of the private rooms, which are made and joined by code.
    static constexpr int PRIVATE_MODE = 3;

    double timeScale = 1;
    std::int64_t seatMs = 60000;

    std::int64_t botFillMs = 8000;
    std::int64_t botJoinGapMinMs = 400, botJoinGapMaxMs = 1500;
    std::int64_t countdownMs = 5000;
    std::int64_t startGameMs = 3000;

    std::int64_t startDelayMs = 8000;
    std::int64_t dispTimeMs = 3000;
    std::int64_t totalTimeMs = 10000;
    std::int64_t panicTotalTimeMs = 6000;
    std::int64_t endDelayMs = 1000;
    std::int64_t rankingMs = 9500;
    std::int64_t quotaWarningMs = 3000;
    std::int64_t endGameMs = 7000;
    std::int64_t positionsFlushMs = 50;
    int maxPoints = 5;
    std::int64_t justInTimeMs = 1000;
    int bombPoints = -2;
    int aloneMinPlayers = 20;

    std::map<int, ModeRules> modes;

    std::size_t maxChatChars = 120;
    int chatPerPlayer = 5;
    std::int64_t chatPerPlayerMs = 5000;

    BotRules bots;
    std::vector<Question> questions;

    // A time of the settings, scaled; never below 1 ms.
    std::int64_t ms(std::int64_t raw) const;
    const ModeRules* mode(int modeId) const;

    // The questions of one match: each special at least once when the count allows it,
    // the rest plain ones, in a random order; never the same question twice.
    std::vector<const Question*> pick(int count, std::mt19937_64& random) const;

    static constexpr const char* FILES[] = {"match.json", "bots.json", "questions.json"};
    // Reads the files of the folder; a missing one keeps its part at the defaults (no
    // questions, no bot names); false with the reason when one is wrong.
    static bool load(const std::filesystem::path& dir, MatchData& out, std::string& error);
    static bool parse(const std::map<std::string, std::string, std::less<>>& files, MatchData& out, std::string& error);
};

}  // namespace zolkavra::server::game
