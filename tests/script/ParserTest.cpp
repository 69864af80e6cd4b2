/*
 * Tests the script parser inside an engine session: read passes, line jumps, script_fin, bookmarks
 * and their script variables, replacing and amending text, the parser stack, loading scripts from
 * a folder or a zip archive, the editor entry points, passes that yield when they never wait, and
 * the size bound on debug.txt. Most tests build an EngineSession from scriptOptions and install a
 * Probe on the bg word. Each bg line that runs is then recorded with the current parser's read
 * line number and tokens. The test drives the main parser, the parser stack or the editor
 * functions and compares that record. The record is a single static list: each Probe clears it
 * when constructed, and tests clear it between phases. Script lines are numbered from 1, and
 * getReadLineNo gives the last line read, so the next read takes the line after it.
 */
#include "ScriptTestKit.hpp"

#include "engine.h"
#include "registry/Services.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using crv::Parser;
using crv::Services;
using crvtest::EngineSession;
using crvtest::executed;
using crvtest::executedLines;
using crvtest::Probe;
using crvtest::readLater;
using crvtest::scriptOptions;

namespace {
// Lines 1..n: "bg N" (n lines, the probe records each).
std::wstring numberedScript(int n) {
    std::wstring text;
    // Every line ends in a line feed and line k carries token k: for n = 3 the text is bg 1, bg 2,
    // bg 3, each followed by a feed. Tests check the probe's second token against the line they
    // expect.
    for (int i = 1; i <= n; ++i)
        text += L"bg " + std::to_wstring(i) + L"\n";
    return text;
}
} // namespace

TEST(ParserTest, ReadPassesContinueWhereTheLastOneStopped) {
    EngineSession session(scriptOptions(L"bg 1\n\n// note\nbg 4\nwait\nbg 6\nbg 7"));
    Probe probe(L"bg");
    Parser& parser = session.mainParser();
    // The state reads PARSE_FIN before any pass, yet the ReadScript calls below still read lines.
    EXPECT_EQ(parser.getParserState(), crv::PARSE_FIN);
    EXPECT_EQ(parser.getReadLineNo(), 0);
    parser.ReadScript(5); // editor: runs across the wait line up to the target
    EXPECT_EQ(executedLines(), (std::vector<int>{1, 4}));
    EXPECT_EQ(parser.getReadLineNo(), 5);
    EXPECT_EQ(parser.getParserState(), crv::PARSE_FIN);
    parser.ReadScript(-1);
    EXPECT_EQ(executedLines(), (std::vector<int>{1, 4, 6, 7}));
    // The end is met by the read after the last line (a missing final line feed counts as there).
    EXPECT_EQ(parser.getReadLineNo(), 8);
    EXPECT_TRUE(parser.isEndOfText());
    // Each pass logs its duration to the session log.
    EXPECT_NE(session.log().find("[Parser::ReadScript] duration:"), std::string::npos);
}

TEST(ParserTest, GotoLineMakesTheNextReadStartAtThatLine) {
    EngineSession session(scriptOptions(numberedScript(6)));
    Probe probe(L"bg");
    Parser& parser = session.mainParser();
    parser.ReadScript(-1);
    for (int target : {0, 1, 4, 6}) {
        executed().clear();
        parser.GotoLine(target);
        EXPECT_EQ(parser.getReadLineNo(), target >= 1 ? target - 1 : 0);
        parser.ReadScript(target >= 1 ? target : 1);
        ASSERT_EQ(executed().size(), 1u) << target;
        EXPECT_EQ(executed()[0].tokens[1], std::to_wstring(target >= 1 ? target : 1));
    }
    parser.GotoLine(40); // beyond the end: nothing left to read
    EXPECT_TRUE(parser.isEndOfText());
    executed().clear();
    // The position is past the last of the 6 lines, so a full pass runs nothing.
    parser.ReadScript(-1);
    EXPECT_TRUE(executed().empty());
}

