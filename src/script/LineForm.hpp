#pragma once
// How the tokenizer reads one script line, apart from running it: the text-passage, tilde,
// comment, quote and full-stop rules. Parser::ParseTokens runs every line through it, and tools
// that check scripts read lines with the same rules.

#include "base/NHelper.hpp"

#include <cstdint>
#include <string>

namespace crv {

/** One line as the tokenizer reads it. */
struct sLineForm {
    enum Kind : std::uint8_t {
        Empty,   ///< nothing to run (no tokens, a lone full stop, a too short passage line)
        Comment, ///< a comment line outside a text passage
        Text,    ///< text shown in the current box: a passage line or the continuation of one
        Command, ///< a command line: tokens go to the dispatch table
    };
    Kind kind = Empty;
    bool leavesPassage = false; ///< the line began with '~' (not in trigger mode): the passage ends
    bool newText = false;       ///< Text: starts new text (") rather than continuing it (-")
    bool sync = false;          ///< Command: written with a leading full stop
    std::wstring line;          ///< the line as its handler sees it (comment cut, -" put before text)
    Tokens tokens;              ///< the tokens; for a command quotes joined, references expanded
};

/** Reads line (split into words) as the tokenizer does. inPassage is the text-passage flag before
    the line; trigger is true for stored lines run by buttons, triggers and timers. Never throws
    beyond what string handling can. */
sLineForm ReadLineForm(std::wstring line, Tokens words, bool inPassage, bool trigger);

} // namespace crv
