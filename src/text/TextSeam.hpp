#pragma once
// What the text subsystem asks the script engine beyond the novel seam: whether the reader is
// running or waiting, and to make it wait or go on. The wiring installs the answers
// (engine/Seams.cpp, with the other seams); until then the text behaves as if no script ran
// (nothing is running, nothing waits).

namespace crv::textseam {

/** The answers; an empty entry keeps the neutral answer. */
struct Hooks {
    bool (*readerRunning)() = nullptr;    ///< the current parser reads on in this frame (PARSE_CONT)
    bool (*readerInSyncWait)() = nullptr; ///< the current parser waits for a timed line (SYNC_EXEC)
    bool (*readerWaiting)() = nullptr;    ///< the current parser waits for the reader (PARSE_FIN)
    void (*waitForReader)() = nullptr;    ///< the current parser stops until the reader goes on
    void (*continueReading)() = nullptr;  ///< the current parser reads on (PARSE_CONT)
    void (*updateEngine)() = nullptr;     ///< one engine update with drawing, without events
};

/** Replaces every hook at once. */
void install(const Hooks& hooks);

bool readerRunning();
bool readerInSyncWait();
bool readerWaiting();
void waitForReader();
void continueReading();

} // namespace crv::textseam