TEST(ParserTest, ScriptFinEndsThePassOnlyAsALoneWord) {
    EngineSession session(scriptOptions(L"bg 1\nscript_fin now\nbg 3\nscript_fin\nbg 5"));
    Probe probe(L"bg");
    Parser& parser = session.mainParser();
    parser.ReadScript(-1);
    EXPECT_EQ(parser.getParserState(), crv::PARSE_FIN);
    EXPECT_EQ(parser.getReadLineNo(), 2);
    parser.ReadScript(-1);
    EXPECT_EQ(parser.getParserState(), crv::PARSE_SCRIPT_FIN);
    EXPECT_EQ(parser.getReadLineNo(), 4);
    EXPECT_EQ(executedLines(), (std::vector<int>{1, 3}));
}

TEST(ParserTest, GotoBookmarkFindsExactNamesDeclaresVariablesAndRestoresOnFailure) {
    std::wstring text;
    for (int i = 1; i <= 11; ++i)
        text += i == 5   ? L"~bookmark Tilde\n"
                : i == 3 ? L"bookmark Start\n"
                         : L"bg " + std::to_wstring(i) + L"\n";
    text += L"bookmark start _name _mood\nbg 13\n";
    EngineSession session(scriptOptions(text, true));
    Probe probe(L"bg");
    Parser& parser = session.mainParser();
    EXPECT_EQ(parser.GotoBookmark(L"start"), 12);
    EXPECT_EQ(parser.getReadLineNo(), 12);
    // The names after the bookmark become script variables, in order and with empty values, until
    // PushScriptVarNames fills them.
    ASSERT_EQ(parser.getScriptVars().size(), 2u);
    EXPECT_EQ(parser.getScriptVars()[0], (std::pair<std::wstring, std::wstring>{L"_name", L""}));
    EXPECT_EQ(parser.getScriptVars()[1].first, L"_mood");
    parser.setParserState(crv::PARSE_CONT);
    parser.ReadScript(-1);
    EXPECT_EQ(executedLines(), (std::vector<int>{13}));

    EXPECT_EQ(parser.GotoBookmark(L"Tilde"), 5);
    EXPECT_EQ(parser.GotoBookmark(L"Start"), 3);
    // Not there: the position stays where it was (the next line read is 4).
    EXPECT_EQ(parser.GotoBookmark(L"START"), -1);
    EXPECT_EQ(parser.getReadLineNo(), 3);
    executed().clear();
    parser.ReadScript(4);
    EXPECT_EQ(executedLines(), (std::vector<int>{4}));
    EXPECT_NE(session.log().find("[GotoBookmark] ERROR. BOOKMARK:START DOES NOT EXIST"), std::string::npos);
}

TEST(ParserTest, BookmarkScanTracksTextPassages) {
    EngineSession session(scriptOptions(L"\"Hello\nbookmark here\n~bookmark out\n", true));
    Parser& parser = session.mainParser();
    EXPECT_EQ(parser.GotoBookmark(L"here"), 2);
    EXPECT_TRUE(parser.getParsingScenario().get()); // the scan passed a text line
    EXPECT_EQ(parser.GotoBookmark(L"out"), 3);
    EXPECT_FALSE(parser.getParsingScenario().get()); // and then the tilde
}

TEST(ParserTest, PushScriptVarNamesStripsQuotedValues) {
    EngineSession session(scriptOptions(L"bookmark entry _a _b _c _d\n", true));
    Parser& parser = session.mainParser();
    parser.GotoBookmark(L"entry");
    // Two values for four declared variables are refused, with a log line, and the values stay
    // empty.
    parser.PushScriptVarNames({L"too", L"few"});
    EXPECT_EQ(parser.getScriptVars()[0].second, L"");
    // One pair of outer single quotes is removed: 'hello world' gives hello world and '' gives an
    // empty value. A lone quote and an unquoted value are kept as they are. The fifth value has no
    // variable and is dropped.
    parser.PushScriptVarNames({L"'hello world'", L"'", L"''", L"plain", L"ignored"});
    EXPECT_EQ(parser.getScriptVars()[0].second, L"hello world");
    EXPECT_EQ(parser.getScriptVars()[1].second, L"'");
    EXPECT_EQ(parser.getScriptVars()[2].second, L"");
    EXPECT_EQ(parser.getScriptVars()[3].second, L"plain");
    EXPECT_NE(session.log().find("[PushScriptVarNames] var_values.size() < m_script_vars.size()"),
              std::string::npos);
}

