#pragma once
// The shape every script command shares: the tokens of a line, the call a handler receives and the
// row a subsystem writes for each of its commands (word, token counts, handler, what its result
// means, the kinds of its arguments). Subsystems list their rows beside their handlers; the script
// engine joins the lists into its dispatch table and builds the vocabulary from them, and lint
// reads the same rows, so a command's layout is written once.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crv {

/** The words of a script line (token 0 is the command word). */
using Tokens = std::vector<std::wstring>;

/** Everything a command handler gets to see of the line it executes, and what it answers. */
struct CmdCall {
    /** Quotes joined, references expanded, the synchronous full stop removed. */
    Tokens& tokens;
    /** The line as written (text lines show it). */
    std::wstring_view line = {};
    /** The line began with a full stop (always set for commands whose result is AlwaysSync). */
    bool sync = false;

    /** The handler's answer, read as its row's CmdResult says. */
    int result = 0;
    /** The line stops the reader until the frame loop lets it go on (a rule transition). */
    bool stopReading = false;
};

/** A command handler. */
using CmdHandler = void (*)(CmdCall& call);

/** What the dispatcher does with a handler's result. */
enum class CmdResult : std::uint8_t {
    None,         ///< ignored
    Duration,     ///< milliseconds the line waits for when written with a leading full stop
    WaitDuration, ///< anything but -1 is a duration the line always waits for (wait)
    AlwaysSync,   ///< a duration the line always waits for (alphaFadein, alphaFadeout)
    Jump,         ///< non-zero: the line to continue from; ends the line at once
    OpensPassage, ///< the lines after it are text until a '~' (a text line)
};

/** What an argument names, for checks made before a novel runs (lint). */
enum class ArgKind : std::uint8_t {
    None,         ///< ends the list
    Image,        ///< count tokens from at, each a file in the images folder (the none word allowed)
    Font,         ///< a file in the fonts folder
    Numbers,      ///< count whole numbers from at (0: to the end of the line)
    Music,        ///< a file in the music folder
    Sound,        ///< a file in the sound-effect folder
    Voice,        ///< a file in the voice folder
    RepeatWord,   ///< nothing, or the repeat option word
    CreatesImage, ///< token at names an image the line writes, when the numbers before it are sound
    StoredLine,   ///< a script line from at to the end, run later (as a trigger runs it)
    TriggerKey,   ///< a key or mouse-button name
    WaitValue,    ///< a duration, or an option word that waits for input
    Text,         ///< text to the end of the line: quotes in it are not checked
    // Whole lines with a layout of their own:
    Background, ///< bg's file, which moves with the arguments before it
    ButtonLine, ///< button's images, position and action
    TimerLine,  ///< timer's interval, repeat word and stored line
    ScriptCall, ///< script file [bookmark [values...]]
    JumpTarget, ///< jump bookmark | jump file.txt [bookmark]
    Condition,  ///< if's comparison and its two targets
    Assignment, ///< var's operator and operands
};

/** One argument of a row: its kind, the token it starts at and how many tokens it takes. */
struct CmdArg {
    ArgKind kind = ArgKind::None;
    std::uint8_t at = 0;
    std::uint8_t count = 1;
};

/** One row per command. */
struct CmdRow {
    const wchar_t* word; ///< the built-in English word (Commands.xml may rename it); names the row
    int minTokens;       ///< -1: any count
    int maxTokens;       ///< 0: exactly minTokens; -1: no bound
    CmdHandler handler;  ///< null for a command that is never executed (bookmark: found by scanning)
    CmdResult result = CmdResult::None;
    CmdArg args[4] = {}; ///< what its arguments name, in order; the first None ends the list
    bool prefix = false; ///< the word starts the first token rather than being it (text lines)
    bool gameModeOnly = false;
};

/** A row for a command that reads its line as row's command does: row's counts, result and
    argument kinds under another word and handler, so the layout is written once. */
constexpr CmdRow RowLike(CmdRow row, const wchar_t* word, CmdHandler handler) {
    row.word = word;
    row.handler = handler;
    return row;
}

/** A subsystem's rows. */
using CmdRows = std::span<const CmdRow>;

} // namespace crv
