#pragma once
// The text commands: creating and configuring text boxes, and the text lines that show script text.
// Each takes the line's tokens (token 0 is the command word) after the vocabulary's token-count rule
// has matched; failures are logged and leave the scene as it was.

#include "base/CmdCall.hpp"
#include "scene/SlotKinds.hpp"

#include <string>
#include <vector>

namespace crv {

/** The rows of text/'s commands: text lines, text boxes and their properties, free texts, the
    backlog, and fadein (which opens the backlog when aimed at it). */
CmdRows TextCommands();

/** `textbox name x y layer width height font size [noCamera]`: creates a text box, or moves,
    resizes and shows an existing one again (its layer stays). */
void ExecuteTextarea(CmdCall& call);
/** The fifteen arguments of a free text ("text", name, x, y, layer, width, height, font, size,
    speed, style, shadow, colour, vertical, text); the `text` command and save loading build them. */
void InitTextarea(const Tokens& tokens, bool inCamera);
/** `useTextbox name`: text lines go to that box (none when it is not a text box). */
void ExecuteUseTextbox(CmdCall& call);

// Properties of the current text box, each recorded in a new state for the line.
void ExecuteTextFont(CmdCall& call);
void ExecuteTextSize(CmdCall& call);
void ExecuteTextColour(CmdCall& call);
void ExecuteTextSpeed(CmdCall& call);
void ExecuteTextBold(CmdCall& call);
/** `textItalic true|false`: slanted letters from this line on (any other word: upright). */
void ExecuteTextItalic(CmdCall& call);
void ExecuteTextShadow(CmdCall& call);
void ExecuteTextboxSkin(CmdCall& call);
void ExecuteTextWaitIcon(CmdCall& call);
void ExecuteTextWordWrap(CmdCall& call);
void ExecuteTextDir(CmdCall& call);

/** `textAutoWait on|off`: whether every text line waits for the reader. */
void ExecuteTextAutoWait(CmdCall& call);
/** `textProgress n` (game mode): switches progress mode n (1 auto, 2 skip) on, or off again. */
void ExecuteTextProgress(CmdCall& call);

/** A text line: text begins with its prefix (a double quote for new text, a hyphen and a double
    quote for continued text). Shows it in the current box, records it in the backlog and, while
    playing, makes the script wait for the reader when the line asks for it. */
void ShowTextLine(const std::wstring& text, bool newLine);
/** The text line commands: new text ("), continued text (-"), and a stored text line run from a
    trigger (the line starts with "~" and then a text line). */
void ExecuteNewLine(CmdCall& call);
void ExecuteContinuedLine(CmdCall& call);
void ExecuteTildeLine(CmdCall& call);

/** The fifteen arguments a `text` line hands to InitTextarea ("text", name, x, y, layer, width,
    height, font, size, speed, style, shadow, colour, vertical, text); inCamera is false when the
    noCamera option word stands before the text. tokens must have at least 8 entries. */
std::vector<std::wstring> BuildTextArguments(const Tokens& tokens, bool& inCamera);
/** `text name x y layer font size [noCamera] 'words...'`: a free text box showing words. */
void ExecuteText(CmdCall& call);
/** `fadein`: aimed at the backlog's type word it opens the backlog (ExecuteDisplayBacklog), else
    it fades its targets in (motion/'s ExecuteFadein). */
void ExecuteFadeinOrBacklog(CmdCall& call);

/** `backlogConfig name`: the text box the backlog writes into. */
void ExecuteBacklogConfig(CmdCall& call);
/** `backlogReset` (game mode): empties the backlog. */
void ExecuteBacklogReset(CmdCall& call);
/** `fadein` aimed at the backlog's type word: opens the backlog at the newest line, or moves it one
    line back when it is open (as a notch of the wheel up does). */
void ExecuteDisplayBacklog();

/** How save slots keep the kinds text/ owns: text boxes (rebuilt), the backlog (apart). */
std::span<const SlotKind> TextSlotKinds();

} // namespace crv
