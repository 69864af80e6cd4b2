#pragma once
// The render window as a drawing surface: window modes, the draw pass and rule transitions.

#include <SFML/Graphics/Rect.hpp>

#include <cstdint>
#include <span>

namespace crv {

enum WindowMode : std::uint8_t { WINDOW_FULLSCREEN = 0, WINDOW_FRAMED = 1, WINDOW_FULLWINDOW = 2 };

/** Viewport that keeps a width x height novel's aspect on a desktop of dw x dh, centred. */
sf::FloatRect FullWindowViewport(float dw, float dh, float width, float height);

/** Rule-transition threshold after elapsed of duration ms; -1 when the step would be 0 (a duration
    under 255 ms), which finishes the transition at once. */
int TransitionThreshold(long long elapsed, long long duration);
/** Overlay alpha of a pixel whose mask red is m, at threshold. */
std::uint8_t TransitionAlpha(int m, int threshold, bool fadeIn);

/** What a draw pass is for: the screen, or a capture (crvSaveFrame) that leaves the frame in the
    back buffer and changes nothing on screen or in the novel. */
enum class FrameUse { Present, Capture };

/** Records the frame: the clear colour, the entities, the editor image and (unless a save
    screenshot renders) the transition overlay. It is drawn and presented only when it differs from
    the frame on screen or the window lost its pixels (exposed, mapped, resized, re-created); a save
    screenshot and a capture are drawn into the back buffer and never presented. */
void DrawPass(FrameUse use = FrameUse::Present);
/** Takes what the window system did to the window since the last call: a window exposed, mapped or
    re-created is painted again on the next frame; one that moved (or whose parent moved) has the
    pointer asked again. Runs every update, and before every presented frame; askServer reads what
    the X server sent meanwhile (a system call: once per update is enough). */
void NoteWindowChanges(bool askServer = true);
/** Sleeps until the X server sends the window's connection or the expose watch's something (input,
    exposure, a move), one of the host's descriptors hostFiles has something to read, or for
    milliseconds at most. Returns 1 for the X server (or events already queued), 2 for a host's
    descriptor, 0 when the time ran out, -1 when one of hostFiles is not open. */
int WaitForWindowEvents(int milliseconds, std::span<const int> hostFiles = {});
/** The render window is gone: nothing of it is watched or remembered. */
void ForgetWindowFrames();

} // namespace crv
