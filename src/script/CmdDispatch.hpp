#pragma once
// The dispatch table of script commands: which handler runs for which vocabulary slot.
//
// A handler receives one CmdCall: the parser executing the line, the line's tokens (token 0 is the
// command word, quotes joined, references expanded, the synchronous full stop removed) and the
// line's text. It returns an int whose meaning the row's CmdResult gives: a duration in
// milliseconds for timed commands, the line to continue from for jumps, nothing otherwise.
// A command is one row of the table in Parser_Parse.cpp: slot, word, token counts, handler, result.

#include "base/NHelper.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace crv {

class Parser;

/** Everything a command handler gets to see of the line it executes. */
struct CmdCall {
    Parser& parser;
    Tokens& tokens;
    const std::wstring& line;
    bool sync = false; ///< the line began with a full stop (always set for the rule transitions)
};

/** A command handler; its result is read as the table row's CmdResult says. */
using CmdHandler = int (*)(CmdCall& call);

/** What a handler's result means for the dispatcher. */
enum class CmdResult : std::uint8_t {
    None,         ///< ignored
    Duration,     ///< milliseconds the line waits for when written with a leading full stop
    WaitDuration, ///< anything but -1 is a duration the line always waits for (wait)
    AlwaysSync,   ///< a duration the line always waits for (alphaFadein, alphaFadeout)
    Jump,         ///< non-zero: the line to continue from; ends the line at once
};

/** One row per command: its slot, its built-in word and token counts (the vocabulary is built from
    these), its handler and how the handler's result is used. */
struct CmdEntry {
    int slot;
    const wchar_t* word; ///< the built-in English word (Commands.xml may rename it)
    int minTokens;       ///< -1: any count
    int maxTokens;       ///< 0: exactly minTokens; -1: no bound
    bool prefix;         ///< the word starts the first token rather than being it (text lines)
    CmdHandler handler;  ///< null for a command that is never executed (bookmark: found by scanning)
    CmdResult result;
    bool gameModeOnly;
};

/** The table in dispatch order (every slot once): the first row whose command matches the line
    runs. Mutable so that tests can put a probe into a row. */
std::vector<CmdEntry>& CommandTable();

class NovelCommands;
/** The first row of the table with a handler whose command matches tokens (word and count rule), or
    null: what the dispatcher would run for a command line with these tokens. */
const CmdEntry* FindCommand(const NovelCommands& vocabulary, const Tokens& tokens);

/** The fifteen arguments a text line hands to the text-area builder ("text", name, x, y, layer,
    width, height, font, size, speed, style, shadow, colour, vertical, text); inCamera is false when
    the noCamera option word stands before the text. tokens must have at least 8 entries. */
std::vector<std::wstring> BuildTextArguments(const Tokens& tokens, bool& inCamera);

/** Joins quoted words into one token each and, with expand, expands variable references in every
    word. */
Tokens JoinQuotedTokens(const Tokens& words, bool expand = true);

} // namespace crv
