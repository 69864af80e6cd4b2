#pragma once
// The editor's render view: an X11 child window of the host's window.

namespace crv {

/** Largest width or height of a window the engine creates. X carries sizes in 16 bits, but
    positions and drawing coordinates are signed 16-bit: beyond 32767 pixels part of a window could
    not be addressed, and an out-of-range size never reaches the server intact. */
inline constexpr int kMaxWindowSize = 32767;

/** Creates an unmapped child window of parent at (0, 0), width x height. Returns its id, or 0 if
    the parent is not a window or the display cannot be opened (X errors are caught, never fatal). */
unsigned long CreateChildWindow(unsigned long parent, int width, int height);
/** Whether an X display can be opened (DISPLAY names a server that answers). */
bool XDisplayAvailable();
/** Resizes the child window the engine created; false if there is none or X refuses. */
bool ResizeChildWindow(int width, int height);
/** Destroys the child window the engine created, if any. */
void DestroyChildWindow();

/** Who had the keyboard focus (an X window id, or X's None / PointerRoot) and where it reverts. */
struct sKeyboardFocus {
    unsigned long window = 0;
    int revertTo = 0;
};
/** The keyboard focus now (on the child window's connection; nothing without one). */
sKeyboardFocus CurrentKeyboardFocus();
/** Gives the keyboard back to focus if it moved since (errors caught: the window may be gone). */
void RestoreKeyboardFocus(const sKeyboardFocus& focus);

/** While alive, X errors of any connection in the process are counted and logged (debug.txt and
    the debug-output channel) instead of ending the process (Xlib's default); the previous handler
    comes back afterwards. Every export holds one, so a
    host that destroys its window under the engine's view does not take the process down. */
class XErrorTrap {
public:
    XErrorTrap();
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    void* m_previous;
    bool m_outermost;
};

} // namespace crv
