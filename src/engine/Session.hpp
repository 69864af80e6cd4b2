#pragma once
// Everything one engine session keeps outside the novel states, in one place: CloseEngine resets it,
// so a second CreateRenderWindow in the same process starts exactly as the first. (Process-wide
// state that outlives sessions on purpose: the log writer, the pools' and music's load methods, the
// crash handler, the novel seam's installed answers.)

#include "base/Clock.hpp"
#include "resources/ResourcePool.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Event.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace crv {

/** The wait auto mode counts its pause for: the parser, its line and the text box's latest text. */
struct AutoWait {
    const void* parser = nullptr;
    int line = -1;
    const void* box = nullptr;
    std::uint64_t pushes = 0;
    bool operator==(const AutoWait&) const = default;
};

/** The frame loop's counters and timers (Services_Engine.cpp). */
struct LoopState {
    bool windowStarted = false;
    SteadyClock::time_point windowStart{};
    int updateCount = 0;
    int renderCount = 0;
    bool inEvents = false;
    sf::Event lastEvent{};
    bool autoStarted = false;
    SteadyClock::time_point autoStart{};
    bool autoFired = false;
    AutoWait autoWait;
    long long pacedFrames = 0;
    // Whether the last step read on or handled window events: what it changed is drawn at the next
    // paced frame, so the host should not sleep longer than that.
    bool changed = false;
    bool frameAtOnce = false; // the next step draws whatever the pacing says (PresentAtOnce)
    // The window whose events were last asked for, and when (HandleEvents).
    unsigned long polledWindow = 0;
    SteadyClock::time_point lastPoll{};
};

/** The running rule transition (Window.cpp). Only the rule image's red channel is kept (a quarter
    of a copy of the picture), and the overlay's pixels are made in one buffer for the whole
    transition, not in a new picture per step. */
struct TransitionState {
    SteadyClock::time_point start{};
    std::vector<std::uint8_t> mask; // the rule image's red channel, row by row
    sf::Vector2u maskSize;
    std::vector<std::uint8_t> overlayPixels; // RGBA
    // The overlay of the current threshold is kept, so a frame in which the threshold did not move
    // draws the same texture and counts as unchanged.
    sf::Texture overlay;
    int overlayThreshold = -1;
    bool overlayFadeIn = false;
    sf::Color overlayColour;
};

/** The pointer as the window's events last placed it (Input.cpp). Asking the X server costs a round
    trip on every update; the window's own events say the same for free. Unknown after anything that
    can move the pointer against the window without a motion event: it is asked once then. */
struct PointerState {
    bool known = false;
    sf::Vector2i pixel;
    bool leftHeld = false;
};

struct SessionState {
    LoopState loop;
    PointerState pointer;
    TransitionState transition;
};

/** The current session's state. */
SessionState& Session();

/** Forgets everything the session learnt: the state above and the number check's last warning. */
void ResetSession();

} // namespace crv