TEST(ParserTest, SetScriptTextKeepsTheLineForTheSameNameAndResetsForAnother) {
    EngineSession session(scriptOptions(numberedScript(5)));
    Probe probe(L"bg");
    Parser& parser = session.mainParser();
    parser.ReadScript(3);
    parser.setScriptText(L"main.txt", L"bg a\nbg b\nbg c\nbg d\n", false);
    EXPECT_EQ(parser.getReadLineNo(), 2); // the current line is read again from the new text
    executed().clear();
    parser.ReadScript(3);
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens[1], L"c");

    // A different name resets the position to 0 and logs the reset.
    parser.setScriptText(L"other.txt", L"bg x\nbg y\n", false);
    EXPECT_EQ(parser.getScriptName(), L"other.txt");
    EXPECT_EQ(parser.getReadLineNo(), 0);
    executed().clear();
    parser.ReadScript(1);
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens[1], L"x");
    EXPECT_NE(session.log().find("[Parser::setScriptText] script reset. filename: \"other.txt\""),
              std::string::npos);
}

TEST(ParserTest, ParserStackIsNeverLeftEmpty) {
    EngineSession session(scriptOptions(L""));
    crv::NParser& stack = *Services::NParser();
    auto called = std::make_shared<Parser>(L"called.txt", L"bg 1", crv::SCRIPT_CALLED);
    session.mainParser().setReadLineNo(7);
    stack.pushParser(called);
    // A null push is ignored, so the count stays 2.
    stack.pushParser(nullptr);
    EXPECT_EQ(stack.getParserCount(), 2);
    EXPECT_EQ(called->getParserIdx(), 1);
    EXPECT_EQ(called->getRefLine(), 7);
    EXPECT_EQ(stack.findParser(L"called.txt"), 1);
    // Names are compared case-sensitively, so Called.txt is not found.
    EXPECT_TRUE(stack.hasParser(L"main.txt"));
    EXPECT_FALSE(stack.hasParser(L"Called.txt"));
    // The pushed parser is marked PARSE_SCRIPT_FIN, and the main parser keeps PARSE_FIN.
    stack.finishPushedParsers();
    EXPECT_EQ(called->getParserState(), crv::PARSE_SCRIPT_FIN);
    EXPECT_EQ(stack.getMainParser()->getParserState(), crv::PARSE_FIN);
    // Three pops on a stack of two still leave the main parser, because the stack keeps at least
    // one entry.
    stack.popParser();
    stack.popParser();
    stack.popParser();
    EXPECT_EQ(stack.getParserCount(), 1);
    EXPECT_EQ(stack.getCurParser()->getScriptName(), L"main.txt");
    auto loaded = std::make_shared<Parser>(L"loaded.txt", L"", crv::SCRIPT_MAIN);
    // replaceAllParsers makes loaded the only entry and the main parser. The later null argument
    // changes nothing.
    stack.replaceAllParsers(loaded);
    stack.replaceAllParsers(nullptr);
    EXPECT_EQ(stack.getParserCount(), 1);
    EXPECT_EQ(stack.getMainParser(), loaded);
}

TEST(ParserTest, APushedParserStopsTheOneBelowUntilItIsPopped) {
    EngineSession session(readLater(scriptOptions(L"bg 1\nbg 2\nbg 3\n", true)));
    // A handler that pushes a called script when it sees "bg 2".
    auto pushOnTwo = [](crv::CmdCall& call) {
        crvtest::recordLine(call);
        if (call.tokens[1] == L"2")
            Services::NParser()->pushParser(
                std::make_shared<Parser>(L"sub.txt", L"bg s1\nbg s2", crv::SCRIPT_CALLED));
    };
    Probe probe(L"bg", pushOnTwo);
    Parser& main = session.mainParser();
    main.ReadScript(-1);
    EXPECT_EQ(main.getReadLineNo(), 2);
    EXPECT_EQ(main.getParserState(), crv::PARSE_CONT);
    auto sub = Services::CurParser();
    sub->ReadScript(-1);
    EXPECT_TRUE(sub->isEndOfText());
    Services::NParser()->popParser();
    main.AutoContScript_ifNeeded();
    std::vector<std::wstring> seen;
    for (const auto& e : executed())
        seen.push_back(e.tokens[1]);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"1", L"2", L"s1", L"s2", L"3"}));
}

