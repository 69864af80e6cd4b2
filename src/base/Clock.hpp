#pragma once
// The engine's two clocks: a steady clock for pacing, waits and text flow, and a wrapping
// millisecond clock for tweens. Tests may pin either: tween values are then exact, and frame pacing
// and waits move only when the test moves the steady clock on.

#include <chrono>
#include <cstdint>
#include <optional>

namespace crv {

/** The system's steady clock, unless a test has pinned it. Its time points are the system clock's. */
struct SteadyClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::steady_clock::time_point;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

/** Pins SteadyClock::now to a time point (tests); std::nullopt returns to the real clock. */
void pinSteadyClock(std::optional<SteadyClock::time_point> at);

/** Moves a pinned steady clock on; pins it at the current time first if it is running free. */
void advanceSteadyClock(SteadyClock::duration by);

/** Milliseconds of a monotonic clock as a wrapping 32-bit value (or the pinned value). */
std::uint32_t timeGetTime();

/** Pins timeGetTime to a value (tests); std::nullopt returns to the real clock. */
void setTimeGetTimeOverride(std::optional<std::uint32_t> milliseconds);

/** Whole milliseconds from a steady-clock point until now. */
inline long long millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

} // namespace crv
