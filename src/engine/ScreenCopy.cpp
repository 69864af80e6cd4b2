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

// The current context's display and drawable as asked for a window. GLX's dispatcher makes a system
// call (its fork check) on every question, and a flowing text presents fifty frames a second: the
// answer is kept until the window changes.
struct Current {
    unsigned long window = 0;
    Display* display = nullptr;
    GLXDrawable drawable = 0;
};
Current g_current;

const Current& current(unsigned long window) {
    if (window == 0 || window != g_current.window)
        g_current = {window, glXGetCurrentDisplay(), glXGetCurrentDrawable()};
    return g_current;
}

CopySubBuffer copyFunction(Display* display) {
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

bool CanCopyToScreen(unsigned long window) {
    const Current& now = current(window);
    return copyFunction(now.display) != nullptr && now.drawable != 0;
}

bool CopyToScreen(unsigned long window, const std::vector<sf::IntRect>& rects, unsigned height) {
    const Current& now = current(window);
    CopySubBuffer copy = copyFunction(now.display);
    if (!copy || !now.drawable)
        return false;
    glFlush();
    for (const sf::IntRect& r : rects)
        if (r.width > 0 && r.height > 0)
            copy(now.display, now.drawable, r.left, static_cast<int>(height) - r.top - r.height, r.width,
                 r.height);
    return true;
}

void WaitForScreen() {
    if (Display* display = glXGetCurrentDisplay())
        XSync(display, False);
}

int WaitForConnections(std::span<const int> others, int milliseconds) {
    // Every window of the process shares one display connection: the one of the window presented
    // last, asked of GLX only when none was.
    Display* display = g_current.display ? g_current.display : glXGetCurrentDisplay();
    constexpr std::size_t kMost = 16;
    if (others.size() > kMost - 1)
        return -1;
    pollfd fds[kMost];
    nfds_t count = 0;
    if (display) {
        // Events read from the socket already (while drawing) would not wake a poll.
        if (XEventsQueued(display, QueuedAlready) > 0)
            return 1;
        XFlush(display);
        fds[count++] = {ConnectionNumber(display), POLLIN, 0};
    }
    const nfds_t first = count;
    for (int fd : others)
        fds[count++] = {fd, POLLIN, 0};
    using std::chrono::steady_clock;
    const auto end = steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - steady_clock::now()).count();
        const int ready = poll(fds, count, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return 0;
        for (nfds_t i = first; i < count; ++i)
            if (fds[i].revents & POLLNVAL)
                return -1;
        if (first == 1 && fds[0].revents)
            return 1;
        for (nfds_t i = first; i < count; ++i)
            if (fds[i].revents)
                return 2 + static_cast<int>(i - first);
        return 0;
    }
}

bool WindowEventsPending() {
    Display* display = g_current.display ? g_current.display : glXGetCurrentDisplay();
    return !display || XEventsQueued(display, QueuedAfterFlush) > 0;
}

void ForgetScreenCopy() {
    g_current = {};
    g_display = nullptr;
    g_copy = nullptr;
}

void AllowScreenCopy(bool allow) {
    g_allowed = allow;
}

} // namespace crv
