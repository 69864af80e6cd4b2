// corvel-view: the engine's view of the editor, in a process of its own so that a fault in the
// engine cannot take the editor and its unsaved text with it. It creates the engine's render window
// as an X11 child of the editor's view widget and talks to the editor over its standard input and
// output (ViewProtocol.hpp). It uses the engine through engine.h only, as any host does.
//
//   corvel-view NOVEL_DIR PARENT_WINDOW WIDTH HEIGHT
//
// The first script message it reads must be a whole script (S with reset 1); the engine starts with it.

#include "ScriptLines.hpp"
#include "ViewProtocol.hpp"

#include "engine.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <utf8.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using crv::edit::sMessage;

std::wstring wide(const std::string& text) {
    std::wstring out;
    crv::edit::appendWide(text, out);
    return out;
}

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text)
        utf8::unchecked::append(static_cast<std::uint32_t>(*text), std::back_inserter(out));
    return out;
}

class Channel {
public:
    explicit Channel(int out) : m_out(out) {}

    void send(char kind, std::vector<std::string> fields) {
        const std::string bytes = crv::edit::encode({kind, std::move(fields)});
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_out, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // the editor is gone; reading will notice
            done += static_cast<std::size_t>(n);
        }
    }

    /** Reads what is there (waiting at most timeoutMs); false once the editor has closed its end. */
    bool receive(int timeoutMs, std::vector<sMessage>& out) {
        pollfd fd{0, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0)
            return true;
        char chunk[65536];
        while (true) {
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n > 0) {
                m_buffer.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) // EWOULDBLOCK is the same on Linux
                break;
            return false;
        }
        auto messages = crv::edit::decode(m_buffer);
        out.insert(out.end(), messages.begin(), messages.end());
        return true;
    }

private:
    int m_out;
    std::string m_buffer;
};

int g_xErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

struct sView {
    Display* display = nullptr;
    Window engine = 0;
    Window overlay = 0; // catches the pointer while editing, and hands the engine what it should see
    int sceneWidth = 0, sceneHeight = 0;
    int x = 0, y = 0, width = 1, height = 1;
    bool playing = false;
    bool placing = false;

    void place() {
        XMoveResizeWindow(display, engine, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XResizeWindow(display, overlay, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(display);
    }
    /** Whether the overlay takes the pointer's events from the engine. Done on the server before
        anything is reported: a click made after the editor hears of playing reaches the engine. */
    void catchPointer(bool on) {
        if (on)
            XMapRaised(display, overlay);
        else
            XUnmapWindow(display, overlay);
        XSync(display, False);
    }
    /** Hands the engine a pointer event the overlay caught. The overlay keeps the pointer (its own
        implicit grab from a press lasts until the release), so the editor sees a drag whole; the
        engine only needs the press (what it chooses) and, while an image is placed, the motion. */
    void forward(const XEvent& caught) {
        XEvent event = caught;
        event.xany.window = engine;
        if (event.type == MotionNotify)
            event.xmotion.window = engine;
        else
            event.xbutton.window = engine;
        XSendEvent(display, engine, False, event.type == MotionNotify ? PointerMotionMask : ButtonPressMask,
                   &event);
        // Queued for the engine's own connection before it next reads its events.
        XSync(display, False);
    }
    long sceneX(int px) const { return static_cast<long>(px) * sceneWidth / std::max(width, 1); }
    long sceneY(int py) const { return static_cast<long>(py) * sceneHeight / std::max(height, 1); }
};

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc != 5) {
        std::fprintf(stderr, "usage: corvel-view NOVEL_DIR PARENT_WINDOW WIDTH HEIGHT\n");
        return 2;
    }
    // Our standard output carries the messages: nothing else may write there.
    const int out = dup(1);
    dup2(2, 1);
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "corvel-view: cannot open '%s': %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const CrvWindow parent = std::strtoul(argv[2], nullptr, 0);
    sView view;
    view.sceneWidth = std::atoi(argv[3]);
    view.sceneHeight = std::atoi(argv[4]);
    Channel channel(out);

    // The engine starts with the script the editor shows.
    std::vector<sMessage> inbox;
    auto whole = [](const sMessage& m) { return m.kind == 'S' && m.field(3) == "1"; };
    while (inbox.empty() || !whole(inbox.front())) {
        inbox.clear();
        if (!channel.receive(1000, inbox))
            return 0;
    }
    sMessage first = inbox.front();
    inbox.erase(inbox.begin());
    crv::edit::ScriptLines lines;
    lines.assign(first.fields.begin() + 4, first.fields.end());
    std::wstring file = wide(first.field(1));
    const CrvWindow engine = CreateRenderWindow(nullptr, parent, view.sceneWidth, view.sceneHeight,
                                                L"corvel-edit", file.c_str(), lines.wide(), L"editor", 1);
    lines.taken();
    if (!engine)
        return 1;
    InitNovelSettings(nullptr, parent, L"corvel-edit", file.c_str(), lines.wide(), L"editor", 1);
    lines.taken();

