/*
 * Both clocks read from real sources unless pinned through atomic flags. timeGetTime is derived
 * from SteadyClock::now, so pinning or advancing the steady clock also moves it, unless
 * timeGetTime has its own pinned value.
 */
#include "base/Clock.hpp"

#include <atomic>

namespace crv {

namespace {
std::atomic<bool> g_pinned{false};
std::atomic<std::uint32_t> g_pinnedValue{0};
std::atomic<bool> g_steadyPinned{false};
std::atomic<SteadyClock::rep> g_steadyTicks{0};
} // namespace

SteadyClock::time_point SteadyClock::now() noexcept {
    if (g_steadyPinned.load(std::memory_order_acquire))
        return time_point(duration(g_steadyTicks.load(std::memory_order_acquire)));
    return std::chrono::steady_clock::now();
}

void pinSteadyClock(std::optional<SteadyClock::time_point> at) {
    if (at)
        g_steadyTicks.store(at->time_since_epoch().count(), std::memory_order_release);
    // The ticks are stored before the flag is released, so a reader that sees the flag set also
    // sees the new time point.
    g_steadyPinned.store(at.has_value(), std::memory_order_release);
}

void advanceSteadyClock(SteadyClock::duration by) {
    if (!g_steadyPinned.load(std::memory_order_acquire))
        pinSteadyClock(SteadyClock::now());
    g_steadyTicks.fetch_add(by.count(), std::memory_order_acq_rel);
}

std::uint32_t timeGetTime() {
    if (g_pinned.load(std::memory_order_relaxed))
        return g_pinnedValue.load(std::memory_order_relaxed);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch());
    // Keeping only the low 32 bits wraps the value about every 49.7 days, since 2^32 ms is that
    // long.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.count()));
}

void setTimeGetTimeOverride(std::optional<std::uint32_t> milliseconds) {
    g_pinnedValue.store(milliseconds.value_or(0), std::memory_order_relaxed);
    g_pinned.store(milliseconds.has_value(), std::memory_order_relaxed);
}

} // namespace crv
