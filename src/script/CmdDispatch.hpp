#pragma once
// The dispatch table of script commands: every subsystem's rows (base/CmdCall.hpp) joined in the
// order the dispatcher tries them. The vocabulary is built from the same rows, so a command's word,
// counts, handler, result and argument kinds are written once, beside its handler.

#include "base/CmdCall.hpp"

#include <string>
#include <vector>

namespace crv {

/** The rows in dispatch order (every built-in word once): the first row whose command matches the
    line runs. Mutable so that tests can put a probe into a row. */
std::vector<CmdRow>& CommandTable();

/** The row of the built-in word, or null. */
CmdRow* FindRow(const std::wstring& builtIn);

class NovelCommands;
/** The first row of the table with a handler whose command matches tokens (word and count rule), or
    null: what the dispatcher would run for a command line with these tokens. */
const CmdRow* FindCommand(const NovelCommands& vocabulary, const Tokens& tokens);

/** Joins quoted words into one token each and, with expand, expands variable references in every
    word. */
Tokens JoinQuotedTokens(const Tokens& words, bool expand = true);

} // namespace crv
