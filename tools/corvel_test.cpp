// corvel test: plays a novel headless with the real engine, driven by a small test file, and stops
// at the first difference. Clicks and keys are real input: XTest events sent to the engine's window
// on the X server it runs on.

#include "corvel_commands.hpp"
#include "corvel_host.hpp"
#include "engine.h"

#include <SFML/Graphics/Image.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corvel {

namespace {

using Clock = std::chrono::steady_clock;

void usage(FILE* out) {
    std::fprintf(out, "Usage: corvel test NOVEL_DIR TESTFILE [options]\n"
                      "Plays the novel headless, driven by TESTFILE; exits 1 at the first difference.\n"
                      "It plays on a private Xvfb of its own. The test file format is in the README.\n"
                      "\n"
                      "Options:\n"
                      "  -u, --update           rewrite the stored screenshots instead of comparing them\n"
                      "  -d, --display          play on $DISPLAY instead (to watch; keep hands off)\n"
                      "  -s, --script FILE      main script, relative to Scripts/ (default: main.txt)\n"
                      "  -W, --width PIXELS     width of the novel's view (default: 1280)\n"
                      "  -H, --height PIXELS    height of the novel's view (default: 720)\n"
                      "  -h, --help             show this help and exit\n");
}

struct Step {
    int line = 0; // in the test file
    std::vector<std::string> words;
};

std::string narrow(const std::wstring& text) {
    std::string out;
    std::mbstate_t state{};
    char buffer[8];
    for (wchar_t c : text) {
        const std::size_t n = std::wcrtomb(buffer, c, &state);
        if (n != static_cast<std::size_t>(-1))
            out.append(buffer, n);
    }
    return out;
}

bool readSteps(const std::string& path, std::vector<Step>& steps) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        std::istringstream words(text);
        Step step{number, {}};
        for (std::string word; words >> word;) {
            if (word.front() == '#')
                break;
            step.words.push_back(word);
        }
        if (!step.words.empty())
            steps.push_back(std::move(step));
    }
    return true;
}

bool toInt(const std::string& text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

// Drives the engine in application mode and sends it real input.
class Player {
public:
    Player(int width, int height) : m_width(width), m_height(height) {}
    ~Player() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    /** Runs the engine for ms milliseconds of its steady clock, at the launcher's pace. */
    void run(long ms) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            if (!getGameOver())
                UpdateRenderWindow();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < end);
    }

    /** Finds the engine's window by its title; false when it is not there. */
    bool attach(const std::string& title) {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        int ignored = 0;
        if (!XTestQueryExtension(m_display, &ignored, &ignored, &ignored, &ignored))
            return false;
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
            return false;
        for (unsigned i = 0; i < count && !m_window; ++i) {
            char* name = nullptr;
            if (XFetchName(m_display, children[i], &name) && name) {
                if (std::string(name).rfind(title, 0) == 0)
                    m_window = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return m_window != 0;
    }

    void click(int x, int y, unsigned button) {
        pointTo(x, y);
        pressAndRelease([&](Bool down) { XTestFakeButtonEvent(m_display, button, down, CurrentTime); });
    }

    /** One notch of the wheel, up or down, over the middle of the view. */
    void wheel(bool up) {
        pointTo(m_width / 2, m_height / 2);
        pressAndRelease([&](Bool down) { XTestFakeButtonEvent(m_display, up ? 4 : 5, down, CurrentTime); });
    }

    bool key(const std::string& name) {
        const KeySym symbol = XStringToKeysym(name.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
        if (!code)
            return false;
        // Keys go to the window under the pointer when nothing holds the focus.
        pointTo(m_width / 2, m_height / 2);
        XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
        pressAndRelease([&](Bool down) { XTestFakeKeyEvent(m_display, code, down, CurrentTime); });
        return true;
    }

    /** The frame as it stands now. */
    bool frame(sf::Image& image, const std::string& scratch) {
        return crvSaveFrame(widen(scratch).c_str()) && image.loadFromFile(scratch);
    }

private:
    // The server has the event once XSync returns; the engine takes it in its next updates.
    template <typename Send> void pressAndRelease(Send send) {
        for (const Bool down : {True, False}) {
            send(down);
            XSync(m_display, False);
            run(20);
        }
    }

    void pointTo(int x, int y) {
        int screenX = 0, screenY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &screenX, &screenY,
                              &child);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), screenX, screenY, CurrentTime);
        XSync(m_display, False);
        run(10);
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    int m_width;
    int m_height;
};

