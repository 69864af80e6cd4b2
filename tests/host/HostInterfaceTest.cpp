// The engine driven through its exported interface, loaded with dlopen as a host loads it.

#include <gtest/gtest.h>

#include "EngineLibrary.hpp"
#include "corvel_version.h"
#include "HostWindow.hpp"
#include "support/CommaLocale.hpp"
#include "support/ScratchDir.hpp"

#include <SFML/Graphics/Image.hpp>

#include <X11/Xutil.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// Members are built in declaration order, so dir exists before the library is loaded and is torn
// down only after the library is closed; each test gets a fresh library object and a fresh
// directory.
class HostInterface : public ::testing::Test {
protected:
    // Runs in every test, including those that already destroyed the window, which rely on a
    // repeat destroy being harmless as the inert-calls test shows.
    void TearDown() override { engine.DestroyRenderWindow(); }

    // The log is read only after shutdown, so calling this ends the session: tests call it last,
    // and a child window is gone afterwards.
    std::string log() {
        engine.DestroyRenderWindow(); // shutting down flushes the log
        return dir.read("debug.txt");
    }
    // Each frame is one update followed by a 15 ms sleep, so frames(5) takes at least 75 ms,
    // giving X events from the host's display time to reach the engine between updates.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            engine.UpdateRenderWindow();
            usleep(15000);
        }
    }
    /** Writes a solid-colour PNG into Images/. */
    void writeImage(const std::string& name, unsigned w, unsigned h, sf::Color colour) {
        // create_directories succeeds when Images already exists, so a test may write several
        // images.
        std::filesystem::create_directories(dir.path() / "Images");
        sf::Image image;
        image.create(w, h, colour);
        // A failed ASSERT here only returns from this helper; the calling test goes on.
        ASSERT_TRUE(image.saveToFile((dir.path() / "Images" / name).string()));
    }
    /** An editor session on the host's window: the view is created, initialised and shown. */
    CrvWindow openEditor(const crvtest::HostWindow& host, int width, int height, const wchar_t* text = L"") {
        // Init and show happen only for a non-zero child, so a failed creation leaves nothing half
        // set up and the caller sees the zero.
        const CrvWindow child = engine.CreateRenderWindow(nullptr, host.id(), width, height, L"E",
                                                          L"main.txt", text, L"editor", 1);
        if (child != 0) {
            engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", text, L"editor", 1);
            host.show(child);
        }
        return child;
    }
    sf::Image saveFrame() {
        // The engine writes the file into dir, where it is read back; both checks are EXPECTs, so
        // a failed save returns an empty image and the caller's pixel checks fail after it.
        EXPECT_TRUE(engine.crvSaveFrame(L"frame.png"));
        sf::Image image;
        EXPECT_TRUE(image.loadFromFile((dir.path() / "frame.png").string()));
        return image;
    }

    crvtest::ScratchDir dir;
    crvtest::EngineLibrary engine;
};

TEST_F(HostInterface, VersionCalls) {
    EXPECT_STREQ(engine.getDLLVersion(), CORVEL_VERSION_W);
    // Equal pointers mean the version string lives in one buffer the engine hands out every time.
    EXPECT_EQ(engine.getDLLVersion(), engine.getDLLVersion()) << "the same pointer on every call";
    const int length = static_cast<int>(std::wcslen(CORVEL_VERSION_W));
    wchar_t buffer[64];
    // The '#' fill marks untouched cells, so any write past the terminator shows.
    std::wmemset(buffer, L'#', 64);
    // The count excludes the terminating NUL.
    EXPECT_EQ(engine.fillDLLVersion(buffer), length);
    EXPECT_STREQ(buffer, CORVEL_VERSION_W);
    // buffer[length] holds the NUL, so length + 1 is the first cell the call must leave alone.
    EXPECT_EQ(buffer[length + 1], L'#') << "nothing written past the NUL";
    // A null buffer writes nothing and reports a length of 0.
    EXPECT_EQ(engine.fillDLLVersion(nullptr), 0);
}

TEST_F(HostInterface, ThePhysFsApiIsReachableThroughTheEnginesHandle) {
    // dlsym on a library handle also searches the libraries it depends on, so these names need
    // only be reachable from the engine's load, not defined in it.
    for (const char* name : {"PHYSFS_init", "PHYSFS_deinit", "PHYSFS_mount", "PHYSFS_addToSearchPath",
                             "PHYSFS_openRead", "PHYSFS_read", "PHYSFS_close", "PHYSFS_getLastError",
                             "PHYSFS_swapULE32", "PHYSFS_readSLE16", "PHYSFS_enumerateFiles"})
        EXPECT_NE(engine.find(name), nullptr) << name;
}

