/*
 * Forwards the UI's requests to hooks installed from outside. When a hook is unset, each request
 * does nothing or returns a neutral result: false for the slot operations, no pointer position, an
 * empty function for the message-box wait, and the built-in word unchanged.
 */
#include "ui/UiSeam.hpp"

namespace crv::uiseam {

namespace {
// Plain function pointers: constant-initialised, so a request during static start-up or shutdown
// is safe.
constinit Hooks g_hooks{};
} // namespace

// Copies the whole set, so a later call also clears any hook that the new set leaves unset.
void install(const Hooks& hooks) {
    g_hooks = hooks;
}

void runLine(const std::vector<std::wstring>& words, const std::wstring& text) {
    if (g_hooks.runLine)
        g_hooks.runLine(words, text);
}

void askMessageBox(const std::wstring& kind) {
    if (g_hooks.askMessageBox)
        g_hooks.askMessageBox(kind);
}

// Without a hook the result is an empty std::function; calling it throws std::bad_function_call.
std::function<void()> waitForMessageBox() {
    return g_hooks.waitForMessageBox ? g_hooks.waitForMessageBox() : std::function<void()>();
}

void drawFrame() {
    if (g_hooks.drawFrame)
        g_hooks.drawFrame();
}

void setWindowMode(int mode) {
    if (g_hooks.setWindowMode)
        g_hooks.setWindowMode(mode);
}

bool saveSlot(const std::wstring& base, const sf::Image& picture) {
    return g_hooks.saveSlot && g_hooks.saveSlot(base, picture);
}

void settleSlot(const std::wstring& base) {
    if (g_hooks.settleSlot)
        g_hooks.settleSlot(base);
}

bool loadSlot(const std::wstring& base) {
    return g_hooks.loadSlot && g_hooks.loadSlot(base);
}

bool deleteSlot(const std::wstring& base) {
    return g_hooks.deleteSlot && g_hooks.deleteSlot(base);
}

std::optional<sf::Vector2f> pointer() {
    if (!g_hooks.pointer)
        return std::nullopt;
    return g_hooks.pointer();
}

std::wstring commandWord(const std::wstring& builtIn) {
    return g_hooks.commandWord ? g_hooks.commandWord(builtIn) : builtIn;
}

} // namespace crv::uiseam
