#pragma once
// The sound commands: bgm, soundEffect, voice and volume. Each takes the line's tokens (token 0 is
// the command word) after the vocabulary's token-count rule has matched; failures are logged and
// leave the scene as it was.

#include "base/CmdCall.hpp"
#include "scene/SlotKinds.hpp"

#include <string>

namespace crv {

/** The rows of audio/'s commands: bgm, soundEffect, voice, volume. */
CmdRows AudioCommands();

/** `bgm file [repeat]`: plays file from the music folder as the background music, looping with the
    repeat option word; any other third word is logged and ignored. The music starts at
    the next update; the same file already current is not reopened. */
void ExecuteMusic(CmdCall& call);
/** Game mode: `soundEffect name file [repeat]` plays file from the sound-effect folder once (or
    looping) as the sound entity name; a name that is playing is restarted with the new file. */
void ExecuteSoundEffect(CmdCall& call);
/** Game mode: `voice file` plays file from the voice folder once, at the voice volume. */
void ExecuteVoice(CmdCall& call);
/** `volume target n%`: target the bgm type word gives the music the fixed volume n from this line on;
    target the name of a playing sound (game mode) gives it volume n. A negative n reads as 0
    (logged); a malformed value does nothing. */
void ExecuteVolume(CmdCall& call);

/** How save slots keep the kinds audio/ owns: music (rebuilt), sound effects and voices (skipped). */
std::span<const SlotKind> AudioSlotKinds();

} // namespace crv
