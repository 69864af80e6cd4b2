// The syntax of one script line and the path from the line to the handler that executes it.

#include "audio/AudioCommands.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "motion/TweenCommands.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/CmdHandlerLayer.hpp"
#include "scene/CmdHandlerMain.hpp"
#include "scene/Entity.hpp"
#include "script/CmdDispatch.hpp"
#include "script/FlowCommands.hpp"
#include "script/LineForm.hpp"
#include "script/NovelCommands.hpp"
#include "script/Parser.hpp"
#include "script/Variables.hpp"
#include "text/TextCommands.hpp"
#include "ui/ButtonCommands.hpp"

#include <cassert>
#include <chrono>

namespace crv {

namespace {

bool isQuote(wchar_t c) {
    return c == L'\'' || c == L'"';
}

// ---------------------------------------------------------------------------------------------
// Handlers.

// A text line: shows the text in the current text box.
void showTextLine(CmdCall& call, const std::wstring& line, bool newText) {
    ExecuteLine(call.tokens, line, newText);
}

int LineNew(CmdCall& call) {
    showTextLine(call, call.line, true);
    call.parser.getParsingScenario().set(true);
    return 0;
}

int LineContinued(CmdCall& call) {
    showTextLine(call, call.line, false);
    call.parser.getParsingScenario().set(true);
    return 0;
}

int Text(CmdCall& call) {
    bool inCamera = true;
    const std::vector<std::wstring> arguments = BuildTextArguments(call.tokens, inCamera);
    InitTextarea(arguments, inCamera);
    return 0;
}

int TildeLine(CmdCall& call) {
    ExecuteTildeLine(call.line);
    return 0;
}

// The text commands all take the line's tokens and give nothing back.
template <void (*Handler)(Tokens&)> int Run(CmdCall& call) {
    Handler(call.tokens);
    return 0;
}

int BG(CmdCall& call) {
    ExecuteBG(call.tokens);
    return 0;
}
int CG(CmdCall& call) {
    ExecuteCG(call.tokens);
    return 0;
}
int Remove(CmdCall& call) {
    ExecuteRemove(call.tokens);
    return 0;
}
int Clear(CmdCall& call) {
    ExecuteClear(call.tokens);
    return 0;
}
int CreateDummyCG(CmdCall& call) {
    ExecuteCreateDummyCG(call.tokens);
    return 0;
}
int Var(CmdCall& call) {
    CmdHandlers::ExecuteVar(call.tokens);
    return 0;
}
int VarIf(CmdCall& call) {
    CmdHandlers::ExecuteVarIf(call.tokens);
    return 0;
}

int Layer(CmdCall& call) {
    ExecuteLayer(call.tokens, -1);
    return 0;
}
int Wait(CmdCall& call) {
    return CmdHandlers::ExecuteWait(call.tokens);
}
int Script(CmdCall& call) {
    CmdHandlers::ExecuteScript(call.tokens, SCRIPT_CALLED);
    return 0;
}
int Jump(CmdCall& call) {
    return CmdHandlers::ExecuteJump(call.tokens);
}
int KeyTrigger(CmdCall& call) {
    CmdHandlers::ExecuteKeyTrigger(call.tokens);
    return 0;
}
int Dialog(CmdCall& call) {
    CmdHandlers::ExecuteDialog(call.tokens);
    return 0;
}
int Timer(CmdCall& call) {
    CmdHandlers::ExecuteTimer(call.tokens);
    return 0;
}
int TimerEnd(CmdCall& call) {
    CmdHandlers::ExecuteTimerEnd(call.tokens);
    return 0;
}
int EndGame(CmdCall& call) {
    CmdHandlers::ExecuteEndGame(call.tokens);
    return 0;
}
int ClearRGB(CmdCall& call) {
    CmdHandlers::ExecuteClearRGB(call.tokens);
    return 0;
}

std::wstring repeatWord() {
    return Services::pNCommands ? Services::pNCommands->getString(L"CmdOptions_repeat") : std::wstring();
}
int Bgm(CmdCall& call) {
    ExecuteMusic(call.tokens, repeatWord());
    return 0;
}
int SoundEffect(CmdCall& call) {
    ExecuteSoundEffect(call.tokens, repeatWord());
    return 0;
}
int Voice(CmdCall& call) {
    ExecuteVoice(call.tokens);
    return 0;
}
int Volume(CmdCall& call) {
    ExecuteVolume(call.tokens);
    return 0;
}

int Move(CmdCall& call) {
    return ExecuteMove(call.tokens, call.sync);
}
int Rotate(CmdCall& call) {
    return ExecuteRotate(call.tokens, call.sync);
}
int Zoom(CmdCall& call) {
    return ExecuteZoom(call.tokens, call.sync);
}
int Alpha(CmdCall& call) {
    return ExecuteAlpha(call.tokens, call.sync);
}
// Fading the backlog in opens it: the backlog lives in the text subsystem, above the tweens.
int Fadein(CmdCall& call) {
    const auto* vars = Services::SysVars();
    if (vars && call.tokens.size() >= 2) {
        const auto word = vars->typeKeywords.find(NTYPE_BACKLOG);
        if (word != vars->typeKeywords.end() && !word->second.empty() && call.tokens[1] == word->second) {
            ExecuteDisplayBacklog();
            return -1;
        }
    }
    return ExecuteFadein(call.tokens, call.sync);
}
int Fadeout(CmdCall& call) {
    return ExecuteFadeout(call.tokens, call.sync);
}
// A rule transition stops reading; the frame loop lets it go on once the transition is over.
int RuleTransition(CmdCall& call, bool fadeIn) {
    if (ExecuteAlphaFade(call.tokens, fadeIn))
        Services::CurParser()->setParserState(PARSE_STOP);
    return -1;
}
int AlphaFadein(CmdCall& call) {
    return RuleTransition(call, true);
}
int AlphaFadeout(CmdCall& call) {
    return RuleTransition(call, false);
}
int CameraReset(CmdCall& call) {
    ExecuteCameraReset(call.tokens);
    return 0;
}
int Image(CmdCall& call) {
    ExecuteImage(call.tokens);
    return 0;
}
int RGB(CmdCall& call) {
    ExecuteRGB(call.tokens);
    return 0;
}

// The button commands take their tokens read-only (save slots call them with tokens of their own).
template <void (*Handler)(const Tokens&)> int RunConst(CmdCall& call) {
    Handler(call.tokens);
    return 0;
}
int Button(CmdCall& call) {
    ExecuteButton(call.tokens, false, L"");
    return 0;
}
int SysButton(CmdCall& call) {
    ExecuteButton(call.tokens, true, L"");
    return 0;
}

using R = CmdResult;

// The commands, one row each, in the order the dispatcher tests them. The bookmark row has no
// handler: a bookmark line is found by scanning and never executed. sysButton takes button's counts.
// clang-format off
std::vector<CmdEntry> kCommandTable = {
    // slot, word, min tokens, max tokens (0: exactly min), prefix, handler, result, game mode only
    {CMD_BG, L"bg", 2, 4, false, BG, R::None, false},
    {CMD_CG, L"cg", 6, 8, false, CG, R::None, false},
    {CMD_REMOVE, L"remove", 1, -1, false, Remove, R::None, false},
    {CMD_CLEAR, L"clear", 1, 0, false, Clear, R::None, false},
    {CMD_BUTTON, L"button", 5, -1, false, Button, R::None, false},
    {CMD_SYSBUTTON, L"sysButton", 5, -1, false, SysButton, R::None, false},
    {CMD_BTNTEXT, L"btnText", 5, -1, false, RunConst<ExecuteBtnText>, R::None, false},
    {CMD_BTNBASICRES, L"btnBasicRes", 4, -1, false, RunConst<ExecuteButtonBasicRes>, R::None, false},
    {CMD_ONBTNTOUCH, L"onBtnTouch", 3, -1, false, RunConst<ExecuteOnBtnTouch>, R::None, false},
    {CMD_BTNALIVEREGION, L"btnAliveRegion", 1, 0, false, RunConst<ExecuteBtnAliveRegion>, R::None, false},
    {CMD_LINE_NEW, L"\"", -1, -1, true, LineNew, R::None, false},
    {CMD_LINE_CONT, L"-\"", -1, -1, true, LineContinued, R::None, false},
    {CMD_TILDE, L"~", -1, -1, true, TildeLine, R::None, false},
    {CMD_TEXTBOX, L"textbox", 9, 10, false, Run<ExecuteTextarea>, R::None, false},
    {CMD_USETEXTBOX, L"useTextbox", 2, 0, false, Run<ExecuteUseTextbox>, R::None, false},
    {CMD_TEXTFONT, L"textFont", 2, 0, false, Run<ExecuteTextFont>, R::None, false},
    {CMD_TEXTSIZE, L"textSize", 2, 0, false, Run<ExecuteTextSize>, R::None, false},
    {CMD_TEXTCOLOUR, L"textColour", 4, 0, false, Run<ExecuteTextColour>, R::None, false},
    {CMD_TEXTSPEED, L"textSpeed", 2, 0, false, Run<ExecuteTextSpeed>, R::None, false},
    {CMD_TEXTBOLD, L"textBold", 2, 0, false, Run<ExecuteTextBold>, R::None, false},
    {CMD_TEXTSHADOW, L"textShadow", 2, 5, false, Run<ExecuteTextShadow>, R::None, false},
    {CMD_TEXTWORDWRAP, L"textWordWrap", 2, 0, false, Run<ExecuteTextWordWrap>, R::None, false},
    {CMD_TEXTDIR, L"textDir", 2, 0, false, Run<ExecuteTextDir>, R::None, false},
    {CMD_TEXTAUTOWAIT, L"textAutoWait", 2, 0, false, Run<ExecuteTextAutoWait>, R::None, false},
    {CMD_TEXTBOXSKIN, L"textboxSkin", 4, 0, false, Run<ExecuteTextboxSkin>, R::None, false},
    {CMD_TEXTWAITICON, L"textWaitIcon", 2, 0, false, Run<ExecuteTextWaitIcon>, R::None, false},
    {CMD_TEXTPROGRESS, L"textProgress", 2, 0, false, Run<ExecuteTextProgress>, R::None, false},
    {CMD_TEXT, L"text", 8, -1, false, Text, R::None, false},
    {CMD_BACKLOGCONFIG, L"backlogConfig", 2, 0, false, Run<ExecuteBacklogConfig>, R::None, false},
    {CMD_BACKLOGRESET, L"backlogReset", 1, 0, false, Run<ExecuteBacklogReset>, R::None, false},
    {CMD_JUMP, L"jump", 2, -1, false, Jump, R::Jump, false},
    {CMD_SCRIPT, L"script", 2, -1, false, Script, R::None, false},
    {CMD_KEYTRIGGER, L"keyTrigger", 2, -1, false, KeyTrigger, R::None, false},
    {CMD_WAIT, L"wait", 1, -1, false, Wait, R::WaitDuration, false},
    {CMD_MOVE, L"move", 4, -1, false, Move, R::Duration, false},
    {CMD_FADEIN, L"fadein", 2, -1, false, Fadein, R::Duration, false},
    {CMD_FADEOUT, L"fadeout", 2, -1, false, Fadeout, R::Duration, false},
    {CMD_ROTATE, L"rotate", 3, -1, false, Rotate, R::Duration, false},
    {CMD_ZOOM, L"zoom", 3, -1, false, Zoom, R::Duration, false},
    {CMD_ALPHA, L"alpha", 3, -1, false, Alpha, R::Duration, false},
    {CMD_CAMERARESET, L"cameraReset", 1, 0, false, CameraReset, R::None, false},
    {CMD_LAYER, L"layer", 3, 0, false, Layer, R::None, false},
    {CMD_IMAGE, L"image", 3, 0, false, Image, R::None, false},
    {CMD_RGB, L"rgb", 5, 6, false, RGB, R::None, false},
    {CMD_ALPHAFADEIN, L"alphaFadein", 2, 3, false, AlphaFadein, R::AlwaysSync, false},
    {CMD_ALPHAFADEOUT, L"alphaFadeout", 2, 3, false, AlphaFadeout, R::AlwaysSync, false},
    {CMD_BGM, L"bgm", 2, 3, false, Bgm, R::None, false},
    {CMD_SOUNDEFFECT, L"soundEffect", 3, 4, false, SoundEffect, R::None, false},
    {CMD_VOICE, L"voice", 2, 0, false, Voice, R::None, false},
    {CMD_VOLUME, L"volume", 3, 0, false, Volume, R::None, false},
    {CMD_VAR, L"var", 4, -1, false, Var, R::None, false},
    {CMD_IF, L"if", 6, 9, false, VarIf, R::None, false},
    {CMD_DIALOG, L"dialog", 3, -1, false, Dialog, R::None, true},
    {CMD_TIMER, L"timer", 4, -1, false, Timer, R::None, false},
    {CMD_TIMEREND, L"timerEnd", 2, -1, false, TimerEnd, R::None, false},
    {CMD_ENDGAME, L"endGame", -1, -1, false, EndGame, R::None, false},
    {CMD_CLEARRGB, L"clearRGB", 4, 0, false, ClearRGB, R::None, false},
    {CMD_TRACKBAR, L"trackbar", 8, -1, false, RunConst<ExecuteTrackbar>, R::None, false},
    {CMD_CREATEDUMMYCG, L"createDummyCG", 6, -1, false, CreateDummyCG, R::None, false},

    {CMD_BOOKMARK, L"bookmark", -1, -1, false, nullptr, R::None, false},
};
// clang-format on

} // namespace

std::vector<CmdEntry>& CommandTable() {
    return kCommandTable;
}

const CmdEntry* FindCommand(const NovelCommands& vocabulary, const Tokens& tokens) {
    for (const CmdEntry& entry : kCommandTable)
        if (entry.handler && vocabulary.slot(entry.slot).matches(tokens))
            return &entry;
    return nullptr;
}

Tokens JoinQuotedTokens(const Tokens& words, bool expand) {
    Tokens joined;
    joined.reserve(words.size());
    bool open = false;
    for (const std::wstring& word : words) {
        // Quotes are looked for in the word as written, before its references are expanded.
        const bool opens = !word.empty() && isQuote(word.front());
        const bool closes = !word.empty() && isQuote(word.back());
        std::wstring expanded = expand ? ExpandVariables(word) : word;
        if (open) {
            joined.back() += L' ';
            joined.back() += expanded;
            if (closes)
                open = false;
        } else {
            joined.push_back(std::move(expanded));
            // A word that is only a quote, or starts and ends with one, is complete by itself.
            open = opens && !closes;
        }
    }
    return joined;
}

std::vector<std::wstring> BuildTextArguments(const Tokens& tokens, bool& inCamera) {
    std::size_t start = 7;
    inCamera = true;
    const std::wstring noCamera =
        Services::pNCommands ? Services::pNCommands->getString(L"CmdOptions_noCamera") : L"";
    if (tokens.size() > 7 && !noCamera.empty() && tokens[7] == noCamera) {
        start = 8;
        inCamera = false;
    }
    std::wstring text;
    if (start < tokens.size()) {
        text = tokens[start];
        const bool closingQuote = !text.empty() && text.back() == L'\'';
        if (!text.empty() && text.front() == L'\'')
            text.erase(0, 1);
        if (closingQuote && !text.empty())
            text.pop_back();
        for (std::size_t i = start + 1; i < tokens.size(); ++i)
            text += L" " + tokens[i];
    }
    auto at = [&](std::size_t i) { return i < tokens.size() ? tokens[i] : std::wstring(); };
    return {L"text", at(1), at(2), at(3), at(4), L"0",     L"0", at(5),
            at(6),   L"0",  L"1",  L"1",  L"1",  L"false", text};
}

int Parser::dispatch(Tokens& tokens, const std::wstring& line, bool& sync, int& jumpLine) {
    NovelCommands& vocabulary = *Services::pNCommands;
    // The matchers read the current parser's tokens: they must see this line as rebuilt. A line
    // run on a parser that is not the current one is matched against its own tokens.
    curlineTokens = tokens;
    const auto* stack = Services::pNParser.get();
    const bool current = stack && !stack->m_parserDeque.empty() && stack->getCurParser().get() == this;
    for (const CmdEntry& entry : kCommandTable) {
        if (!entry.handler)
            continue;
        const NovelCommand& command = vocabulary.slot(entry.slot);
        if (!(current ? command.check() : command.matches(tokens)))
            continue;
        if (entry.gameModeOnly && !seam::playing())
            return 0;
        if (entry.result == CmdResult::AlwaysSync)
            sync = true;
        CmdCall call{*this, tokens, line, sync};
        const int result = entry.handler(call);
        switch (entry.result) {
        case CmdResult::Duration:
            return result;
        case CmdResult::WaitDuration:
            if (result != -1)
                sync = true;
            return result;
        case CmdResult::AlwaysSync:
            sync = true;
            return result;
        case CmdResult::Jump:
            jumpLine = result;
            return 0;
        case CmdResult::None:
            return 0;
        }
        return 0;
    }
    if (!tokens.empty())
        OutputDebugStringN(
            L"WARNING. [ParseTokens] UNKNOWN or INVALID COMMAND:'%s' script-name:%s curline:%i \n",
            tokens.front().c_str(), scriptname.c_str(), readlineno);
    return 0;
}

int Parser::ParseTokens(const std::wstring& lineText, const std::vector<std::wstring>* parseTokens,
                        bool trigger) {
    assert(Services::pNCommands != nullptr && "crv::Services::pNCommands != nullptr");
    if (!Services::pNCommands) {
        OutputDebugStringN(L"ERROR. [Parser::ParseTokens] no vocabulary. line skipped \n");
        return readlineno;
    }
    const std::shared_ptr<Parser> keepAlive = weak_from_this().lock();
    Tokens tokens;
    if (!parseTokens || parseTokens->empty()) {
        OutputDebugStringN(
            L"WARNING. [Parser::ParseTokens] parseTokens.size() == 0. using Parser.curlineTokens \n");
        if (curlineTokens.empty())
            return readlineno;
        tokens = curlineTokens;
    } else {
        tokens = *parseTokens;
    }
    std::wstring line = lineText;

    try {
        bool inPassage = false;
        if (trigger) {
            inPassage = parsing_scenario.get(false);
        } else {
            parsing_scenario.trim();
            inPassage = parsing_scenario.get();
        }
        sLineForm form = ReadLineForm(line, std::move(tokens), inPassage, trigger);
        if (form.leavesPassage)
            parsing_scenario.set(false);
        if (form.kind == sLineForm::Text) {
            CmdCall call{*this, form.tokens, form.line};
            showTextLine(call, form.line, form.newText);
            return readlineno;
        }
        if (form.kind != sLineForm::Command)
            return readlineno;
        tokens = std::move(form.tokens);
        line = std::move(form.line);
        bool sync = form.sync;
        if (sync)
            OutputDebugStringN(L"[ParseTokens] SYNC COMMAND wants to be executed \n");

        int jumpLine = 0;
        const int result = dispatch(tokens, line, sync, jumpLine);
        if (jumpLine != 0)
            return jumpLine;

        const auto* vars = Services::SysVars();
        if (vars && (seam::playing() || vars->tweenAnimationDisplay) && sync && result >= 1 &&
            vars->textProgressMode != 2) {
            syncStart = SteadyClock::now();
            syncDuration = std::chrono::milliseconds(result);
            syncLine = readlineno;
            if (seam::playing())
                m_ParserState = SYNC_EXEC;
        }
    } catch (...) {
        // A handler must never take the read loop down with it.
        ReportException(std::current_exception());
        OutputDebugStringN(L"ERROR. [Parser::ParseTokens] line skipped. script-name:%s curline:%i \n",
                           scriptname.c_str(), readlineno);
    }
    return readlineno;
}

} // namespace crv
