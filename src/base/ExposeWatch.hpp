#pragma once
// Tells when the X server wants a window painted again, and when the window moved on the screen.
// SFML reports resizes and focus but neither Expose nor moves, so a connection of the watch's own
// selects Expose and the structure events on the window and on each of its parents (a view inside a
// host's window moves with that window): what one X client selects never changes another client's
// selection or event queue, so SFML's handling of the same windows stays as it is.

#include <vector>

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
    /** Reads what the X server sent the watch's connection since the last call. Never blocks; one
        call per engine step is enough (each costs a system call). */
    void poll();
    /** Whether the window was exposed or mapped since the last call (as of the last poll). */
    bool takeExposed();
    /** Whether the window or one of its parents was moved, resized, restacked or reparented since
        the last call (as of the last poll). */
    bool takeMoved();
    /** The file descriptor of the watch's connection, or -1: readable when the X server has sent
        something, so a host's wait can include it. */
    int connection() const;
    /** Whether events read from the connection already wait in its queue (no system call). */
    bool queued() const;

private:
    /** Selects the structure events of every parent of the window up to the root. */
    void watchParents();

    void* m_display = nullptr; // the watch's own connection, opened on first use
    unsigned long m_window = 0;
    std::vector<unsigned long> m_parents;
    bool m_exposed = false;
    bool m_moved = false;
};

} // namespace crv
