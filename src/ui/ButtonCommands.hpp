#pragma once
// The commands that put buttons and trackbars on screen and configure them: button, sysButton,
// btnText, btnBasicRes, onBtnTouch, btnAliveRegion, trackbar. Each takes the line's tokens (token 0
// is the command word, never checked, so save slots can call them with tokens of their own) and
// records every change for the main parser's current line. None makes the script wait.

#include "base/CmdCall.hpp"
#include "scene/SlotKinds.hpp"
#include "ui/Button.hpp"

#include <memory>
#include <string>
#include <vector>

namespace crv {

/** The rows of ui/'s commands. */
CmdRows UiCommands();

/**
 * `button name [image1 [image2 [image3]]] x y layer [noCamera] [type word [argument]]`: creates the
 * button name (kind 8 when system, else 5), or re-configures the existing button of that name for
 * this line (full alpha, tweens dropped, visible; kind and layer stay). Images the line does not
 * name come from btnBasicRes. srcScriptName, when not empty, becomes the creating script (save
 * slots). Lines without a usable position, a type without its argument and images that cannot be
 * bound are logged and register nothing.
 */
void MakeButton(const Tokens& tokens, bool system, const std::wstring& srcScriptName);
/** `button ...` and `sysButton ...`: MakeButton from the line. */
void ExecuteButton(CmdCall& call);
void ExecuteSysButton(CmdCall& call);
/** Applies the type word at index i (save, load, delete, screen, msgvar, textProgress, a script
    line or none); false when the type's argument is missing or not a number. */
bool setButtonType(NButton& button, const Tokens& tokens, std::size_t i);
/** The button or system button registered in the button list under name, or null (logged). */
std::shared_ptr<NButton> getButtonWithName(const std::wstring& name);
/** `btnText name font size "text`: the button's caption, centred on its image. */
void ExecuteBtnText(CmdCall& call);
/** `btnBasicRes untouched touched clicked`: the images later button lines fall back on. */
void ExecuteButtonBasicRes(CmdCall& call);
/** `onBtnTouch name line`: the script line the button runs when the pointer arrives on it. */
void ExecuteOnBtnTouch(CmdCall& call);
/** `btnAliveRegion` (playing only): while the current script runs, only its own buttons react. */
void ExecuteBtnAliveRegion(CmdCall& call);
/** `trackbar name x y layer length setting knob-image`: a knob on the track x..x+length that edits a
    player setting kept in Config.xml. */
void ExecuteTrackbar(CmdCall& call);

/** How save slots keep the kinds ui/ owns: buttons and system buttons (rebuilt), trackbars (skipped). */
std::span<const SlotKind> UiSlotKinds();

} // namespace crv
