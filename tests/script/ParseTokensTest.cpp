/*
 * Tests how a parser turns one script line into tokens and dispatches them: comment stripping,
 * quoted tokens, {{name}} expansion, text passages opened by quote lines and ended by a tilde,
 * trigger mode, warnings for unknown or miscounted commands, the table's one row per word, the
 * synchronous full-stop prefix and its timing, and the argument list built for text. A Probe
 * replaces one command's handler and records the tokens it receives in executed(); timedHandler
 * also returns g_duration as the command's result, which the parser takes as a wait length.
 */
#include "ScriptTestKit.hpp"

#include "script/Variables.hpp"
#include "text/TextCommands.hpp"

#include <gtest/gtest.h>

using crv::Services;
using crv::Tokens;
using crvtest::EngineSession;
using crvtest::executed;
using crvtest::Probe;
using crvtest::runLine;
using crvtest::scriptOptions;

namespace {
// The tokens the matchers saw for a line (the dispatcher leaves them in curlineTokens).
Tokens seenTokens(const std::wstring& line, bool trigger = false) {
    // The dispatcher leaves the line's tokens on the current parser whether or not a command
    // matched, so they can be read back afterwards.
    runLine(line, trigger);
    return Services::CurParser()->getCurLineTokens();
}

// The result timedHandler reports; tests set it before each line, and the cases show that -1 and 0
// start no timed wait.
int g_duration = 0;
void timedHandler(crv::CmdCall& call) {
    crvtest::recordLine(call);
    call.result = g_duration;
}
} // namespace