TEST_F(HostInterface, InertCallsAndCallsBeforeInitialisationAreHarmless) {
    // Before any window exists, setters are ignored: the game-over and fullscreen flags set here
    // still read false below.
    engine.setGameOver(true);
    engine.setEngineFullscreen(true);
    EXPECT_FALSE(engine.getEngineFullscreen());
    EXPECT_EQ(engine.getEngineWidth(), 0);
    EXPECT_EQ(engine.getEngineHeight(), 0);
    EXPECT_EQ(engine.getEngineColour(), 0);
    EXPECT_FALSE(engine.getGameOver());

    engine.UpdateRenderWindow();
    engine.InitNovelSettings(nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
    engine.setNovelScriptText(nullptr, nullptr, 3, true);
    engine.setGameMode(true);
    engine.AddCG(nullptr);
    engine.setEngineResolution(-5, 0);
    engine.setRenderWindowProportion(0.5f);
    engine.setTweenAnimationDisplay(false);
    engine.setPlayMusicDuringEdit(false);
    engine.setBoundingBoxDisplay(true);
    CrvEngineInfo info{1, 2, 3, 4, 5};
    int state = 99;
    wchar_t name[8] = L"x";
    CrvChosenEntity chosen{7, 7, 7, 7};
    // Called once with real outputs and once with all nulls: the info block is zeroed, e.g. mouseX
    // 1 becomes 0, while state keeps 99.
    engine.getDLLInformation(&info, &state, name, &chosen, true);
    engine.getDLLInformation(nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(info.mouseX, 0);
    EXPECT_EQ(info.framesPerSecond, 0);
    EXPECT_EQ(state, 99) << "no parser yet: the state is not written";
    EXPECT_FALSE(engine.crvSaveFrame(L"nothing.png"));
    // Two destroys with nothing created must leave the game-over flag false.
    engine.DestroyRenderWindow();
    engine.DestroyRenderWindow();
    EXPECT_FALSE(engine.getGameOver());
}

TEST_F(HostInterface, EditorModeEmbedsAnUnmappedChildOfTheHostsWindow) {
    crvtest::HostWindow host(800, 600);
    ASSERT_NE(host.id(), 0u);
    // The mode string is compared case-sensitively, so only lowercase "application" selects
    // application mode and this call embeds a child.
    const CrvWindow child = engine.CreateRenderWindow(nullptr, host.id(), 640, 360, L"Editor", L"main.txt",
                                                      L"", L"Application", 1);
    ASSERT_NE(child, 0u) << "\"Application\" is not \"application\": editor mode";
    XWindowAttributes attributes;
    ASSERT_TRUE(host.attributes(child, attributes));
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 360);
    EXPECT_EQ(attributes.map_state, IsUnmapped) << "the host maps the view when it wants it";
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    // XQueryTree reports the child's parent; the children list it allocates is freed at once since
    // only the parent is checked.
    ASSERT_TRUE(XQueryTree(host.display(), child, &root, &parent, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(parent, host.id());

    engine.InitNovelSettings(nullptr, host.id(), L"Editor", L"main.txt", L"", L"editor", 1);
    host.show(child);
    frames(5);
    // In editor mode a resolution change resizes the child window itself, from 640x360 to 320x200.
    engine.setEngineResolution(320, 200);
    ASSERT_TRUE(host.attributes(child, attributes));
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 200);

    const std::string text = log();
    EXPECT_NE(text.find("\nDLL VERSION: " CORVEL_VERSION "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[DLL::CreateRenderWindow] COMPLETE\n\n"), std::string::npos);
    EXPECT_NE(text.find("[DLL::InitNovelSettings] COMPLETE\n"), std::string::npos);
    EXPECT_NE(text.find("Max Texture size:"), std::string::npos);
    EXPECT_NE(text.find("[Services::SetEngineResolution] changing resolution to width:320 height:200 \n"),
              std::string::npos);
    // log() destroyed the window, so the child can no longer be queried.
    EXPECT_FALSE(host.attributes(child, attributes)) << "closing destroys the child window";
}

TEST_F(HostInterface, ABadParentOrSizeFailsWithTheNotice) {
    crvtest::HostWindow host(200, 200);
    // Six failing calls: an unknown parent, a zero parent in editor mode, a zero width, a negative
    // height with null strings, a negative width in application mode, and a last argument of 7 in
    // place of 1.
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0x7ffffff0, 100, 100, L"t", L"m.txt", L"", L"editor", 1),
              0u);
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0, 100, 100, L"t", L"m.txt", L"", L"editor", 1), 0u);
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, host.id(), 0, 100, L"t", L"m.txt", L"", nullptr, 1), 0u);
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, host.id(), 100, -1, nullptr, nullptr, nullptr, nullptr, 1),
              0u);
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0, -1, 100, L"t", L"m.txt", L"", L"application", 1), 0u);
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0, 100, 100, L"t", L"m.txt", L"", L"application", 7), 0u);
    // A frame with nothing created must neither crash nor end the game.
    engine.UpdateRenderWindow();
    EXPECT_FALSE(engine.getGameOver());
    // Nothing was created: a good call still works afterwards.
    const CrvWindow child =
        engine.CreateRenderWindow(nullptr, host.id(), 100, 100, L"t", L"m.txt", L"", L"editor", 1);
    EXPECT_NE(child, 0u);
    const std::string text = log();
    std::size_t notices = 0;
    // Searching again from at + 1 counts every occurrence; each failed call above logs the notice
    // once, six in all.
    for (auto at = text.find("ERROR creating render window!"); at != std::string::npos;
         at = text.find("ERROR creating render window!", at + 1))
        ++notices;
    EXPECT_EQ(notices, 6u) << text;
}

