// What one keystroke costs an editor host at any script length: the editor hands the engine the
// whole text and the cursor line (setNovelScriptText) after every key, in editor mode, and waits for
// the scene at the cursor. Rows at 10,000 and 100,000 lines, with the music files present and with
// every `bgm` naming a file that does not exist yet (a writer's placeholder).
#include "support/BuildPaths.hpp"
#include "base/Log.hpp"
#include "engine.h"
#include "support/EngineSession.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

enum Music { kMusicPresent = 0, kMusicMissing = 1 };

// One line of the generated script: a block of ten lines repeated, with a scene, a text box, text,
// tweens, variables, comments and music.
std::wstring scriptLine(int i, Music music) {
    const std::wstring n = std::to_wstring(i);
    switch (i % 10) {
    case 0:
        return i % 100 == 0 ? L"bg bg_park.png" : L"// note " + n;
    case 1:
        return L"cg aoi aoi_normal.png " + std::to_wstring(i % 300) + L" 40 5";
    case 2:
        return L"\"Line " + n + L" starts a passage of text";
    case 3:
        return L"and the passage goes on without quotes";
    case 4:
        return L"~textColour 255 255 " + std::to_wstring(i % 256);
    case 5:
        return L"move aoi +1 0 300";
    case 6:
        return L"var count = " + n;
    case 7:
        return music == kMusicPresent ? L"bgm theme.ogg" : L"bgm chapter" + std::to_wstring(i % 20) + L".ogg";
    case 8:
        return L"";
    default:
        return L"rgb aoi 255 " + std::to_wstring(i % 256) + L" 255";
    }
}

std::vector<std::wstring> scriptLines(int count, Music music) {
    std::vector<std::wstring> lines;
    lines.reserve(static_cast<std::size_t>(count));
    lines.push_back(L"textbox msg 20 300 10 600 120 DejaVuSans.ttf 20");
    lines.push_back(L"useTextbox msg");
    for (int i = 3; i <= count; ++i)
        lines.push_back(scriptLine(i, music));
    return lines;
}

std::wstring joined(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L'\n';
    return text;
}

crvtest::EngineOptions editNovel() {
    crvtest::EngineOptions options;
    options.width = 320;
    options.height = 240;
    options.prepare = [](crvtest::ScratchDir& dir) {
        namespace fs = std::filesystem;
        const fs::path demo = crvtest::paths::source("/examples/demo");
        for (const char* file : {"Commands.xml", "Fonts/DejaVuSans.ttf", "Images/aoi_normal.png",
                                 "Images/bg_park.png", "BGM/theme.ogg"}) {
            fs::create_directories((dir.path() / file).parent_path());
            fs::copy_file(demo / file, dir.path() / file);
        }
    };
    return options;
}

struct Script {
    int lines;
    int middle;
    std::vector<std::wstring> text;
};

Script script(const benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    return {lines, lines / 2, scriptLines(lines, static_cast<Music>(state.range(1)))};
}

void label(benchmark::State& state) {
    state.SetLabel(std::to_string(state.range(0)) + " lines, music " +
                   (state.range(1) == kMusicPresent ? "present" : "missing"));
}

void set(const std::wstring& text, int line, bool changed, const wchar_t* name = L"main.txt") {
    setNovelScriptText(text.c_str(), name, line, changed);
}

// Enter at the end of the middle line: a new empty line, the cursor on it.
void BM_EditEnterAtMiddle(benchmark::State& state) {
    crvtest::EngineSession engine(editNovel());
    Script s = script(state);
    const std::wstring before = joined(s.text);
    s.text.insert(s.text.begin() + s.middle, L"");
    const std::wstring after = joined(s.text);
    set(before, s.middle, true);
    for (auto _ : state) {
        set(after, s.middle + 1, true);
        state.PauseTiming();
        set(before, s.middle, true); // Backspace
        state.ResumeTiming();
    }
    crv::FlushLog();
    label(state);
}

// A letter typed into the middle line (and taken away again): the cursor stays on the line.
void BM_EditRetypeMiddle(benchmark::State& state) {
    crvtest::EngineSession engine(editNovel());
    Script s = script(state);
    const std::wstring before = joined(s.text);
    s.text[static_cast<std::size_t>(s.middle - 1)] += L"x";
    const std::wstring after = joined(s.text);
    set(before, s.middle, true);
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        set(typed ? after : before, s.middle, true);
    }
    crv::FlushLog();
    label(state);
}

// The cursor moves one line down and up again at the middle, the text unchanged.
void BM_EditCursorMove(benchmark::State& state) {
    crvtest::EngineSession engine(editNovel());
    const Script s = script(state);
    const std::wstring text = joined(s.text);
    set(text, s.middle, true);
    bool down = false;
    for (auto _ : state) {
        down = !down;
        set(text, down ? s.middle + 1 : s.middle, false);
    }
    crv::FlushLog();
    label(state);
}

// A block of 100 lines pasted after the middle line, the cursor after the block.
void BM_EditPaste100(benchmark::State& state) {
    crvtest::EngineSession engine(editNovel());
    Script s = script(state);
    const std::wstring before = joined(s.text);
    const std::vector<std::wstring> block(s.text.begin() + 1000, s.text.begin() + 1100);
    s.text.insert(s.text.begin() + s.middle, block.begin(), block.end());
    const std::wstring after = joined(s.text);
    set(before, s.middle, true);
    for (auto _ : state) {
        set(after, s.middle + 100, true);
        state.PauseTiming();
        set(before, s.middle, true); // undo
        state.ResumeTiming();
    }
    crv::FlushLog();
    label(state);
}

// The script opened (another file name): everything is read from the first line to the last.
void BM_EditFullRead(benchmark::State& state) {
    crvtest::EngineSession engine(editNovel());
    const Script s = script(state);
    const std::wstring text = joined(s.text);
    bool other = false;
    for (auto _ : state) {
        other = !other;
        set(text, s.lines, true, other ? L"other.txt" : L"main.txt");
    }
    crv::FlushLog();
    label(state);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const int lines : {10000, 100000})
        for (const int music : {kMusicPresent, kMusicMissing})
            b->Args({lines, music});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_EditEnterAtMiddle)->Apply(sizes);
BENCHMARK(BM_EditRetypeMiddle)->Apply(sizes);
BENCHMARK(BM_EditCursorMove)->Apply(sizes);
BENCHMARK(BM_EditPaste100)->Apply(sizes);
BENCHMARK(BM_EditFullRead)->Apply(sizes);

} // namespace
