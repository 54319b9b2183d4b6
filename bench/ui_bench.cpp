#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "bench_ratio.h"
#include "engine/ui/font_metrics.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/utf8.h"

namespace korvel {
namespace {

// A terms-of-use page as the information page shows it: French text with bold, colour, size
// and link tags, paragraphs, about `visible` characters once the tags are taken out.
std::string termsPage(std::size_t visible) {
    const std::string paragraph =
        "<b>Article {n}.</b> L'utilisateur accepte les <color=#008CB2>conditions générales "
        "d'utilisation</color> de l'application. Les données collectées sont traitées "
        "conformément à la <link=privacy><i>politique de confidentialité</i></link>; pour toute "
        "question, écrivez à <link=mail>contact@example.fr</link>. <size=120%>Merci.</size>\n";
    std::string page;
    for (int n = 1; utf8::length(RichText::parse(page, {}).plainText()) < visible; ++n) {
        std::string p = paragraph;
        p.replace(p.find("{n}"), 3, std::to_string(n));
        page += p;
    }
    return page;
}

TextLayoutSettings pageSettings() {
    TextLayoutSettings s;
    s.rect = Rect(0, 0, 700, 4000);
    return s;
}

// Parse and layout of a 2,000-character page, timed against the least any layout does: decoding
// the same text and summing its advances. The ratio is the cost of tags, styles and lines.
void BM_RichTextPageLayout(benchmark::State& state) {
    const std::string page = termsPage(static_cast<std::size_t>(state.range(0)));
    const FixedAdvanceFont font;
    const TextLayoutSettings settings = pageSettings();
    RichTextStyle base;
    base.size = 28.0f;

    enum { kLayout, kDecodeOnly };
    bench::Turns<2> turns;
    std::size_t glyphs = 0, lines = 0;
    for (auto _ : state) {
        // The parsed text is given back with its layout, so that neither is freed in the turn.
        const auto [text, layout] = turns.time(kLayout, [&] {
            std::pair<RichText, TextLayout> laidOut{RichText::parse(page, base), {}};
            laidOut.second = TextLayout::build(laidOut.first, font, settings);
            return laidOut;
        });
        turns.time(kDecodeOnly, [&] {
            float width = 0.0f;
            for (char32_t c : utf8::decode(page))
                width += font.advance(c, base.size, false, false);
            benchmark::DoNotOptimize(width);
        });
        glyphs = layout.glyphs.size();
        lines = layout.lines.size();
        state.SetIterationTime(turns.last(kLayout));
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["ratio_to_decode_only"] = turns.ratio(kLayout, kDecodeOnly);
    // Share of a 60 Hz frame one full relayout takes.
    state.counters["frame_share"] = turns.meanMs(kLayout, state.iterations()) / 1e3 * 60.0;
}
BENCHMARK(BM_RichTextPageLayout)->Arg(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A tap on the laid-out page looking for a link.
void BM_LinkHitTest(benchmark::State& state) {
    RichTextStyle base;
    base.size = 28.0f;
    const RichText text = RichText::parse(termsPage(2000), base);
    const FixedAdvanceFont font;
    const TextLayout layout = TextLayout::build(text, font, pageSettings());
    float y = 4000.0f;
    int found = 0;
    for (auto _ : state) {
        y = y < 3000.0f ? 4000.0f : y - 7.0f;
        found += layout.linkAt(text, {350.0f, y}) >= 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_LinkHitTest);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
