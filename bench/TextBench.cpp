// The text subsystem's costs: laying out a 1,000-letter paragraph in each layout, and the same
// paragraph measured the first way (the whole growing string for every letter) for comparison.
#include "text/TextLayout.hpp"

#include <SFML/Graphics/Font.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

const sf::Font& dejaVu() {
    static sf::Font font;
    static const bool loaded = font.loadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    (void)loaded;
    return font;
}

std::wstring paragraph() {
    static const std::wstring words[] = {L"The",       L"rain",    L"had", L"stopped,", L"and",   L"the",
                                         L"classroom", L"smelled", L"of",  L"wet",      L"chalk."};
    std::wstring text;
    for (std::size_t i = 0; text.size() < 1000; ++i)
        text += words[i % std::size(words)] + L" ";
    text.resize(1000);
    return text;
}

crv::sTextbox box(bool vertical) {
    crv::sTextbox state;
    state.setFont(dejaVu());
    state.setCharacterSize(22);
    state.setPosition(40.f, 380.f);
    state.width = 560;
    state.height = vertical ? 400 : 0; // the whole paragraph stays: nothing is cut short
    state.textVertical = vertical;
    return state;
}

// Arg 0: character wrap, 1: word wrap, 2: vertical.
void BM_LayoutParagraph(benchmark::State& state) {
    const std::wstring text = paragraph();
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        crv::sTextbox s = box(mode == 2);
        const bool ok = mode == 0   ? crv::layoutCharWrap(s, text, true)
                        : mode == 1 ? crv::layoutWordWrap(s, text, true)
                                    : crv::layoutVertical(s, text, true, -1);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(BM_LayoutParagraph)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Character wrap measuring the whole growing line with SFML for every letter: what incremental
// measuring saves.
void BM_LayoutParagraphWholeStringMeasuring(benchmark::State& state) {
    const std::wstring text = paragraph();
    for (auto _ : state) {
        crv::sTextbox s = box(false);
        sf::Text look = s.lookWith(L"");
        std::wstring line, closed;
        for (wchar_t c : text) {
            look.setString(line + c);
            if (look.getGlobalBounds().width >= static_cast<float>(s.width)) {
                closed += line + L'\n';
                line.assign(1, c);
            } else {
                line += c;
            }
        }
        benchmark::DoNotOptimize(closed);
    }
}
BENCHMARK(BM_LayoutParagraphWholeStringMeasuring)->Unit(benchmark::kMicrosecond);

} // namespace