TEST(ParseTokensTest, TokenizerTable) {
    EngineSession session(scriptOptions(L""));
    session.vars().variables[L"who"] = L"Ann";
    session.vars().variables[L"*score"] = L"12";
    struct Case {
        const wchar_t* line;
        Tokens expected;
    };
    // A double slash starts a comment even inside a word; a quoted run is one token with inner
    // spaces collapsed to one; an unclosed quote runs to the line's end; a leading tilde or full
    // stop is dropped; a word holding a known {{name}} becomes the value, while unknown or empty
    // names stay as written.
    const Case cases[] = {
        {L"bg forest.png", {L"bg", L"forest.png"}},
        {L"bg forest.png // a note here", {L"bg", L"forest.png"}},
        {L"~bg forest.png // note", {L"bg", L"forest.png"}},
        {L"bg a//b", {L"bg", L"a"}},
        {L"var t = 'hello   big world' x", {L"var", L"t", L"=", L"'hello big world'", L"x"}},
        {L"var t = \"one two\"", {L"var", L"t", L"=", L"\"one two\""}},
        {L"var t = ' x", {L"var", L"t", L"=", L"'", L"x"}}, // a lone quote is complete
        {L"var t = 'open to the end", {L"var", L"t", L"=", L"'open to the end"}},
        {L"var t = 'solo'", {L"var", L"t", L"=", L"'solo'"}},
        {L"bg {{who}}", {L"bg", L"Ann"}},
        {L"bg pre{{*score}}post", {L"bg", L"12"}},  // a variable replaces the word
        {L"bg {{nobody}}", {L"bg", L"{{nobody}}"}}, // unknown names stay
        {L"bg {{}} {{", {L"bg", L"{{}}", L"{{"}},
        {L".move cg 10 20 300", {L"move", L"cg", L"10", L"20", L"300"}},
        {L"~ bg lone", {L"bg", L"lone"}},
        {L"bg x\r", {L"bg", L"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seenTokens(c.line), c.expected) << crv::toNarrow(c.line);
    // Quotes are looked for before expansion: a value with a quote does not open a quoted token.
    session.vars().variables[L"q"] = L"'half";
    EXPECT_EQ(seenTokens(L"bg {{q}} next"), (Tokens{L"bg", L"'half", L"next"}));
}

TEST(ParseTokensTest, CommentsAreSkippedAndNeverDispatched) {
    EngineSession session(scriptOptions(L""));
    Probe probe(L"bg");
    // Comment lines, even after a tilde or leading spaces, reach no handler.
    for (const wchar_t* line : {L"// bg a", L"~// bg a", L"//bg", L"  // bg indented"}) {
        runLine(line);
        EXPECT_TRUE(executed().empty()) << crv::toNarrow(line);
    }
    runLine(L"bg a // b c");
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens, (Tokens{L"bg", L"a"}));
    // Skipped comments are not reported as unknown commands either.
    EXPECT_EQ(session.log().find("UNKNOWN or INVALID COMMAND"), std::string::npos);
}

TEST(ParseTokensTest, TextPassagesAndTheTilde) {
    EngineSession session(scriptOptions(L""));
    Probe probe(L"bg");
    // The parser's passage flag stays set across later lines until a tilde line ends it.
    auto& passage = Services::CurParser()->getParsingScenario();
    EXPECT_FALSE(passage.get());
    runLine(L"\"Hello there");
    EXPECT_TRUE(passage.get());
    runLine(L"bg inside"); // text, not a command
    runLine(L"// also text");
    runLine(L"x"); // too short: skipped
    EXPECT_TRUE(executed().empty());
    EXPECT_TRUE(passage.get());
    // The tilde ends the passage and lets the rest of the line run as a command.
    runLine(L"~bg out");
    EXPECT_FALSE(passage.get());
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens, (Tokens{L"bg", L"out"}));
    // A -" continuation line opens a passage again.
    runLine(L"-\"continued");
    EXPECT_TRUE(passage.get());
    // A tilde before a comment ends the passage without dispatching anything.
    runLine(L"~//comment that ends the passage");
    EXPECT_FALSE(passage.get());
    EXPECT_EQ(executed().size(), 1u);
    EXPECT_EQ(session.log().find("UNKNOWN or INVALID COMMAND"), std::string::npos);
}

TEST(ParseTokensTest, TriggerModeKeepsTheTildeAndUsesTheStoredTokens) {
    EngineSession session(scriptOptions(L""));
    Probe tilde(L"~");
    runLine(L"~\"Stored text", true);
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens[0], L"~\"Stored");
    // The warning shows ParseTokens ran with no tokens of its own and used the parser's
    // curlineTokens, where the tilde stays on the first token.
    EXPECT_NE(session.log().find(
                  "WARNING. [Parser::ParseTokens] parseTokens.size() == 0. using Parser.curlineTokens"),
              std::string::npos);
    // Nothing stored at all: nothing happens.
    Services::CurParser()->getCurLineTokens().clear();
    // With nothing stored and an empty line, ParseTokens only returns the current read line
    // number.
    EXPECT_EQ(Services::CurParser()->ParseTokens(L"", nullptr, true), Services::CurParser()->getReadLineNo());
}

