// The window system's side of presenting only changed frames: a still editor view presents nothing,
// and a view that another window covered and uncovered is painted again.

#include <gtest/gtest.h>

#include "EngineLibrary.hpp"
#include "support/BuildPaths.hpp"
#include "HostWindow.hpp"
#include "support/ScratchDir.hpp"

#include <SFML/Graphics/Image.hpp>

#include <X11/Xutil.h>

#include <functional>
#include <unistd.h>

namespace {

// The pixel the X server shows for window at (x, y), as 0xRRGGBB.
unsigned long screenPixel(Display* display, unsigned long window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

TEST(Repaint, AStillViewPresentsNothingAndACoveredOneIsPaintedAgain) {
    crvtest::ScratchDir dir;
    crvtest::EngineLibrary engine;
    std::filesystem::create_directories(dir.path() / "Images");
    sf::Image red;
    red.create(200, 100, sf::Color::Red);
    ASSERT_TRUE(red.saveToFile((dir.path() / "Images/red.png").string()));

    crvtest::HostWindow host(200, 100);
    Display* display = host.display();
    const CrvWindow child =
        engine.CreateRenderWindow(nullptr, host.id(), 200, 100, L"E", L"main.txt", L"", L"editor", 1);
    ASSERT_NE(child, 0u);
    engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", L"", L"editor", 1);
    host.show(child);
    engine.setNovelScriptText(L"bg red.png\n", L"main.txt", 1, true);

    // Updates at a host's pace until the condition holds (or a generous bound is reached).
    auto updateUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) { // up to 5 s: a sanitizer build draws slowly
            engine.UpdateRenderWindow();
            usleep(5000);
        }
        return done();
    };
    ASSERT_TRUE(updateUntil([&] { return screenPixel(display, child, 100, 50) == 0xFF0000; }));

    const std::uint64_t still = engine.crvGetPresentedFrames();
    for (int i = 0; i < 40; ++i) {
        engine.UpdateRenderWindow();
        usleep(5000);
    }
    EXPECT_EQ(engine.crvGetPresentedFrames(), still) << "nothing moved, nothing was presented";

    // Another client's window covers the view and goes away again.
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display, screen);
    const Window cover =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    ASSERT_EQ(screenPixel(display, RootWindow(display, screen), 100, 50), 0xFFFFFFu);
    XUnmapWindow(display, cover);
    XDestroyWindow(display, cover);
    XSync(display, False);
    EXPECT_NE(screenPixel(display, child, 100, 50), 0xFF0000u) << "the server kept no copy of the view";

    EXPECT_TRUE(updateUntil([&] { return screenPixel(display, child, 100, 50) == 0xFF0000; }))
        << "the exposed view is painted again";
    EXPECT_GT(engine.crvGetPresentedFrames(), still);
    engine.DestroyRenderWindow();
}

/** Opens an editor's view of 200 x 100 on host and lets it settle: the first frames and the
    mapping's events are taken, so the next wait has nothing to wake it. */
bool openStillView(crvtest::EngineLibrary& engine, crvtest::HostWindow& host) {
    const CrvWindow child =
        engine.CreateRenderWindow(nullptr, host.id(), 200, 100, L"E", L"main.txt", L"", L"editor", 1);
    if (child == 0)
        return false;
    engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", L"", L"editor", 1);
    host.show(child);
    for (int i = 0; i < 20; ++i) {
        engine.UpdateRenderWindow();
        engine.crvWaitForUpdate(5);
    }
    engine.UpdateRenderWindow();
    return true;
}

// A host that sleeps between steps is woken by what the X server sends the view: the wait returns
// long before its bound once the view is covered and uncovered.
TEST(Repaint, AWaitingHostWakesWhenTheViewIsExposed) {
    crvtest::ScratchDir dir;
    crvtest::EngineLibrary engine;
    EXPECT_EQ(engine.crvWaitForUpdate(60000), -1) << "no window: nothing to wait for";

    crvtest::HostWindow host(200, 100);
    Display* display = host.display();
    ASSERT_TRUE(openStillView(engine, host));
    EXPECT_EQ(engine.crvWaitForUpdate(600000), 0) << "a still view is stepped again, if rarely";

    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window cover =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, cover);
    XUnmapWindow(display, cover);
    XDestroyWindow(display, cover);
    XSync(display, False);
    // A bound a test run never reaches: a wait that ignored the X server would time the test out.
    EXPECT_EQ(engine.crvWaitForUpdate(600000), 1) << "the exposure woke the host";
    engine.DestroyRenderWindow();
    EXPECT_EQ(engine.crvWaitForUpdate(600000), -1);
}

