#pragma once
// Tells when the X server wants a window painted again. SFML reports resizes and focus but not
// Expose, so a connection of the watch's own selects Expose and MapNotify on the window: what one
// X client selects never changes another client's selection or event queue, so SFML's handling of
// the same window stays as it is.

namespace crv {

class ExposeWatch {
public:
    ExposeWatch() = default;
    ~ExposeWatch();
    ExposeWatch(const ExposeWatch&) = delete;
    ExposeWatch& operator=(const ExposeWatch&) = delete;

    /** Watches window (an X window id; 0 stops watching and closes the watch's connection). A
        window that cannot be watched (no display, an id X refuses) is treated as never exposed. */
    void watch(unsigned long window);
    /** The window being watched, or 0. */
    unsigned long window() const { return m_window; }
    /** Whether the window was exposed or mapped since the last call. Never blocks. */
    bool takeExposed();

private:
    void* m_display = nullptr; // the watch's own connection, opened on first use
    unsigned long m_window = 0;
};

} // namespace crv
