#pragma once
// The text commands: creating and configuring text boxes, and the text lines that show script text.
// Each takes the line's tokens (token 0 is the command word) after the vocabulary's token-count rule
// has matched; failures are logged and leave the scene as it was.

#include "scene/SlotKinds.hpp"

#include <string>
#include <vector>

namespace crv {

using Tokens = std::vector<std::wstring>;

/** `textbox name x y layer width height font size [noCamera]`: creates a text box, or moves,
    resizes and shows an existing one again (its layer stays). */
void ExecuteTextarea(Tokens& tokens);
/** The fifteen arguments of a free text ("text", name, x, y, layer, width, height, font, size,
    speed, style, shadow, colour, vertical, text); the `text` command and save loading build them. */
void InitTextarea(const Tokens& tokens, bool inCamera);
/** `useTextbox name`: text lines go to that box (none when it is not a text box). */
void ExecuteUseTextbox(Tokens& tokens);

// Properties of the current text box, each recorded in a new state for the line.
void ExecuteTextFont(Tokens& tokens);
void ExecuteTextSize(Tokens& tokens);
void ExecuteTextColour(Tokens& tokens);
void ExecuteTextSpeed(Tokens& tokens);
void ExecuteTextBold(Tokens& tokens);
void ExecuteTextShadow(Tokens& tokens);
void ExecuteTextboxSkin(Tokens& tokens);
void ExecuteTextWaitIcon(Tokens& tokens);
void ExecuteTextWordWrap(Tokens& tokens);
void ExecuteTextDir(Tokens& tokens);

/** `textAutoWait on|off`: whether every text line waits for the reader. */
void ExecuteTextAutoWait(Tokens& tokens);
/** `textProgress n` (game mode): switches progress mode n (1 auto, 2 skip) on, or off again. */
void ExecuteTextProgress(Tokens& tokens);

/** A text line: text begins with its prefix (a double quote for new text, a hyphen and a double
    quote for continued text). Shows it in the current box, records it in the backlog and, while
    playing, makes the script wait for the reader when the line asks for it. */
void ExecuteLine(const Tokens& tokens, const std::wstring& text, bool newLine);
/** A stored text line run from a trigger: the line starts with "~" and then a text line. */
void ExecuteTildeLine(const std::wstring& line);

/** `backlogConfig name`: the text box the backlog writes into. */
void ExecuteBacklogConfig(Tokens& tokens);
/** `backlogReset` (game mode): empties the backlog. */
void ExecuteBacklogReset(Tokens& tokens);
/** `fadein` aimed at the backlog's type word: opens the backlog at the newest line, or moves it one
    line back when it is open (as a notch of the wheel up does). */
void ExecuteDisplayBacklog();

/** How save slots keep the kinds text/ owns: text boxes (rebuilt), the backlog (apart). */
std::span<const SlotKind> TextSlotKinds();

} // namespace crv
