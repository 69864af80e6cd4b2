/*
 * Xlib helpers for tests: a check that an X server answers, a parent window that keeps its own
 * display connection for as long as it lives, and a resize sent from a short-lived connection.
 * When no server answers, the window's id stays 0 and resize returns false.
 */
#include "ParentWindow.hpp"

#include <X11/Xlib.h>

namespace crvtest {

bool XDisplayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (display)
        XCloseDisplay(display);
    return display != nullptr;
}

ParentWindow::ParentWindow(unsigned width, unsigned height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    m_display = display;
    const int screen = DefaultScreen(display);
    m_window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                   BlackPixel(display, screen), BlackPixel(display, screen));
    // Flushes the creation request so the window exists on the server before its id reaches the
    // engine's own connection.
    XSync(display, False);
}

ParentWindow::~ParentWindow() {
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return;
    if (m_window)
        XDestroyWindow(display, m_window);
    XCloseDisplay(display);
}

bool resizeWindow(unsigned long window, unsigned width, unsigned height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XResizeWindow(display, window, width, height);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

} // namespace crvtest
