// The buttons' cost: one engine step with 100 buttons under the pointer pass that runs every update.
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "support/EngineSession.hpp"
#include "support/RunCommand.hpp"
#include "ui/ButtonCommands.hpp"

#include <benchmark/benchmark.h>

#include <SFML/Window/Mouse.hpp>

#include <string>

namespace {

constexpr int kButtons = 100;

// One engine step (entities with the hover pass, jobs; no drawing, no events) while playing, with
// 100 buttons of three images on a 10 x 10 grid. Arg 1 puts the pointer over one of them, arg 0
// beside them all.
void BM_UpdateEngine100Buttons(benchmark::State& state) {
    crvtest::EngineOptions options;
    options.gameMode = true;
    crvtest::EngineSession engine(options);
    for (const char* name : {"u", "t", "c"})
        engine.writeImage(std::string("Images/") + name + ".png", 40, 20, [](unsigned x, unsigned) {
            return sf::Color(static_cast<sf::Uint8>(x * 6), 90, 90);
        });
    for (int i = 0; i < kButtons; ++i)
        crvtest::runCommand(crv::ExecuteButton,
                            {L"button", L"b" + std::to_wstring(i), L"u.png", L"t.png", L"c.png",
                             std::to_wstring(10 + (i % 10) * 50), std::to_wstring(10 + (i / 10) * 30), L"5",
                             L"clearRGB", L"1", L"2", L"3"});
    if (crv::Services::Entities()->buttons.size() != kButtons)
        state.SkipWithError("the buttons were not made");
    crv::Services::pRenderWindow->setVisible(true);
    sf::Mouse::setPosition(state.range(0) == 1 ? sf::Vector2i(25, 15) : sf::Vector2i(600, 460),
                           *crv::Services::pRenderWindow);
    crv::UpdateEngine(false, false);
    for (auto _ : state)
        crv::UpdateEngine(false, false);
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_UpdateEngine100Buttons)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
