#include "base/ExposeWatch.hpp"

#include <X11/Xlib.h>

namespace crv {

namespace {
bool g_refused = false;
int noteRefusal(Display*, XErrorEvent*) {
    g_refused = true;
    return 0;
}
} // namespace

ExposeWatch::~ExposeWatch() {
    watch(0);
}

void ExposeWatch::watch(unsigned long window) {
    if (window == m_window)
        return;
    m_window = 0;
    if (window == 0) {
        // Closed with the window, not at exit: a host may stop its X server after closing the
        // engine, and a connection left open to a vanished server ends the process when closed.
        if (m_display)
            XCloseDisplay(static_cast<Display*>(m_display));
        m_display = nullptr;
        return;
    }
    if (!m_display)
        m_display = XOpenDisplay(nullptr);
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    // The selection is checked at once (XSync), so an id that is not a window is refused here and
    // never reaches Xlib's default handler later.
    XSync(display, False);
    g_refused = false;
    const XErrorHandler previous = XSetErrorHandler(noteRefusal);
    XSelectInput(display, window, ExposureMask | StructureNotifyMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (g_refused)
        return;
    m_window = window;
}

bool ExposeWatch::takeExposed() {
    auto* display = static_cast<Display*>(m_display);
    if (!display || m_window == 0)
        return false;
    bool exposed = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xany.window != m_window)
            continue;
        if (event.type == Expose || event.type == MapNotify)
            exposed = true;
    }
    return exposed;
}

} // namespace crv
