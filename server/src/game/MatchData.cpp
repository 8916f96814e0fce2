/*
 * Turns the texts of the settings files into one MatchData and answers the rooms' lookups in it.
 * parse() hands each text to its reader, which overwrites what the file names and leaves the
 * defaults for the rest. A reader reports a bad value by throwing; parse() turns that into false
 * and a message. Once loaded, mode(), pick() and Question::text() give out pointers and references
 * into the data, so it must outlive their users and stay unchanged meanwhile.
 */
#include "MatchData.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "DataFiles.h"
#include "TextNumber.h"

namespace zolkavra::server::game {

namespace {

// The throw unwinds to parse(), where it becomes the error text, so a reader can stop anywhere
// without handing a result back.
[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// An absent key and a record that is not an object both give the same null value, so lookups can
// be chained: without a "chat" section, asking that null for "waiting" gives null again. It is
// static because a reference to it is returned.
const Json& member(const Json& record, const char* key) {
    static const Json none;
    return record.is_object() && record.contains(key) ? record[key] : none;
}

// A null written in the file counts as absent. A value of the wrong kind, such as text for a
// number, throws inside get() and fails the load.
template <class T>
T read(const Json& record, const char* key, T fallback) {
    const Json& value = member(record, key);
    return value.is_null() ? fallback : value.get<T>();
}

// 0 passes here; readMatch() tests separately the times that must not be 0.
std::int64_t readMs(const Json& record, const char* key, std::int64_t fallback) {
    const auto value = read<std::int64_t>(record, key, fallback);
    if (value < 0) fail(std::string(key) + " below 0");
    return value;
}

// [low, high] from a list of two numbers.
template <class T>
void readRange(const Json& record, const char* key, T& low, T& high) {
    // Without the key, low and high keep what they held. Equal ends pass, so [400, 400] is a fixed
    // value, while [1500, 400] fails.
    const Json& value = member(record, key);
    if (value.is_null()) return;
    if (!value.is_array() || value.size() != 2) fail(std::string(key) + " must be a list of two numbers");
    low = value[0].get<T>();
    high = value[1].get<T>();
    if (low > high) fail(std::string(key) + ": the first is above the second");
}

std::vector<std::string> readTexts(const Json& value) {
    if (value.is_null()) return {};
    return value.get<std::vector<std::string>>();
}

bool isSpecial(std::string_view name) {
    return std::find(std::begin(MatchData::SPECIALS), std::end(MatchData::SPECIALS), name) != std::end(MatchData::SPECIALS);
}

// A mode other than 2 and 3 gets the plain ModeRules values: 6 places, no minimum, bots. This is
// also the base on which a mode of match.json is built.
ModeRules defaultMode(int modeId) {
    ModeRules rules;
    rules.modeId = modeId;
    if (modeId == 2) {
        rules.maxPlayers = 20;
    } else if (modeId == 3) {
        rules.maxPlayers = 10;
        rules.minPlayers = 2;
        rules.bots = false;
    }
    return rules;
}

// Changes d step by step and may throw halfway, so d must be a scratch copy, as parse() makes one.
void readMatch(const Json& root, MatchData& d) {
    if (!root.is_object()) fail("not a JSON object");
    d.timeScale = read<double>(root, "timeScale", d.timeScale);
    // The negated test also refuses a NaN.
    if (!(d.timeScale > 0)) fail("timeScale must be above 0");
    d.seatMs = readMs(root, "seatMs", d.seatMs);

    const Json& room = member(root, "room");
    d.botFillMs = readMs(room, "botFillMs", d.botFillMs);
    readRange(room, "botJoinGapMs", d.botJoinGapMinMs, d.botJoinGapMaxMs);
    d.countdownMs = readMs(room, "countdownMs", d.countdownMs);
    d.startGameMs = readMs(room, "startGameMs", d.startGameMs);

    const Json& q = member(root, "question");
    d.startDelayMs = readMs(q, "startDelayMs", d.startDelayMs);
    d.dispTimeMs = readMs(q, "dispTimeMs", d.dispTimeMs);
    d.totalTimeMs = readMs(q, "totalTimeMs", d.totalTimeMs);
    d.panicTotalTimeMs = readMs(q, "panicTotalTimeMs", d.panicTotalTimeMs);
    d.endDelayMs = readMs(q, "endDelayMs", d.endDelayMs);
    d.rankingMs = readMs(q, "rankingMs", d.rankingMs);
    d.quotaWarningMs = readMs(q, "quotaWarningMs", d.quotaWarningMs);
    d.endGameMs = readMs(q, "endGameMs", d.endGameMs);
    d.positionsFlushMs = readMs(q, "positionsFlushMs", d.positionsFlushMs);
    d.maxPoints = read<int>(q, "maxPoints", d.maxPoints);
    d.justInTimeMs = readMs(q, "justInTimeMs", d.justInTimeMs);
    d.bombPoints = read<int>(q, "bombPoints", d.bombPoints);
    d.aloneMinPlayers = read<int>(q, "aloneMinPlayers", d.aloneMinPlayers);
    // The raw settings are tested, since ms() would lift a 0 to 1 and hide it.
    if (d.totalTimeMs == 0 || d.panicTotalTimeMs == 0) fail("an answer time of 0");
    if (d.maxPoints < 1) fail("maxPoints must be at least 1");

    if (const Json& modes = member(root, "modes"); modes.is_object()) {
        // A "modes" object replaces the default modes as a whole: {"2": {"questions": 5}} leaves
        // mode 2 alone, still with its 20 places because defaultMode() supplies what is not given.
        d.modes.clear();
        for (const auto& [key, value] : modes.items()) {
            const auto id = readInt(key);
            if (!id || *id < 1) fail("modes: bad mode id " + key);
            ModeRules rules = defaultMode(static_cast<int>(*id));
            rules.maxPlayers = read<int>(value, "maxPlayers", rules.maxPlayers);
            rules.minPlayers = read<int>(value, "minPlayers", rules.minPlayers);
            rules.bots = read<bool>(value, "bots", rules.bots);
            rules.questions = read<int>(value, "questions", rules.questions);
            rules.xp = read<long long>(value, "xp", rules.xp);
            rules.coins = read<std::vector<long long>>(value, "coins", rules.coins);
            if (const Json& quotas = member(value, "quotas"); quotas.is_object()) {
                // {"5": 10} means that after question 5 the first 10 go on. A cut that keeps fewer
                // than 1 is refused, as nobody would be left to play.
                for (const auto& [after, keep] : quotas.items()) {
                    const auto question = readInt(after);
                    if (!question || *question < 1 || !keep.is_number_integer() || keep.get<int>() < 1) {
                        fail("modes." + key + ".quotas: bad cut " + after);
                    }
                    rules.quotas[static_cast<int>(*question)] = keep.get<int>();
                }
            }
            if (rules.maxPlayers < 1 || rules.minPlayers < 0 || rules.minPlayers > rules.maxPlayers || rules.questions < 1) {
                fail("modes." + key + ": bad maxPlayers, minPlayers or questions");
            }
            if (std::any_of(rules.coins.begin(), rules.coins.end(), [](long long c) { return c < 0; }) || rules.xp < 0) {
                fail("modes." + key + ": a reward below 0");
            }
            d.modes[rules.modeId] = std::move(rules);
        }
    }

    const Json& chat = member(root, "chat");
    d.maxChatChars = read<std::size_t>(chat, "maxTextChars", d.maxChatChars);
    d.chatPerPlayer = read<int>(chat, "perPlayer", d.chatPerPlayer);
    d.chatPerPlayerMs = readMs(chat, "perPlayerMs", d.chatPerPlayerMs);

    const Json& bots = member(root, "bots");
    BotRules& b = d.bots;
    readRange(bots, "skill", b.skillMin, b.skillMax);
    readRange(bots, "answerAt", b.answerAtMin, b.answerAtMax);
    readRange(bots, "evol", b.evolMin, b.evolMax);
    b.changeMind = read<double>(bots, "changeMind", b.changeMind);
    b.chat = read<double>(bots, "chat", b.chat);
    b.colors = read<std::vector<std::uint32_t>>(bots, "colors", b.colors);
    // The ranges are already ordered, so testing the outer ends covers what lies between. answerAt
    // is a share of the answer time, hence 0 to 1.
    if (b.evolMin < 1 || b.answerAtMin < 0 || b.answerAtMax > 1) fail("bots: bad evol or answerAt");
}

// Sets just the names and chat lines, while readMatch() sets the other bot rules, so it does not
// matter which of the two files is read first.
void readBots(const Json& root, MatchData& d) {
    if (!root.is_object()) fail("not a JSON object");
    d.bots.names = readTexts(member(root, "names"));
    const Json& chat = member(root, "chat");
    d.bots.waitingChat = readTexts(member(chat, "waiting"));
    d.bots.rightChat = readTexts(member(chat, "right"));
    d.bots.wrongChat = readTexts(member(chat, "wrong"));
    d.bots.endChat = readTexts(member(chat, "end"));
}

void readQuestions(const Json& root, MatchData& d) {
    if (!root.is_array()) fail("not a JSON list");
    std::set<int> ids;
    for (const Json& entry : root) {
        Question q;
        // Without an id a question gets its place in the list, counted from 1. Mixing both can
        // clash: if the first has id 2 and the second none, the second becomes 2 as well and the
        // load fails.
        q.id = read<int>(entry, "id", static_cast<int>(d.questions.size()) + 1);
        const std::string where = "question " + std::to_string(q.id);
        if (!ids.insert(q.id).second) fail(where + ": the id is there twice");
        q.special = read<std::string>(entry, "special", "");
        if (!q.special.empty() && !isSpecial(q.special)) fail(where + ": unknown special " + q.special);
        // The fallback 0 is outside 1 to 4, so a missing "correct" fails like a wrong one.
        q.correct = read<int>(entry, "correct", 0);
        if (q.correct < 1 || q.correct > 4) fail(where + ": correct must be 1 to 4");
        const Json& texts = member(entry, "texts");
        // Question::text() falls back to the first text there is, so one must exist.
        if (!texts.is_object() || texts.empty()) fail(where + ": no texts");
        for (const auto& [language, text] : texts.items()) {
            QuestionText t;
            t.label = read<std::string>(text, "label", "");
            t.answers = readTexts(member(text, "answers"));
            if (t.label.empty() || t.answers.size() != 4) fail(where + "." + language + ": a label and four answers");
            q.texts[language] = std::move(t);
        }
        d.questions.push_back(std::move(q));
    }
}

}  // namespace

const QuestionText& Question::text(std::string_view language) const {
    if (const auto at = texts.find(language); at != texts.end()) return at->second;
    if (const auto at = texts.find("en"); at != texts.end()) return at->second;
    return texts.begin()->second;
}

std::int64_t MatchData::ms(std::int64_t raw) const {
    // With timeScale 0.25, 3000 becomes 750, and 1 rounds to 0 and is lifted to 1.
    return std::max<std::int64_t>(1, std::llround(static_cast<double>(raw) * timeScale));
}

// Null for a mode the settings do not have, which the caller must check.
const ModeRules* MatchData::mode(int modeId) const {
    const auto at = modes.find(modeId);
    return at == modes.end() ? nullptr : &at->second;
}

// Takes one question of each special kind while count allows, then plain ones, then the leftover
// specials. With count 10, six kinds and 40 plain questions, that gives 6 specials and 4 plain.
// With too few questions the result is shorter than count, or empty.
std::vector<const Question*> MatchData::pick(int count, std::mt19937_64& random) const {
    std::vector<const Question*> plain;
    std::map<std::string, std::vector<const Question*>> bySpecial;
    for (const Question& q : questions) {
        if (q.special.empty()) plain.push_back(&q);
        else bySpecial[q.special].push_back(&q);
    }
    std::vector<const Question*> chosen;
    std::vector<const Question*> spare;
    std::vector<std::string> specials;
    for (auto& [name, list] : bySpecial) {
        std::shuffle(list.begin(), list.end(), random);
        specials.push_back(name);
    }
    // When count is below the number of kinds, this order decides which kinds are left out;
    // without it the map's alphabetical order would.
    std::shuffle(specials.begin(), specials.end(), random);
    for (const std::string& name : specials) {
        const auto& list = bySpecial[name];
        std::size_t first = 0;
        if (static_cast<int>(chosen.size()) < count) {
            chosen.push_back(list.front());
            // The question just chosen must not go to the spares too, or it could come twice.
            first = 1;
        }
        spare.insert(spare.end(), list.begin() + static_cast<std::ptrdiff_t>(first), list.end());
    }
    std::shuffle(plain.begin(), plain.end(), random);
    std::shuffle(spare.begin(), spare.end(), random);
    // The spares go behind the plain questions, so a kind comes a second time only when the plain
    // ones run out.
    plain.insert(plain.end(), spare.begin(), spare.end());
    for (const Question* q : plain) {
        if (static_cast<int>(chosen.size()) >= count) break;
        chosen.push_back(q);
    }
    // Up to here the specials stand first; this spreads them over the match.
    std::shuffle(chosen.begin(), chosen.end(), random);
    return chosen;
}

bool MatchData::parse(const std::map<std::string, std::string, std::less<>>& files, MatchData& out, std::string& error) {
    // Filled aside and moved to out at the end, so a failed load leaves out as it was.
    MatchData data;
    for (int modeId : {1, 2, 3}) data.modes[modeId] = defaultMode(modeId);
    try {
        for (const auto& [name, text] : files) {
            if (text.empty()) continue;
            try {
                // Comments in the JSON are accepted; a syntax error throws. A text under another
                // file name is parsed too, but sets nothing.
                const Json root = Json::parse(text, nullptr, true, true);
                if (name == "match.json") readMatch(root, data);
                else if (name == "bots.json") readBots(root, data);
                else if (name == "questions.json") readQuestions(root, data);
            } catch (const std::exception& e) {
                // Puts the file name in front, as in "match.json: seatMs below 0".
                fail(name + ": " + e.what());
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    out = std::move(data);
    return true;
}

bool MatchData::load(const std::filesystem::path& dir, MatchData& out, std::string& error) {
    return DataFiles::load(dir, out, error);
}

}  // namespace zolkavra::server::game
