#include "engine/ScreenCopy.hpp"

#include <GL/glx.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace crv {

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

bool g_allowed = true;
// What the extension query found, for the display it was asked on.
Display* g_display = nullptr;
CopySubBuffer g_copy = nullptr;

CopySubBuffer copyFunction() {
    Display* display = glXGetCurrentDisplay();
    if (!display || !g_allowed)
        return nullptr;
    if (display != g_display) {
        g_display = display;
        g_copy = nullptr;
        const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
        if (extensions && std::strstr(extensions, "GLX_MESA_copy_sub_buffer"))
            g_copy = reinterpret_cast<CopySubBuffer>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    }
    return g_copy;
}

} // namespace

bool CanCopyToScreen() {
    return copyFunction() != nullptr && glXGetCurrentDrawable() != 0;
}

bool CopyToScreen(const std::vector<sf::IntRect>& rects, unsigned height) {
    CopySubBuffer copy = copyFunction();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!copy || !drawable)
        return false;
    glFlush();
    for (const sf::IntRect& r : rects)
        if (r.width > 0 && r.height > 0)
            copy(g_display, drawable, r.left, static_cast<int>(height) - r.top - r.height, r.width, r.height);
    return true;
}

void WaitForScreen() {
    if (Display* display = glXGetCurrentDisplay())
        XSync(display, False);
}

bool WaitForConnections(int other, int milliseconds) {
    Display* display = glXGetCurrentDisplay();
    pollfd fds[2];
    nfds_t count = 0;
    if (display) {
        // Events read from the socket already (while drawing) would not wake a poll.
        if (XEventsQueued(display, QueuedAlready) > 0)
            return true;
        XFlush(display);
        fds[count++] = {ConnectionNumber(display), POLLIN, 0};
    }
    if (other >= 0)
        fds[count++] = {other, POLLIN, 0};
    using std::chrono::steady_clock;
    const auto end = steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - steady_clock::now()).count();
        const int ready = poll(fds, count, static_cast<int>(std::max<long long>(left, 0)));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

void ForgetScreenCopy() {
    g_display = nullptr;
    g_copy = nullptr;
}

void AllowScreenCopy(bool allow) {
    g_allowed = allow;
}

} // namespace crv
