#include "base/ExposeWatch.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <utility>

namespace crv {

namespace {
bool g_refused = false;
int noteRefusal(Display*, XErrorEvent*) {
    g_refused = true;
    return 0;
}

// Runs requests on display with X errors noted instead of fatal; true when X refused none of them.
// XSync makes the answer complete, so no error of these requests reaches Xlib's handler later.
template <class Requests> bool refusalChecked(Display* display, Requests requests) {
    XSync(display, False);
    g_refused = false;
    const XErrorHandler previous = XSetErrorHandler(noteRefusal);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return !g_refused;
}
} // namespace

ExposeWatch::~ExposeWatch() {
    watch(0);
}

void ExposeWatch::watch(unsigned long window) {
    if (window == m_window)
        return;
    m_window = 0;
    m_parents.clear();
    m_exposed = m_moved = false;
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
    // The selection is checked at once, so an id that is not a window is refused here.
    if (!refusalChecked(display, [&] { XSelectInput(display, window, ExposureMask | StructureNotifyMask); }))
        return;
    m_window = window;
    watchParents();
}

void ExposeWatch::watchParents() {
    auto* display = static_cast<Display*>(m_display);
    refusalChecked(display, [&] {
        // Parents no longer in the chain stop reporting to this connection.
        for (unsigned long parent : m_parents)
            XSelectInput(display, parent, NoEventMask);
    });
    m_parents.clear();
    refusalChecked(display, [&] {
        Window current = m_window;
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, current, &root, &parent, &children, &count))
                return;
            if (children)
                XFree(children);
            if (parent == 0 || parent == root)
                return;
            XSelectInput(display, parent, StructureNotifyMask);
            m_parents.push_back(parent);
            current = parent;
        }
    });
}

void ExposeWatch::poll() {
    auto* display = static_cast<Display*>(m_display);
    if (!display || m_window == 0)
        return;
    bool reparented = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        const unsigned long window = event.xany.window;
        const bool own = window == m_window;
        if (!own && std::find(m_parents.begin(), m_parents.end(), window) == m_parents.end())
            continue;
        switch (event.type) {
        case Expose:
        case MapNotify:
            m_exposed = m_exposed || own;
            break;
        case ConfigureNotify:
            m_moved = true;
            break;
        case ReparentNotify:
            m_moved = true;
            reparented = true;
            break;
        default:
            break;
        }
    }
    // A window manager frames a top-level window after it is mapped, a host may move its view into
    // another window: the chain of parents is walked again.
    if (reparented)
        watchParents();
}

bool ExposeWatch::takeExposed() {
    return std::exchange(m_exposed, false);
}

bool ExposeWatch::takeMoved() {
    return std::exchange(m_moved, false);
}

int ExposeWatch::connection() const {
    return m_display && m_window ? ConnectionNumber(static_cast<Display*>(m_display)) : -1;
}

bool ExposeWatch::queued() const {
    return m_display && m_window && XEventsQueued(static_cast<Display*>(m_display), QueuedAlready) > 0;
}

} // namespace crv
