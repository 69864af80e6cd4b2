#pragma once
// Keyboard and mouse: reading on, finishing flowing text, the backlog's wheel, buttons and
// trackbars under the pointer, key and mouse triggers, and the editor's image placement. Nothing
// here runs script code in place: reading on and triggers are queued on the engine job queue.

#include <SFML/System/Vector2.hpp>
#include <SFML/Window/Event.hpp>

#include <string>

namespace crv {

/** Game mode: Space and Return finish flowing text or read on; other keys fire key triggers. */
void UpdateKeyboard(const sf::Event& event);
/** Game mode: clicks, the wheel and trackbar drags. */
void UpdateMouse(const sf::Event& event);
/** UpdateMouse while playing, the editor's image placement while editing. */
void DispatchMouse(const sf::Event& event);

/** How the pointer pass treats the button list. */
enum class PointerMode : int { Hover = 1, Click = 2 };
/** Walks the registry's button list with the pointer: hovering shows each button under the pointer
    as touched and the others as untouched (true when one was hovered); a click ("left.click" or
    "right.click") ends at the first button that reacts and returns its answer, or starts a trackbar
    drag. A button-selection or message-box wait is released by the click that answers it. */
bool PointerPass(PointerMode mode, const std::wstring& key);

/** Finishes the flowing text of the current text box. True when the text was flowing: after
    200 ms of flow the whole text shows, before that the input is swallowed. False (logged) when
    the current text box does not exist; false when it is not flowing. */
bool StopCurTextboxTextFlow();

/** The pointer position in scene coordinates. */
sf::Vector2f MousePosition();
/** Whether the left button is held down. */
bool LeftButtonHeld();
/** Keeps the pointer's position and left button as the window's events report them; events after
    which they may have changed unreported (entering, leaving, focus, a resize) make them unknown. */
void NotePointerEvent(const sf::Event& event);
/** The pointer may have moved against the window without an event of its own (the window or one of
    its parents moved, the window was re-created): the next question asks the X server. */
void ForgetPointer();
/** Runs the script line bound to a key (isMouse false) or mouse code, if any; false when there is
    none or a message box waits. An editor that plays drops (and does not run) a binding set on a
    line after the main script's current line. */
bool CheckTrigger(int code, bool isMouse);
/** Queues a job that lets the current parser read on to the end. */
void QueueReadOn();

} // namespace crv