// The comparison of a frame with a stored screenshot: how many pixels differ by more than the
// tolerance in some channel, and where the largest difference is.
struct Difference {
    long pixels = 0;
    int largest = 0;
    unsigned x = 0, y = 0;
};

Difference compare(const sf::Image& a, const sf::Image& b, int tolerance) {
    Difference d;
    for (unsigned y = 0; y < a.getSize().y; ++y)
        for (unsigned x = 0; x < a.getSize().x; ++x) {
            const sf::Color p = a.getPixel(x, y), q = b.getPixel(x, y);
            const int diff = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            if (diff > tolerance)
                ++d.pixels;
            if (diff > d.largest) {
                d.largest = diff;
                d.x = x;
                d.y = y;
            }
        }
    return d;
}

std::string colour(const sf::Color& c) {
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

// What a check step found: it holds, the novel differs (message), or the step itself is wrong.
struct Outcome {
    enum Kind { Holds, Differs, Broken } kind = Holds;
    std::string message;
};

Outcome differs(std::string message) {
    return {Outcome::Differs, std::move(message)};
}
Outcome broken(std::string message) {
    return {Outcome::Broken, std::move(message)};
}

// Everything a check needs besides its words.
struct Checking {
    Player& player;
    const std::string& scratch;  // where frames are captured
    const std::string& storeDir; // where stored screenshots are
    bool update;                 // write screenshots instead of comparing
};

/** Whether what = "script", "line", "var", "pixel" or "ended" with its words (w[0] is the kind)
    holds now. */
Outcome expectation(const Checking& c, const std::vector<std::string>& w) {
    const std::string& what = w[0];
    if (what == "var" && w.size() == 3) {
        wchar_t buffer[1024];
        const int length = crvGetVariable(widen(w[1]).c_str(), buffer, 1024);
        const std::string value = length < 0 ? "-" : narrow(buffer);
        if (value != w[2])
            return differs("variable " + w[1] + ": expected " + w[2] + ", got " +
                           (length < 0 ? std::string("- (not set)") : value));
    } else if ((what == "script" || what == "line") && w.size() == 2) {
        wchar_t buffer[1024];
        int line = 0;
        crvGetScriptPosition(buffer, 1024, &line);
        const std::string actual = what == "script" ? narrow(buffer) : std::to_string(line);
        if (actual != w[1])
            return differs(what + ": expected " + w[1] + ", got " + actual + " (reading " + narrow(buffer) +
                           " at line " + std::to_string(line) + ")");
    } else if (what == "pixel" && (w.size() == 6 || w.size() == 7)) {
        long v[6] = {0, 0, 0, 0, 0, 0};
        for (std::size_t i = 1; i < w.size(); ++i)
            if (!toInt(w[i], v[i - 1]))
                return broken("expect pixel needs x y r g b [tolerance]");
        sf::Image frame;
        if (!c.player.frame(frame, c.scratch))
            return broken("cannot capture the frame");
        if (v[0] < 0 || v[1] < 0 || static_cast<unsigned long>(v[0]) >= frame.getSize().x ||
            static_cast<unsigned long>(v[1]) >= frame.getSize().y)
            return broken("pixel (" + w[1] + ", " + w[2] + ") is outside the frame");
        const sf::Color got = frame.getPixel(static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]));
        const long diff = std::max({std::abs(got.r - v[2]), std::abs(got.g - v[3]), std::abs(got.b - v[4])});
        if (diff > v[5])
            return differs("pixel (" + w[1] + ", " + w[2] + "): expected " + w[3] + " " + w[4] + " " + w[5] +
                           ", got " + colour(got));
    } else if (what == "ended" && w.size() == 1) {
        if (!getGameOver())
            return differs("expected the novel to have ended; it is still playing");
    } else {
        return broken("cannot read this expectation (var NAME VALUE, script NAME, line N, pixel X Y R G B "
                      "[TOLERANCE], ended)");
    }
    return {};
}

/** Compares the frame with the stored screenshot w[1] (w[0] is "screenshot"); keep writes the frame
    beside it when it differs. */
