#pragma once
// Real input for tests: the X test extension moves the pointer, presses mouse buttons, turns the
// wheel and presses keys through the X server, as a user does, into one of the engine's windows.
// Every call waits until the server has taken the event; the engine still has to pump its window
// to see it, which pumpUntil does with a bound on engine steps instead of a sleep.
// (Xlib stays out of this header: its macros clash with SFML's names.)

#include <string>
#include <vector>

struct _XDisplay;

namespace crvtest {

class XInput {
public:
    /** Opens a connection of its own; ok() tells whether the server has the test extension. */
    XInput();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ok() const { return m_ok; }
    _XDisplay* display() const { return m_display; }

    /** The window later positions are relative to and keys go to (an X window id). */
    void target(unsigned long window) { m_window = window; }

    /** Moves the pointer to (x, y) of the target window. */
    void moveTo(int x, int y);
    /** Presses or releases a mouse button: 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down. */
    void button(unsigned button, bool down);
    /** Presses and releases a mouse button. */
    void click(unsigned which) {
        button(which, true);
        button(which, false);
    }
    /** One notch of the wheel, up or down. */
    void wheel(bool up) { click(up ? 4u : 5u); }
    /** Presses and releases a key named as X names its symbols ("space", "Return", "Control_L", "a");
        the target window gets the focus first. */
    void key(const std::string& name);
    /** Asks the target window to close, as a window manager's close button does. */
    void close();

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    bool m_ok = false;
};

/** What the X server shows of window (an X window id): width x height pixels as 0xRRGGBB, row by
    row; empty when it cannot be read. (The engine's frames travel on its own connection: see
    crv::WaitForScreen.) */
std::vector<unsigned> screenPixels(unsigned long window, unsigned width, unsigned height);

/** Maps window (an X window id) and every window it lies in, so the X server shows it. */
void showWindow(unsigned long window);

/** A window of the X server laid over another one (an X window id) and raised, covering it, until
    the object goes: then the window below is exposed again. */
class Cover {
public:
    explicit Cover(unsigned long window);
    ~Cover();
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_cover = 0;
};

/** Calls pump until done() holds, at most bound times; whether it held. The bound counts engine
    steps, not time, so a slow machine only takes longer. */
template <typename Pump, typename Done> bool pumpUntil(Pump&& pump, Done&& done, int bound = 500) {
    for (int i = 0; i < bound; ++i) {
        if (done())
            return true;
        pump();
    }
    return done();
}

} // namespace crvtest