TEST(ParserTest, AParserPoppedByItsOwnLineFinishesThePassSafely) {
    EngineSession session(scriptOptions(L"", true));
    auto popSelf = [](crv::CmdCall& call) {
        crvtest::recordLine(call);
        Services::NParser()->resetToMainParser(); // drops the last owner but the pass's own
    };
    Probe probe(L"bg", popSelf);
    // The handler on the first line drops sub.txt from the stack while that parser is mid-pass.
    // The pass still runs both lines, and the stack ends with one entry.
    Services::NParser()->pushParser(std::make_shared<Parser>(L"sub.txt", L"bg 1\nbg 2", crv::SCRIPT_CALLED));
    Services::CurParser()->ReadScript(-1);
    EXPECT_EQ(Services::NParser()->getParserCount(), 1);
    EXPECT_EQ(executed().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Script files through the virtual file system

TEST(ParserTest, GoToScriptReadsFilesWithByteOrderMarkAndCrlf) {
    auto files = [](crvtest::ScratchDir& dir) {
        dir.write("Scripts/other.txt", "\xEF\xBB\xBF"
                                       "bg first\r\nbookmark entry _who\r\nbg {{_who}}\r\n\"Hi\r\n");
    };
    EngineSession session(scriptOptions(L"bg 1\n", true, files));
    Probe probe(L"bg");
    Parser& parser = session.mainParser();
    parser.GoToScript(L"other.txt", L"entry");
    EXPECT_EQ(parser.getScriptName(), L"other.txt");
    EXPECT_EQ(parser.getReadLineNo(), 2);
    parser.PushScriptVarNames({L"'Ann'"});
    parser.setParserState(crv::PARSE_CONT);
    parser.ReadScript(-1);
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens, (crv::Tokens{L"bg", L"Ann"}));
    EXPECT_TRUE(parser.getParsingScenario().get());

    // From the start: the byte-order mark is not part of the first word.
    parser.GoToScript(L"other.txt", L"");
    executed().clear();
    parser.setParserState(crv::PARSE_CONT);
    parser.ReadScript(1);
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens[0], L"bg");
}

TEST(ParserTest, GoToScriptReadsFromAZipArchiveAndKeepsTheOldScriptOnFailure) {
    auto files = [](crvtest::ScratchDir& dir) {
        dir.write("pack/Scripts/zipped.txt", "bg z1\nbookmark b\nbg z3\n");
        // The archive Scripts.crvdat holds Scripts/zipped.txt, and the loose copy is deleted, so
        // the script can only come from the archive. This step needs a zip command on the path.
        const std::string command =
            "cd '" + (dir.path() / "pack").string() + "' && zip -q -r ../Scripts.crvdat Scripts";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::filesystem::remove_all(dir.path() / "pack");
    };
    EngineSession session(scriptOptions(L"bg 1\nbg 2\n", true, files));
    Probe probe(L"bg");
    Parser& parser = session.mainParser();
    // A missing file leaves main.txt in place and logs the failure with both names.
    parser.GoToScript(L"missing.txt", L"b");
    EXPECT_EQ(parser.getScriptName(), L"main.txt");
    EXPECT_NE(session.log().find("[Parser::GoToScript] FAILED! dest-script:missing.txt, dest-bookmark:b"),
              std::string::npos);
    parser.GoToScript(L"zipped.txt", L"b");
    EXPECT_EQ(parser.getScriptName(), L"zipped.txt");
    parser.setParserState(crv::PARSE_CONT);
    parser.ReadScript(-1);
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens[1], L"z3");
    EXPECT_EQ(executed()[0].line, 3);
}

// ---------------------------------------------------------------------------------------------
// The editor's path: setNovelScriptText and setGameMode