// Sizes no X window can have and a missing display fail in both modes, promptly, with the notice;
// the host's process lives on.
TEST_F(HostInterface, ImpossibleSizesAndNoDisplayFailWithTheNotice) {
    crvtest::HostWindow host(200, 200);
    // Three oversized calls, two in application mode and one in editor mode, each log both the
    // general notice and the size notice.
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0, 65536, 100, L"t", L"m.txt", L"", L"application", 1), 0u);
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0, 100, CRV_MAX_WINDOW_SIZE + 1, L"t", L"m.txt", L"",
                                        L"application", 1),
              0u);
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, host.id(), 65536, 100, L"t", L"m.txt", L"", L"editor", 1),
              0u);
    // -1 reports that no script is running yet.
    EXPECT_EQ(engine.crvGetScriptPosition(nullptr, 0, nullptr), -1) << "nothing started";
    // DISPLAY is saved and put back so the good call below and later tests reach the real server.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":7321", 1); // no server there
    // Both modes fail without a server: 3 size failures plus these 2 make the 5 general notices
    // counted below.
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0, 100, 100, L"t", L"m.txt", L"", L"application", 1), 0u);
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, host.id(), 100, 100, L"t", L"m.txt", L"", L"editor", 1), 0u);
    setenv("DISPLAY", display.c_str(), 1);
    // Nothing was created and the process lives on: a good call still works.
    EXPECT_NE(engine.CreateRenderWindow(nullptr, host.id(), 100, 100, L"t", L"m.txt", L"", L"editor", 1), 0u);
    const std::string text = log();
    EXPECT_EQ(crvtest::countOf(text, "ERROR creating render window!"), 5) << text;
    EXPECT_EQ(crvtest::countOf(text, "size beyond what an X window can have"), 3) << text;
    EXPECT_EQ(crvtest::countOf(text, "no X display (DISPLAY:"), 2) << text;
}

TEST_F(HostInterface, ApplicationModeCreatesItsOwnTitledWindowAndRuns) {
    // Application mode returns 0 even on success, since it hands the host no child; success is
    // checked by the titled window and the log.
    EXPECT_EQ(
        engine.CreateRenderWindow(nullptr, 0, 320, 240, L"My Novel", L"main.txt", L"", L"application", 1),
        0u);
    frames(5);
    EXPECT_FALSE(engine.getGameOver());
    // The check at the end shows no resolution change was logged.
    engine.setEngineResolution(100, 100); // refused in application mode

    // The engine's top-level window carries the title.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The engine titles its window with the given title, then " -Corvel " and the version.
    const bool titled = crvtest::findTitledWindow(display, "My Novel -Corvel " CORVEL_VERSION) != 0;
    XCloseDisplay(display);
    EXPECT_TRUE(titled);

    const std::string text = log();
    EXPECT_NE(text.find("[Services::SetWindowMode] configuring window as: Window mode \n"),
              std::string::npos);
    EXPECT_NE(text.find("[DLL::InitNovelSettings] COMPLETE\n"), std::string::npos);
    EXPECT_EQ(text.find("changing resolution"), std::string::npos);
}

