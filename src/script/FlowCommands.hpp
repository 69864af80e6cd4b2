#pragma once
// Commands that steer reading rather than the scene: waits, called scripts, jumps, key triggers,
// timers, message boxes and the end of the game. Most act only while playing.

#include "base/CmdCall.hpp"
#include "base/NHelper.hpp"

#include <string>

namespace crv {

namespace CmdHandlers {

/** The rows of the flow commands (and bookmark, which is never run). */
CmdRows FlowCommands();

/** wait [ms | buttonSelect | msgboxSelect]: answers a duration in ms, or -1 (the parser waits for
    input or a choice). Editing: -1 and nothing else. */
void ExecuteWait(CmdCall& call);
/** tokens: script file [bookmark [values...]]: pushes and runs a called script (kind 2) or a
    message-box script (kind 5). True when the script was started; a missing file or bookmark, or a
    stack already holding kMaxParsers parsers, changes nothing (logged) and gives false. */
bool StartScript(const Tokens& tokens, std::uint8_t scriptType);
/** `script file [bookmark [values...]]`: StartScript as a called script. */
void ExecuteScript(CmdCall& call);
/** jump bookmark | jump file.txt [bookmark]: answers the line to continue from, or 0. Editing: 0. */
void ExecuteJump(CmdCall& call);
/** keyTrigger key words...: binds a script line to a key or mouse name. */
void ExecuteKeyTrigger(CmdCall& call);
/** dialog message words...: queues a user-defined message box whose confirmation runs the words. */
void ExecuteDialog(CmdCall& call);
/** Opens a message box of a kind ("Msg_endGame", "Msg_userDefined", ...) by running the novel's
    message-box script. When that script cannot be started (no such file, unreadable, no room on
    the parser stack) nothing can ask: the end-game box is then confirmed at once, so closing the
    window still ends the game. */
void ExecuteMessageBox(const std::wstring& kind);
/** Whether a message box asks now (its script is the current one); another question is refused
    (logged) before it stores anything. */
bool MessageBoxOpen();
/** timer name ms [repeat] words...: starts a timer (game mode). */
void ExecuteTimer(CmdCall& call);
/** timerEnd name: removes every timer of that name (game mode). */
void ExecuteTimerEnd(CmdCall& call);
/** endGame: ends the game in application mode; ignored (logged) in the editor. */
void ExecuteEndGame(CmdCall& call);

} // namespace CmdHandlers

} // namespace crv