Outcome screenshot(const Checking& c, const std::vector<std::string>& w, bool keep) {
    if (w.size() != 2 && w.size() != 3)
        return broken("screenshot needs FILE [TOLERANCE]");
    long tolerance = 2;
    if (w.size() == 3 && (!toInt(w[2], tolerance) || tolerance < 0 || tolerance > 255))
        return broken("screenshot tolerance is 0..255, not '" + w[2] + "'");
    const std::string stored = w[1].front() == '/' ? w[1] : c.storeDir + w[1];
    sf::Image actual, expected;
    if (!c.player.frame(actual, c.scratch))
        return broken("cannot capture the frame");
    if (c.update) {
        if (!actual.saveToFile(stored))
            return broken("cannot write '" + stored + "'");
        std::printf("corvel test: updated %s\n", stored.c_str());
        return {};
    }
    if (!expected.loadFromFile(stored))
        return broken("no stored screenshot '" + stored + "' (run with --update to make it)");
    const std::string actualPath = stored.substr(0, stored.find_last_of('.')) + ".actual.png";
    if (expected.getSize() != actual.getSize()) {
        if (keep)
            actual.saveToFile(actualPath);
        return differs("screenshot " + w[1] + " is " + std::to_string(expected.getSize().x) + "x" +
                       std::to_string(expected.getSize().y) + ", the frame is " +
                       std::to_string(actual.getSize().x) + "x" + std::to_string(actual.getSize().y) +
                       "; frame written to " + actualPath);
    }
    const Difference d = compare(actual, expected, static_cast<int>(tolerance));
    if (d.pixels > 0) {
        if (keep)
            actual.saveToFile(actualPath);
        return differs("screenshot " + w[1] + " differs: " + std::to_string(d.pixels) +
                       " pixels beyond tolerance " + std::to_string(tolerance) + "; largest at (" +
                       std::to_string(d.x) + ", " + std::to_string(d.y) + "): expected " +
                       colour(expected.getPixel(d.x, d.y)) + ", got " + colour(actual.getPixel(d.x, d.y)) +
                       "; frame written to " + actualPath);
    }
    return {};
}

/** until MS CHECK...: runs the engine until the check holds, at most ms milliseconds. Updating, a
    screenshot is taken once the frame has stayed the same for half a second (or the time is up). */
Outcome until(const Checking& c, long ms, const std::vector<std::string>& check) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    const bool shot = check[0] == "screenshot";
    if (shot && c.update) {
        sf::Image last, now;
        Clock::time_point stillSince = Clock::now();
        while (Clock::now() < end && Clock::now() - stillSince < std::chrono::milliseconds(500)) {
            c.player.run(50);
            if (!c.player.frame(now, c.scratch))
                return broken("cannot capture the frame");
            const bool same =
                now.getSize() == last.getSize() &&
                std::equal(now.getPixelsPtr(), now.getPixelsPtr() + 4 * now.getSize().x * now.getSize().y,
                           last.getPixelsPtr());
            if (!same)
                stillSince = Clock::now();
            last = now;
        }
        return screenshot(c, check, true);
    }
    for (;;) {
        c.player.run(20);
        const bool last = Clock::now() >= end;
        const Outcome outcome = shot ? screenshot(c, check, last) : expectation(c, check);
        if (outcome.kind != Outcome::Differs || last) {
            if (outcome.kind == Outcome::Differs)
                return differs(outcome.message + " (after " + std::to_string(ms) + " ms)");
            return outcome;
        }
    }
}

} // namespace

