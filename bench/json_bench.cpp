// JSON answers: what reading and writing them costs, per byte.
//   JSONUtil.decode of a 1 MB answer of 100,000 keys in one record (and of 1,000 and
//   10,000 keys, to see the cost per byte stay flat), and of a 1 MB answer of ordinary
//   shape (a list of player records)
//   the library's own reader on the same texts, for comparison: it files each key of a
//   record through the ordered record's scan, so its cost per byte grows with the keys
//   JSONUtil.encode of the ordinary answer, beside the library's writer
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/utils/JSONUtil.h"

namespace {

using zolkavra::JSONUtil;
using zolkavra::Value;

constexpr std::size_t MB = 1000 * 1000;

// One record of `keys` keys, padded with longer values to about `bytes`.
std::string manyKeys(int keys, std::size_t bytes) {
    const std::size_t perKey = bytes / static_cast<std::size_t>(keys);
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        std::string member = (i ? ",\"k" : "\"k") + std::to_string(i) + "\":";
        const std::size_t room = perKey > member.size() + 2 ? perKey - member.size() - 2 : 0;
        text += member + "\"" + std::string(room, 'v') + "\"";
    }
    return text + "}";
}

// A list of player records, as a leaderboard or friends answer holds them.
std::string ordinary(std::size_t bytes) {
    std::string text = "{\"error\":\"\",\"players\":[";
    for (int i = 0; text.size() < bytes; ++i) {
        if (i) text += ',';
        text += "{\"userId\":" + std::to_string(100000 + i) + ",\"pseudo\":\"player " + std::to_string(i) +
                "\",\"level\":" + std::to_string(i % 90) + ",\"score\":" + std::to_string(i * 7) +
                ".5,\"look\":\"" + std::to_string(i % 10) + "|hat" + std::to_string(i % 30) +
                "\",\"items\":[1,2,3],\"online\":" + (i % 2 ? "true" : "false") + ",\"friend\":null}";
    }
    return text + "]}";
}

void report(benchmark::State& state, std::size_t bytes, const std::string& shape) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.SetLabel(shape + ", " + std::to_string(bytes) + " bytes");
}

Value decode(const std::string& text) { return JSONUtil::decode(text); }
Value libraryParse(const std::string& text) { return Value::parse(text); }
std::string encode(const Value& value) { return JSONUtil::encode(value); }
std::string libraryDump(const Value& value) { return value.dump(); }

template <Value (*Read)(const std::string&)>
void BM_ReadManyKeys(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const std::string text = manyKeys(keys, MB);
    for (auto _ : state) benchmark::DoNotOptimize(Read(text));
    report(state, text.size(), std::to_string(keys) + " keys in one record");
}
BENCHMARK_TEMPLATE(BM_ReadManyKeys, decode)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// 100,000 keys take the library's reader seconds; 10,000 already show the trend.
BENCHMARK_TEMPLATE(BM_ReadManyKeys, libraryParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

template <Value (*Read)(const std::string&)>
void BM_ReadOrdinary(benchmark::State& state) {
    const std::string text = ordinary(MB);
    for (auto _ : state) benchmark::DoNotOptimize(Read(text));
    report(state, text.size(), "list of player records");
}
BENCHMARK_TEMPLATE(BM_ReadOrdinary, decode)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadOrdinary, libraryParse)->Unit(benchmark::kMillisecond);

template <std::string (*Write)(const Value&)>
void BM_WriteOrdinary(benchmark::State& state) {
    const Value value = JSONUtil::decode(ordinary(MB));
    std::size_t size = 0;
    for (auto _ : state) size = Write(value).size();
    report(state, size, "list of player records");
}
BENCHMARK_TEMPLATE(BM_WriteOrdinary, encode)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WriteOrdinary, libraryDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