TEST_F(HostInterface, DestroyThenAFreshWindowStartsOver) {
    crvtest::HostWindow host(400, 300);
    // Each round creates, initialises, runs and destroys on the same host window, so the second
    // round checks that a destroyed session leaves nothing that blocks a new one.
    for (int round = 0; round < 2; ++round) {
        const CrvWindow child =
            engine.CreateRenderWindow(nullptr, host.id(), 200, 150, L"E", L"main.txt", L"", L"editor", 1);
        ASSERT_NE(child, 0u) << "round " << round;
        engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", L"", L"editor", 1);
        frames(3);
        engine.DestroyRenderWindow();
        engine.DestroyRenderWindow(); // only a notice
    }
    // An application session after two editor sessions in the same process must still start.
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0, 200, 150, L"A", L"main.txt", L"", L"application", 1), 0u);
    frames(3);
    EXPECT_NE(log().find("CloseEngine"), std::string::npos);
}

// A second session in the same process starts exactly as the first: nothing one session learnt (here,
// that it already warned about a bad number on line 1) silences the next. Both write to the one log
// the process keeps.
TEST_F(HostInterface, ASecondSessionStartsAsTheFirst) {
    writeImage("a.png", 4, 4, sf::Color::Red);
    crvtest::HostWindow host(400, 300);
    const wchar_t* script = L"cg a a.png x 0 1\n";
    for (int round = 0; round < 2; ++round) {
        ASSERT_NE(openEditor(host, 200, 150, script), 0u) << "round " << round;
        engine.setNovelScriptText(script, L"main.txt", 1, false);
        frames(2);
        engine.DestroyRenderWindow();
        // log() is not used because the window is already destroyed; reading debug.txt directly
        // shows the whole log kept across sessions.
        const std::string text = dir.read("debug.txt");
        // rfind at position 0 tests that the log begins with the header.
        EXPECT_EQ(text.rfind("LOG START TIME (d-m-y): ", 0), 0u) << "round " << round;
        EXPECT_EQ(text.find("LOG START TIME", 1), std::string::npos) << "one log, opened once";
        std::size_t warnings = 0, sessions = 0;
        for (auto at = text.find("WARNING. TOKEN NOT A NUMBER"); at != std::string::npos;
             at = text.find("WARNING. TOKEN NOT A NUMBER", at + 1))
            ++warnings;
        for (auto at = text.find("\nCloseEngine \n"); at != std::string::npos;
             at = text.find("\nCloseEngine \n", at + 1))
            ++sessions;
        // The log accumulates, so round 0 expects 1 warning and 1 CloseEngine and round 1 expects
        // 2 of each.
        EXPECT_EQ(warnings, static_cast<std::size_t>(round + 1))
            << "one warning per session, round " << round;
        EXPECT_EQ(sessions, static_cast<std::size_t>(round + 1)) << "every session's lines, round " << round;
    }
}

// An editor whose process runs with a decimal comma (Qt sets the user's locale) sees the scene a "C"
// process sees, fractional tokens included (the number check refuses them alike).
TEST_F(HostInterface, ADecimalCommaHostSeesTheSameScene) {
    CRVTEST_COMMA_LOCALE(comma);
    writeImage("a.png", 40, 40, sf::Color::Red);
    crvtest::HostWindow host(400, 300);
    const wchar_t* script = L"clearRGB 0 0 160\ncg a a.png 20 10 1\nzoom a 150%\nrotate a 0.5\n"
                            L"move a 30.5 12\nmove a +7 +3\n";
    sf::Image frames[2];
    for (int round = 0; round < 2; ++round) {
        // Round 0 runs under the C locale and round 1 under the comma locale; each saves its frame
        // so the two can be compared.
        crvtest::ProcessLocale locale(round == 0 ? std::string("C") : comma);
        ASSERT_TRUE(locale.ok());
        ASSERT_NE(openEditor(host, 200, 150, script), 0u);
        engine.setNovelScriptText(script, L"main.txt", 6, false);
        // this-> is needed because the local array named frames hides the member function.
        this->frames(2);
        frames[round] = saveFrame();
        engine.DestroyRenderWindow();
    }
    ASSERT_EQ(frames[0].getSize(), frames[1].getSize());
    // Four bytes per RGBA pixel, so a 200x150 frame compares 120000 bytes.
    EXPECT_TRUE(std::equal(frames[0].getPixelsPtr(),
                           frames[0].getPixelsPtr() + frames[0].getSize().x * frames[0].getSize().y * 4,
                           frames[1].getPixelsPtr()));
    // Equality alone would pass if both rounds drew nothing; a red pixel in the comma round shows
    // the image was really drawn.
    EXPECT_EQ(frames[1].getPixel(45, 32), sf::Color::Red) << "the image, zoomed about its centre";
}

