#pragma once
// What buttons and trackbars ask of the engine above them: run a script line as a trigger, open a
// message box, make the reader wait for it, draw a frame, switch the window mode, save, load or
// delete a slot, the pointer, and the word of a command. The wiring installs the answers
// (engine/Seams.cpp); until then every request has a neutral answer (nothing happens, nothing is
// saved, no pointer, the built-in word), so the entities work alone in tests.

#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Vector2.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace crv::uiseam {

/** The answers; an empty entry keeps the neutral answer. */
struct Hooks {
    /** Makes words the current parser's tokens of its current line and executes text there as a
        trigger (runs inside a job of the engine job queue). */
    void (*runLine)(const std::vector<std::wstring>& words, const std::wstring& text) = nullptr;
    /** Opens the message box of kind through the novel's message-box script. */
    void (*askMessageBox)(const std::wstring& kind) = nullptr;
    /** The current parser waits for a message-box answer. The result lets that parser go on again
        (if it still waits), for an action that ends up not replacing the play-through after all. */
    std::function<void()> (*waitForMessageBox)() = nullptr;
    /** One engine update with drawing and without events (screenshots). */
    void (*drawFrame)() = nullptr;
    /** Switches the application window to mode (0 Fullscreen, 1 Window, 2 FullWindow). */
    void (*setWindowMode)(int mode) = nullptr;
    /** Saves the play-through and picture into the slot whose path without extension is base, both
        or neither. */
    bool (*saveSlot)(const std::wstring& base, const sf::Image& picture) = nullptr;
    /** Makes the slot whose path without extension is base whole after an interrupted save. */
    void (*settleSlot)(const std::wstring& base) = nullptr;
    /** Restores the play-through from the slot whose path without extension is base. */
    bool (*loadSlot)(const std::wstring& base) = nullptr;
    /** Removes the slot whose path without extension is base (picture and file). */
    bool (*deleteSlot)(const std::wstring& base) = nullptr;
    /** The pointer's position in scene coordinates. */
    sf::Vector2f (*pointer)() = nullptr;
    /** The current word of the command whose built-in word is builtIn, or empty. */
    std::wstring (*commandWord)(const std::wstring& builtIn) = nullptr;
};

/** Replaces every answer at once. */
void install(const Hooks& hooks);

void runLine(const std::vector<std::wstring>& words, const std::wstring& text);
void askMessageBox(const std::wstring& kind);
/** Empty when nothing waits (no script engine). */
std::function<void()> waitForMessageBox();
void drawFrame();
void setWindowMode(int mode);
/** False when nothing is installed. */
bool saveSlot(const std::wstring& base, const sf::Image& picture);
/** Nothing when nothing is installed. */
void settleSlot(const std::wstring& base);
/** False when nothing is installed. */
bool loadSlot(const std::wstring& base);
/** False when nothing is installed. */
bool deleteSlot(const std::wstring& base);
/** Empty when nothing is installed. */
std::optional<sf::Vector2f> pointer();
/** builtIn itself when nothing is installed. */
std::wstring commandWord(const std::wstring& builtIn);

} // namespace crv::uiseam
