#include "script/Parser.hpp"

#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "registry/SysVars.hpp"
#include "resources/FailedFiles.hpp"
#include "resources/PhysFsStream.hpp"
#include "scene/Entities.hpp"
#include "script/NovelCommands.hpp"

#include <algorithm>
#include <cassert>
#include <cwchar>

namespace crv {

namespace {
bool gameIsOver() {
    const auto* vars = Services::SysVars();
    return vars && vars->gameOver;
}
int mainParserLine() {
    if (!Services::pNParser || Services::pNParser->m_parserDeque.empty())
        return 0;
    return Services::pNParser->getMainParser()->getReadLineNo();
}
void freshButtonResources() {
    if (auto* vars = Services::SysVars())
        vars->buttonBasicResources.set(ButtonBasicResources{L"none", L"none", L"none"});
}
int elapsedMs(SteadyClock::time_point start) {
    return static_cast<int>(millisecondsSince(start));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Parser: life and text

Parser::Parser(std::wstring name, const std::wstring& text, std::uint8_t scriptType)
    : scriptname(std::move(name)), script_type(scriptType) {
    if (script_type == SCRIPT_MAIN)
        OutputDebugStringN(L"[Parser] CREATING MAIN PARSER... \n");
    loadText(text);
    LogText(L"\n[Parser] CONSTRUCTOR: script opened. filename: \"" + scriptname + L"\" \n");
}

Parser::~Parser() {
    m_infile.text.clear();
    OutputDebugStringN(L"[~Parser] DESTRUCTION complete. final_script:\"%s\" \n", scriptname.c_str());
}

namespace {

// Editors like to write a byte-order mark; it is not part of the first command word.
std::wstring_view withoutMark(std::wstring_view text) {
    return (!text.empty() && text.front() == L'\uFEFF') ? text.substr(1) : text;
}

// Reading the last line of a text without a final line feed would meet the end at once, and a
// called script waiting on that line would be popped; with the line feed the end is met only by
// the next read, as in any other file.
bool needsFinalFeed(std::wstring_view body) {
    return !body.empty() && body.back() != L'\n';
}

// Appends to starts the start of every line that begins after a line feed in
// text[from, from + count), the text being length characters long (the end starts no line).
void indexLines(const wchar_t* text, std::size_t from, std::size_t count, std::size_t length,
                std::vector<std::size_t>& starts) {
    const wchar_t* at = text + from;
    const wchar_t* const end = at + count;
    while (at < end) {
        const wchar_t* feed = std::wmemchr(at, L'\n', static_cast<std::size_t>(end - at));
        if (!feed)
            break;
        const auto next = static_cast<std::size_t>(feed - text) + 1;
        if (next < length)
            starts.push_back(next);
        at = feed + 1;
    }
}

// Length of the common start of a and b (n characters each at most), compared in blocks.
std::size_t commonPrefix(const wchar_t* a, const wchar_t* b, std::size_t n) {
    constexpr std::size_t kBlock = 512;
    std::size_t i = 0;
    while (i + kBlock <= n && std::wmemcmp(a + i, b + i, kBlock) == 0)
        i += kBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Length of the common end of a[0, aEnd) and b[0, bEnd), at most n characters.
std::size_t commonSuffix(const wchar_t* a, std::size_t aEnd, const wchar_t* b, std::size_t bEnd,
                         std::size_t n) {
    constexpr std::size_t kBlock = 512;
    std::size_t i = 0;
    while (i + kBlock <= n && std::wmemcmp(a + aEnd - i - kBlock, b + bEnd - i - kBlock, kBlock) == 0)
        i += kBlock;
    while (i < n && a[aEnd - i - 1] == b[bEnd - i - 1])
        ++i;
    return i;
}

} // namespace

void Parser::loadText(const std::wstring& text) {
    const std::wstring_view body = withoutMark(text);
    m_infile.text.assign(body);
    if (needsFinalFeed(body))
        m_infile.text.push_back(L'\n');
    m_lineStarts.clear();
    if (!m_infile.text.empty())
        m_lineStarts.push_back(0);
    indexLines(m_infile.text.data(), 0, m_infile.text.size(), m_infile.text.size(), m_lineStarts);
    m_infile.pos = 0;
    m_infile.atEnd = false;
}

int Parser::amendText(std::wstring_view text) {
    const std::wstring_view body = withoutMark(text);
    const bool feed = needsFinalFeed(body);
    std::wstring& old = m_infile.text;
    const std::size_t oldLength = old.size();
    const std::size_t newLength = body.size() + (feed ? 1 : 0);
    if (old.empty() && body.empty())
        return kNoLineChanged;
    if (old.empty() || body.empty()) {
        loadText(std::wstring(text));
        return 1;
    }
    // The unchanged start, the final line feed a text without one gets included.
    std::size_t prefix = commonPrefix(old.data(), body.data(), std::min(oldLength, body.size()));
    if (feed && prefix == body.size() && prefix < oldLength && old[prefix] == L'\n')
        ++prefix;
    if (prefix == oldLength && prefix == newLength)
        return kNoLineChanged;
    // The unchanged end, not overlapping the start.
    const std::size_t most = std::min(oldLength, newLength) - prefix;
    std::size_t suffix = 0;
    if (feed) {
        if (most > 0 && old.back() == L'\n')
            suffix = 1 + commonSuffix(old.data(), oldLength - 1, body.data(), body.size(), most - 1);
    } else {
        suffix = commonSuffix(old.data(), oldLength, body.data(), body.size(), most);
    }

    // The line that holds the first changed character (past the end: a line added after the last).
    const int firstChanged =
        prefix >= oldLength
            ? static_cast<int>(m_lineStarts.size()) + 1
            : static_cast<int>(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), prefix) -
                               m_lineStarts.begin());

    // Only the changed middle is copied; the line index keeps the starts before it, indexes the
    // middle anew and moves the starts after it.
    const std::size_t oldMiddleEnd = oldLength - suffix;
    const std::size_t newMiddleEnd = newLength - suffix;
    std::wstring middle;
    const std::size_t bodyEnd = std::min(newMiddleEnd, body.size());
    if (bodyEnd > prefix)
        middle.assign(body.substr(prefix, bodyEnd - prefix));
    if (newMiddleEnd > body.size() && prefix <= body.size())
        middle.push_back(L'\n');
    old.replace(prefix, oldMiddleEnd - prefix, middle);

    std::vector<std::size_t> starts;
    starts.reserve(m_lineStarts.size() + 16);
    const auto kept = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), prefix);
    starts.assign(m_lineStarts.begin(), kept);
    // A line start at the end of the unchanged part: the old text may have ended there (the new
    // one goes on with a line), or the new one may end there (no line starts at the end).
    if (prefix == oldLength && prefix < newLength)
        starts.push_back(prefix);
    if (prefix == newLength && !starts.empty() && starts.back() == prefix)
        starts.pop_back();
    indexLines(old.data(), prefix, middle.size(), newLength, starts);
    for (auto it = std::upper_bound(kept, m_lineStarts.end(), oldMiddleEnd); it != m_lineStarts.end(); ++it)
        starts.push_back(*it - oldLength + newLength);
    m_lineStarts = std::move(starts);
    return firstChanged;
}

