/*
 * Keeps one X connection and the single child window it created in file-level state:
 * CreateChildWindow opens the connection on first use, ResizeChildWindow and the focus functions
 * act on it, and DestroyChildWindow destroys the window and closes the connection. Each of these
 * wraps its requests in withErrorTrap, which swaps in a recording handler only for that call.
 * XErrorTrap is separate: nested traps share a depth counter, and only the outermost one swaps in
 * the logging handler and later puts the previous one back.
 */
#include "base/ChildWindow.hpp"

#include "base/Log.hpp"

#include <X11/Xlib.h>

namespace crv {

namespace {

Display* g_display = nullptr;
Window g_child = 0;
bool g_xError = false;

int recordError(Display*, XErrorEvent*) {
    g_xError = true;
    return 0;
}

// Xlib's error handler is process-wide: ours is installed only around our own calls, and the
// host's is put back afterwards.
template <typename F> bool withErrorTrap(F&& call) {
    // The first XSync lets errors from earlier requests reach the previous handler, so this trap
    // reports only what call itself caused.
    g_xError = false;
    XSync(g_display, False);
    auto previous = XSetErrorHandler(recordError);
    call();
    // Waits for the server to answer call's requests, so their errors are recorded before the
    // previous handler comes back.
    XSync(g_display, False);
    XSetErrorHandler(previous);
    return !g_xError;
}

// How many XErrorTraps are alive now.
int g_trapDepth = 0;

int countError(Display*, XErrorEvent* event) {
    g_xError = true;
    // Xlib calls this with the display unlocked: logging (which makes no X call) is safe here. The
    // line is formatted here: an error after the novel state is gone (at shutdown) would otherwise
    // be queued with its placeholders unfilled.
    LogText(L"WARNING. (XErrorTrap) X error " + std::to_wstring(event->error_code) + L" on request " +
            std::to_wstring(event->request_code) + L" (ignored) \n");
    return 0;
}

} // namespace

// With a depth of 0, this trap is outermost and the depth becomes 1. A trap made inside it sees 1
// and leaves the handler as it is.
XErrorTrap::XErrorTrap() : m_previous(nullptr), m_outermost(g_trapDepth++ == 0) {
    if (m_outermost)
        m_previous = reinterpret_cast<void*>(XSetErrorHandler(countError));
}

XErrorTrap::~XErrorTrap() {
    --g_trapDepth;
    if (m_outermost)
        XSetErrorHandler(reinterpret_cast<int (*)(Display*, XErrorEvent*)>(m_previous));
}

bool XDisplayAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

unsigned long CreateChildWindow(unsigned long parent, int width, int height) {
    // Sizes must lie between 1 and kMaxWindowSize before any X call is made.
    if (parent == 0 || width <= 0 || height <= 0 || width > kMaxWindowSize || height > kMaxWindowSize)
        return 0;
    if (!g_display)
        g_display = XOpenDisplay(nullptr);
    if (!g_display)
        return 0;
    Window child = 0;
    const bool ok = withErrorTrap([&] {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(g_display, parent, &attributes))
            return;
        XSetWindowAttributes set{};
        set.background_pixmap = None;
        set.event_mask = ExposureMask | StructureNotifyMask;
        child = XCreateWindow(g_display, parent, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixmap | CWEventMask, &set);
    });
    // A window that was created despite an error is destroyed again. This way g_child only ever
    // holds a window that was made without errors.
    if (!ok || child == 0) {
        if (child != 0)
            withErrorTrap([&] { XDestroyWindow(g_display, child); });
        return 0;
    }
    // Sends the create request now rather than at the next request that needs a reply.
    XFlush(g_display);
    g_child = child;
    return child;
}

bool ResizeChildWindow(int width, int height) {
    if (!g_display || g_child == 0 || width <= 0 || height <= 0 || width > kMaxWindowSize ||
        height > kMaxWindowSize)
        return false;
    return withErrorTrap([&] {
        XMoveResizeWindow(g_display, g_child, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        XClearWindow(g_display, g_child);
    });
}

sKeyboardFocus CurrentKeyboardFocus() {
    sKeyboardFocus focus;
    if (!g_display)
        return focus;
    Window window = 0;
    XGetInputFocus(g_display, &window, &focus.revertTo);
    focus.window = window;
    return focus;
}

void RestoreKeyboardFocus(const sKeyboardFocus& focus) {
    if (!g_display)
        return;
    const sKeyboardFocus now = CurrentKeyboardFocus();
    // Sends no request when the focus is already where it was.
    if (now.window == focus.window)
        return;
    withErrorTrap([&] { XSetInputFocus(g_display, focus.window, focus.revertTo, CurrentTime); });
}

void DestroyChildWindow() {
    if (!g_display || g_child == 0)
        return;
    withErrorTrap([&] { XDestroyWindow(g_display, g_child); });
    // The connection is closed together with the window. The next CreateChildWindow opens a fresh
    // one.
    g_child = 0;
    XCloseDisplay(g_display);
    g_display = nullptr;
}

} // namespace crv
