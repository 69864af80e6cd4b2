// The editor's side of input through the exported interface: dragging and dropping an image with
// real pointer input, playing from a line and returning, and key triggers the author has moved back
// over. Input is real (XTest); the engine is loaded with dlopen as an editor loads it.

#include "support/BuildPaths.hpp"
#include <gtest/gtest.h>

#include "EngineLibrary.hpp"
#include "HostWindow.hpp"
#include "support/ScratchDir.hpp"
#include "support/XInput.hpp"

#include <SFML/Graphics/Image.hpp>

#include <cwchar>
#include <string>

namespace {

class EditorInput : public ::testing::Test {
protected:
    void TearDown() override { engine.DestroyRenderWindow(); }

    /** Shuts the engine down (which writes every log line) and reads debug.txt. */
    std::string log() {
        engine.DestroyRenderWindow();
        return dir.read("debug.txt");
    }
    void writeImage(const std::string& name, unsigned w, unsigned h, sf::Color colour) {
        std::filesystem::create_directories(dir.path() / "Images");
        sf::Image image;
        image.create(w, h, colour);
        ASSERT_TRUE(image.saveToFile((dir.path() / "Images" / name).string()));
    }
    /** Opens the editor's view on the host's window, 320 x 240, and points input at it. */
    void openEditor(const std::wstring& text = L"") {
        std::filesystem::copy_file(crvtest::paths::source("/examples/demo/Commands.xml"),
                                   dir.path() / "Commands.xml");
        child = engine.CreateRenderWindow(nullptr, host.id(), 320, 240, L"E", L"main.txt", text.c_str(),
                                          L"editor", 1);
        ASSERT_NE(child, 0u);
        engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", text.c_str(), L"editor", 1);
        host.show(child);
        input.target(child);
        ASSERT_TRUE(input.ok());
    }
    sf::Color pixel(unsigned x, unsigned y) {
        if (!engine.crvSaveFrame(L"frame.png"))
            return sf::Color::Transparent;
        sf::Image image;
        return image.loadFromFile((dir.path() / "frame.png").string()) ? image.getPixel(x, y)
                                                                       : sf::Color::Transparent;
    }
    /** Runs engine updates until the frame shows colour at (x, y); bounded by steps, not time. */
    bool pumpUntilPixel(unsigned x, unsigned y, sf::Color colour) {
        return crvtest::pumpUntil([&] { engine.UpdateRenderWindow(); }, [&] { return pixel(x, y) == colour; },
                                  300);
    }

    /** The host reads the placed marker.png (40 x 30) as chosen with the pointer at (x, y), and a
        second read finds no choice: a choice is reported once. */
    void expectMarkerReportedOnce(int x, int y) {
        CrvEngineInfo info{};
        CrvChosenEntity chosen{};
        wchar_t name[64] = {};
        int state = -1;
        engine.getDLLInformation(&info, &state, name, &chosen, true);
        EXPECT_EQ(info.mouseX, x);
        EXPECT_EQ(info.mouseY, y);
        EXPECT_EQ(chosen.chosen, 1);
        EXPECT_EQ(chosen.nType, 2);
        EXPECT_EQ(chosen.width, 40);
        EXPECT_EQ(chosen.height, 30);
        EXPECT_STREQ(name, L"marker.png");
        engine.getDLLInformation(&info, &state, name, &chosen, true);
        EXPECT_EQ(chosen.chosen, 0) << "a chosen image is reported once";
    }

