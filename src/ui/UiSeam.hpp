#pragma once
// What buttons and trackbars ask of the engine above them: run a script line as a trigger, open a
// message box, make the reader wait for it, draw a frame, switch the window mode, save or load a
// slot, and the word of a command. The wiring installs the answers; until then each request is
// logged and does nothing (tests of the entities alone).

#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Vector2.hpp>

#include <functional>
#include <string>
#include <vector>

namespace crv::uiseam {

struct Hooks {
    /** Makes words the current parser's tokens of its current line and executes text there as a
        trigger (runs inside a job of the engine job queue). */
    std::function<void(const std::vector<std::wstring>& words, const std::wstring& text)> runLine;
    /** Opens the message box of kind through the novel's message-box script. */
    std::function<void(const std::wstring& kind)> askMessageBox;
    /** The current parser waits for a message-box answer. The result lets that parser go on again
        (if it still waits), for an action that ends up not replacing the play-through after all. */
    std::function<std::function<void()>()> waitForMessageBox;
    /** One engine update with drawing and without events (screenshots). */
    std::function<void()> drawFrame;
    /** Switches the application window to mode (0 Fullscreen, 1 Window, 2 FullWindow). */
    std::function<void(int mode)> setWindowMode;
    /** Saves the play-through and picture into the slot whose path without extension is base, both
        or neither. */
    std::function<bool(const std::wstring& base, const sf::Image& picture)> saveSlot;
    /** Makes the slot whose path without extension is base whole after an interrupted save. */
    std::function<void(const std::wstring& base)> settleSlot;
    /** Restores the play-through from the slot whose path without extension is base. */
    std::function<bool(const std::wstring& base)> loadSlot;
    /** The pointer's position in scene coordinates. */
    std::function<sf::Vector2f()> pointer;
    /** The current word of the command whose built-in word is builtIn, or empty. */
    std::function<std::wstring(const std::wstring& builtIn)> commandWord;
};

/** Replaces every hook at once. */
void install(Hooks hooks);
/** The installed hooks (empty entries where none is installed). */
const Hooks& hooks();

} // namespace crv::uiseam
