#pragma once
// The "C" locale for number conversions. The engine lives in its host's process, and hosts call
// setlocale (every Qt or GTK program does): with a decimal comma in force, strtod, printf and their
// wide forms would read "0.5" as 0 and write "0,5". Numbers in scripts, slots, settings files and
// the log mean the same whatever the host chose, so conversions either take this locale explicitly
// (the _l functions) or run inside a ScopedCLocale.

#include <locale.h>

namespace crv {

/** The "C" locale as an object, made on first use and kept for the life of the process. Null only
    when the C library cannot make it, in which case callers fall back to the process's locale. */
locale_t cLocale();

/** Puts the "C" locale in force for this thread while it lives and restores the thread's own
    afterwards (uselocale: the host's other threads and its own setting are untouched). */
class ScopedCLocale {
public:
    ScopedCLocale();
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

} // namespace crv
