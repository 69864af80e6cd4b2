// Save slots: writing and loading a slot of a scene with 100 entities (90 images on ten layers and
// ten text boxes) and 1,000 variables, while a called script waits on top of the main one.
#include "support/BuildPaths.hpp"
#include "base/Utf.hpp"
#include "persistence/SaveSlot.hpp"
#include "registry/Services.hpp"
#include "scene/CmdHandlerMain.hpp"
#include "script/Parser.hpp"
#include "support/EngineSession.hpp"
#include "support/RunCommand.hpp"
#include "text/TextCommands.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// Each image uses one of eight textures (id % 8) and one of ten layers (id % 10), so every layer
// holds nine images.
constexpr int kImages = 90;
constexpr int kBoxes = 10;
constexpr int kVariables = 1000;
// Without an extension: the save benchmark reads the size of kSlot + ".xml", which is the file the
// save produces.
const std::string kSlot = "SaveData/saveslot1";

crvtest::EngineOptions novel() {
    crvtest::EngineOptions options;
    options.gameMode = true;
    options.scriptText = L"\"first line\n";
    options.prepare = [](crvtest::ScratchDir& dir) {
        std::filesystem::copy_file(crvtest::paths::source("/examples/demo/Commands.xml"),
                                   dir.path() / "Commands.xml");
        dir.write("Scripts/main.txt", "\"first line\n");
        dir.write("Scripts/menu.txt", "wait buttonSelect\n");
        std::filesystem::create_directories(dir.path() / "Fonts");
        // std::filesystem::copy_file throws if the system font is absent, so the whole session
        // needs that file installed; the text boxes name it as sans.ttf.
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir.path() / "Fonts/sans.ttf");
    };
    return options;
}

// The scene, the variables and the waiting menu, saved once into kSlot.
void buildScene(crvtest::EngineSession& engine) {
    for (int i = 0; i < 8; ++i)
        engine.writeImage("Images/img" + std::to_string(i) + ".png", 48, 48, [i](unsigned, unsigned) {
            return sf::Color(static_cast<sf::Uint8>(30 * i), 128, 200);
        });
    for (int id = 0; id < kImages; ++id) {
        // For example, id 89 gives img1.png at x 623 % 600 = 23, y 1157 % 440 = 277, layer 9.
        crv::Tokens cg{L"cg",
                       L"c" + std::to_wstring(id),
                       L"img" + std::to_wstring(id % 8) + L".png",
                       std::to_wstring(id * 7 % 600),
                       std::to_wstring(id * 13 % 440),
                       std::to_wstring(id % 10)};
        crvtest::runCommand(crv::ExecuteCG, cg);
    }
    for (int id = 0; id < kBoxes; ++id) {
        // Boxes stack down the screen at y = 40 * id, from 0 to 360.
        crv::Tokens box{L"textbox", L"box" + std::to_wstring(id),
                        L"10",      std::to_wstring(40 * id),
                        L"11",      L"600",
                        L"40",      L"sans.ttf",
                        L"18"};
        crvtest::runCommand(crv::ExecuteTextarea, box);
    }
    // Values are i * 31 as text, e.g. v999 holds "30969".
    for (int i = 0; i < kVariables; ++i)
        engine.vars().variables[L"v" + std::to_wstring(i)] = std::to_wstring(i * 31);
    // Pushed above the main parser and read, so the slot records a called script that is waiting
    // for a button.
    auto menu = std::make_shared<crv::Parser>(L"menu.txt", L"wait buttonSelect\n", crv::SCRIPT_CALLED);
    crv::Services::NParser()->pushParser(menu);
    menu->ReadScript(-1);
    // One step settles the scene before the first save, and that save leaves a slot for the load
    // benchmark to read.
    crv::UpdateEngine(false, false);
    crv::saveSaveData(kSlot);
}

void BM_SaveSlot100Entities1000Variables(benchmark::State& state) {
    crvtest::EngineSession engine(novel());
    buildScene(engine);
    for (auto _ : state)
        crv::saveSaveData(kSlot);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(kSlot + ".xml"));
}
BENCHMARK(BM_SaveSlot100Entities1000Variables)->Unit(benchmark::kMillisecond);

// Loading removes the scene, reads both scripts, replays every creating command and settles the
// scene with two engine steps.
void BM_LoadSlot100Entities1000Variables(benchmark::State& state) {
    crvtest::EngineSession engine(novel());
    buildScene(engine);
    bool loaded = true;
    for (auto _ : state)
        loaded = crv::loadSaveData(kSlot) && loaded;
    // After the last load the registry must again hold exactly 90 + 10 = 100 names.
    if (!loaded || crv::Services::Entities()->m_nameReferences.size() != kImages + kBoxes)
        state.SkipWithError("the slot did not load whole");
}
BENCHMARK(BM_LoadSlot100Entities1000Variables)->Unit(benchmark::kMillisecond);

} // namespace
