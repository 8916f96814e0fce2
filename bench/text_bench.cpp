// Laying texts out, sized by the argument in bytes up to 1 MB, each printed with its
// bytes per second: a rate that holds from the smallest size to the largest shows a cost
// in proportion to the length.
//   the layout engine alone (TextLayout) on 1 MB: prose in paragraphs, many short lines,
//     one unbroken word, Persian prose
//   the HTML reader on 1 MB: formatted prose, and comments that never close
//   a text field fitted by TextUtil (shrinking and the word-cut check), up to the
//     field's limit of TextField::MAX_TEXT_CHARS
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/TextUtil.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "platform/text/TextLayout.h"
#include "platform/text/TextLayoutMarkup.h"

namespace {

using zolkavra::TextUtil;
using namespace zolkavra::platform;

constexpr double BOX = 300;

std::string longText(std::size_t size, const std::string& unit) {
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    text.resize(size);
    // Whole characters only.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    return text;
}

const std::string PROSE =
    "The round starts when every player has answered, and the fastest right answer takes the most points. ";
const std::string PERSIAN = "دور وقتی شروع می‌شود که همه بازیکنان پاسخ داده باشند و سریع‌ترین پاسخ درست بیشترین امتیاز را می‌گیرد. ";

void layOut(benchmark::State& state, const std::string& unit) {
    const std::string text = longText(static_cast<std::size_t>(state.range(0)), unit);
    TextFormat format;
    format.size = 20;
    format.font = "DejaVu Sans";
    TextLayout layout;
    for (auto _ : state) {
        layout.build(text, {}, format, {}, BOX, true);
        benchmark::DoNotOptimize(layout.textHeight());
    }
    state.counters["lines"] = layout.numLines();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_LayOutProse(benchmark::State& state) { layOut(state, PROSE + PROSE + PROSE + "\n"); }
BENCHMARK(BM_LayOutProse)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

void BM_LayOutShortLines(benchmark::State& state) { layOut(state, "line 1234\n"); }
BENCHMARK(BM_LayOutShortLines)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

void BM_LayOutUnbrokenWord(benchmark::State& state) { layOut(state, "w"); }
BENCHMARK(BM_LayOutUnbrokenWord)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

void BM_LayOutPersian(benchmark::State& state) { layOut(state, PERSIAN + PERSIAN + "\n"); }
BENCHMARK(BM_LayOutPersian)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

void readHtml(benchmark::State& state, const std::string& unit) {
    const std::string html = longText(static_cast<std::size_t>(state.range(0)), unit);
    for (auto _ : state) {
        StyledText styled = TextLayoutMarkup::parseHtml(html, 20);
        benchmark::DoNotOptimize(styled);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ReadHtml(benchmark::State& state) {
    readHtml(state, "<b>Round</b> won by <font color='#ffcc00'>Sara &amp; co</font><br>");
}
BENCHMARK(BM_ReadHtml)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadHtmlUnclosedComments(benchmark::State& state) { readHtml(state, "<!--"); }
BENCHMARK(BM_ReadHtmlUnclosedComments)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

// A 30-point field fitted to its text, down to 18 points, then checked for cut words.
void BM_FitField(benchmark::State& state) {
    auto stage = Stage::create(480, 800);
    auto panel = std::make_shared<Sprite>();
    stage->addChild(panel);
    const std::string text = longText(static_cast<std::size_t>(state.range(0)), PROSE);
    for (auto _ : state) {
        state.PauseTiming();
        auto tf = std::make_shared<TextField>();
        tf->setBoxSize(BOX, 400);
        tf->setMultiline(true);
        tf->setWordWrap(true);
        TextFormat f = tf->defaultTextFormat();
        f.size = 30;
        tf->setDefaultTextFormat(f);
        panel->addChild(tf);
        state.ResumeTiming();
        TextUtil::setText(tf, text);
        TextUtil::autoSizeText(tf, false, true, true);
        benchmark::DoNotOptimize(tf->numLines());
        state.PauseTiming();
        panel->removeChild(tf.get());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FitField)->RangeMultiplier(4)->Range(2 << 10, TextField::MAX_TEXT_CHARS)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
