// corvel render as a user runs it, compared with what an editor host sees at the same lines.

#include "support/BuildPaths.hpp"
#include <gtest/gtest.h>

#include "EngineLibrary.hpp"
#include "HostWindow.hpp"
#include "support/ScratchDir.hpp"
#include "tools/ToolRun.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/System/String.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using crvtest::runCorvel;

// The largest difference of one colour channel between two images of the same size.
int largestDifference(const sf::Image& a, const sf::Image& b) {
    // The loop covers a's size, so b must be at least as large. Channels are promoted to int
    // before subtracting, so abs sees negative differences. Alpha is not compared.
    int largest = 0;
    for (unsigned y = 0; y < a.getSize().y; ++y)
        for (unsigned x = 0; x < a.getSize().x; ++x) {
            const sf::Color p = a.getPixel(x, y), q = b.getPixel(x, y);
            largest = std::max({largest, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return largest;
}

TEST(RenderCommand, EachLineAsTheEditorShowsIt) {
    crvtest::ScratchDir dir;
    const auto demo = dir.path() / "demo";
    // The demo is copied so files written by both runs stay in the scratch folder.
    std::filesystem::copy(crvtest::paths::source("/examples/demo"), demo,
                          std::filesystem::copy_options::recursive);
    // The park with Aoi, both characters, and the classroom at the end.
    const std::vector<int> lines = {21, 25, 44};
    // With several lines, render writes shot-21.png, shot-25.png and shot-44.png beside the -o
    // name, and those files are loaded below.
    const crvtest::ToolResult result =
        runCorvel("render " + demo.string() + " --line 21,25,44 -W 1280 -H 720 -o " +
                  (dir.path() / "shot.png").string());
    ASSERT_EQ(result.status, 0) << result.err;

    // The same lines in an editor host's view.
    std::filesystem::current_path(demo);
    std::string bytes = dir.read("demo/Scripts/main.txt");
    // The script is decoded from UTF-8 into the wide string the engine's calls take.
    const std::wstring text = sf::String::fromUtf8(bytes.begin(), bytes.end()).toWideString();
    crvtest::EngineLibrary engine;
    crvtest::HostWindow host(1280, 720);
    // The engine's view is created as a child of the host's window at the same 1280x720. A zero
    // handle means it failed.
    const CrvWindow child = engine.CreateRenderWindow(nullptr, host.id(), 1280, 720, L"E", L"main.txt",
                                                      text.c_str(), L"editor", 1);
    ASSERT_NE(child, 0u);
    engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", text.c_str(), L"editor", 1);
    host.show(child);
    // Tween animations are off so each saved frame shows the finished scene, not a moment of a
    // transition.
    engine.setTweenAnimationDisplay(false);
    std::vector<sf::Image> shots;
    bool first = true;
    for (const int line : lines) {
        // first is true only on the first call.
        engine.setNovelScriptText(text.c_str(), L"main.txt", line, first);
        first = false;
        // Four updates about 16 ms apart run before the frame is saved.
        for (int i = 0; i < 4; ++i) {
            engine.UpdateRenderWindow();
            usleep(16000);
        }
        ASSERT_TRUE(engine.crvSaveFrame(L"editor.png"));
        sf::Image editor, rendered;
        ASSERT_TRUE(editor.loadFromFile((demo / "editor.png").string()));
        ASSERT_TRUE(rendered.loadFromFile((dir.path() / ("shot-" + std::to_string(line) + ".png")).string()))
            << line;
        ASSERT_EQ(rendered.getSize(), sf::Vector2u(1280, 720));
        // No colour channel may differ by more than 2 between the editor's frame and the command's
        // image.
        EXPECT_LE(largestDifference(editor, rendered), 2) << "line " << line;
        shots.push_back(rendered);
    }
    engine.DestroyRenderWindow();
    // Not one picture three times: each line shows a scene of its own.
    EXPECT_GT(largestDifference(shots[0], shots[1]), 50);
    EXPECT_GT(largestDifference(shots[1], shots[2]), 50);
}

TEST(RenderCommand, WithoutADisplayItStartsItsOwnServer) {
    crvtest::ScratchDir dir;
    // The script fills the frame with one colour, which is then checked at the centre pixel (32,
    // 24).
    dir.write("novel/Scripts/main.txt", "clearRGB 0 128 255\n");
    const std::string novel = (dir.path() / "novel").string();
    const std::string out = (dir.path() / "one.png").string();
    const crvtest::ToolResult own =
        runCorvel("render " + novel + " --line 1 -W 64 -H 48 -o " + out, "env -u DISPLAY ");
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.err.find("no display; started a private Xvfb"), std::string::npos) << own.err;
    sf::Image image;
    // With a single line, the file takes the name as given, with no line suffix.
    ASSERT_TRUE(image.loadFromFile(out)) << "one line: the name as given";
    EXPECT_EQ(image.getPixel(32, 24), sf::Color(0, 128, 255));

    const crvtest::ToolResult none =
        runCorvel("render " + novel + " --line 1 -o " + out, "env -u DISPLAY PATH=/nonexistent ");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("Xvfb is not installed"), std::string::npos) << none.err;

    // Each malformed command is a usage error with status 2: no line, a line of 0, a line that is
    // not a number, or no output file.
    EXPECT_EQ(runCorvel("render " + novel + " -o " + out).status, 2) << "no line";
    EXPECT_EQ(runCorvel("render " + novel + " --line 0 -o " + out).status, 2);
    EXPECT_EQ(runCorvel("render " + novel + " --line 2,x -o " + out).status, 2);
    EXPECT_EQ(runCorvel("render " + novel + " --line 1").status, 2) << "no output";
}

} // namespace