TEST(ParserTest, EditorReadsToTheCursorAndMovesBackAndForth) {
    const std::wstring text = numberedScript(10);
    EngineSession session(scriptOptions(L""));
    Probe probe(L"bg");
    setNovelScriptText(text.c_str(), L"main.txt", 6, true);
    EXPECT_EQ(executedLines(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(session.mainParser().getReadLineNo(), 6);

    executed().clear();
    setNovelScriptText(text.c_str(), L"main.txt", 3, false); // back: only the cursor line runs again
    EXPECT_EQ(executedLines(), (std::vector<int>{3}));
    executed().clear();
    setNovelScriptText(text.c_str(), L"main.txt", 5, false); // forward: the lines in between run
    EXPECT_EQ(executedLines(), (std::vector<int>{4, 5}));
    executed().clear();
    setNovelScriptText(text.c_str(), L"main.txt", 5, false); // nothing changed
    setNovelScriptText(text.c_str(), L"main.txt", 0, false); // refused
    EXPECT_TRUE(executed().empty());
    setNovelScriptText(text.c_str(), L"main.txt", -1, false); // to the end
    EXPECT_EQ(executedLines(), (std::vector<int>{6, 7, 8, 9, 10}));

    // A pass to the end stops after the read that met it: the line after the last one.
    EXPECT_EQ(session.mainParser().getReadLineNo(), 11);

    // Same file, same line, new text: the current line is amended.
    setNovelScriptText(text.c_str(), L"main.txt", 10, false);
    executed().clear();
    const std::wstring edited = L"bg 1\nbg 2\nbg 3\nbg 4\nbg 5\nbg 6\nbg 7\nbg 8\nbg 9\nbg ten\n";
    // The current read line is passed with changed text, so only that line runs again, and the
    // probe sees ten.
    setNovelScriptText(edited.c_str(), L"main.txt", session.mainParser().getReadLineNo(), true);
    ASSERT_EQ(executed().size(), 1u);
    EXPECT_EQ(executed()[0].tokens[1], L"ten");
    // New text and another line: reading starts again at the first line that changed, or at the
    // cursor when that is earlier; what the lines before it made stays.
    executed().clear();
    setNovelScriptText(edited.c_str(), L"main.txt", 2, true);
    EXPECT_EQ(executedLines(), (std::vector<int>{2}));
    executed().clear();
    const std::wstring pasted = L"bg 1\nbg 2\nbg 3\nbg new\nbg 4\nbg 5\nbg 6\nbg 7\nbg 8\nbg 9\nbg ten\n";
    setNovelScriptText(pasted.c_str(), L"main.txt", 6, true);
    EXPECT_EQ(executedLines(), (std::vector<int>{3, 4, 5, 6}));
    executed().clear();
    setNovelScriptText(edited.c_str(), L"main.txt", 5, true); // the line taken away again
    EXPECT_EQ(executedLines(), (std::vector<int>{4, 5}));
    const std::string log = session.log();
    EXPECT_NE(log.find("[setNovelScriptText:invalid] Invalid lineno argument: 0 [return]"),
              std::string::npos);
    EXPECT_NE(log.find("[DLL::setNovelScriptText:reset-script] AMEND CURLINE ONWARDS"), std::string::npos);
}

TEST(ParserTest, EditorTextPassageStateFollowsTheCursor) {
    const std::wstring text = L"bg 1\n\"Hello\nstill text\n~bg 4\nbg 5\n";
    EngineSession session(scriptOptions(L""));
    Probe probe(L"bg");
    setNovelScriptText(text.c_str(), L"main.txt", 3, true);
    EXPECT_TRUE(session.mainParser().getParsingScenario().get());
    setNovelScriptText(text.c_str(), L"main.txt", 5, false);
    EXPECT_FALSE(session.mainParser().getParsingScenario().get());
    EXPECT_EQ(executedLines(), (std::vector<int>{1, 4, 5}));
    executed().clear();
    setNovelScriptText(text.c_str(), L"main.txt", 3, false); // back inside the passage
    EXPECT_TRUE(session.mainParser().getParsingScenario().get());
    // Moving from 3 to 4 runs only the tilde line.
    setNovelScriptText(text.c_str(), L"main.txt", 4, false);
    EXPECT_EQ(executedLines(), (std::vector<int>{4}));
}

TEST(ParserTest, PlayingFromTheCursorReturnsToTheLineAfterIt) {
    const std::wstring text = L"var a = 1\nbg 2\nbg 3\nvar a = 4\nbg 5\nbg 6\n";
    EngineSession session(scriptOptions(L""));
    Probe probe(L"bg");
    setNovelScriptText(text.c_str(), L"main.txt", 3, true);
    EXPECT_TRUE(session.vars().variables.empty()); // var acts only while playing

    setGameMode(true);
    EXPECT_TRUE(session.vars().gameMode);
    executed().clear();
    Parser& main = session.mainParser();
    main.setParserState(crv::PARSE_CONT);
    main.AutoContScript_ifNeeded();
    EXPECT_EQ(executedLines(), (std::vector<int>{5, 6}));
    EXPECT_EQ(session.vars().variables[L"a"], L"4");

    setGameMode(false);
    EXPECT_FALSE(session.vars().gameMode);
    EXPECT_EQ(session.vars().variables.count(L"a"), 0u); // the played copy is gone
    EXPECT_EQ(main.getReadLineNo(), 3);
    executed().clear();
    setNovelScriptText(text.c_str(), L"main.txt", 5, false);
    EXPECT_EQ(executedLines(), (std::vector<int>{5}));
}

TEST(ParserTest, AScriptLoopingWithoutWaitYieldsToTheNextFrame) {
    EngineSession session(
        readLater(scriptOptions(L"bookmark loop\nif nothing != 1 here loop\nbg never\n", true)));
    Probe probe(L"bg");
    // The cap on lines per pass is a class-wide setting. It is lowered to 50 here and restored at
    // the end.
    const int previous = Parser::getMaxLinesPerPass();
    Parser::setMaxLinesPerPass(50);
    Parser& parser = session.mainParser();
    parser.setParserState(crv::PARSE_CONT);
    parser.ReadScript(-1); // returns although the script never waits
    EXPECT_EQ(parser.getParserState(), crv::PARSE_CONT);
    const int line = parser.getReadLineNo();
    EXPECT_TRUE(line == 1 || line == 2);
    parser.AutoContScript_ifNeeded(); // the next frame reads on, and yields again
    EXPECT_EQ(parser.getParserState(), crv::PARSE_CONT);
    EXPECT_TRUE(executed().empty());
    // Each capped pass logs the notice once, so two passes give two notices.
    EXPECT_EQ(crvtest::countOf(session.log(), "lines without a wait"), 2);
    Parser::setMaxLinesPerPass(previous);
}

// A script that loops without waiting logs on and on; debug.txt stops at its bound with one notice.
TEST(ParserTest, ARunawayLoopStopsFillingTheLogAtItsBound) {
    constexpr std::uint64_t kBound = 256 * 1024; // the engine's bound is 64 MiB
    crv::SetLogSizeLimit(kBound);
    EngineSession session(readLater(scriptOptions(L"var i = 0\nbookmark top\nvar i += 1\njump top\n", true)));
    for (int pass = 0; pass < 3; ++pass)
        session.mainParser().ReadScript(-1); // each pass yields after its share of lines
    // This message comes after the bound, so it is dropped.
    crv::OutputDebugStringN(L"after the bound\n");
    const std::string log = session.log();
    const std::string notice =
        "debug.txt has reached its size limit of 262144 bytes: further messages are dropped \n";
    // Messages fill the file up to the bound and no further; the notice (with its warning prefix)
    // is the one thing past it, however the messages before it happened to fall.
    EXPECT_LE(log.size(), kBound + std::string("\nWARNING. (OutputDebugStringN) ").size() + notice.size());
    EXPECT_EQ(crvtest::countOf(log, notice), 1);
    EXPECT_EQ(log.rfind(notice), log.size() - notice.size()) << "nothing follows the notice";
    // Each increment of i takes at most three lines of the loop. Three capped passes must
    // therefore leave i above two thirds of the cap, which shows the script kept running after the
    // log stopped growing.
    EXPECT_GT(std::stoi(session.vars().variables[L"i"]), 2 * crv::Parser::getMaxLinesPerPass() / 3)
        << "the script itself ran on";
}

// New text for the same script takes only what changed, and must leave the parser as loading the
// text afresh does: the same text, the same place for every line, and the first changed line named
// right. Random texts (empty lines, carriage returns, a byte-order mark, no final line feed) and
// random edits at the start, the middle and the end.
TEST(ParserTest, AmendedTextReadsLikeTextLoadedAfresh) {
    EngineSession session(scriptOptions(L""));
    // A fixed seed makes the 400 rounds repeat the same texts on every run.
    std::mt19937 rng(5);
    auto at = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The pieces give plain lines, empty lines, a lone carriage return, a line ending in a
    // carriage return, a text-passage opener and a trailing comment.
    const std::wstring pieces[] = {L"bg 1",   L"",  L"\r",          L"cg a b.png 1 2 3\r",
                                   L"\"text", L"x", L"bg 2 // note"};
    auto randomText = [&]() {
        // One text in six starts with a byte-order mark, and one in three ends without a final
        // line feed.
        std::wstring text = at(0, 5) == 0 ? L"\uFEFF" : L"";
        const int lines = at(0, 12);
        for (int i = 0; i < lines; ++i)
            text += pieces[at(0, 6)] + L"\n";
        if (at(0, 2) == 0)
            text += pieces[at(0, 6)]; // no final line feed
        return text;
    };
    // Split as the parser reads: the lines of the text without a mark, a final line feed added.
    auto linesOf = [](std::wstring text) {
        if (!text.empty() && text.front() == L'\uFEFF')
            text.erase(0, 1);
        std::vector<std::wstring> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t feed = text.find(L'\n', start);
            lines.push_back(
                text.substr(start, feed == std::wstring::npos ? std::wstring::npos : feed - start));
            start = feed == std::wstring::npos ? text.size() : feed + 1;
        }
        return lines;
    };
    for (int round = 0; round < 400; ++round) {
        const std::wstring before = randomText();
        std::wstring after = before;
        const int edits = at(1, 3);
        for (int e = 0; e < edits; ++e) {
            // Each edit either erases 1 to 6 characters at a random position or inserts a piece,
            // adding a line feed half the time. An edit can split a CR LF pair or remove the mark.
            const auto where = static_cast<std::size_t>(at(0, static_cast<int>(after.size())));
            if (at(0, 1) == 0 && where < after.size())
                after.erase(where, static_cast<std::size_t>(at(1, 6)));
            else
                after.insert(where, pieces[at(0, 6)] + (at(0, 1) ? L"\n" : L""));
        }
        Parser amended(L"s.txt", before, crv::SCRIPT_CALLED);
        // amendText returns the first changed line, counted from 1, or kNoLineChanged.
        const int changed = amended.amendText(after);
        Parser fresh(L"s.txt", after, crv::SCRIPT_CALLED);
        // Shows feeds, carriage returns and the mark as visible text in failure messages.
        auto shown = [](std::wstring text) {
            std::string out;
            for (const wchar_t c : text)
                out += c == L'\n'       ? std::string("\\n")
                       : c == L'\r'     ? std::string("\\r")
                       : c == L'\uFEFF' ? std::string("<mark>")
                                        : std::string(1, static_cast<char>(c));
            return out;
        };
        const std::string what =
            "round " + std::to_string(round) + ": '" + shown(before) + "' -> '" + shown(after) + "'";
        // The text must match a parser built from the edited text. The position GotoLine reaches
        // must also match for every line, including two past the end.
        ASSERT_EQ(amended.m_infile.text, fresh.m_infile.text) << what;
        ASSERT_EQ(amended.getLineCount(), fresh.getLineCount()) << what;
        for (int line = 0; line <= fresh.getLineCount() + 2; ++line) {
            amended.GotoLine(line);
            fresh.GotoLine(line);
            ASSERT_EQ(amended.m_infile.pos, fresh.m_infile.pos) << what << " line " << line;
            ASSERT_EQ(amended.isEndOfText(), fresh.isEndOfText()) << what << " line " << line;
        }
        const std::vector<std::wstring> a = linesOf(before);
        const std::vector<std::wstring> b = linesOf(after);
        // same counts the leading lines that are equal in both splits. For bg 1 then x, against bg
        // 1 then y, same is 1, so the expected first changed line is 2.
        std::size_t same = 0;
        while (same < a.size() && same < b.size() && a[same] == b[same])
            ++same;
        // bg 1 with and without a final feed split the same way, so adding only a final feed
        // counts as no change.
        const bool identical = a == b || (same == a.size() && same == b.size());
        EXPECT_EQ(changed, identical ? Parser::kNoLineChanged : static_cast<int>(same) + 1) << what;
    }
}