void Parser::rewindForText(std::wstring_view text, int untilLine) {
    const int read = readlineno;
    const int changed = amendText(text);
    // Lines before the first changed one were read from the same words; what they made stays.
    int from = std::min(changed, read + 1);
    // A pass that stopped short of its target at line read stops there in a full read too, if
    // nothing before it changed: that line is read again, so that it stops the pass again.
    if (m_stoppedShort)
        from = std::min(from, read);
    if (untilLine != -1 && untilLine < from)
        from = untilLine;
    from = std::max(from, 1);
    OutputDebugStringN(
        L"[Parser::rewindForText] first changed line:%i, read until:%i, reading from line:%i \n",
        changed == kNoLineChanged ? -1 : changed, read, from);
    rewindTo(from);
}

void Parser::rewindTo(int line) {
    // A key or mouse trigger is one entry per key, overwritten by the next trigger line for that key
    // and not kept per line: one set at or after line may have replaced an earlier line's, which a
    // rewind cannot bring back. Then the triggers are dropped and everything is read again from the
    // first line, which sets them as a full read does.
    if (auto* vars = Services::SysVars(); vars && line > 1) {
        const auto laterTrigger = [line](const std::map<int, Trigger>& triggers) {
            return std::any_of(triggers.begin(), triggers.end(),
                               [line](const auto& entry) { return entry.second.triggerLine >= line; });
        };
        if (laterTrigger(vars->keyTriggers) || laterTrigger(vars->mouseTriggers)) {
            OutputDebugStringN(
                L"[Parser::rewindTo] a trigger was set at line %i or later: reading from line 1 \n", line);
            vars->keyTriggers.clear();
            vars->mouseTriggers.clear();
            line = 1;
        }
    }
    GotoLine(line);
}