    view.display = XOpenDisplay(nullptr);
    if (!view.display)
        return 1;
    XSetErrorHandler(countError);
    view.engine = engine;
    XSetWindowAttributes attributes{};
    view.overlay = XCreateWindow(view.display, engine, 0, 0, static_cast<unsigned>(view.sceneWidth),
                                 static_cast<unsigned>(view.sceneHeight), 0, 0, InputOnly, CopyFromParent, 0,
                                 &attributes);
    XSelectInput(view.display, view.overlay, ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    // Keys on the engine's window are seen beside the engine (not exclusive to one client): Esc
    // ends playing.
    XSelectInput(view.display, engine, KeyPressMask | FocusChangeMask);
    XMapWindow(view.display, engine);
    view.catchPointer(true);
    view.width = view.sceneWidth;
    view.height = view.sceneHeight;
    channel.send('W', {std::to_string(engine)});
    // The view sleeps in the engine's wait, which also watches the editor's pipe and our own X
    // connection (the pointer overlay, keys): every engine call stays on this thread.
    const int watched[2] = {0, ConnectionNumber(view.display)};

    long pendingSeq = -1;
    uint64_t presentedBefore = 0;
    std::string lastPosition;
    // A change that did not fit the lines kept here: everything but a whole script is dropped until
    // the editor sends one.
    bool stale = false;
    int handedLine = 0;
    auto handScript = [&](const sMessage& m, bool textChanged) {
        const std::wstring handedFile = file;
        file = wide(m.field(1));
        const int line = static_cast<int>(m.number(2));
        if (!textChanged && file == handedFile && line == handedLine) {
            // Cursor moves that came back to the line the engine shows (in one read of the
            // editor's messages): its frame is this message's too.
            if (pendingSeq >= 0)
                pendingSeq = m.number(0);
            else
                channel.send('D', {m.field(0)});
            return;
        }
        handedLine = line;
        presentedBefore = crvGetPresentedFrames();
        setNovelScriptText(lines.wide(), file.c_str(), line, textChanged);
        lines.taken();
        pendingSeq = m.number(0);
    };
    handScript(first, true);

    bool running = true;
    while (running) {
        if (!channel.receive(0, inbox))
            break;
        if (inbox.empty() && XEventsQueued(view.display, QueuedAfterFlush) == 0) {
            // Nothing to do until the editor writes, the pointer or keys reach us, or the engine
            // has a step due (input on its window, an animation's next frame, a timer). While a
            // change waits for its frame, steps stay at most a millisecond apart, as the frame's
            // report is what the editor waits on.
            if (crvWaitForUpdateOrFiles(watched, 2, pendingSeq >= 0 ? 1 : 1000) < 0)
                channel.receive(pendingSeq >= 0 ? 1 : 5, inbox);
            if (!channel.receive(0, inbox))
                break;
        }
        // Every change is applied to the lines in turn, but only the newest script message is handed
        // to the engine: a burst of keys costs one rebuild, with the text of the changes before it.
        int lastScript = -1;
        for (std::size_t i = 0; i < inbox.size(); ++i)
            if (inbox[i].kind == 'S' || inbox[i].kind == 'U')
                lastScript = static_cast<int>(i);
        bool textChanged = false;
        for (std::size_t i = 0; i < inbox.size(); ++i) {
            const sMessage& m = inbox[i];
            switch (m.kind) {
            case 'S':
            case 'U':
                if (whole(m)) {
                    lines.assign(m.fields.begin() + 4, m.fields.end());
                    file = wide(m.field(1));
                    stale = false;
                    textChanged = true;
                } else if (stale) {
                    break;
                } else if (m.kind == 'U') {
                    const auto firstLine = static_cast<std::size_t>(std::max(0L, m.number(3)));
                    const auto removed = static_cast<std::size_t>(std::max(0L, m.number(4)));
                    if (wide(m.field(1)) != file || m.fields.size() < 6 ||
                        !lines.replace(firstLine, removed, m.fields.begin() + 6, m.fields.end()) ||
                        static_cast<long>(lines.count()) != m.number(5)) {
                        std::fprintf(stderr,
                                     "corvel-view: a change did not fit the script's %zu lines; "
                                     "asking the editor for the whole script\n",
                                     lines.count());
                        stale = true;
                        channel.send('N', {});
                        break;
                    }
                    textChanged = true;
                }
                if (static_cast<int>(i) == lastScript && !stale)
                    handScript(m, textChanged);
                break;
            case 'H':
                if (!stale) {
                    const bool same =
                        static_cast<long>(lines.count()) == m.number(0) && lines.checksum() == m.field(1);
                    if (!same) {
                        std::fprintf(stderr, "corvel-view: the script differs from the editor's; asking "
                                             "for the whole script\n");
                        stale = true;
                    }
                    channel.send('V', {same ? "1" : "0"});
                }
                break;
            case 'G':
                view.playing = m.field(0) == "1";
                setGameMode(view.playing);
                view.catchPointer(!view.playing);
                if (view.playing) {
                    XSetErrorHandler(countError);
                    XSetInputFocus(view.display, view.engine, RevertToParent, CurrentTime);
                    XSync(view.display, False); // as the pointer: the engine has the keys before 'L'
                }
                lastPosition.clear();
                break;
            case 'A':
                AddCG(wide(m.field(0)).c_str());
                view.placing = true;
                break;
            case 'B':
                setBoundingBoxDisplay(m.field(0) == "1");
                break;
            case 'R':
                view.sceneWidth = static_cast<int>(m.number(0));
                view.sceneHeight = static_cast<int>(m.number(1));
                setEngineResolution(view.sceneWidth, view.sceneHeight);
                view.place();
                break;
            case 'P':
                view.x = static_cast<int>(m.number(0));
                view.y = static_cast<int>(m.number(1));
                view.width = std::max(1, static_cast<int>(m.number(2)));
                view.height = std::max(1, static_cast<int>(m.number(3)));
                view.place();
                break;
            case 'F': {
                UpdateRenderWindow();
                const bool ok = crvSaveFrame(wide(m.field(0)).c_str());
                channel.send('K', {ok ? "1" : "0", m.field(0)});
                break;
            }
            default:
                break;
            }
        }
        inbox.clear();

        // After a press handed to the engine, it is asked what the press chose before any later
        // event is read.
        bool pressed = false;
        long pressX = 0, pressY = 0;
        while (!pressed && XPending(view.display)) {
            XEvent event;
            XNextEvent(view.display, &event);
            if (event.xany.window == view.overlay) {
                if (event.type != ButtonPress && event.type != ButtonRelease && event.type != MotionNotify)
                    continue;
                if (event.type != MotionNotify && event.xbutton.button != Button1)
                    continue;
                const char* kind = event.type == ButtonPress ? "p" : event.type == ButtonRelease ? "r" : "m";
                const int px = event.type == MotionNotify ? event.xmotion.x : event.xbutton.x;
                const int py = event.type == MotionNotify ? event.xmotion.y : event.xbutton.y;
                if (event.type == ButtonPress || (event.type == MotionNotify && view.placing))
                    view.forward(event);
                if (event.type == ButtonPress) {
                    pressed = true;
                    pressX = view.sceneX(px);
                    pressY = view.sceneY(py);
                }
                if (!view.placing)
                    channel.send('M',
                                 {kind, std::to_string(view.sceneX(px)), std::to_string(view.sceneY(py))});
            } else if (event.type == KeyPress && view.playing && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
                channel.send('E', {});
            } else if (event.type == FocusIn && !view.playing) {
                // The engine's window takes the keyboard when it is mapped; while editing, the
                // keys belong to the script.
                channel.send('Q', {});
            }
        }

        UpdateRenderWindow();

        if (pressed) {
            // What the press chose: the image being placed (dropped where it was pressed), or the
            // image under the pointer in the scene. Only images are reported; a chosen background
            // stays with the engine until another choice replaces it.
            CrvEngineInfo info{};
            CrvChosenEntity chosen{};
            wchar_t name[CRV_CHOSEN_NAME_MAX + 1] = {};
            getDLLInformation(&info, nullptr, name, &chosen, true);
            if (chosen.chosen && chosen.nType == 2) {
                if (view.placing)
                    channel.send('C',
                                 {narrow(name), std::to_string(chosen.width), std::to_string(chosen.height),
                                  std::to_string(info.mouseX), std::to_string(info.mouseY)});
                else
                    channel.send('I', {narrow(name), std::to_string(pressX), std::to_string(pressY)});
            }
            view.placing = false;
        }
        if (pendingSeq >= 0 && crvGetPresentedFrames() > presentedBefore) {
            channel.send('D', {std::to_string(pendingSeq)});
            pendingSeq = -1;
        }
        if (view.playing) {
            wchar_t script[512] = {};
            int line = 0;
            crvGetScriptPosition(script, 512, &line);
            std::string position = narrow(script) + '\n' + std::to_string(line);
            if (position != lastPosition) {
                lastPosition = position;
                channel.send('L', {narrow(script), std::to_string(line)});
            }
        }
    }
    DestroyRenderWindow();
    XCloseDisplay(view.display);
    return 0;
}
