// The syntax of one script line and the path from the line to the handler that executes it.

#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "script/CmdDispatch.hpp"
#include "script/LineForm.hpp"
#include "script/NovelCommands.hpp"
#include "script/Parser.hpp"
#include "script/Variables.hpp"
#include "text/TextCommands.hpp"

#include <cassert>
#include <chrono>

namespace crv {

namespace {

bool isQuoteMark(wchar_t c) {
    return c == L'\'' || c == L'"';
}

} // namespace

Tokens JoinQuotedTokens(const Tokens& words, bool expand) {
    Tokens joined;
    joined.reserve(words.size());
    bool open = false;
    for (const std::wstring& word : words) {
        // Quotes are looked for in the word as written, before its references are expanded.
        const bool opens = !word.empty() && isQuoteMark(word.front());
        const bool closes = !word.empty() && isQuoteMark(word.back());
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

int Parser::dispatch(Tokens& tokens, const std::wstring& line, bool& sync, int& jumpLine) {
    NovelCommands& vocabulary = *Services::pNCommands;
    // The matchers read the current parser's tokens: they must see this line as rebuilt. A line
    // run on a parser that is not the current one is matched against its own tokens.
    curlineTokens = tokens;
    const auto* stack = Services::pNParser.get();
    const bool current = stack && !stack->m_parserDeque.empty() && stack->getCurParser().get() == this;
    const std::vector<CmdRow>& table = CommandTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CmdRow& row = table[i];
        if (!row.handler)
            continue;
        const NovelCommand& command = vocabulary.row(i);
        if (!(current ? command.check() : command.matches(tokens)))
            continue;
        if (row.gameModeOnly && !seam::playing())
            return 0;
        if (row.result == CmdResult::AlwaysSync)
            sync = true;
        CmdCall call{tokens, line, sync};
        row.handler(call);
        // A rule transition stops reading; the frame loop lets it go on once the transition is over.
        if (call.stopReading)
            Services::CurParser()->setParserState(PARSE_STOP);
        switch (row.result) {
        case CmdResult::Duration:
            return call.result;
        case CmdResult::WaitDuration:
            if (call.result != -1)
                sync = true;
            return call.result;
        case CmdResult::AlwaysSync:
            sync = true;
            return call.result;
        case CmdResult::Jump:
            jumpLine = call.result;
            return 0;
        case CmdResult::OpensPassage:
            parsing_scenario.set(true);
            return 0;
        case CmdResult::None:
            return 0;
        }
        return 0;
    }
    // script_fin has no row: the parser itself ends the script at it (Parser::ReadScript).
    const bool scriptEnd = tokens.size() == 1 && tokens.front() == L"script_fin";
    if (!tokens.empty() && !scriptEnd)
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
            ShowTextLine(form.line, form.newText);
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