// The editor's play button: play reads on from the cursor's line in a copy of the scene; stopping
// drops what play made and puts the editor back on its line.
TEST_F(HostInterface, PlayingFromTheEditorAndBackRestoresTheEditorsScene) {
    writeImage("a.png", 10, 10, sf::Color::Red);
    writeImage("b.png", 10, 10, sf::Color::Green);
    crvtest::HostWindow host(400, 300);
    // Each image is 10x10, so (5, 5) lies inside a at (0, 0) and (55, 5) inside b at (50, 0).
    const wchar_t* script = L"cg a a.png 0 0 1\ncg b b.png 50 0 1\n";
    const CrvWindow child = openEditor(host, 200, 150, script);
    ASSERT_NE(child, 0u);
    engine.setNovelScriptText(script, L"main.txt", 1, false);
    frames(3);
    sf::Image frame = saveFrame();
    EXPECT_EQ(frame.getPixel(5, 5), sf::Color::Red);
    EXPECT_EQ(frame.getPixel(55, 5), sf::Color::Black) << "the editor stands on line 1";

    engine.setGameMode(true);
    frames(2);
    // The player clicks to read on.
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent click{};
        click.xbutton.type = type;
        click.xbutton.display = host.display();
        click.xbutton.window = child;
        click.xbutton.button = Button1;
        click.xbutton.x = click.xbutton.y = 20;
        click.xbutton.same_screen = True;
        XSendEvent(host.display(), child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                   &click);
    }
    // XSync flushes the sent events to the server before the frames that should handle them.
    XSync(host.display(), False);
    frames(6);
    frame = saveFrame();
    EXPECT_EQ(frame.getPixel(5, 5), sf::Color::Red);
    EXPECT_EQ(frame.getPixel(55, 5), sf::Color::Green) << "play read on to line 2";

    // Leaving game mode drops b again, though play had shown it.
    engine.setGameMode(false);
    frames(3);
    frame = saveFrame();
    EXPECT_EQ(frame.getPixel(5, 5), sf::Color::Red);
    EXPECT_EQ(frame.getPixel(55, 5), sf::Color::Black) << "what play made is gone";
    engine.setNovelScriptText(script, L"main.txt", 2, false);
    frames(3);
    EXPECT_EQ(saveFrame().getPixel(55, 5), sf::Color::Green) << "the editor goes on from its own line";
}

TEST_F(HostInterface, HostTextIsLoggedUnchanged) {
    // Percent signs and format specifiers must appear literally in the log; the null call must be
    // ignored.
    engine.OutputDebugStringN(L"host says 100% %s %d\n");
    engine.OutputDebugStringN(nullptr);
    crvtest::HostWindow host(100, 100);
    // The text was logged before any window existed and is still found in the log afterwards.
    engine.CreateRenderWindow(nullptr, host.id(), 50, 50, L"E", L"main.txt", L"", L"editor", 1);
    EXPECT_NE(log().find("host says 100% %s %d\n"), std::string::npos);
}

TEST_F(HostInterface, InvalidCursorLinesAreRefused) {
    crvtest::HostWindow host(300, 200);
    engine.CreateRenderWindow(nullptr, host.id(), 300, 200, L"E", L"main.txt", L"a\nb\nc\n", L"editor", 1);
    engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", L"a\nb\nc\n", L"editor", 1);
    engine.setNovelScriptText(L"a\nb\nc\n", L"main.txt", 0, true);
    engine.setNovelScriptText(L"a\nb\nc\n", L"main.txt", -2, false);
    engine.setNovelScriptText(L"a\nb\nc\n", L"main.txt", -1, true);
    int state = -5;
    engine.getDLLInformation(nullptr, &state, nullptr, nullptr, false);
    // Once a session exists the state is written, unlike the untouched 99 before initialisation.
    EXPECT_GE(state, 0);
    const std::string text = log();
    EXPECT_NE(text.find("[setNovelScriptText:invalid] Invalid lineno argument: 0 [return]\n"),
              std::string::npos);
    EXPECT_NE(text.find("[setNovelScriptText:invalid] Invalid lineno argument: -2 [return]\n"),
              std::string::npos);
    EXPECT_NE(text.find("[DLL::setNovelScriptText:reset-script] filename:main.txt, lineno:-1"),
              std::string::npos);
}

