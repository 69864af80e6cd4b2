// corvel: plays a novel folder in a window of its own, through the engine's C interface.

#include "corvel_commands.hpp"
#include "corvel_host.hpp"
#include "engine.h"

#include <getopt.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

void usage(FILE* out) {
    std::fprintf(
        out, "Usage: corvel [options] NOVEL_DIR\n"
             "       corvel render NOVEL_DIR --line N[,M...] -o OUT.png [options]\n"
             "       corvel lint [--werror] NOVEL_DIR\n"
             "       corvel test NOVEL_DIR TESTFILE [--update]\n"
             "       corvel new NOVEL_DIR [--title TEXT] [--size WxH]\n"
             "       corvel pack NOVEL_DIR -o OUT_DIR\n"
             "Plays the visual novel in NOVEL_DIR (its Scripts/, Images/, ... folders or .crvdat archives);\n"
             "render, lint, test, new and pack take --help for their own options.\n"
             "\n"
             "Options:\n"
             "  -m, --mode MODE        window | fullscreen | fullwindow (default: window)\n"
             "  -W, --width PIXELS     width of the novel's view (default: 1280)\n"
             "  -H, --height PIXELS    height of the novel's view (default: 720)\n"
             "  -s, --script FILE      main script, relative to Scripts/ (default: main.txt)\n"
             "  -t, --title TEXT       window title (default: the folder's name)\n"
             "  -f, --frames N         stop after N frames (headless runs)\n"
             "  -o, --screenshot FILE  write the last frame to FILE (PNG) before stopping\n"
             "      --frame-log FILE   append a line to FILE for every frame presented on screen:\n"
             "                         milliseconds since the start, frames and pixels presented so far\n"
             "  -h, --help             show this help and exit\n"
             "  -V, --version          show the engine's version and exit\n");
}