    crvtest::ScratchDir dir;
    crvtest::EngineLibrary engine;
    crvtest::HostWindow host{400, 300};
    crvtest::XInput input;
    CrvWindow child = 0;
};

const sf::Color kBlack(0, 0, 0), kGreen(0, 255, 0);

// The author drags the image added with AddCG: it follows the pointer, centred on it, and a left
// click drops it. The host then reads the choice (once, with the texture size) and the position.
TEST_F(EditorInput, AnImageIsDraggedAndDroppedAndReportedOnce) {
    writeImage("marker.png", 40, 30, kGreen);
    openEditor();
    engine.AddCG(L"marker.png");
    input.moveTo(100, 80);
    ASSERT_TRUE(pumpUntilPixel(100, 80, kGreen));
    EXPECT_EQ(pixel(81, 66), kGreen) << "centred: the image spans 80..119 x 65..94";
    input.moveTo(200, 150);
    ASSERT_TRUE(pumpUntilPixel(219, 164, kGreen));
    EXPECT_EQ(pixel(100, 80), kBlack) << "it moved with the pointer";

    input.click(1);
    ASSERT_TRUE(pumpUntilPixel(200, 150, kBlack)) << "dropped: the editor stops drawing it";
    expectMarkerReportedOnce(200, 150);

    // Once dropped, moving the pointer neither brings the image back nor chooses it again.
    input.moveTo(50, 50);
    for (int i = 0; i < 10; ++i)
        engine.UpdateRenderWindow();
    EXPECT_EQ(pixel(50, 50), kBlack);
    CrvEngineInfo info{};
    CrvChosenEntity chosen{};
    wchar_t name[64] = {};
    int state = -1;
    engine.getDLLInformation(&info, &state, name, &chosen, true);
    EXPECT_EQ(chosen.chosen, 0);
    EXPECT_NE(log().find("chosen manipulate entity coordinates \n"), std::string::npos);
}

// The host may read the choice while the image still follows the pointer, before any drop: it is
// reported once, with its texture's size.
TEST_F(EditorInput, AnImageBeingPlacedIsReportedOnceBeforeTheDrop) {
    writeImage("marker.png", 40, 30, kGreen);
    openEditor();
    engine.AddCG(L"marker.png");
    input.moveTo(100, 80);
    ASSERT_TRUE(pumpUntilPixel(100, 80, kGreen));
    EXPECT_EQ(pixel(81, 66), kGreen) << "centred on the pointer";
    EXPECT_EQ(pixel(10, 10), kBlack);
    expectMarkerReportedOnce(100, 80);
}

// Without an image being placed, a left click in the editor's view chooses the image drawn topmost
// under it, and the host reads the choice as it reads a dropped image: a cg once, with its texture's
// size; the background on every call until another choice replaces it.
TEST_F(EditorInput, AClickOnASceneImageIsReportedToTheHost) {
    writeImage("back.png", 320, 240, sf::Color(0, 0, 120));
    writeImage("marker.png", 40, 30, kGreen);
    writeImage("other.png", 40, 30, sf::Color::Red);
    const std::wstring text = L"bg back.png\ncg a marker.png 100 80 5\ncg b other.png 120 90 5\n";
    openEditor(text);
    engine.setNovelScriptText(text.c_str(), L"main.txt", 3, true);
    ASSERT_TRUE(pumpUntilPixel(110, 85, kGreen));
    CrvEngineInfo info{};
    CrvChosenEntity chosen{};
    wchar_t name[CRV_CHOSEN_NAME_MAX + 1] = {};
    auto clickAt = [&](int x, int y) {
        input.moveTo(x, y);
        input.click(1);
        return crvtest::pumpUntil([&] { engine.UpdateRenderWindow(); },
                                  [&] {
                                      engine.getDLLInformation(&info, nullptr, name, &chosen, true);
                                      return chosen.chosen == 1;
                                  });
    };
    struct sCase {
        int x, y;
        const wchar_t* name;
        int nType, width, height;
    } cases[] = {
        {105, 85, L"marker.png", 2, 40, 30}, // only the first image there
        {130, 100, L"other.png", 2, 40, 30}, // both: the one drawn last is on top
        {20, 200, L"back.png", 3, 0, 0},     // the background
    };
    for (const sCase& c : cases) {
        chosen = {};
        ASSERT_TRUE(clickAt(c.x, c.y)) << c.x << ", " << c.y;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(chosen.nType, c.nType);
        EXPECT_EQ(chosen.width, c.width);
        EXPECT_EQ(chosen.height, c.height);
        EXPECT_EQ(info.mouseX, c.x);
        EXPECT_EQ(info.mouseY, c.y);
        engine.getDLLInformation(&info, nullptr, name, &chosen, true);
        EXPECT_EQ(chosen.chosen, c.nType == 2 ? 0 : 1) << "an image is reported once, the background again";
    }
}

// The editor's view is a child of the host's window: editing, the keyboard stays with the host's
// window (the script), whether the view is mapped, updated or clicked; playing, keys reach the view.
TEST_F(EditorInput, EditingTheViewLeavesTheKeyboardWithTheHost) {
    writeImage("marker.png", 40, 30, kGreen);
    const std::wstring text = L"cg a marker.png 100 80 5\nwait\nclearRGB 0 120 0\n";
    Display* display = host.display();
    XSetInputFocus(display, host.id(), RevertToParent, CurrentTime);
    XSync(display, False);
    openEditor(text);
    engine.setNovelScriptText(text.c_str(), L"main.txt", 2, true);
    ASSERT_TRUE(pumpUntilPixel(110, 85, kGreen));
    input.moveTo(110, 85);
    input.click(1);
    for (int i = 0; i < 20; ++i)
        engine.UpdateRenderWindow();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, host.id());

    engine.setGameMode(true);
    input.key("space"); // gives the view the keyboard, as a host does to play
    EXPECT_TRUE(pumpUntilPixel(160, 120, sf::Color(0, 120, 0))) << "Space read on while playing";
}

