// What a read pass pays for a file a script names, present or missing, per kind: music, sound
// effects, voices, images and fonts. A missing file (a writer's placeholder) should cost no more than
// a present one. Music, images and fonts are read in the editor's pass; sound effects and voices
// play only in game mode, so their rows read the script while playing.
#include "support/BuildPaths.hpp"
#include "base/Log.hpp"
#include "engine.h"
#include "registry/Services.hpp"
#include "script/Parser.hpp"
#include "support/EngineSession.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kLines = 500;

enum Kind { kMusic, kSound, kVoice, kImage, kFont };

// Line i of a script of kLines lines of one kind; the files cycle through ten names.
std::wstring line(Kind kind, bool present, int i) {
    const std::wstring n = std::to_wstring(i % 10);
    switch (kind) {
    case kMusic:
        return present ? L"bgm theme.ogg" : L"bgm missing" + n + L".ogg";
    case kSound:
        return present ? L"soundEffect s chime.ogg" : L"soundEffect s missing" + n + L".ogg";
    case kVoice:
        return present ? L"voice aoi_hello.ogg" : L"voice missing" + n + L".ogg";
    case kImage:
        return present ? L"cg aoi aoi_normal.png 10 10 5" : L"cg aoi missing" + n + L".png 10 10 5";
    case kFont:
        return present ? L"textbox msg 20 300 10 600 120 DejaVuSans.ttf 20"
                       : L"textbox msg 20 300 10 600 120 missing" + n + L".ttf 20";
    }
    return L"";
}

crvtest::EngineOptions missingNovel(bool gameMode) {
    crvtest::EngineOptions options;
    options.width = 320;
    options.height = 240;
    options.gameMode = gameMode;
    options.readOnStart = false;
    options.prepare = [](crvtest::ScratchDir& dir) {
        namespace fs = std::filesystem;
        const fs::path demo = crvtest::paths::source("/examples/demo");
        for (const char* file : {"Commands.xml", "Fonts/DejaVuSans.ttf", "Images/aoi_normal.png",
                                 "BGM/theme.ogg", "SFX/chime.ogg", "Voices/aoi_hello.ogg"}) {
            fs::create_directories((dir.path() / file).parent_path());
            fs::copy_file(demo / file, dir.path() / file);
        }
    };
    return options;
}

void BM_ReadPassNamingFiles(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const bool present = state.range(1) == 1;
    const bool playing = kind == kSound || kind == kVoice;
    std::wstring text;
    for (int i = 1; i <= kLines; ++i)
        text += line(kind, present, i) + L'\n';
    crvtest::EngineSession engine(missingNovel(playing));
    bool other = false;
    for (auto _ : state) {
        if (playing) {
            state.PauseTiming();
            crv::Services::pNParser->replaceAllParsers(
                std::make_shared<crv::Parser>(L"main.txt", text, crv::SCRIPT_MAIN));
            state.ResumeTiming();
            crv::Services::MainParser()->ReadScript(-1);
        } else {
            other = !other; // another name: a full read from the first line
            setNovelScriptText(text.c_str(), other ? L"a.txt" : L"b.txt", kLines, true);
        }
    }
    crv::FlushLog();
    static const char* const kinds[] = {"bgm", "soundEffect", "voice", "cg", "textbox font"};
    state.SetLabel(std::string(kinds[kind]) + (present ? ", present" : ", missing") + ", " +
                   std::to_string(kLines) + " lines");
}
BENCHMARK(BM_ReadPassNamingFiles)
    ->ArgsProduct({{kMusic, kSound, kVoice, kImage, kFont}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
