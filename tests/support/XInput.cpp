#include "XInput.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace crvtest {

XInput::XInput() : m_display(XOpenDisplay(nullptr)) {
    int ignored = 0;
    m_ok = m_display && XTestQueryExtension(m_display, &ignored, &ignored, &ignored, &ignored);
}

XInput::~XInput() {
    if (m_display)
        XCloseDisplay(m_display);
}

void XInput::moveTo(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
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
    XSync(m_display, False);
    XSetErrorHandler(previous);
    const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(name.c_str()));
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XSync(m_display, False);
}

void XInput::close() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, m_window, False, NoEventMask, &event);
    XSync(m_display, False);
}

} // namespace crvtest
