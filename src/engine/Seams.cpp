// The one place the wiring answers what the lower layers ask of the layers above them: the novel
// seam (playing, lines, words, the parser stack), the text seam (the reader's state) and the ui seam
// (triggers, message boxes, frames, the window mode, save slots). Each seam is a struct of plain
// function pointers with a neutral answer for every empty entry; all three are installed together
// when a novel state is created.

#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"
#include "engine/Engine.hpp"
#include "engine/Input.hpp"
#include "persistence/SaveSlot.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "script/FlowCommands.hpp"
#include "script/NovelCommands.hpp"
#include "script/Parser.hpp"
#include "text/TextSeam.hpp"
#include "ui/UiSeam.hpp"

namespace crv {

namespace {

// ---------------------------------------------------------------------------------------------
// The novel seam

bool hasParser() {
    // Every entry below checks this first and falls back to a neutral value (0, an empty string,
    // the main script type, -1) instead of asking CurParser or MainParser of a missing or empty
    // stack.
    return Services::pNParser && !Services::pNParser->m_parserDeque.empty();
}

// One record per parser in the deque's order, so the first record is the one restoreParserRecords
// makes the main script; the text field is left empty here.
std::vector<seam::ParserRecord> parserRecords() {
    std::vector<seam::ParserRecord> records;
    if (!hasParser())
        return records;
    for (const auto& parser : Services::pNParser->m_parserDeque)
        records.push_back({.scriptname = parser->getScriptName(),
                           .readlineno = parser->getReadLineNo(),
                           .scriptType = parser->getScriptType(),
                           .state = parser->getParserState(),
                           .parsingScenario = parser->getParsingScenario().get(),
                           .text = {}});
    return records;
}

// The stack object stays (callers may hold it); its parsers are replaced, main script first, each
// positioned so that reading goes on after its recorded line.
bool restoreParserRecords(const std::vector<seam::ParserRecord>& records) {
    // With no stack or no records nothing is replaced and the caller gets false, so the parsers
    // already running stay as they were.
    if (!Services::pNParser || records.empty())
        return false;
    crv::NParser& stack = *Services::pNParser;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const seam::ParserRecord& record = records[i];
        auto parser = std::make_shared<Parser>(record.scriptname, record.text, record.scriptType);
        // The first record clears the stack and every later one is pushed on top, so records must
        // run from the bottom of the stack to its top.
        if (i == 0)
            stack.replaceAllParsers(parser);
        else
            stack.pushParser(parser);
        parser->GotoLine(record.readlineno + 1);
        parser->setParserState(record.state);
        parser->getParsingScenario().set(record.parsingScenario, false);
    }
    return true;
}

const seam::Answers kNovelAnswers{
    .playing =
        [] {
            // Without system variables the novel counts as not playing, so callers treat it like
            // the editor.
            const auto* vars = Services::SysVars();
            return vars != nullptr && vars->gameMode;
        },
    .gameStartLine =
        [] {
            const auto* vars = Services::SysVars();
            return vars ? vars->gameStartLine : 0;
        },
    .hasScript = hasParser,
    .mainLine = [] { return hasParser() ? Services::MainParser()->getReadLineNo() : 0; },
    .setMainLine =
        [](int line) {
            if (hasParser())
                Services::MainParser()->setReadLineNo(line);
        },
    .currentLine = [] { return hasParser() ? Services::CurParser()->getReadLineNo() : 0; },
    .currentScriptType =
        [] {
            // With no parser the answer is the main script type, matching the zero line numbers
            // the other entries give.
            return hasParser() ? Services::CurParser()->getScriptType()
                               : static_cast<std::uint8_t>(SCRIPT_MAIN);
        },
    .currentScriptName = [] { return hasParser() ? Services::CurParser()->getScriptName() : std::wstring(); },
    .word =
        [](const std::wstring& key) {
            return Services::pNCommands ? Services::pNCommands->getString(key) : std::wstring();
        },
    .logGate =
        [] {
            const auto* vars = Services::SysVars();
            // NoState keeps a missing state apart from logging switched off, so callers can tell
            // the two cases apart.
            if (!vars)
                return seam::LogGate::NoState;
            return vars->loggingEnabled ? seam::LogGate::Enabled : seam::LogGate::Disabled;
        },
    .settle = [] { UpdateEngine(false, false); },
    .parsers = parserRecords,
    .restoreParsers = restoreParserRecords,
};

// ---------------------------------------------------------------------------------------------
// The text seam

// The current parser's state, or -1 without one.
int readerState() {
    // -1 matches none of the parser states compared below, so every reader question answers false
    // when there is no parser.
    return hasParser() ? Services::CurParser()->getParserState() : -1;
}

const textseam::Hooks kTextHooks{
    .readerRunning = [] { return readerState() == PARSE_CONT; },
    .readerInSyncWait = [] { return readerState() == SYNC_EXEC; },
    .readerWaiting = [] { return readerState() == PARSE_FIN; },
    .waitForReader =
        [] {
            // Both hooks change nothing when no parser exists; the state is set on whichever
            // parser is current at the moment of the call.
            if (readerState() != -1)
                Services::CurParser()->setParserState(PARSE_FIN);
        },
    .continueReading =
        [] {
            if (readerState() != -1)
                Services::CurParser()->setParserState(PARSE_CONT);
        },
    .updateEngine = [] { UpdateEngine(true, false); },
};

// ---------------------------------------------------------------------------------------------
// The ui seam

const uiseam::Hooks kUiHooks{
    .runLine =
        [](const std::vector<std::wstring>& words, const std::wstring& text) {
            if (!hasParser())
                return;
            // The tokens are replaced before ParseTokens, so the parser executes these words in
            // place of the line it last read.
            std::shared_ptr<Parser> parser = Services::CurParser();
            parser->getCurLineTokens() = words;
            parser->ParseTokens(text, nullptr, true);
        },
    .askMessageBox = [](const std::wstring& kind) { CmdHandlers::ExecuteMessageBox(kind); },
    .waitForMessageBox = []() -> std::function<void()> {
        // Without a parser nothing is put into the wait, and the caller gets an empty function to
        // call when the answer comes.
        if (!hasParser())
            return {};
        const std::shared_ptr<Parser> parser = Services::CurParser();
        parser->setParserState(WAIT_MSGBOXSEL);
        // The weak pointer lets a parser that was popped meanwhile go away. The parser is moved
        // back to PARSE_CONT only while it is still in WAIT_MSGBOXSEL, so a parser whose state
        // changed in the meantime is left as it is.
        return [held = std::weak_ptr<Parser>(parser)] {
            if (auto waiting = held.lock(); waiting && waiting->getParserState() == WAIT_MSGBOXSEL)
                waiting->setParserState(PARSE_CONT);
        };
    },
    .drawFrame = [] { UpdateEngine(true, false); },
    .setWindowMode = [](int mode) { SetWindowMode(mode, 0, 0); },
    .saveSlot = [](const std::wstring& base,
                   const sf::Image& picture) { return SaveSlotWithPicture(toNarrow(base), picture); },
    .settleSlot = [](const std::wstring& base) { SettleSlot(toNarrow(base)); },
    .loadSlot = [](const std::wstring& base) { return loadSaveData(toNarrow(base)); },
    .deleteSlot = [](const std::wstring& base) { return deleteSaveData(toNarrow(base)); },
    .pointer = [] { return MousePosition(); },
    .commandWord =
        [](const std::wstring& builtIn) {
            // Without the command table the answer is an empty word, as with the word entry of the
            // novel seam.
            return Services::pNCommands ? Services::pNCommands->wordOf(builtIn) : std::wstring();
        },
};

} // namespace

// Each install gets one of the constant tables above, so calling this again installs the same
// answers and builds nothing new.
void InstallSeams() {
    seam::install(kNovelAnswers);
    textseam::install(kTextHooks);
    uiseam::install(kUiHooks);
}

} // namespace crv