// A host that also reads a pipe of its own sleeps in the engine's wait: what arrives in the pipe ends
// it, and a descriptor list the engine cannot watch is refused at once with a log line.
TEST(Repaint, AWaitingHostWakesForItsOwnDescriptors) {
    crvtest::ScratchDir dir;
    crvtest::EngineLibrary engine;
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeFds), 0);
    crvtest::HostWindow host(200, 100);
    ASSERT_TRUE(openStillView(engine, host));
    const int watched[2] = {-1, pipeFds[0]};
    EXPECT_EQ(engine.crvWaitForUpdateOrFiles(watched, 2, 1), 0) << "nothing in the pipe: the time runs out";
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    // A bound a test run never reaches: a wait that ignored the pipe would time the test out.
    EXPECT_EQ(engine.crvWaitForUpdateOrFiles(watched, 2, 600000), 2) << "the pipe woke the host";
    EXPECT_EQ(engine.crvWaitForUpdateOrFiles(watched, 2, 600000), 2) << "unread, it still wakes the host";

    close(pipeFds[1]);
    close(pipeFds[0]);
    const int closed[1] = {pipeFds[0]};
    const int many[CRV_WAIT_FILES_MAX + 1] = {};
    struct Refused {
        const char* what;
        const int* fds;
        int count;
        const char* line;
    } refused[] = {
        {"a closed descriptor", closed, 1, "one of the descriptors given is not open"},
        {"too many", many, CRV_WAIT_FILES_MAX + 1, "9 descriptors asked, at most 8"},
        {"a negative count", closed, -1, "-1 descriptors asked"},
        {"no list", nullptr, 2, "2 descriptors asked"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(engine.crvWaitForUpdateOrFiles(r.fds, r.count, 600000), -1) << r.what;
        // Refusals are logged once until a wait succeeds again.
        EXPECT_GE(engine.crvWaitForUpdateOrFiles(nullptr, 0, 0), 0);
    }
    engine.DestroyRenderWindow();
    const std::string log = dir.read("debug.txt");
    for (const Refused& r : refused)
        EXPECT_EQ(crvtest::countOf(log, r.line), 1) << r.what;
    EXPECT_EQ(engine.crvWaitForUpdateOrFiles(nullptr, 0, 600000), -1) << "no window: nothing to wait for";
}

// An editor waits for the frame of the line it hands over: the very next update presents it, however
// short the time since the last frame.
TEST(Repaint, ALineHandedOverIsPresentedInTheNextUpdate) {
    crvtest::ScratchDir dir;
    std::filesystem::copy_file(crvtest::paths::source("/examples/demo/Commands.xml"),
                               dir.path() / "Commands.xml");
    crvtest::EngineLibrary engine;
    crvtest::HostWindow host(200, 100);
    const std::wstring text = L"clearRGB 200 0 0\nclearRGB 0 200 0\nclearRGB 0 0 200\n";
    const CrvWindow child = engine.CreateRenderWindow(nullptr, host.id(), 200, 100, L"E", L"main.txt",
                                                      text.c_str(), L"editor", 1);
    ASSERT_NE(child, 0u);
    engine.InitNovelSettings(nullptr, host.id(), L"E", L"main.txt", text.c_str(), L"editor", 1);
    host.show(child);
    engine.setNovelScriptText(text.c_str(), L"main.txt", 1, true);
    engine.UpdateRenderWindow();
    // Keys typed faster than the frame interval: each line's frame comes with the update after it.
    for (int i = 0; i < 12; ++i) {
        const std::uint64_t before = engine.crvGetPresentedFrames();
        engine.setNovelScriptText(text.c_str(), L"main.txt", 1 + (i + 1) % 3, false);
        engine.UpdateRenderWindow();
        ASSERT_EQ(engine.crvGetPresentedFrames(), before + 1) << "line handed over " << i;
    }
    engine.DestroyRenderWindow();
}

} // namespace
