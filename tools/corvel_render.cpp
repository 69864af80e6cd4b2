// corvel render: the scene exactly as the editor shows it at given script lines, one PNG each.
// It is an editor host: it embeds the render view in a window of its own, hands the engine the
// script and each line, and saves what the view then shows (tweens at their end, text whole).

#include "corvel_commands.hpp"
#include "corvel_host.hpp"
#include "engine.h"

#include <X11/Xlib.h>

#include <getopt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace corvel {

namespace {

void usage(FILE* out) {
    std::fprintf(
        out, "Usage: corvel render NOVEL_DIR --line N[,M...] -o OUT.png [options]\n"
             "Writes the scene as the editor shows it at line N of the main script to OUT.png; with\n"
             "several lines, one file per line named OUT-N.png. Without a display it starts a private Xvfb.\n"
             "\n"
             "Options:\n"
             "  -l, --line N[,M...]    script lines (1-based); -1 means the end of the script\n"
             "  -o, --output FILE      PNG file to write\n"
             "  -s, --script FILE      script, relative to Scripts/ (default: main.txt)\n"
             "  -W, --width PIXELS     width of the view (default: 1280)\n"
             "  -H, --height PIXELS    height of the view (default: 720)\n"
             "  -h, --help             show this help and exit\n");
}

// Commas split the text into items. "-1" is the only negative item accepted, and every other item
// must pass parsePositive. Because the loop runs while start is at most the size, a trailing comma
// yields a final empty item. Items are appended, so repeated --line options add up: "3,17" after
// "40" gives 40, 3, 17.
bool parseLines(const std::string& text, std::vector<int>& lines) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        long value = 0;
        if (item == "-1")
            lines.push_back(-1);
        else if (parsePositive(item.c_str(), value))
            lines.push_back(static_cast<int>(value));
        else
            return false;
        start = comma + 1;
    }
    return !lines.empty();
}

// OUT.png for one line; OUT-N.png for each of several.
std::string outputFor(const std::string& out, int line, bool several) {
    if (!several)
        return out;
    const std::size_t slash = out.find_last_of('/');
    const std::size_t dot = out.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string number = line == -1 ? std::string("end") : std::to_string(line);
    return hasExtension ? out.substr(0, dot) + "-" + number + out.substr(dot) : out + "-" + number;
}

// The parent window an editor would give the engine.
class HostWindow {
public:
    // Opens the display named by DISPLAY and creates a black, borderless window of the view's
    // size. If the display cannot be opened, m_window stays 0 and ok() reports false. XSync makes
    // the window exist on the server before its id is handed to the engine.
    HostWindow(int width, int height) {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0,
                                       static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                       BlackPixel(m_display, screen), BlackPixel(m_display, screen));
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~HostWindow() {
        if (!m_display)
            return;
        if (m_window)
            XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const { return m_window != 0; }
    unsigned long id() const { return m_window; }
    // Maps the engine's child window and waits for the server, so the view is visible before
    // frames are drawn.
    void show(unsigned long child) const {
        XMapWindow(m_display, child);
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

// The engine draws at most once per 14 ms: a few paced updates make sure the frame saved is one
// drawn after the line was set.
void drawFrames() {
    for (int i = 0; i < 3; ++i) {
        UpdateRenderWindow();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    UpdateRenderWindow();
}

} // namespace

// The order matters: the display must exist before HostWindow opens it, and the novel must be read
// before its text is handed to the engine.
int renderMain(int argc, char** argv) {
    long width = 1280, height = 720;
    std::string script = "main.txt", output;
    std::vector<int> lines;
    const option options[] = {
        {"line", required_argument, nullptr, 'l'},
        {"output", required_argument, nullptr, 'o'},
        {"script", required_argument, nullptr, 's'},
        {"width", required_argument, nullptr, 'W'},
        {"height", required_argument, nullptr, 'H'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "l:o:s:W:H:h", options, nullptr)) != -1;) {
        switch (c) {
        case 'l':
            if (!parseLines(optarg, lines)) {
                std::fprintf(stderr,
                             "corvel render: --line needs line numbers like 12 or 3,17,40, not '%s'\n",
                             optarg);
                return 2;
            }
            break;
        case 'o':
            output = optarg;
            break;
        case 's':
            script = optarg;
            break;
        case 'W':
        case 'H':
            if (!parseSize("corvel render", c, optarg, width, height))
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
    if (optind != argc - 1 || lines.empty() || output.empty()) {
        usage(stderr);
        return 2;
    }
    output = absolutePath(output);
    // A picture has no sound: OpenAL's null device keeps the music of the line quiet everywhere.
    setenv("ALSOFT_DRIVERS", "null", 1);

    // Starts a private Xvfb of the view's size when no display is set, as the help text states.
    PrivateDisplay display("corvel render", static_cast<int>(width), static_cast<int>(height));
    if (!display.ok())
        return 1;
    NovelFolder novel("corvel render", argv[optind], script, argv[0]);
    if (!novel.ok())
        return 1;
    HostWindow host(static_cast<int>(width), static_cast<int>(height));
    if (!host.ok()) {
        std::fprintf(stderr, "corvel render: cannot open the display '%s'\n", std::getenv("DISPLAY"));
        return 1;
    }

    const std::wstring name = widen(script), title = L"corvel render";
    const CrvWindow child =
        CreateRenderWindow(nullptr, host.id(), static_cast<int>(width), static_cast<int>(height),
                           title.c_str(), name.c_str(), novel.text().c_str(), L"editor", 1);
    if (!child) {
        std::fprintf(stderr, "corvel render: the engine could not create its view (see debug.txt)\n");
        return 1;
    }
    host.show(child);
    InitNovelSettings(nullptr, host.id(), title.c_str(), name.c_str(), novel.text().c_str(), L"editor", 1);
    // The editor's picture of a line: tweens stand at their end, and nothing plays.
    setTweenAnimationDisplay(false);
    setPlayMusicDuringEdit(false);

    // Counts newlines, plus one for a last line without a newline: "a\nb" gives 2, and "a\nb\n"
    // also gives 2.
    const long count = std::count(novel.text().begin(), novel.text().end(), L'\n') +
                       (!novel.text().empty() && novel.text().back() != L'\n' ? 1 : 0);
    int status = 0;
    bool first = true;
    for (const int line : lines) {
        // A line past the end only warns and is still rendered. -1 never exceeds count, so it
        // never warns.
        if (line > count)
            std::fprintf(
                stderr,
                "corvel render: line %d is past the end of %s (%ld lines): the picture shows its end\n", line,
                script.c_str(), count);
        // The last argument is true only on the first call.
        setNovelScriptText(novel.text().c_str(), name.c_str(), line, first);
        first = false;
        drawFrames();
        // Numbered names are used whenever more than one line was asked for, even if two lines are
        // the same number.
        const std::string path = outputFor(output, line, lines.size() > 1);
        // A failed save sets status 1 but the remaining lines are still rendered.
        if (!crvSaveFrame(widen(path).c_str())) {
            std::fprintf(stderr, "corvel render: cannot write '%s'\n", path.c_str());
            status = 1;
        } else {
            std::printf("%s\n", path.c_str());
        }
    }
    // The engine's view is destroyed here, while the display is still open; HostWindow's
    // destructor closes the display only when this function returns.
    DestroyRenderWindow();
    return status;
}

} // namespace corvel
