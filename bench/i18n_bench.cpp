// Translations and BBCode: what every text on screen costs.
//   I18N.translate with two parameters over a table of 5,000 keys (plain and rich text)
//   BBCode.parse of a 200-character text
//   BBCode.parse of long texts up to 1 MB: the usual mix of tags, and brackets that never
//   close; the bytes per second stay the same at every size (one pass over the text)
// A translation is one hash look-up and one pass over the text: its BBCode was converted
// when the table was read.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/utils/BBCode.h"
#include "foundation/utils/I18N.h"

namespace {

using zolkavra::BBCode;
using zolkavra::I18N;
using zolkavra::Value;

constexpr int KEYS = 5000;

std::string key(int i) { return "bench.section" + std::to_string(i % 50) + ".key" + std::to_string(i); }

void buildTable() {
    static bool built = false;
    if (built) return;
    built = true;
    std::string xml = "<data><settings><languages>en,fr,es,pt,fa</languages></settings>";
    for (int i = 0; i < KEYS; ++i) {
        xml += "<text id=\"" + key(i) + "\">";
        xml += "<en trad=\"Player [b]$0[/b] won $1 coins in round " + std::to_string(i) + "!\" plural=\"many\"/>";
        xml += "<fa trad=\"بازیکن [b]$0[/b] در دور " + std::to_string(i) + " تعداد $1 سکه برد!\"/>";
        xml += "</text>";
    }
    xml += "</data>";
    if (!I18N::parse(xml, "bench")) std::abort();
    I18N::setUserLanguage("fa");
}

void BM_Translate2Params(benchmark::State& state) {
    buildTable();
    const Value params = Value::array({"Sara", 1});
    std::vector<std::string> keys;
    for (int i = 0; i < 64; ++i) keys.push_back(key(i * 77 % KEYS));
    std::size_t k = 0;
    for (auto _ : state) {
        std::string s = I18N::translate(keys[k++ & 63], params);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Translate2Params);

void BM_TranslateHtml2Params(benchmark::State& state) {
    buildTable();
    const Value params = Value::array({"<Sara & co>", 1});
    std::vector<std::string> keys;
    for (int i = 0; i < 64; ++i) keys.push_back(key(i * 77 % KEYS));
    std::size_t k = 0;
    for (auto _ : state) {
        std::string s = I18N::translateHtml(keys[k++ & 63], params);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_TranslateHtml2Params);

// The floor a translation is measured against: the hash look-up alone.
void BM_HashLookUpOnly(benchmark::State& state) {
    buildTable();
    for (auto _ : state) {
        bool has = I18N::hasTranslation("bench.section7.key2407");
        benchmark::DoNotOptimize(has);
    }
}
BENCHMARK(BM_HashLookUpOnly);

void BM_BBCodeParse200(benchmark::State& state) {
    // 200 characters with the usual mix of tags.
    std::string text = "[b]Welcome back[/b], champion! Your [color=#ffcc00]streak[/color] is [size=22]7[/size] games."
                       "[n]Tap [url=event:missions]missions[/url] to see [i]today's[/i] goals.[n][u]Good luck[/u]!";
    text.resize(200, '.');
    for (auto _ : state) {
        std::string s = BBCode::parse(text);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 200);
}
BENCHMARK(BM_BBCodeParse200);

void BM_BBCodeParsePlain200(benchmark::State& state) {
    const std::string text(200, 'a');
    for (auto _ : state) {
        std::string s = BBCode::parse(text);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_BBCodeParsePlain200);

// Long texts, sized by the argument in bytes: the time per byte is the same at every size.
std::string longText(std::size_t size, const std::string& unit) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    text.resize(size);
    return text;
}

void bbcodeLong(benchmark::State& state, const std::string& unit) {
    const std::string text = longText(static_cast<std::size_t>(state.range(0)), unit);
    for (auto _ : state) {
        std::string s = BBCode::parse(text);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_BBCodeParseLong(benchmark::State& state) {
    bbcodeLong(state, "[b]Round[/b] [color=#ffcc00]won[/color] by [url=event:p]Sara[/url].[n]");
}
BENCHMARK(BM_BBCodeParseLong)->RangeMultiplier(4)->Range(16 << 10, 1 << 20);

// Brackets that open no tag: each one once looked for its "]" through the rest of the text.
void BM_BBCodeParseOpenBrackets(benchmark::State& state) { bbcodeLong(state, "["); }
BENCHMARK(BM_BBCodeParseOpenBrackets)->RangeMultiplier(4)->Range(16 << 10, 1 << 20);

void BM_BBCodeParseUnclosedValues(benchmark::State& state) { bbcodeLong(state, "[color=a"); }
BENCHMARK(BM_BBCodeParseUnclosedValues)->RangeMultiplier(4)->Range(16 << 10, 1 << 20);

}  // namespace

BENCHMARK_MAIN();
