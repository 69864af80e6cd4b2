// The text subsystem's costs: laying out a 1,000-letter paragraph in each layout, and the same
// paragraph measured the first way (the whole growing string for every letter) for comparison; and
// a drawn frame with ten text boxes of 200 letters each.
#include "base/Clock.hpp"
#include "engine/Window.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "support/EngineSession.hpp"
#include "support/RunCommand.hpp"
#include "text/TextCommands.hpp"
#include "text/TextLayout.hpp"
#include "text/Textbox.hpp"

#include <SFML/Graphics/Font.hpp>

#include <filesystem>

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

// Ten boxes in two columns, each showing 200 letters of the paragraph in DejaVu Sans 18 with the
// shadow outline (each horizontal text is drawn eight times). Arg 0: horizontal, the text complete;
// 1: vertical, complete; 2: horizontal, flowing one more letter every frame (the text is pushed
// again, outside the timing, when it is complete). A frame that looks like the one on screen is not
// drawn again, so 0 and 1 measure what a frame at rest costs; 3 makes every frame of 0 differ (the
// clear colour alternates), so that each is drawn and presented, 4 does the same without text (the
// fixed cost of presenting a frame), and 5 is 3 without the shadow outline (each text drawn once).
void BM_DrawFrameTenTextboxes(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    crvtest::EngineOptions options;
    options.gameMode = true;
    options.width = 1280;
    options.height = 720;
    options.prepare = [](crvtest::ScratchDir& dir) {
        std::filesystem::create_directories(dir.path() / "Fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir.path() / "Fonts/sans.ttf");
    };
    crvtest::EngineSession engine(options);
    engine.vars().loggingEnabled = false;
    crv::pinSteadyClock(crv::SteadyClock::now());
    const std::wstring text = paragraph().substr(0, 200);
    std::vector<crv::NTextbox*> boxes;
    for (int i = 0; i < (mode == 4 ? 0 : 10); ++i) {
        const std::wstring name = L"box" + std::to_wstring(i);
        const int x = 20 + (i % 2) * 640, y = 20 + (i / 2) * 140;
        crv::Tokens create = {L"textbox",  name, std::to_wstring(x), std::to_wstring(y), L"1", L"600", L"130",
                              L"sans.ttf", L"18"};
        crvtest::runCommand(crv::ExecuteTextarea, create);
        crv::Tokens use = {L"useTextbox", name};
        crvtest::runCommand(crv::ExecuteUseTextbox, use);
        crv::Tokens speed = {L"textSpeed", mode == 2 ? L"10" : L"0"};
        crvtest::runCommand(crv::ExecuteTextSpeed, speed);
        if (mode == 5) {
            crv::Tokens plain = {L"textShadow", L"0"};
            crvtest::runCommand(crv::ExecuteTextShadow, plain);
        }
        if (mode == 1) {
            crv::Tokens vertical = {L"textDir", L"vertical"};
            crvtest::runCommand(crv::ExecuteTextDir, vertical);
            crv::Tokens size = {L"textSize", L"14"};
            crvtest::runCommand(crv::ExecuteTextSize, size);
        }
        crv::ShowTextLine(L"\"" + text, true);
        boxes.push_back(dynamic_cast<crv::NTextbox*>(crv::getEntityWithName(name, false).get()));
    }
    bool odd = false;
    for (auto _ : state) {
        if (mode >= 3) {
            odd = !odd;
            engine.vars().clearColour.set(odd ? sf::Color(20, 20, 40) : sf::Color(40, 20, 20));
        }
        if (mode == 2) {
            crv::advanceSteadyClock(std::chrono::milliseconds(10));
            if (!boxes.front()->isFlowing()) {
                state.PauseTiming();
                for (crv::NTextbox* box : boxes)
                    box->pushNewText(text, 0, true);
                state.ResumeTiming();
            }
        }
        crv::DrawPass();
    }
    crv::pinSteadyClock(std::nullopt);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(boxes.size() * text.size()));
    state.counters["boxes"] = static_cast<double>(boxes.size());
}
BENCHMARK(BM_DrawFrameTenTextboxes)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace
