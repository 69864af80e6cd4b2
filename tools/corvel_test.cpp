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
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <climits>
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
                      "It plays a private copy of the novel (no SaveData/, nothing written into NOVEL_DIR)\n"
                      "on a private Xvfb of its own. The test file format is in the README.\n"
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

/** Splits a step into words: white space separates them, '...' or "..." make one word with its
    spaces (the quotes are dropped), and # outside quotes starts a comment. False when a quote
    does not close. */
bool splitStep(const std::string& text, std::vector<std::string>& words) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '\'' || c == '"') {
            const std::size_t close = text.find(c, i + 1);
            if (close == std::string::npos)
                return false;
            words.push_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            std::size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
                ++end;
            words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

/** Reads the steps; a line whose quote does not close is kept with no words and reported by the
    check before playing. */
bool readSteps(const std::string& path, std::vector<Step>& steps, std::vector<int>& unclosed) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        Step step{number, {}};
        if (!splitStep(text, step.words))
            unclosed.push_back(number);
        else if (!step.words.empty())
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

bool inRange(const std::string& text, long low, long high) {
    long value = 0;
    return toInt(text, value) && value >= low && value <= high;
}

/** What is wrong with the check w[from...] (an expectation, or a screenshot); empty when it reads. */
std::string checkCheck(const std::vector<std::string>& w, std::size_t from) {
    const std::size_t n = w.size() - from;
    const std::string& kind = w[from];
    if (kind == "screenshot") {
        if (n != 2 && n != 3)
            return "screenshot needs FILE [TOLERANCE]";
        if (n == 3 && !inRange(w[from + 2], 0, 255))
            return "screenshot tolerance is 0..255, not '" + w[from + 2] + "'";
    } else if (kind == "var") {
        if (n != 3)
            return "var needs NAME VALUE (a value with spaces goes in quotes)";
    } else if (kind == "script") {
        if (n != 2)
            return "script needs NAME";
    } else if (kind == "line") {
        if (n != 2 || !inRange(w[from + 1], 0, INT_MAX))
            return "line needs a line number";
    } else if (kind == "pixel") {
        if (n != 6 && n != 7)
            return "pixel needs X Y R G B [TOLERANCE]";
        for (std::size_t i = 1; i < n; ++i)
            if (!inRange(w[from + i], 0, i <= 2 ? INT_MAX : 255))
                return std::string("pixel needs X Y R G B [TOLERANCE]: '") + w[from + i] + "' is not " +
                       (i <= 2 ? "a pixel position" : "0..255");
    } else if (kind == "text") {
        if (n != 2 || w[from + 1] != "whole")
            return "the text check is: text whole";
    } else if (kind == "ended") {
        if (n != 1)
            return "ended takes no words";
    } else {
        return "unknown check '" + kind + "' (var, script, line, pixel, text whole, ended, screenshot)";
    }
    return {};
}

/** What is wrong with a step; empty when it reads. Every step is checked before the novel plays. */
std::string checkStep(const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    const std::size_t n = w.size();
    if (verb == "wait")
        return n == 2 && inRange(w[1], 0, 3600000) ? "" : "wait needs milliseconds (0 to 3600000)";
    if (verb == "click") {
        if ((n != 3 && n != 4) || !inRange(w[1], 0, INT_MAX) || !inRange(w[2], 0, INT_MAX))
            return "click needs X Y [left|right|middle]";
        if (n == 4 && w[3] != "left" && w[3] != "right" && w[3] != "middle")
            return "click's button is left, right or middle, not '" + w[3] + "'";
        return {};
    }
    if (verb == "wheel")
        return n == 2 && (w[1] == "up" || w[1] == "down") ? "" : "wheel needs up or down";
    if (verb == "key") {
        if (n != 2)
            return "key needs one key name";
        if (XStringToKeysym(w[1].c_str()) == NoSymbol)
            return "unknown key '" + w[1] + "' (X key names: Return, space, Escape, Right, a...)";
        return {};
    }
    if (verb == "screenshot")
        return checkCheck(w, 0);
    if (verb == "expect")
        return n >= 2 ? checkCheck(w, 1)
                      : "expect needs a check (var, script, line, pixel, text whole, ended)";
    if (verb == "until") {
        if (n < 3)
            return "until needs milliseconds and a check";
        if (!inRange(w[1], 0, 3600000))
            return "until needs milliseconds (0 to 3600000), not '" + w[1] + "'";
        const std::size_t from = w[2] == "expect" ? 3 : 2;
        return from < n ? checkCheck(w, from) : "until needs a check after its milliseconds";
    }
    return "cannot read '" + verb + "': not a step (wait, click, wheel, key, expect, until, screenshot)";
}

/** The novel's folder copied into scratch, without what a play writes (SaveData/, the logs) and
    without pictures a failed replay left: a replay starts as a new player's first run and leaves
    the novel's folder untouched. */
bool privateCopy(const std::filesystem::path& novel, const std::filesystem::path& copy, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(novel, ec)) {
        error = "cannot open the novel folder '" + novel.string() + "'";
        return false;
    }
    fs::create_directories(copy, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(novel, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "SaveData" || name == "debug.txt" || name == "crash.txt")
            continue;
        fs::copy(entry.path(), copy / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 ec);
        if (ec) {
            error = "cannot copy '" + entry.path().string() + "' to play it: " + ec.message();
            return false;
        }
    }
    if (ec) {
        error = "cannot read the novel folder '" + novel.string() + "': " + ec.message();
        return false;
    }
    return true;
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
    } else if (what == "text" && w.size() == 2 && w[1] == "whole") {
        int ms = 0;
        const int flow = crvGetTextFlow(&ms);
        if (flow < 0)
            return differs("expected the text shown whole; there is no current text box");
        if (flow > 0)
            return differs("expected the text shown whole; it is still flowing in (" + std::to_string(ms) +
                           " ms since it began)");
    } else if (what == "ended" && w.size() == 1) {
        if (!getGameOver())
            return differs("expected the novel to have ended; it is still playing");
    } else {
        return broken("cannot read this expectation (var NAME VALUE, script NAME, line N, pixel X Y R G B "
                      "[TOLERANCE], text whole, ended)");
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
        case 'd':
            onDisplay = true;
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
    std::vector<int> unclosed;
    if (!readSteps(testFile, steps, unclosed)) {
        std::fprintf(stderr, "corvel test: cannot read the test file '%s'\n", testFile.c_str());
        return 2;
    }
    // Check the whole file before playing, so a typo does not cost a run.
    if (!unclosed.empty()) {
        std::fprintf(stderr, "%s:%d: a quote that does not close on its line\n", testFile.c_str(),
                     unclosed.front());
        return 2;
    }
    for (const Step& step : steps)
        if (const std::string fault = checkStep(step.words); !fault.empty()) {
            std::fprintf(stderr, "%s:%d: %s (see the test file format in the README)\n", testFile.c_str(),
                         step.line, fault.c_str());
            return 2;
        }
    // Stored screenshots live beside the test file.
    const std::string testPath = absolutePath(testFile);
    const std::string storeDir = testPath.substr(0, testPath.find_last_of('/') + 1);
    // A click or key the engine swallowed because the text had only just begun to flow, told with the
    // failure that follows it: the usual cause of a replay that stops one line short.
    std::string swallowed;
    auto fail = [&](const Step& step, const std::string& message) {
        std::fprintf(stderr, "%s:%d: %s\n", testFile.c_str(), step.line, message.c_str());
        if (!swallowed.empty())
            std::fprintf(stderr, "%s: note: %s\n", testFile.c_str(), swallowed.c_str());
        return 1;
    };

    // The replay plays a private copy: a fresh SaveData/ every run (slots a previous run saved do not
    // change this one), and the log, settings and saves it writes stay out of the novel's folder.
    namespace fs = std::filesystem;
    // A folder of its own, made new: a name from the process number can be left over from a run that
    // was killed (and meet a later process with the same number), or be made beforehand by someone else.
    std::string pattern = (fs::temp_directory_path() / "corvel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "corvel test: cannot make a scratch folder in %s: %s\n",
                     fs::temp_directory_path().c_str(), std::strerror(errno));
        return 1;
    }
    const fs::path scratchDir = pattern;
    struct RemoveDir {
        fs::path path;
        ~RemoveDir() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removeDir{scratchDir};
    const fs::path copy = scratchDir / "novel";
    std::string copyError;
    if (!privateCopy(absolutePath(argv[optind]), copy, copyError)) {
        std::fprintf(stderr, "corvel test: %s\n", copyError.c_str());
        return 1;
    }

    // Clicks and keys move the server's one pointer and keyboard: a replay gets a server of its own,
    // where no other window or hand can take them, unless it is asked to play on the display.
    // Headless means silent too, unless the caller picked an OpenAL device.
    setenv("ALSOFT_DRIVERS", "null", 0);
    PrivateDisplay display("corvel test", static_cast<int>(width), static_cast<int>(height), !onDisplay);
    if (!display.ok())
        return 1;
    if (onDisplay && !displayAvailable()) {
        std::fprintf(stderr, "corvel test: --display needs an X display (DISPLAY is %s)\n",
                     std::getenv("DISPLAY") ? "not reachable" : "not set");
        return 1;
    }
    NovelFolder novel("corvel test", copy.string(), script, argv[0]);
    if (!novel.ok())
        return 1;
    const std::string title = "corvel test " + std::to_string(getpid());
    const std::wstring name = widen(script), wideTitle = widen(title);
    CreateRenderWindow(nullptr, 0, static_cast<int>(width), static_cast<int>(height), wideTitle.c_str(),
                       name.c_str(), novel.text().c_str(), L"application", 1);
    // On a failure the private copy's log is kept for reading.
    bool passed = false;
    struct Closer {
        const fs::path& copy;
        const bool& passed;
        ~Closer() {
            DestroyRenderWindow();
            std::error_code ec;
            // Named after the scratch folder, whose name nobody could know beforehand: no link can
            // be waiting there.
            const fs::path log = copy.parent_path().string() + ".log";
            if (!passed && fs::exists(copy / "debug.txt", ec) &&
                fs::copy_file(copy / "debug.txt", log, fs::copy_options::overwrite_existing, ec))
                std::fprintf(stderr, "corvel test: the engine's log of this run is %s\n", log.c_str());
        }
    } closer{copy, passed};
    Player player(static_cast<int>(width), static_cast<int>(height));
    player.run(20);
    if (!player.attach(title)) {
        std::fprintf(stderr,
                     "corvel test: cannot find the engine's window on the display (is XTest there?)\n");
        return 1;
    }
    const std::string scratch = (scratchDir / "frame.png").string();
    const Checking checking{player, scratch, storeDir, update};

    // Before a click or key: whether the engine will swallow it (text that began to flow under
    // 200 ms ago; the press reaches it a few milliseconds later).
    auto noteInput = [&](const Step& step, const std::string& what) {
        int ms = 0;
        if (crvGetTextFlow(&ms) == 1 && ms < 200)
            swallowed = what + " at line " + std::to_string(step.line) + " came " + std::to_string(ms) +
                        " ms after the text began to flow, and a click, Space or Return in a text's first "
                        "200 ms is swallowed; wait for it first (until 5000 text whole)";
        else
            swallowed.clear();
    };

    for (const Step& step : steps) {
        const std::vector<std::string>& w = step.words;
        long a = 0, b = 0;
        if (w[0] == "wait") {
            toInt(w[1], a);
            player.run(a);
        } else if (w[0] == "click") {
            const unsigned button = w.size() < 4 || w[3] == "left" ? 1 : w[3] == "right" ? 3 : 2;
            toInt(w[1], a);
            toInt(w[2], b);
            noteInput(step, "the click");
            player.click(static_cast<int>(a), static_cast<int>(b), button);
        } else if (w[0] == "wheel") {
            player.wheel(w[1] == "up");
        } else if (w[0] == "key") {
            if (w[1] == "space" || w[1] == "Return" || w[1] == "KP_Enter")
                noteInput(step, "the key " + w[1]);
            if (!player.key(w[1]))
                return fail(step,
                            "unknown key '" + w[1] + "' (X key names: Return, space, Escape, Right, a...)");
        } else {
            // A check: now (a frame after a few more drawn ones), or as soon as it holds.
            Outcome outcome;
            if (w[0] == "until") {
                toInt(w[1], a);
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
    passed = true;
    std::printf("corvel test: %s passed\n", testFile.c_str());
    return 0;
}

} // namespace corvel
