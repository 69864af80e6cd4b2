#pragma once
// The wiring's own calls: the frame loop, the window, pacing and the novel session. Only the
// wiring (engine/, host/) includes this header.

#include <chrono>
#include <string>

namespace crv {

// The frame loop (Services_Engine.cpp).

/** How long one step reads on in skip mode, line after line, before it lets the host have the
    thread again (events, the next frame). */
inline constexpr std::chrono::milliseconds kSkipBudget{10};

/** One engine step; render and handleEvents switch drawing and event handling on. */
void UpdateEngine(bool render, bool handleEvents);
/** Shuts the engine down; a second call only writes its notice. */
void CloseEngine();
/** Queues a job that executes one script line in trigger mode on the parser current now. */
void TriggerParseExec(const std::wstring& text);
/** The pacing rule: whether a frame may be drawn after `elapsedMs` of the counting window with
    `renderCount` frames drawn in it. */
bool PacingAllowsFrame(long long elapsedMs, int renderCount);
/** Frames that passed pacing since the engine started (the draw pass ran when drawing was on). */
long long PacedFrameCount();
/** The next step draws its frame even if the pacing would have it wait: an editor that has just
    handed over a line waits for that frame, and one frame interval is most of its budget. */
void PresentAtOnce();

/** How often a step is due while playing and nothing on screen moves: timers, waits, auto mode and
    the wait icon's blink are seen within this many milliseconds. */
inline constexpr int kStillStepMs = 15;
/** The same while editing: none of those run, and a still scene changes only through the host or
    the window (which wake the host's wait). The step that remains restarts a piece of music that
    ended while the editor lets music play. */
inline constexpr int kStillEditStepMs = 250;
/** The longest a flowing text alone lets the host sleep, however slowly its letters come. */
inline constexpr int kLongestFlowStepMs = 50;
/** Milliseconds until the next step has something to do, at most maxMilliseconds: 0 while reading
    on (skip mode, queued work, a render mode); the next paced frame while something moves or the
    last step changed something; the next letter while a text flows and nothing else moves;
    kStillStepMs otherwise (kStillEditStepMs while editing). A timer due sooner shortens it. */
int UpdateDelay(int maxMilliseconds);

// The window (Window.cpp).

/** Creates the application window or switches it: 0 Fullscreen, 1 Window, 2 FullWindow. */
void SetWindowMode(int mode, unsigned width, unsigned height);
/** Editor: resizes the render child window and resets the view. */
void SetEngineResolution(int width, int height);

// The seams (Seams.cpp).

/** Gives the lower layers their answers: the novel seam (base/NovelSeam.hpp), the text seam
    (text/TextSeam.hpp) and the ui seam (ui/UiSeam.hpp), all at once. */
void InstallSeams();

} // namespace crv