int testMain(int argc, char** argv) {
    long width = 1280, height = 720;
    bool update = false, onDisplay = false;
    std::string script = "main.txt";
    const option options[] = {
        {"update", no_argument, nullptr, 'u'},
        {"display", no_argument, nullptr, 'd'},
        {"script", required_argument, nullptr, 's'},
        {"width", required_argument, nullptr, 'W'},
        {"height", required_argument, nullptr, 'H'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "uds:W:H:h", options, nullptr)) != -1;) {
        switch (c) {
        case 'u':
            update = true;
            break;
        case 's':
            script = optarg;
            break;
        case 'W':
        case 'H':
            if (!parseSize("corvel test", c, optarg, width, height))
                return 2;
            break;
        case 'h':
            usage(stdout);
            return 0;
        default:
            usage(stderr);
            return 2;
        }
    }
    if (optind != argc - 2) {
        usage(stderr);
        return 2;
    }
    const std::string testFile = argv[optind + 1];
    std::vector<Step> steps;
    if (!readSteps(testFile, steps)) {
        std::fprintf(stderr, "corvel test: cannot read the test file '%s'\n", testFile.c_str());
        return 2;
    }
    // Stored screenshots live beside the test file.
    const std::string testPath = absolutePath(testFile);
    const std::string storeDir = testPath.substr(0, testPath.find_last_of('/') + 1);
    auto fail = [&](const Step& step, const std::string& message) {
        std::fprintf(stderr, "%s:%d: %s\n", testFile.c_str(), step.line, message.c_str());
        return 1;
    };
    // Check the whole file before playing, so a typo does not cost a run.
    for (const Step& step : steps) {
        const std::string& verb = step.words[0];
        const std::size_t n = step.words.size();
        const bool known = (verb == "wait" && n == 2) || (verb == "click" && (n == 3 || n == 4)) ||
                           (verb == "wheel" && n == 2) || (verb == "key" && n == 2) ||
                           (verb == "screenshot" && (n == 2 || n == 3)) || (verb == "expect" && n >= 2) ||
                           (verb == "until" && n >= 3);
        if (!known) {
            std::fprintf(stderr, "%s:%d: cannot read '%s' (see the test file format in the README)\n",
                         testFile.c_str(), step.line, verb.c_str());
            return 2;
        }
    }

    // Clicks and keys move the server's one pointer and keyboard: a replay gets a server of its own,
    // where no other window or hand can take them, unless it is asked to play on the display.
    // Headless means silent too, unless the caller picked an OpenAL device.
    setenv("ALSOFT_DRIVERS", "null", 0);
    PrivateDisplay display("corvel test", static_cast<int>(width), static_cast<int>(height), !onDisplay);
    if (!display.ok())
        return 1;
    NovelFolder novel("corvel test", argv[optind], script, argv[0]);
    if (!novel.ok())
        return 1;
    const std::string title = "corvel test " + std::to_string(getpid());
    const std::wstring name = widen(script), wideTitle = widen(title);
    CreateRenderWindow(nullptr, 0, static_cast<int>(width), static_cast<int>(height), wideTitle.c_str(),
                       name.c_str(), novel.text().c_str(), L"application", 1);
    struct Closer {
        ~Closer() { DestroyRenderWindow(); }
    } closer;
    Player player(static_cast<int>(width), static_cast<int>(height));
    player.run(20);
    if (!player.attach(title)) {
        std::fprintf(stderr,
                     "corvel test: cannot find the engine's window on the display (is XTest there?)\n");
        return 1;
    }
    const std::string scratch = "/tmp/corvel-test-" + std::to_string(getpid()) + ".png";
    struct Scratch {
        const std::string& path;
        ~Scratch() { std::remove(path.c_str()); }
    } scratchFile{scratch};
    const Checking checking{player, scratch, storeDir, update};

    for (const Step& step : steps) {
        const std::vector<std::string>& w = step.words;
        long a = 0, b = 0;
        if (w[0] == "wait") {
            if (!toInt(w[1], a) || a < 0)
                return fail(step, "wait needs milliseconds, not '" + w[1] + "'");
            player.run(a);
        } else if (w[0] == "click") {
            unsigned button = 1;
            if (w.size() == 4)
                button = w[3] == "right" ? 3 : w[3] == "middle" ? 2 : w[3] == "left" ? 1 : 0;
            if (!toInt(w[1], a) || !toInt(w[2], b) || button == 0)
                return fail(step, "click needs x y [left|right|middle]");
            player.click(static_cast<int>(a), static_cast<int>(b), button);
        } else if (w[0] == "wheel") {
            if (w[1] != "up" && w[1] != "down")
                return fail(step, "wheel needs up or down, not '" + w[1] + "'");
            player.wheel(w[1] == "up");
        } else if (w[0] == "key") {
            if (!player.key(w[1]))
                return fail(step,
                            "unknown key '" + w[1] + "' (X key names: Return, space, Escape, Right, a...)");
        } else {
            // A check: now (a frame after a few more drawn ones), or as soon as it holds.
            Outcome outcome;
            if (w[0] == "until") {
                if (!toInt(w[1], a) || a < 0)
                    return fail(step, "until needs milliseconds, not '" + w[1] + "'");
                // "until 900 expect line 3" reads as "until 900 line 3".
                const auto from = w.size() > 3 && w[2] == "expect" ? w.begin() + 3 : w.begin() + 2;
                outcome = until(checking, a, std::vector<std::string>(from, w.end()));
            } else {
                if (w[0] == "screenshot" || w[1] == "pixel")
                    player.run(50);
                outcome = w[0] == "screenshot"
                              ? screenshot(checking, w, true)
                              : expectation(checking, std::vector<std::string>(w.begin() + 1, w.end()));
            }
            if (outcome.kind != Outcome::Holds)
                return fail(step, outcome.message);
        }
    }
    std::printf("corvel test: %s passed\n", testFile.c_str());
    return 0;
}

} // namespace corvel
