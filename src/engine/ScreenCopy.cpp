#include "engine/ScreenCopy.hpp"

#include <GL/glx.h>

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

void ForgetScreenCopy() {
    g_display = nullptr;
    g_copy = nullptr;
}

void AllowScreenCopy(bool allow) {
    g_allowed = allow;
}

} // namespace crv