void Parser::readLine(std::wstring& line) {
    const std::wstring& text = m_infile.text;
    if (m_infile.pos >= text.size()) {
        line.clear();
        m_infile.atEnd = true;
        return;
    }
    const std::size_t feed = text.find(L'\n', m_infile.pos);
    if (feed == std::wstring::npos) {
        line.assign(text, m_infile.pos);
        m_infile.pos = text.size();
        m_infile.atEnd = true;
        return;
    }
    line.assign(text, m_infile.pos, feed - m_infile.pos);
    m_infile.pos = feed + 1;
}

// ---------------------------------------------------------------------------------------------
// Reading

void Parser::ReadScript(int untilLine) {
    if (gameIsOver() || m_ParserState == PARSE_STOP)
        return;
    // A handler may pop this parser off the stack while it reads; it lives until the pass ends.
    const std::shared_ptr<Parser> keepAlive = weak_from_this().lock();
    const SteadyClock::time_point start = SteadyClock::now();
    const bool endedBefore = m_ParserState == PARSE_SCRIPT_FIN;
    readUntilLine = untilLine;
    readlineno += 1;
    curlineTokens.clear();

    if (m_ParserState == SYNC_EXEC && readlineno <= syncLine) {
        m_ParserState = PARSE_CONT; // the editor moved back before the synchronous command
    } else if (m_ParserState != PARSE_FIN && !seam::playing() &&
               (m_ParserState == SYNC_EXEC || m_ParserState == WAIT_BTNSEL ||
                m_ParserState == WAIT_MSGBOXSEL)) {
        m_ParserState = PARSE_CONT; // the editor never waits
    }
    if (m_ParserState == PARSE_FIN)
        m_ParserState = PARSE_CONT;

    // A file that failed to open is tried once per pass (see FailedFiles.hpp); a pass that a
    // handler starts inside another belongs to it.
    if (s_passesRunning++ == 0)
        failedfiles::beginPass();
    ++m_readDepth;
    std::wstring line;
    int executed = 0;
    bool yielded = false;
    while (!ReadScriptBreak()) {
        if (executed >= s_maxLinesPerPass && seam::playing()) {
            // A script that loops without waiting would hold the host's thread for good; it goes
            // on in the next frame instead (the state stays PARSE_CONT).
            OutputDebugStringN(L"WARNING. [Parser::ReadScript] %i lines without a wait. script:%s line:%i. "
                               L"reading goes on in the next frame \n",
                               executed, scriptname.c_str(), readlineno);
            yielded = true;
            break;
        }
        ++executed;
        readLine(line);
        curlineTokens = NHelper::splitWords(line);
        parsing_scenario.trim();
        if (!curlineTokens.empty()) {
            // A CRLF file leaves a carriage return at the end of the line. It is not text: shown,
            // it would cost one more letter of text flow and, in a font without a glyph for it,
            // draw a box at the end of every line of the passage.
            if (!line.empty() && line.back() == L'\r')
                line.pop_back();
            const int next = ParseTokens(line, &curlineTokens, false);
            if (next != readlineno)
                ReadScriptJumpedToLine(next);
        }
        readlineno += 1;
        if (m_ParserState != SYNC_EXEC && !seam::playing())
            m_ParserState = PARSE_CONT; // in the editor only the target line ends a pass
    }
    --m_readDepth;
    if (--s_passesRunning == 0)
        failedfiles::endPass();

    const bool pushedAbove =
        m_parserIdx != -1 && Services::pNParser && m_parserIdx + 1 < Services::pNParser->getParserCount();
    if (yielded) {
        // left in PARSE_CONT: the frame loop continues the pass
    } else if (curlineTokens.size() == 1 && curlineTokens.front() == L"script_fin") {
        m_ParserState = PARSE_SCRIPT_FIN;
    } else if (m_ParserState != SYNC_EXEC && m_ParserState != WAIT_BTNSEL &&
               m_ParserState != WAIT_MSGBOXSEL && !pushedAbove &&
               !(m_ParserState == PARSE_SCRIPT_FIN &&
                 (m_parserIdx > 0 || (endedBefore && !seam::playing())))) {
        // A called script that a jump to another file has finished stays finished, so that it is
        // popped and the novel goes on in the new file instead of waiting in the old one. In the
        // editor a script that has ended stays ended until the editor moves back over its
        // script_fin line (GotoLine): a pass that read nothing must not let the next one read on
        // past the end.
        m_ParserState = PARSE_FIN;
    }
    readlineno -= 1;
    // Stopped before the target line by a line of its own (a called script, a script_fin with more
    // words): a read of the same lines stops there again.
    m_stoppedShort = !yielded && m_ParserState != PARSE_SCRIPT_FIN && !isEndOfText() &&
                     (readUntilLine == -1 || readlineno < readUntilLine);
    if (gameIsOver())
        return;
    OutputDebugStringN(
        L"[Parser::ReadScript] duration:%ims. script:%s read until line:%i (mainscriptline:%i) \n\n",
        elapsedMs(start), scriptname.c_str(), readlineno, mainParserLine());
}

