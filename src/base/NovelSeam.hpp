#pragma once
// What the lower layers may ask about the running novel: playing or editing, which line, which
// option word. The answers come from the registry and the script engine, which sit above this
// layer; the wiring installs them when a novel state is created. Until then every question has a
// neutral answer (editing, line 0, no word), so the lower layers work on their own in tests.

#include <cstdint>
#include <string>

namespace crv {

/** Script kinds. */
enum ScriptType : std::uint8_t {
    SCRIPT_MAIN = 1,
    SCRIPT_CALLED = 2,
    SCRIPT_MSGBOX = 5,
};

} // namespace crv

namespace crv::seam {

/** Whether the log has a novel state to ask (NoState: queue formats as they are). */
enum class LogGate : std::uint8_t { NoState, Enabled, Disabled };

/** The answers; an empty entry keeps the neutral answer. */
struct Answers {
    bool (*playing)() = nullptr;      ///< game mode is on
    int (*gameStartLine)() = nullptr; ///< main-script line at which play started
    bool (*hasScript)() = nullptr;    ///< a main script is loaded (the parser stack is not empty)
    int (*mainLine)() = nullptr;      ///< the main parser's current line
    int (*currentLine)() = nullptr;   ///< the current (top) parser's current line
    std::uint8_t (*currentScriptType)() = nullptr;           ///< the current parser's script kind
    std::wstring (*currentScriptName)() = nullptr;           ///< the current parser's script name
    std::wstring (*word)(const std::wstring& key) = nullptr; ///< the vocabulary's word for key
    LogGate (*logGate)() = nullptr; ///< whether messages are formatted, kept or dropped
    void (*settle)() = nullptr;     ///< one engine step without drawing or events: pending work is done
};

/** Replaces every answer at once. */
void install(const Answers& answers);

bool playing();
int gameStartLine();
bool hasScript();
/** 0 when there is no parser. */
int mainLine();
/** 0 when there is no parser. */
int currentLine();
/** 1 (main script) when there is no parser. */
std::uint8_t currentScriptType();
std::wstring currentScriptName();
/** Empty when the vocabulary has no such word or does not exist. */
std::wstring word(const std::wstring& key);
LogGate logGate();
/** Runs one engine step without drawing or events, so work queued so far is done (a command that
    reads positions first settles the scene). Nothing before the engine runs. */
void settle();

} // namespace crv::seam
