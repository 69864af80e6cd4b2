#pragma once
// Presenting part of a frame: the driver copies rectangles of the back buffer to the window
// (GLX_MESA_copy_sub_buffer), and the back buffer keeps the whole frame for the next one.

#include <SFML/Graphics/Rect.hpp>

#include <span>
#include <vector>

namespace crv {

/** Whether the current drawing context, the one of window (its X handle), can copy parts of its back
    buffer to the window. What the context draws on is asked once per window (0: every time). */
bool CanCopyToScreen(unsigned long window);
/** Copies the rectangles (window pixels, top-left origin) of the current context's back buffer to
    its window of the given height; false if the driver cannot. */
bool CopyToScreen(unsigned long window, const std::vector<sf::IntRect>& rects, unsigned height);
/** Waits until the X server has taken every frame the current context sent (tests reading the
    screen). */
void WaitForScreen();

/** Sleeps until the X connection of the window presented last (else of the current GL context: the
    one the window's events arrive on) or one of the descriptors others (negative ones are skipped) has
    something to read, or for milliseconds at most. Returns 1 for the connection (or events waiting in
    its queue already), 2 + i for others[i] (the first that is ready), 0 when the time ran out, -1 when
    one of others is not an open descriptor. */
int WaitForConnections(std::span<const int> others, int milliseconds);
/** Whether the display connection of WaitForConnections has events queued or readable now (true
    when there is no connection to ask). */
bool WindowEventsPending();
/** Forgets what the driver offered and the window's display and drawable (the window and its display
    connection are gone). */
void ForgetScreenCopy();
/** Tests: false makes CanCopyToScreen answer false, so every frame is swapped whole. */
void AllowScreenCopy(bool allow);

} // namespace crv
