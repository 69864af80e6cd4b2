#pragma once
// What the lower layers may ask about the running novel: playing or editing, which line, which
// option word, and the parser stack as a save slot records and restores it. The answers come from
// the registry and the script engine, which sit above this layer; the wiring installs them when a
// novel state is created (engine/Seams.cpp, with the other seams). Until then every question has a
// neutral answer (editing, line 0, no word), so the lower layers work on their own in tests.
//
// playing() is the one answer to "are we playing?" for every layer: nothing else reads the
// game-mode flag of the novel state.

#include <cstdint>
#include <string>
#include <vector>

namespace crv {

/** Script kinds. */
enum ScriptType : std::uint8_t {
    SCRIPT_MAIN = 1,
    SCRIPT_CALLED = 2,
    SCRIPT_MSGBOX = 5,
};

} // namespace crv

namespace crv::seam {

/** One parser of the stack as a save slot keeps it: which script, where, and in what state. */
struct ParserRecord {
    std::wstring scriptname;
    int readlineno = 0;                    ///< the line last executed
    std::uint8_t scriptType = SCRIPT_MAIN; ///< ScriptType
    std::int8_t state = 0;                 ///< the parser state (script/Parser.hpp numbers them)
    bool parsingScenario = false;          ///< inside a text passage
    std::wstring text;                     ///< the script's text (restoring only)
};

/** Whether the log has a novel state to ask (NoState: queue formats as they are). */
enum class LogGate : std::uint8_t { NoState, Enabled, Disabled };

/** The answers; an empty entry keeps the neutral answer. */
struct Answers {
    bool (*playing)() = nullptr;             ///< game mode is on
    int (*gameStartLine)() = nullptr;        ///< main-script line at which play started
    bool (*hasScript)() = nullptr;           ///< a main script is loaded (the parser stack is not empty)
    int (*mainLine)() = nullptr;             ///< the main parser's current line
    void (*setMainLine)(int line) = nullptr; ///< moves the main parser's current line (editor rewind)
    int (*currentLine)() = nullptr;          ///< the current (top) parser's current line
    std::uint8_t (*currentScriptType)() = nullptr;           ///< the current parser's script kind
    std::wstring (*currentScriptName)() = nullptr;           ///< the current parser's script name
    std::wstring (*word)(const std::wstring& key) = nullptr; ///< the vocabulary's word for key
    LogGate (*logGate)() = nullptr; ///< whether messages are formatted, kept or dropped
    void (*settle)() = nullptr;     ///< one engine step without drawing or events: pending work is done
    std::vector<ParserRecord> (*parsers)() = nullptr; ///< the parser stack, main script first (no texts)
    /** Replaces the parser stack by parsers built from records (main script first, each with its
        text), each positioned after its line, in its state; false when there is nothing to build. */
    bool (*restoreParsers)(const std::vector<ParserRecord>& records) = nullptr;
};

/** Replaces every answer at once. */
void install(const Answers& answers);

bool playing();
int gameStartLine();
bool hasScript();
/** 0 when there is no parser. */
int mainLine();
/** Sets the main parser's current line; nothing when there is no parser. */
void setMainLine(int line);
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
/** The parser stack, main script first; empty when there is none. */
std::vector<ParserRecord> parsers();
/** Replaces the parser stack (see Answers::restoreParsers). False, with nothing changed, when records
    is empty or there is no script engine. */
bool restoreParsers(const std::vector<ParserRecord>& records);

} // namespace crv::seam
