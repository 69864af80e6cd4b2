/*
 * Stores the installed script-engine hooks and answers through them: false, or nothing done,
 * wherever a hook is empty. Installing also hands the engine update to the layout as its breather.
 */
#include "text/TextSeam.hpp"

#include "text/TextLayout.hpp"

namespace crv::textseam {

namespace {
// Plain function pointers, constant-initialised like the other seams'.
constinit Hooks g_hooks{};
} // namespace

void install(const Hooks& hooks) {
    g_hooks = hooks;
    if (g_hooks.updateEngine)
        setLayoutBreather(g_hooks.updateEngine);
    else
        setLayoutBreather(nullptr);
}

bool readerRunning() {
    // Short-circuit: an empty hook gives false without being called.
    return g_hooks.readerRunning && g_hooks.readerRunning();
}
bool readerInSyncWait() {
    return g_hooks.readerInSyncWait && g_hooks.readerInSyncWait();
}
bool readerWaiting() {
    return g_hooks.readerWaiting && g_hooks.readerWaiting();
}
void waitForReader() {
    if (g_hooks.waitForReader)
        g_hooks.waitForReader();
}
void continueReading() {
    if (g_hooks.continueReading)
        g_hooks.continueReading();
}
} // namespace crv::textseam