// The engine keeps the pointer as its view's events report it. The host's window moving under a
// still pointer sends the view no event of its own, yet the position the host reads follows.
TEST_F(EditorInput, ThePointerFollowsWhenTheHostsWindowMovesUnderIt) {
    openEditor();
    CrvEngineInfo info{};
    int state = -1;
    const auto pumpUntilPointer = [&](int x, int y) {
        return crvtest::pumpUntil(
            [&] {
                engine.UpdateRenderWindow();
                engine.getDLLInformation(&info, &state, nullptr, nullptr, false);
            },
            [&] { return info.mouseX == x && info.mouseY == y; }, 300);
    };
    input.moveTo(100, 80);
    ASSERT_TRUE(pumpUntilPointer(100, 80));
    XMoveWindow(host.display(), host.id(), 30, 20);
    XSync(host.display(), False);
    EXPECT_TRUE(pumpUntilPointer(70, 60)) << "at " << info.mouseX << ", " << info.mouseY;
}

// The author plays from line 2 and the play moves on into another script and creates an image;
// returning to editing drops all of it: the main script again, positioned after line 2.
TEST_F(EditorInput, PlayingAndReturningRestoresTheEditorsScriptAndLine) {
    const std::wstring text = L"clearRGB 0 0 120\nwait\nclearRGB 0 120 0\nwait\njump other.txt\n";
    dir.write("Scripts/main.txt", "clearRGB 0 0 120\nwait\nclearRGB 0 120 0\nwait\njump other.txt\n");
    dir.write("Scripts/other.txt", "clearRGB 120 0 0\ncg m marker.png 0 0 5\nwait\n");
    writeImage("marker.png", 20, 20, kGreen);
    openEditor(text);
    engine.setNovelScriptText(text.c_str(), L"main.txt", 2, true);
    ASSERT_TRUE(pumpUntilPixel(160, 120, sf::Color(0, 0, 120)));

    engine.setGameMode(true);
    input.moveTo(160, 120);
    input.click(1);
    ASSERT_TRUE(pumpUntilPixel(160, 120, sf::Color(0, 120, 0))) << "a click reads on while playing";
    input.key("space");
    ASSERT_TRUE(pumpUntilPixel(160, 120, sf::Color(120, 0, 0))) << "Space reads on into the jump";
    ASSERT_TRUE(pumpUntilPixel(5, 5, kGreen)) << "the image the played script made";

    engine.setGameMode(false);
    ASSERT_TRUE(pumpUntilPixel(160, 120, sf::Color(0, 0, 120))) << "the editor's scene as of line 2";
    EXPECT_EQ(pixel(5, 5), sf::Color(0, 0, 120)) << "the played image is gone";
    // The main parser stands at main.txt line 2 again: the same position is recognised as such,
    // and reading on to line 3 executes line 3.
    engine.setNovelScriptText(text.c_str(), L"main.txt", 2, false);
    engine.setNovelScriptText(text.c_str(), L"main.txt", 3, false);
    ASSERT_TRUE(pumpUntilPixel(160, 120, sf::Color(0, 120, 0)));
    const std::string written = log();
    EXPECT_NE(written.find("[setNovelScriptText:invalid] filename: main.txt (same), lineno: 2 (same)"),
              std::string::npos);
}

// A key trigger set on line 10 runs while the editor plays from line 12; once the author has moved
// back to line 5 and plays from there, the same key drops the trigger instead of running it.
TEST_F(EditorInput, AKeyTriggerTheAuthorMovedBackOverIsDropped) {
    const sf::Color blue(0, 0, 200), cyan(0, 200, 200), red(200, 0, 0);
    std::wstring text = L"clearRGB 0 0 0\n";
    for (int line = 2; line <= 13; ++line)
        text += line == 6    ? L"clearRGB 0 0 200\n"
                : line == 8  ? L"clearRGB 0 200 200\n"
                : line == 10 ? L"keyTrigger ctrl clearRGB 200 0 0\n"
                             : L"wait\n";
    openEditor(text);
    engine.setNovelScriptText(text.c_str(), L"main.txt", 12, true);
    ASSERT_TRUE(pumpUntilPixel(160, 120, cyan));
    engine.setGameMode(true);
    input.moveTo(160, 120);
    input.key("Control_L");
    ASSERT_TRUE(pumpUntilPixel(160, 120, red)) << "at line 12 the trigger runs";

    engine.setGameMode(false);
    engine.setNovelScriptText(text.c_str(), L"main.txt", 5, false);
    ASSERT_TRUE(pumpUntilPixel(160, 120, kBlack));
    engine.setGameMode(true);
    input.key("Control_L");
    input.key("space"); // reads on to line 6; handled after the trigger key
    ASSERT_TRUE(pumpUntilPixel(160, 120, blue));
    input.key("Control_L");
    input.key("space"); // reads on to line 8
    ASSERT_TRUE(pumpUntilPixel(160, 120, cyan)) << "the trigger did not run";
    const std::string written = log();
    EXPECT_NE(written.find("trigger:'clearRGB 200 0 0' exists. trigger-line:10 execute. \n"),
              std::string::npos);
    EXPECT_NE(written.find("WARNING. TRIGGER NOT FOUND. key:37, type:keyboard \n"), std::string::npos)
        << "moved back over, the key has no trigger";
}

} // namespace