// A text line is known by its words as written: a variable at its start is expanded when the text
// is shown, never before the line is classified (it would replace the quote with the value).
TEST(ParseTokensTest, ATextLineLedByAVariableIsStillText) {
    EngineSession session(scriptOptions(L""));
    session.vars().variables[L"hero"] = L"Aoi";
    Probe newText(L"\"");
    Probe continued(L"-\"");
    Probe tilde(L"~");
    struct Case {
        const wchar_t* line;
        bool trigger;
        const wchar_t* firstToken; // as the matchers saw it
    };
    // A line opening with a double quote is one unclosed quoted token, so the whole line is the
    // first token; after -" or with the tilde kept in trigger mode, the quote is not at the start
    // and the words split on spaces.
    const Case cases[] = {
        {L"\"{{hero}}: You came!", false, L"\"{{hero}}: You came!"},
        {L"\"Hi,{{hero}}!", false, L"\"Hi,{{hero}}!"},
        {L"-\"{{hero}} again", false, L"-\"{{hero}}"},
        {L"~\"{{hero}}: after the tilde", false, L"\"{{hero}}: after the tilde"},
        {L"~\"{{hero}}: stored", true, L"~\"{{hero}}:"},
        {L"~-\"{{hero}} stored", true, L"~-\"{{hero}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(crv::toNarrow(c.line));
        Services::CurParser()->getParsingScenario().set(false); // each line outside a passage
        // Cleared so each case counts only its own dispatch.
        executed().clear();
        runLine(c.line, c.trigger);
        ASSERT_EQ(executed().size(), 1u) << "run as text";
        EXPECT_EQ(executed()[0].tokens.front(), c.firstToken);
    }
    EXPECT_EQ(session.log().find("UNKNOWN or INVALID COMMAND"), std::string::npos);
    // A command still takes the value: only text waits until it is shown.
    EXPECT_EQ(seenTokens(L"bg {{hero}}"), (Tokens{L"bg", L"Aoi"}));
}

TEST(ParseTokensTest, UnknownAndMiscountedCommandsAreReportedOnce) {
    EngineSession session(scriptOptions(L""));
    Services::CurParser()->setReadLineNo(4);
    runLine(L"clear all");
    runLine(L"bg a b c d");
    runLine(L"bookmark somewhere");
    runLine(L"teleport now");
    const std::string log = session.log();
    EXPECT_NE(
        log.find("WARNING. [ParseTokens] UNKNOWN or INVALID COMMAND:'clear' script-name:main.txt curline:4"),
        std::string::npos);
    EXPECT_NE(log.find("COMMAND:'bg'"), std::string::npos);
    EXPECT_NE(log.find("COMMAND:'bookmark'"), std::string::npos);
    EXPECT_NE(log.find("COMMAND:'teleport'"), std::string::npos);
}

TEST(ParseTokensTest, TheScriptEndIsNotAnUnknownCommand) {
    EngineSession session(scriptOptions(L""));
    // script_fin alone marks the script's end and draws no warning.
    runLine(L"script_fin");
    EXPECT_EQ(session.log().find("UNKNOWN or INVALID COMMAND"), std::string::npos);
    runLine(L"script_fin now");
    EXPECT_NE(session.log().find("UNKNOWN or INVALID COMMAND:'script_fin'"), std::string::npos)
        << "with more words it is not the script's end";
}

TEST(ParseTokensTest, DispatchRunsTheFirstMatchingRowOnly) {
    EngineSession session(scriptOptions(L""));
    // Every built-in word has exactly one row; only bookmark's has no handler (it is never executed).
    std::vector<std::wstring> words;
    for (const crv::CmdRow& row : crv::CommandTable()) {
        words.emplace_back(row.word);
        EXPECT_EQ(row.handler == nullptr, words.back() == L"bookmark") << crv::toNarrow(row.word);
    }
    std::sort(words.begin(), words.end());
    EXPECT_TRUE(std::adjacent_find(words.begin(), words.end()) == words.end());
    // The vocabulary holds exactly one command per table row.
    EXPECT_EQ(Services::pNCommands->commands.size(), words.size());
    EXPECT_EQ(std::wstring(crv::CommandTable().front().word), L"bg");

    Probe bg(L"bg");
    runLine(L"bg one");
    runLine(L"cg name file 0 0 1"); // matches cg, not bg
    // Only bg one reached the probe: the cg line's six tokens fail bg's two-to-four count, and cg
    // keeps its own handler.
    EXPECT_EQ(executed().size(), 1u);
}

TEST(ParseTokensTest, SynchronousPrefixWaitsInGameModeOnly) {
    EngineSession session(scriptOptions(L"", true));
    Probe move(L"move", timedHandler);
    auto parser = Services::CurParser();
    g_duration = 300;
    parser->setReadLineNo(9);
    runLine(L"move cg 1 2 300");
    EXPECT_EQ(parser->getParserState(), crv::PARSE_FIN); // no full stop: no wait
    runLine(L".move cg 1 2 300");
    // The full stop makes the parser wait on the result: SYNC_EXEC with 300 ms and the line it
    // started on, 9.
    EXPECT_EQ(parser->getParserState(), crv::SYNC_EXEC);
    EXPECT_EQ(parser->syncDuration.count(), 300);
    EXPECT_EQ(parser->syncLine, 9);
    // Not yet run out: nothing continues.
    parser->AutoContScript_ifNeeded();
    EXPECT_EQ(parser->getParserState(), crv::SYNC_EXEC);
    // Moving the start back 400 ms puts the elapsed time past the 300 ms duration, so the next
    // check ends the wait and logs it.
    parser->syncStart -= std::chrono::milliseconds(400);
    parser->AutoContScript_ifNeeded();
    EXPECT_NE(parser->getParserState(), crv::SYNC_EXEC);
    EXPECT_NE(session.log().find("[AutoContScript_ifNeeded] SYNC_EXEC COMPLETE. duration:300ms"),
              std::string::npos);

    // Skip mode never waits; a zero duration never waits.
    parser->setParserState(crv::PARSE_FIN);
    // With textProgressMode 2, the skip mode, the prefixed line starts no wait.
    session.vars().textProgressMode = 2;
    runLine(L".move cg 1 2 300");
    EXPECT_EQ(parser->getParserState(), crv::PARSE_FIN);
    session.vars().textProgressMode = 0;
    g_duration = 0;
    runLine(L".move cg 1 2 0");
    EXPECT_EQ(parser->getParserState(), crv::PARSE_FIN);
}

TEST(ParseTokensTest, AlphaFadeAndWaitAreAlwaysSynchronous) {
    EngineSession session(scriptOptions(L"", true));
    Probe fade(L"alphaFadein", timedHandler);
    Probe wait(L"wait", timedHandler);
    auto parser = Services::CurParser();
    g_duration = 250;
    // alphaFadein and wait enter SYNC_EXEC from their result alone, with no full stop; a result of
    // -1 leaves the state as it was.
    runLine(L"alphaFadein cg");
    EXPECT_EQ(parser->getParserState(), crv::SYNC_EXEC);
    parser->setParserState(crv::PARSE_FIN);
    g_duration = -1; // wait for a click: no timed wait
    runLine(L"wait");
    EXPECT_EQ(parser->getParserState(), crv::PARSE_FIN);
    g_duration = 100;
    runLine(L"wait 100");
    EXPECT_EQ(parser->getParserState(), crv::SYNC_EXEC);
}

TEST(ParseTokensTest, EditorRecordsTheWaitButNeverStops) {
    EngineSession session(scriptOptions(L".move cg 1 2 300\nbg 2\n"));
    Probe move(L"move", timedHandler);
    g_duration = 300;
    session.mainParser().ReadScript(-1);
    // Two script lines leave the read counter at 3, one past the last line, because the editor
    // never stops at the wait.
    EXPECT_EQ(session.mainParser().getReadLineNo(), 3) << "read to the end";
    EXPECT_EQ(session.mainParser().syncDuration.count(), 300); // for the editor's tween display
    EXPECT_EQ(session.mainParser().getParserState(), crv::PARSE_FIN);
}

TEST(ParseTokensTest, TextArgumentList) {
    EngineSession session(scriptOptions(L""));
    bool inCamera = false;
    // Words after the font size become the text: 'Chapter One' joins with one space and drops only
    // its opening quote, while a single token 'Hi' loses both. With no noCamera word inCamera
    // comes back true, and the fixed fields between the given values are filled in, fifteen
    // entries in all.
    auto list = crv::BuildTextArguments(
        {L"text", L"title", L"10", L"20", L"3", L"serif.ttf", L"24", L"'Chapter", L"One'"}, inCamera);
    EXPECT_TRUE(inCamera);
    EXPECT_EQ(list,
              (std::vector<std::wstring>{L"text", L"title", L"10", L"20", L"3", L"0", L"0", L"serif.ttf",
                                         L"24", L"0", L"1", L"1", L"1", L"false", L"Chapter One'"}));
    list = crv::BuildTextArguments({L"text", L"t", L"1", L"2", L"3", L"f", L"9", L"noCamera", L"'Hi'"},
                                   inCamera);
    EXPECT_FALSE(inCamera);
    EXPECT_EQ(list.back(), L"Hi");
    // With no text words, or a lone quote, the text entry is empty.
    list = crv::BuildTextArguments({L"text", L"t", L"1", L"2", L"3", L"f", L"9", L"noCamera"}, inCamera);
    EXPECT_EQ(list.back(), L"");
    list = crv::BuildTextArguments({L"text", L"t", L"1", L"2", L"3", L"f", L"9", L"'"}, inCamera);
    EXPECT_EQ(list.back(), L"");
}