bool Parser::ReadScriptBreak() {
    if (m_parserIdx != -1 && Services::pNParser && m_parserIdx + 1 < Services::pNParser->getParserCount())
        return true;
    if (isEndOfText() || m_ParserState != PARSE_CONT) {
        if (m_ParserState == PARSE_FIN)
            OutputDebugStringN(L"[Parser::ReadScriptBreak] PARSE_FIN \n");
        else
            OutputDebugStringN(L"[Parser::ReadScriptBreak] m_infile.eof() || m_ParserState != PARSE_CONT. "
                               L"m_ParserState:%i \n",
                               static_cast<int>(m_ParserState));
        return true;
    }
    if (gameIsOver())
        return true;
    if (!curlineTokens.empty() && curlineTokens.front() == L"script_fin") {
        m_ParserState = PARSE_SCRIPT_FIN;
        return true;
    }
    return readUntilLine != -1 && readlineno > readUntilLine;
}

void Parser::ReadScriptJumpedToLine(int line) {
    OutputDebugStringN(L"[Parser::ReadScriptJumpedToLine] jump occured from:%i to line:%i (+refline:%i) \n",
                       readlineno, line, line + refline);
    readlineno = line;
}

void Parser::AutoContScript_ifNeeded() {
    if (!seam::playing())
        return;
    if (m_ParserState == SYNC_EXEC && SteadyClock::now() - syncStart >= syncDuration) {
        OutputDebugStringN(L"[AutoContScript_ifNeeded] SYNC_EXEC COMPLETE. duration:%ims \n",
                           static_cast<int>(syncDuration.count()));
        m_ParserState = PARSE_CONT;
        syncStart = SteadyClock::now();
        syncDuration = std::chrono::milliseconds(0);
    }
    if (m_ParserState == PARSE_CONT) {
        OutputDebugStringN(
            L"[AutoContScript_ifNeeded] PARSE_CONT: AUTO CONTINUE SCRIPT. start_readlineno:%i \n",
            readlineno);
        ReadScript(-1);
    }
}

// ---------------------------------------------------------------------------------------------
// Positioning

