#pragma once
// The commands that animate entities or change how they look: move, rotate, zoom, alpha, fadein,
// fadeout, the rule transitions, cameraReset, image and rgb. Each takes the line's tokens (token 0
// is the command word) after the vocabulary's token-count rule has matched; sync is set when the
// line was written as a synchronous command. Every change is recorded on the entities' states for
// the main parser's current line, so the editor can show the scene as of any line.
//
// Targets: one name, or several joined by a trailing comma on each but the last ("a, b"); the
// camera's type word names the camera. Durations are milliseconds; in the editor with the tween
// display off every duration is 0, so the editor shows end states at once. A negative duration is
// logged and read as 0.

#include <memory>
#include <string>
#include <vector>

namespace crv {

class NEntity;
using Tokens = std::vector<std::wstring>;

/** The targets named from token 1 on (nulls for unknown names) and their count in n. */
std::vector<std::shared_ptr<NEntity>> gatherTargets(const Tokens& tokens, std::size_t& n);

/** `move targets x y [ms]`: "+n"/"-n" move relative to where the entity is (or where a synchronous
    move of it will end), plain numbers place its unscaled top-left corner. Returns the duration a
    synchronous line waits for, or -1. */
int ExecuteMove(const Tokens& tokens, bool sync);
/** `rotate targets degrees [ms]` about the centre of each image. Returns the wait, or -1. */
int ExecuteRotate(const Tokens& tokens, bool sync);
/** `zoom targets percent% [ms]` about the centre of each image. Returns the wait, or -1. */
int ExecuteZoom(const Tokens& tokens, bool sync);
/** `alpha targets-or-type alpha [ms]`: fades from the current alpha. Returns the wait, or -1. */
int ExecuteAlpha(const Tokens& tokens, bool sync);
/** `fadein targets-or-type [ms]`: alpha 1 to 255 (the music: to its volume setting). The backlog's
    type word never reaches it: the dispatch opens the backlog view instead. Returns the wait, or -1. */
int ExecuteFadein(const Tokens& tokens, bool sync);
/** `fadeout targets-or-type [ms]`: alpha 255 to 0, then hidden (so removed while playing); the
    backlog's type word closes the backlog view instead. Returns the wait, or -1. */
int ExecuteFadeout(const Tokens& tokens, bool sync);
/** Game mode: `alphaFadein rule ms` / `alphaFadeout rule ms` requests a rule-image transition of the
    whole screen, which the frame loop draws. True when requested: the caller stops reading until
    the transition has finished. */
bool ExecuteAlphaFade(const Tokens& tokens, bool fadeIn);
/** `cameraReset`: the camera back to the identity transform from this line on. */
void ExecuteCameraReset(const Tokens& tokens);
/** `image name file`: a new picture for an image (cg or bg), keeping its place, turn, scale and
    colour. A missing file is logged and changes nothing. */
void ExecuteImage(const Tokens& tokens);
/** `rgb name r g b`: colours an entity, fully opaque; components are taken modulo 256. */
void ExecuteRGB(const Tokens& tokens);

} // namespace crv
