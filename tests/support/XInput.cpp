/*
 * Drives and reads X windows for tests through Xlib and XTest. An XInput keeps one connection and
 * sends fake pointer, button and key events, or a close request, syncing after each so the server
 * has handled it. The free functions open a connection per call to read pixels or map a window,
 * and a Cover keeps a window over another while it lives.
 */
#include "XInput.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

namespace crvtest {

XInput::XInput() : m_display(XOpenDisplay(nullptr)) {
    int ignored = 0;
    // A server without XTest leaves m_ok false; the extension's version outputs are not needed.
    m_ok = m_display && XTestQueryExtension(m_display, &ignored, &ignored, &ignored, &ignored);
}

XInput::~XInput() {
    if (m_display)
        XCloseDisplay(m_display);
}

void XInput::moveTo(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The fake motion takes root coordinates, so (10, 20) in a window whose origin is at (100, 50)
    // becomes (110, 70).
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
    XSync(m_display, False);
}

void XInput::button(unsigned which, bool down) {
    XTestFakeButtonEvent(m_display, which, down ? True : False, CurrentTime);
    XSync(m_display, False);
}

void XInput::key(const std::string& name) {
    // Focusing a window that is not viewable is an X error; the default handler would end the test.
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
    // Syncing while the silent handler is set makes any focus error arrive before the previous
    // handler returns.
    XSync(m_display, False);
    XSetErrorHandler(previous);
    // name is a keysym name as XStringToKeysym reads it; press and release make one keystroke.
    const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(name.c_str()));
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XSync(m_display, False);
}

void XInput::close() {
    XEvent event{};
    // The WM_PROTOCOLS message with WM_DELETE_WINDOW that a window manager sends when the user
    // closes a window.
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, m_window, False, NoEventMask, &event);
    XSync(m_display, False);
}

std::vector<unsigned> screenPixels(unsigned long window, unsigned width, unsigned height) {
    std::vector<unsigned> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixels;
    XSync(display, False);
    // A window not (yet) viewable cannot be read: an X error, reported as no pixels.
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = attributes.map_state == IsViewable
                        ? XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap)
                        : nullptr;
    // Errors from the attribute and image requests arrive here, still under the silent handler.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image)
        std::fprintf(stderr, "screenPixels: window %lx map state %d at %d,%d size %dx%d\n", window,
                     attributes.map_state, attributes.x, attributes.y, attributes.width, attributes.height);
    if (image) {
        pixels.reserve(static_cast<std::size_t>(width) * height);
        // Keeps the low 24 bits of each pixel, row by row from the top left, so width × height
        // values.
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                pixels.push_back(static_cast<unsigned>(
                    XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xffffff));
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

void showWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // A window is viewable only when it and all its ancestors are mapped, so each is mapped up to
    // the root.
    for (Window w = window; w && w != DefaultRootWindow(display);) {
        XMapWindow(display, w);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        w = parent;
    }
    XSync(display, False);
    XCloseDisplay(display);
}

Cover::Cover(unsigned long window) : m_display(XOpenDisplay(nullptr)) {
    if (!m_display)
        return;
    XWindowAttributes below{};
    XGetWindowAttributes(m_display, window, &below);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    XSetWindowAttributes attributes{};
    // Keeps the window manager from placing or framing the cover, so it sits exactly on the
    // window.
    attributes.override_redirect = True;
    attributes.background_pixel = 0xff00ff;
    m_cover = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(below.width),
                            static_cast<unsigned>(below.height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(m_display, m_cover);
    XSync(m_display, False);
}

Cover::~Cover() {
    if (!m_display)
        return;
    if (m_cover)
        XDestroyWindow(m_display, m_cover);
    XSync(m_display, False);
    XCloseDisplay(m_display);
}

} // namespace crvtest