TEST_F(HostInterface, TheEditorImageIsDrawnAtTheTopLeftOfTheView) {
    writeImage("marker.png", 40, 30, sf::Color(255, 0, 0));
    crvtest::HostWindow host(400, 300);
    ASSERT_NE(openEditor(host, 200, 150), 0u);
    engine.AddCG(L"marker.png");
    // The view's size arrives as X events: pump until the image shows (bounded), then look.
    sf::Image frame;
    // At most 400 tries of at least 15 ms each, so the loop gives up after about six seconds; it
    // stops early once the frame is 200x150 with red at (5, 5).
    for (int i = 0; i < 400; ++i) {
        frames(1);
        frame = saveFrame();
        if (frame.getSize() == sf::Vector2u(200, 150) && frame.getPixel(5, 5) == sf::Color(255, 0, 0))
            break;
    }
    ASSERT_EQ(frame.getSize(), sf::Vector2u(200, 150));
    EXPECT_EQ(frame.getPixel(5, 5), sf::Color(255, 0, 0)) << "inside the 40x30 image at (0, 0)";
    // (39, 29) is the last pixel inside the 40x30 image and (41, 31) lies just outside it.
    EXPECT_EQ(frame.getPixel(39, 29), sf::Color(255, 0, 0));
    EXPECT_EQ(frame.getPixel(41, 31), sf::Color(0, 0, 0)) << "outside it the clear colour";
    EXPECT_EQ(frame.getPixel(199, 149), sf::Color(0, 0, 0));
}

} // namespace

namespace {

// An editor that closes its own window first must not take the process down with X errors.
TEST_F(HostInterface, SurvivesTheHostDestroyingItsWindowFirst) {
    // Declared outside the block so the engine outlives the host window closed at the block's end.
    CrvWindow child = 0;
    {
        crvtest::HostWindow host(300, 200);
        child = engine.CreateRenderWindow(nullptr, host.id(), 300, 200, L"E", L"main.txt", L"", L"editor", 1);
        ASSERT_NE(child, 0u);
        engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", L"", L"editor", 1);
        host.show(child);
        frames(2);
    }
    // The host window and its child are already gone, so these frames and the destroy must run
    // without X errors ending the process.
    frames(3);
    engine.DestroyRenderWindow();
    EXPECT_FALSE(engine.getGameOver());
}

} // namespace

namespace {

// The player closes the launcher's window: the end-game question is asked, and without a box that
// could ask it the game ends; the host sees it through getGameOver.
TEST_F(HostInterface, ClosingTheApplicationWindowEndsTheGame) {
    // The script also exists on disk under Scripts/ as well as being passed as text.
    dir.write("Scripts/main.txt", "// nothing\n");
    EXPECT_EQ(engine.CreateRenderWindow(nullptr, 0, 320, 240, L"Closing", L"main.txt", L"// nothing\n",
                                        L"application", 1),
              0u);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window window = 0;
    // The engine's window may appear only after some frames, so the search is polled for up to 400
    // frames.
    for (int i = 0; i < 400 && !window; ++i) {
        frames(1);
        window = crvtest::findTitledWindow(display, "Closing -Corvel " CORVEL_VERSION);
    }
    ASSERT_NE(window, 0u);
    // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW, as a window manager sends when the player
    // closes a window.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
    // The test's display is closed before pumping; the engine reads the event through its own
    // connection.
    XCloseDisplay(display);
    // Polls for up to 400 frames until the engine reports the game is over.
    for (int i = 0; i < 400 && !engine.getGameOver(); ++i)
        frames(1);
    EXPECT_TRUE(engine.getGameOver());
    const std::string text = log();
    EXPECT_NE(text.find("\nSF::EVENT::CLOSED \n"), std::string::npos);
    EXPECT_NE(text.find("\nGAME END\n"), std::string::npos);
}

} // namespace
