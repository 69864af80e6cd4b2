#pragma once
// The commands that animate entities or change how they look: move, rotate, zoom, alpha, fadein,
// fadeout, the rule transitions, cameraReset, image, rgb and clearRGB (the colour behind them all).
// Each takes the line's tokens (token 0 is the command word) after the vocabulary's token-count
// rule has matched; sync is set when the line was written as a synchronous command. Every change is
// recorded on the entities' states (or the clear colour's history) for the main parser's current
// line, so the editor can show the scene as of any line. The timed ones answer the duration a
// synchronous line waits for, or -1.
//
// Targets: one name, or several joined by a trailing comma on each but the last ("a, b"); the
// camera's type word names the camera. Durations are milliseconds; in the editor with the tween
// display off every duration is 0, so the editor shows end states at once. A negative duration is
// logged and read as 0.

#include "base/CmdCall.hpp"

#include <memory>
#include <string>
#include <vector>

namespace crv {

class NEntity;

/** The rows of motion/'s commands (fadein is text/'s: it may open the backlog). */
CmdRows MotionCommands();

/** The targets named from token 1 on (nulls for unknown names) and their count in n. */
std::vector<std::shared_ptr<NEntity>> gatherTargets(const Tokens& tokens, std::size_t& n);

/** `move targets x y [ms]`: "+n"/"-n" move relative to where the entity is (or where a synchronous
    move of it will end), plain numbers place its unscaled top-left corner. Answers the duration a
    synchronous line waits for, or -1. */
void ExecuteMove(CmdCall& call);
/** `rotate targets degrees [ms]` about the centre of each image. Answers the wait, or -1. */
void ExecuteRotate(CmdCall& call);
/** `zoom targets percent% [ms]` about the centre of each image. Answers the wait, or -1. */
void ExecuteZoom(CmdCall& call);
/** `alpha targets-or-type alpha [ms]`: fades from the current alpha. Answers the wait, or -1. */
void ExecuteAlpha(CmdCall& call);
/** `fadein targets-or-type [ms]`: alpha 1 to 255 (the music: to its volume setting). The backlog's
    type word never reaches it: text/'s row opens the backlog view instead. Answers the wait, or -1. */
void ExecuteFadein(CmdCall& call);
/** `fadeout targets-or-type [ms]`: alpha 255 to 0, then hidden (so removed while playing); the
    backlog's type word closes the backlog view instead. Answers the wait, or -1. */
void ExecuteFadeout(CmdCall& call);
/** Game mode: `alphaFadein rule ms` / `alphaFadeout rule ms` requests a rule-image transition of the
    whole screen, which the frame loop draws. When requested, reading stops until the transition has
    finished. */
void ExecuteAlphaFadein(CmdCall& call);
void ExecuteAlphaFadeout(CmdCall& call);
/** `cameraReset`: the camera back to the identity transform from this line on. */
void ExecuteCameraReset(CmdCall& call);
/** `image name file`: a new picture for an image (cg or bg), keeping its place, turn, scale and
    colour. A missing file is logged and changes nothing. */
void ExecuteImage(CmdCall& call);
/** `rgb name r g b`: colours an entity, fully opaque; components are taken modulo 256. */
void ExecuteRGB(CmdCall& call);
/** `clearRGB r g b`: the colour drawn behind every entity from this line on (low 8 bits of each
    value). A value that is not a whole number in range is logged and changes nothing. */
void ExecuteClearRGB(CmdCall& call);

} // namespace crv
