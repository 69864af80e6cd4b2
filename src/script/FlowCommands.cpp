/*
 * Handlers for the flow commands, and the rows that bind them to their words. Each handler reads a
 * CmdCall's tokens and acts on the parser stack and system variables reached through Services;
 * wait and jump write their answer to call.result. StartScript pushes a new parser, runs it at
 * once and pops it again when it finished within the same line. ExecuteMessageBox, and the job
 * queued by ExecuteDialog, start the message-box script through it and do nothing while
 * MessageBoxOpen says a box already asks. Option words such as buttonSelect or repeat come from
 * the vocabulary, so Commands.xml can rename them.
 */
#include "script/FlowCommands.hpp"

#include "base/Paths.hpp"
#include "base/Log.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/PhysFsStream.hpp"
#include "script/NovelCommands.hpp"
#include "script/Parser.hpp"

#include <algorithm>

namespace crv::CmdHandlers {

namespace {

// Empty when there is no vocabulary; callers test for empty first, so an empty option word never
// matches a token.
std::wstring optionWord(const wchar_t* key) {
    return Services::pNCommands ? Services::pNCommands->getString(key) : std::wstring();
}

} // namespace

void ExecuteWait(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    // -1 is set first, so every early return (editing, a select word, a non-number, a number
    // beyond 32 bits, a missing argument) answers -1; only a number that fits replaces it.
    call.result = -1;
    if (!seam::playing())
        return;
    auto parser = Services::CurParser();
    // Only a two-token line is looked at; "wait" alone or with extra words falls through to
    // PARSE_FIN and answers -1.
    if (tokens.size() == 2) {
        const std::wstring buttonSelect = optionWord(L"CmdOptions_buttonSelect");
        const std::wstring msgboxSelect = optionWord(L"CmdOptions_msgboxSelect");
        if (!buttonSelect.empty() && tokens[1] == buttonSelect) {
            parser->setParserState(WAIT_BTNSEL);
            OutputDebugStringN(L"[ExecuteWait] WAIT for: %s \n", tokens[1].c_str());
            return;
        }
        if (!msgboxSelect.empty() && tokens[1] == msgboxSelect) {
            parser->setParserState(WAIT_MSGBOXSEL);
            OutputDebugStringN(L"[ExecuteWait] WAIT for: %s \n", tokens[1].c_str());
            return;
        }
        int milliseconds = 0;
        if (NHelper::isNumber(tokens[1], true)) {
            // A number that fits answers itself and leaves the parser state alone: "wait 1500"
            // answers 1500. One beyond 32 bits is logged and reaches PARSE_FIN instead.
            if (NHelper::toInt32(tokens[1], milliseconds))
                return void(call.result = milliseconds);
            OutputDebugStringN(
                L"WARNING. [ExecuteWait] duration:'%s' IS BEYOND 32 BITS. waiting for input instead \n",
                tokens[1].c_str());
        }
    }
    parser->setParserState(PARSE_FIN);
    return;
}

void ExecuteScript(CmdCall& call) {
    // The bool from StartScript is dropped, so a call that fails only shows in the log.
    StartScript(call.tokens, SCRIPT_CALLED);
}

bool StartScript(const Tokens& tokens, std::uint8_t scriptType) {
    // Without a file name or a parser stack, nothing is started and false is returned.
    if (tokens.size() < 2 || !Services::pNParser)
        return false;
    NParser& stack = *Services::NParser();
    // The cap counts every parser on the stack, the main one included; at the limit the file is
    // not even read.
    if (stack.getParserCount() >= kMaxParsers) {
        OutputDebugStringN(
            L"ERROR: (ExecuteScript) TOO MANY CALLED SCRIPTS. limit:%i script:%s not started \n", kMaxParsers,
            tokens[1].c_str());
        return false;
    }
    // Only the path is built under the scripts directory; the raw token stays the parser's name
    // and is what the logs show.
    const std::wstring path = NormalisedPath(Services::SysVars()->scripts.dir + tokens[1]);
    std::wstring text;
    if (!PhysFsStream::ReadTxtFile(path, text))
        return false;
    auto parser = std::make_shared<Parser>(tokens[1], text, scriptType);
    stack.pushParser(parser);
    // The new parser records the main parser's current line as its reference line.
    parser->setRefLine(Services::MainParser()->getReadLineNo());
    OutputDebugStringN(L"[ExecuteScript] LOADING NEW SCRIPT:%s \n", tokens[1].c_str());
    if (tokens.size() >= 3) {
        const int found = parser->GotoBookmark(tokens[2]);
        // A missing bookmark pops the parser that was just pushed, so a failed call leaves the
        // stack as it was before.
        if (found == -1) {
            OutputDebugStringN(L"\nERROR: (ExecuteScript) TRIED TO JUMP TO INVALID BOOKMARK \n");
            stack.popParser();
            return false;
        }
        parser->setReadLineNo(found);
        // Tokens from the fourth on go to PushScriptVarNames only when a bookmark was given.
        if (tokens.size() > 3)
            parser->PushScriptVarNames(Tokens(tokens.begin() + 3, tokens.end()));
    }
    parser->setParserState(PARSE_CONT);
    // The called script is read at once, inside the line that called it.
    parser->ReadScript(-1);
    // A script that ran to its end within this line is done; one that waits stays on top.
    if ((parser->getParserState() == PARSE_SCRIPT_FIN || parser->isEndOfText()) &&
        stack.getParserCount() > 1 && stack.getCurParser() == parser)
        stack.popParser();
    return true;
}

void ExecuteJump(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (!seam::playing()) {
        OutputDebugStringN(L"[ExecuteJump] (gameplaymode: %s) PROHIBIT SCRIPT JUMP \n", L"false");
        return;
    }
    if (tokens.size() < 2)
        return;
    // A target without ".txt" is taken as a bookmark in the current parser's script.
    if (tokens[1].find(L".txt") == std::wstring::npos) {
        auto parser = Services::CurParser();
        const int found = parser->GotoBookmark(tokens[1]);
        // A missing bookmark is logged and returns before any parser is touched.
        if (found == -1) {
            OutputDebugStringN(L"[ExecuteJump] searched bookmark: '%s' does not exist. restored script. \n",
                               tokens[1].c_str());
            return;
        }
        OutputDebugStringN(L"[ExecuteJump] searched bookmark: '%s' found at line: %i \n", tokens[1].c_str(),
                           found);
        parser->setParserState(PARSE_CONT);
        call.result = found;
    }
    Services::NParser()->finishPushedParsers();
    auto main = Services::MainParser();
    main->GoToScript(tokens[1], tokens.size() == 3 ? tokens[2] : std::wstring());
    main->setParserState(PARSE_CONT);
}

void ExecuteKeyTrigger(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    if (!vars || tokens.size() < 2 || !Services::pNParser)
        return;
    // The trigger stores the main parser's current line and the words from the third token on,
    // joined.
    Trigger trigger{Services::MainParser()->getReadLineNo(), NHelper::joinFrom(tokens, 2)};
    // Key names are tried before mouse names, so a name in both maps binds the key.
    if (auto key = vars->keyNames.find(tokens[1]); key != vars->keyNames.end()) {
        vars->keyTriggers[key->second].set(trigger, false);
    } else if (auto mouse = vars->mouseKeyNames.find(tokens[1]); mouse != vars->mouseKeyNames.end()) {
        vars->mouseTriggers[mouse->second].set(trigger, false);
    } else {
        OutputDebugStringN(L"\nERROR: (ExecuteKeyTrigger) INVALID TRIGGER KEY:%s \n", tokens[1].c_str());
        return;
    }
    OutputDebugStringN(L"[ExecuteKeyTrigger] TRIGGER SAVED. key:%s trigger_func:%s \n", tokens[1].c_str(),
                       trigger.trigger_function.c_str());
}

void ExecuteDialog(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (tokens.size() < 2)
        return;
    // Message and words are copied into the job's captures, so the job does not depend on the
    // tokens once this call returns.
    const std::wstring message = tokens[1];
    const std::wstring function = NHelper::joinFrom(tokens, 2);
    Services::jobs.push([message, function] {
        auto* vars = Services::SysVars();
        // When the job runs and a box is already open, the dialog is dropped, not retried.
        if (!vars || MessageBoxOpen())
            return;
        // The text goes to msg_str and the words to pendingUserDialog before the box script
        // starts, so the script finds both.
        vars->variables[L"msg_str"] = message;
        Services::State()->pendingUserDialog = function;
        ExecuteMessageBox(L"Msg_userDefined");
    });
}

bool MessageBoxOpen() {
    auto* vars = Services::SysVars();
    // A box counts as open only while the current parser is running the message-box script; with
    // no stack, or an empty one, there is no box.
    if (!vars || !Services::pNParser || Services::pNParser->m_parserDeque.empty() ||
        Services::CurParser()->getScriptName() != vars->msgboxScript)
        return false;
    OutputDebugStringN(L"[CmdHandlers::ExecuteMessageBox] MSGBOX SCRIPT ALREADY RUNNING. return. \n");
    return true;
}

void ExecuteMessageBox(const std::wstring& kind) {
    auto* vars = Services::SysVars();
    if (!vars || !Services::pNParser || MessageBoxOpen())
        return;
    // The kind is recorded and its variable set to "-1" before the script starts, so the script
    // finds the question still unanswered.
    vars->currentMsgbox = kind;
    vars->variables[kind] = L"-1";
    const bool started = StartScript({L"script", vars->msgboxScript}, SCRIPT_MSGBOX);
    if (!started && kind == L"Msg_endGame") {
        // Nothing can ask the player: closing the window must still end the game.
        OutputDebugStringN(
            L"WARNING. (CmdHandlers::ExecuteMessageBox) the message-box script:'%s' cannot be run. "
            L"ending without asking \n",
            vars->msgboxScript.c_str());
        // Setting "1" stands for the player's confirmation when no box can be shown.
        vars->variables[kind] = L"1";
    }
}

void ExecuteTimer(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    // The line needs a name, an interval and at least one more token, and the interval must pass
    // isNumber.
    if (!seam::playing() || tokens.size() < 4 || !NHelper::isNumber(tokens[2], false))
        return;
    // The interval is kept in 64 bits; only what does not fit there is refused.
    long long duration = 0;
    if (!NHelper::toInt64(tokens[2], duration)) {
        OutputDebugStringN(
            L"WARNING. [ExecuteTimer] interval:'%s' IS NOT A 64-BIT NUMBER. timer:%s not started \n",
            tokens[2].c_str(), tokens[1].c_str());
        return;
    }
    const std::wstring repeatWord = optionWord(L"CmdOptions_repeat");
    // The repeat word counts only as the fourth token; then the command starts at the fifth:
    // "timer t 1000 repeat play x" stores "play x" with repeat set, while "timer t 1000 play x"
    // stores it without.
    const bool repeat = !repeatWord.empty() && tokens[3] == repeatWord;
    auto timer = std::make_shared<TimerEntry>();
    timer->name = tokens[1];
    timer->start = SteadyClock::now();
    timer->duration = duration;
    timer->command = NHelper::joinFrom(tokens, repeat ? 4 : 3);
    timer->repeat = repeat;
    // Timers are appended without a name check, so several timers may share one name.
    vars->timers.push_back(std::move(timer));
}

void ExecuteTimerEnd(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    if (!seam::playing() || tokens.size() < 2)
        return;
    // Every timer with that name is removed; an unknown name removes nothing.
    std::erase_if(vars->timers, [&](const auto& timer) { return timer->name == tokens[1]; });
}

void ExecuteEndGame(CmdCall&) {
    auto* vars = Services::SysVars();
    // Only application mode sets gameOver and stops the main parser; with no system variables the
    // editor branch runs.
    if (vars && vars->isApplication) {
        OutputDebugStringN(L"[ExecuteEndGame] APPLICATION MODE) endGame. \n");
        vars->gameOver = true;
        Services::MainParser()->setParserState(PARSE_STOP);
    } else {
        OutputDebugStringN(L"[ExecuteEndGame] EDITOR MODE) IGNORING CMD: endGame. \n");
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace {

using A = ArgKind;
using R = CmdResult;

// A bookmark line is found by scanning and never executed: its row has no handler.
// clang-format off
constexpr CmdRow kFlowCommands[] = {
    {.word = L"jump", .minTokens = 2, .maxTokens = -1, .handler = ExecuteJump, .result = R::Jump,
     .args = {{A::JumpTarget}}},
    {.word = L"script", .minTokens = 2, .maxTokens = -1, .handler = ExecuteScript, .args = {{A::ScriptCall}}},
    {.word = L"keyTrigger", .minTokens = 2, .maxTokens = -1, .handler = ExecuteKeyTrigger,
     .args = {{A::TriggerKey, 1}, {A::StoredLine, 2}}},
    {.word = L"wait", .minTokens = 1, .maxTokens = -1, .handler = ExecuteWait, .result = R::WaitDuration,
     .args = {{A::WaitValue, 1}}},
    {.word = L"dialog", .minTokens = 3, .maxTokens = -1, .handler = ExecuteDialog, .args = {{A::StoredLine, 2}},
     .gameModeOnly = true},
    {.word = L"timer", .minTokens = 4, .maxTokens = -1, .handler = ExecuteTimer, .args = {{A::TimerLine}}},
    {.word = L"timerEnd", .minTokens = 2, .maxTokens = -1, .handler = ExecuteTimerEnd},
    {.word = L"endGame", .minTokens = -1, .maxTokens = -1, .handler = ExecuteEndGame},
    {.word = L"bookmark", .minTokens = -1, .maxTokens = -1, .handler = nullptr},
};
// clang-format on

} // namespace

// Returns the constant rows above; bookmark has no handler, so FindCommand never selects it.
CmdRows FlowCommands() {
    return kFlowCommands;
}

} // namespace crv::CmdHandlers