std::string baseName(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

static int playMain(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // glibc raises its mmap threshold to the size of each large block freed (a decoded image, the
    // driver's upload buffers), after which such blocks come from the heap and stay in it once freed.
    // A fixed threshold gives them back to the system when they go.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    if (argc > 1) {
        const std::string command = argv[1];
        if (command == "render")
            return corvel::renderMain(argc - 1, argv + 1);
        if (command == "lint")
            return corvel::lintMain(argc - 1, argv + 1);
        if (command == "test")
            return corvel::testMain(argc - 1, argv + 1);
        if (command == "new")
            return corvel::newMain(argc - 1, argv + 1);
        if (command == "pack")
            return corvel::packMain(argc - 1, argv + 1);
    }
    unsigned char windowMode = 1;
    long width = 1280, height = 720, frames = 0;
    std::string script = "main.txt", title, screenshot, frameLog;

    const option options[] = {
        {"mode", required_argument, nullptr, 'm'},
        {"width", required_argument, nullptr, 'W'},
        {"height", required_argument, nullptr, 'H'},
        {"script", required_argument, nullptr, 's'},
        {"title", required_argument, nullptr, 't'},
        {"frames", required_argument, nullptr, 'f'},
        {"screenshot", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"frame-log", required_argument, nullptr, 'L'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "m:W:H:s:t:f:o:hV", options, nullptr)) != -1;) {
        switch (c) {
        case 'm':
            if (std::strcmp(optarg, "fullscreen") == 0)
                windowMode = 0;
            else if (std::strcmp(optarg, "window") == 0)
                windowMode = 1;
            else if (std::strcmp(optarg, "fullwindow") == 0)
                windowMode = 2;
            else {
                std::fprintf(stderr, "corvel: unknown window mode '%s' (window, fullscreen or fullwindow)\n",
                             optarg);
                return 2;
            }
            break;
        case 'W':
        case 'H':
            if (!corvel::parseSize("corvel", c, optarg, width, height))
                return 2;
            break;
        case 'f':
            if (!corvel::parsePositive(optarg, frames)) {
                std::fprintf(stderr, "corvel: -%c needs a positive whole number, not '%s'\n", c, optarg);
                return 2;
            }
            break;
        case 's':
            script = optarg;
            break;
        case 't':
            title = optarg;
            break;
        case 'o':
            screenshot = optarg;
            break;
        case 'L':
            frameLog = optarg;
            break;
        case 'h':
            usage(stdout);
            return 0;
        case 'V':
            std::printf("corvel (engine %ls)\n", getDLLVersion());
            return 0;
        default:
            usage(stderr);
            return 2;
        }
    }
    if (optind != argc - 1) {
        usage(stderr);
        return 2;
    }
    const std::string novel = argv[optind];
    if (title.empty())
        title = baseName(novel);

    // Screenshots are written relative to where the launcher was started.
    screenshot = corvel::absolutePath(screenshot);
    frameLog = corvel::absolutePath(frameLog);
    corvel::NovelFolder folder("corvel", novel, script, argv[0]);
    if (!folder.ok())
        return 1;

    if (!corvel::displayAvailable()) {
        std::fprintf(stderr,
                     "corvel: no X display (DISPLAY is %s): a window needs an X server.\n"
                     "To play without a screen, run it under a virtual one: xvfb-run -a corvel ... "
                     "or tools/with-xvfb.sh corvel ...\n",
                     std::getenv("DISPLAY") ? "not reachable" : "not set");
        return 1;
    }
    // A novel's frames change in small parts (a letter, a button): Mesa's software rasterizer spends
    // more waking its helper threads for each of them than it saves, so it draws on this thread
    // unless the user chose otherwise. Set before the first GL context loads the driver.
    setenv("LP_NUM_THREADS", "0", 0);
    corvel::useComposeCache();
    const std::wstring wideTitle = corvel::widen(title), wideScript = corvel::widen(script);
    CreateRenderWindow(nullptr, 0, static_cast<int>(width), static_cast<int>(height), wideTitle.c_str(),
                       wideScript.c_str(), folder.text().c_str(), L"application", windowMode);
    // In application mode CreateRenderWindow returns 0 either way; nothing started means it failed.
    if (crvGetScriptPosition(nullptr, 0, nullptr) < 0) {
        std::fprintf(stderr, "corvel: the engine could not open its window (see debug.txt in '%s')\n",
                     novel.c_str());
        DestroyRenderWindow();
        return 1;
    }

    // Between steps the launcher sleeps until the engine has something to do: input, the next frame
    // of something that moves, the next letter of a flowing text. Runs of a fixed number of frames
    // step at a steady 5 ms instead, so their timing does not depend on what the scene does.
    using clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    auto next = clock::now();
    const auto start = clock::now();
    long frame = 0;
    int status = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> presentLog(
        frameLog.empty() ? nullptr : std::fopen(frameLog.c_str(), "a"), std::fclose);
    if (!frameLog.empty() && !presentLog)
        std::fprintf(stderr, "corvel: cannot write the frame log '%s'\n", frameLog.c_str());
    uint64_t presented = crvGetPresentedFrames();
    while (!getGameOver()) {
        UpdateRenderWindow();
        ++frame;
        if (crvGetPresentedFrames() != presented) {
            presented = crvGetPresentedFrames();
            if (presentLog) {
                const auto ms = std::chrono::duration_cast<milliseconds>(clock::now() - start).count();
                std::fprintf(presentLog.get(), "%lld %llu %llu\n", static_cast<long long>(ms),
                             static_cast<unsigned long long>(presented),
                             static_cast<unsigned long long>(crvGetPresentedPixels()));
                std::fflush(presentLog.get());
            }
        }
        if (frames == 0) {
            crvWaitForUpdate(1000);
            continue;
        }
        if (frame >= frames)
            break;
        next += milliseconds(5);
        // A step that fell behind (a slow frame, a suspended process) does not make up for it in a burst.
        next = std::max(next, clock::now() - milliseconds(15));
        std::this_thread::sleep_until(next);
    }
    if (!screenshot.empty()) {
        const std::wstring path = corvel::widen(screenshot);
        if (!crvSaveFrame(path.c_str())) {
            std::fprintf(stderr, "corvel: cannot write the screenshot '%s'\n", screenshot.c_str());
            status = 1;
        }
    }
    DestroyRenderWindow();
    return status;
}

// Nothing a novel holds may abort the launcher: an exception that escapes is reported, and the
// launcher ends with status 1.
int main(int argc, char** argv) {
    try {
        return playMain(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvel: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "corvel: an unknown error\n");
    }
    return 1;
}
