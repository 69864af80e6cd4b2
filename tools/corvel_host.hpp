#pragma once
// What the launcher's subcommands share as hosts of the engine: a display of their own when there
// is none, the novel's folder and main script, and small conversions.

#include <sys/types.h>

#include <string>

namespace corvel {

/** Parses a whole number in 1..INT_MAX; false for anything else. */
bool parsePositive(const char* text, long& value);

/** The -W/-H options: option 'W' sets width, 'H' height, from text; false with a message when
    text is not a whole number from 1 to CRV_MAX_WINDOW_SIZE. */
bool parseSize(const char* who, int option, const char* text, long& width, long& height);

/** UTF-8 to the engine's wide text; an invalid byte becomes U+FFFD. */
std::wstring widen(const std::string& text);

/** Decodes a script's bytes (up to a NUL) as strict UTF-8, as the engine reads scripts. False, with
    error saying where ("is not valid UTF-8 (line L, byte B)"), on the first invalid byte. */
bool decodeScript(const std::string& bytes, std::wstring& out, std::string& error);

/** Whether an X display can be opened (DISPLAY names a server that answers). */
bool displayAvailable();

/** Opening a window makes libX11 parse the locale's compose table (about 500 KB of text, 7-13 ms of
    the first screen) unless a parsed copy waits in a folder of the user's: points XCOMPOSECACHE
    (unless set) at $XDG_CACHE_HOME/corvel/compose or ~/.cache/corvel/compose, made with mode 0700.
    Nothing for root, whose copies libX11 keeps only in the system's folder. */
void useComposeCache();

/** path made absolute against the current directory (unchanged when already absolute or empty). */
std::string absolutePath(const std::string& path);

/**
 * A display for a headless run: when DISPLAY is unset (or always, when asked) it starts a private
 * Xvfb of at least width x height, says so on standard error and points DISPLAY at it. The server is stopped
 * when the program exits (the graphics library keeps its connection open until then). ok() is false (with a
 * message already written) when Xvfb is needed but missing or fails.
 */
class PrivateDisplay {
public:
    PrivateDisplay(const char* who, int width, int height, bool always = false);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return m_ok; }

private:
    bool m_ok = true;
    pid_t m_server = -1;
};

/**
 * The novel as a host opens it: changes into its folder, starts PhysFS with the folder and
 * Scripts.crvdat mounted, and reads Scripts/<script>. ok() is false with a message written when
 * the folder or the script cannot be opened.
 */
class NovelFolder {
public:
    NovelFolder(const char* who, const std::string& folder, const std::string& script, const char* argv0);
    ~NovelFolder();
    NovelFolder(const NovelFolder&) = delete;
    NovelFolder& operator=(const NovelFolder&) = delete;

    bool ok() const { return m_ok; }
    /** The main script's text, as wide text for the engine. */
    const std::wstring& text() const { return m_text; }

private:
    bool m_ok = false;
    bool m_physfs = false;
    std::wstring m_text;
};

} // namespace corvel
