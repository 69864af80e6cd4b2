#pragma once
// A host's top-level X window for the editor's render view to live in. Xlib stays in the source
// file: its macros (None, Status, ...) would clash with SFML's names in every test.

namespace crvtest {

/** True when an X server answers on DISPLAY. */
bool XDisplayReachable();

class ParentWindow {
public:
    ParentWindow(unsigned width, unsigned height);
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    /** The window's X id, or 0 when there is no X server. */
    unsigned long id() const { return m_window; }

private:
    void* m_display = nullptr;
    unsigned long m_window = 0;
};

/** Resizes window (an X window id) through the X server, from a connection of its own, as a window
    manager or a host does; false when there is no X server. */
bool resizeWindow(unsigned long window, unsigned width, unsigned height);

} // namespace crvtest