void Parser::GotoLine(int line) {
    if (!seam::playing() && script_type == SCRIPT_MAIN) {
        // The editor moved back over the script_fin line that ended the last pass (it is the line
        // last read): the script has not ended at the new place, and the next pass must read.
        if (m_ParserState == PARSE_SCRIPT_FIN && line <= readlineno)
            m_ParserState = PARSE_FIN;
        RemoveEntitiesFromLine(line);
    }
    // The line index makes this independent of the line's position; skipping line - 1 lines from
    // the start lands on the same character.
    std::size_t position = 0;
    bool pastTheEnd = false;
    if (line >= 2) {
        const auto index = static_cast<std::size_t>(line - 1);
        position = index < m_lineStarts.size() ? m_lineStarts[index] : m_infile.text.size();
        // Every line ends with a line feed: skipping more lines than there are meets the end.
        pastTheEnd = index > m_lineStarts.size();
    }
    m_infile.pos = position;
    m_infile.atEnd = pastTheEnd;
    // Line 0 only rewinds. readlineno stays 0, not line - 1: with -1 the next pass would number
    // line 1 as line 0 and record everything (and stop at its target) one line early.
    readlineno = line >= 1 ? line - 1 : 0;
    parsing_scenario.trim();
    if (auto* vars = Services::SysVars()) {
        vars->buttonBasicResources.trim();
        vars->textAutoWait.trim();
    }
}

int Parser::GotoBookmark(const std::wstring& name) {
    m_infile.pos = 0;
    m_infile.atEnd = false;
    parsing_scenario.set(false);
    freshButtonResources();
    const std::wstring bookmarkWord =
        Services::pNCommands ? Services::pNCommands->wordOf(L"bookmark") : L"bookmark";
    std::wstring text;
    for (int lineNo = 1; m_infile.pos < m_infile.text.size(); ++lineNo) {
        readLine(text);
        Tokens words = NHelper::splitWords(text);
        if (words.empty())
            continue;
        if (words[0].front() == L'"') {
            parsing_scenario.set(true);
        } else if (words[0].front() == L'~') {
            parsing_scenario.set(false);
            words[0].erase(0, 1);
        }
        if (words.size() >= 2 && words[0] == bookmarkWord && words[1] == name) {
            OutputDebugStringN(
                L"\n[GotoBookmark] jumping from line:%i to found bookmark:%s (line:%i)(+refline:%i) \n",
                readlineno, name.c_str(), lineNo, lineNo + refline);
            readlineno = lineNo;
            for (std::size_t i = 2; i < words.size(); ++i)
                m_script_vars.emplace_back(words[i], std::wstring());
            return lineNo;
        }
    }
    OutputDebugStringN(
        L"[GotoBookmark] ERROR. BOOKMARK:%s DOES NOT EXIST. restoring script to previous state \n",
        name.c_str());
    GotoLine(readlineno + 1);
    return -1;
}

void Parser::GoToScript(const std::wstring& name, const std::wstring& bookmark) {
    const auto* vars = Services::SysVars();
    const std::wstring path = (vars ? vars->scripts.dir : std::wstring(L"Scripts/")) + name;
    std::wstring text;
    if (!PhysFsStream::ReadTxtFile(path, text)) {
        OutputDebugStringN(L"[Parser::GoToScript] FAILED! dest-script:%s, dest-bookmark:%s \n", name.c_str(),
                           bookmark.c_str());
        return;
    }
    scriptname = name;
    loadText(text);
    readlineno = 0;
    parsing_scenario.set(false);
    freshButtonResources();
    int found = -1;
    if (!bookmark.empty()) {
        found = GotoBookmark(bookmark);
        if (found != -1)
            OutputDebugStringN(L"[GoToScript] script jump complete. current_script:%s, bookmark:%s \n",
                               scriptname.c_str(), bookmark.c_str());
    } else {
        OutputDebugStringN(L"[GoToScript] script jump complete. current_script:%s \n", scriptname.c_str());
    }
    if (seam::playing() || script_type != SCRIPT_MAIN)
        readlineno = found == -1 ? 0 : found;
}

void Parser::PushScriptVarNames(const std::vector<std::wstring>& values) {
    if (values.size() < m_script_vars.size()) {
        OutputDebugStringN(L"\nERROR. [PushScriptVarNames] var_values.size() < m_script_vars.size()");
        return;
    }
    for (std::size_t i = 0; i < m_script_vars.size(); ++i) {
        const std::wstring& value = values[i];
        if (value.size() >= 2 && value.front() == L'\'')
            m_script_vars[i].second = value.substr(1, value.size() - 2);
        else
            m_script_vars[i].second = value;
    }
}

void Parser::setScriptText(const std::wstring& name, const std::wstring& text, bool reset) {
    if (name != scriptname) {
        auto* vars = Services::SysVars();
        if (vars && (!vars->isApplication || reset)) {
            RemoveEntities();
            vars = Services::SysVars();
            vars->backlogDisplayed = LineHistory<bool>(false);
            vars->backlogTextbox.clear();
            vars->currentTextbox.clear();
            vars->buttonBasicResources.clear();
            vars->textAutoWait.clear();
            vars->keyTriggers.clear();
            vars->mouseTriggers.clear();
            OutputDebugStringN(L"[Parser::setScriptText] script rest. EDITOR MODE: RESETTING SYSVARS \n");
        }
        parsing_scenario.clear();
        scriptname = name;
        readlineno = 1;
        OutputDebugStringN(L"[Parser::setScriptText] script reset. filename: \"%s\" \n", scriptname.c_str());
    }
    if (readlineno == 0)
        readlineno = 1;
    loadText(text);
    GotoLine(reset ? 1 : readlineno);
    OutputDebugStringN(L"[Parser::setScriptText] script update. filename: \"%s\" \n", scriptname.c_str());
}

// ---------------------------------------------------------------------------------------------
// NParser

NParser::NParser() {
    DebugOutput(L"WARNING: NParser CONSTRUCTOR CALLED WITH NO ARGUMENTS \n");
}

NParser::NParser(const std::wstring& scriptname, const std::wstring& text) {
    pushParser(std::make_shared<Parser>(scriptname, text, SCRIPT_MAIN));
}

void NParser::pushParser(std::shared_ptr<Parser> parser) {
    if (!parser) {
        OutputDebugStringN(L"ERROR. (NParser::pushParser) parser == nullptr. ignored \n");
        return;
    }
    if (!m_parserDeque.empty())
        parser->setRefLine(m_parserDeque.front()->getReadLineNo());
    m_parserDeque.push_back(std::move(parser));
    m_parserDeque.back()->setParserIdx(static_cast<int>(m_parserDeque.size()) - 1);
}

void NParser::popParser() {
    assert(m_parserDeque.empty() == false && "m_parserDeque.empty() == false");
    if (m_parserDeque.size() <= 1) {
        OutputDebugStringN(L"WARNING. (NParser::popParser) the main parser stays. parser count:%i \n",
                           getParserCount());
        return;
    }
    m_parserDeque.back()->setParserIdx(-1);
    m_parserDeque.pop_back();
}

void NParser::resetToMainParser() {
    while (m_parserDeque.size() > 1) {
        m_parserDeque.back()->setParserIdx(-1);
        m_parserDeque.pop_back();
    }
}

void NParser::replaceAllParsers(std::shared_ptr<Parser> parser) {
    if (!parser) {
        OutputDebugStringN(L"ERROR. (NParser::replaceAllParsers) parser == nullptr. ignored \n");
        return;
    }
    for (auto& p : m_parserDeque)
        p->setParserIdx(-1);
    m_parserDeque.clear();
    m_parserDeque.push_back(std::move(parser));
    m_parserDeque.back()->setParserIdx(0);
}

void NParser::finishPushedParsers() {
    for (std::size_t i = 1; i < m_parserDeque.size(); ++i)
        m_parserDeque[i]->setParserState(PARSE_SCRIPT_FIN);
}

int NParser::findParser(const std::wstring& scriptname) const {
    for (std::size_t i = 0; i < m_parserDeque.size(); ++i)
        if (m_parserDeque[i]->getScriptName() == scriptname)
            return static_cast<int>(i);
    return -1;
}

} // namespace crv
