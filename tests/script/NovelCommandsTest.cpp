/*
 * Checks the command vocabulary each session loads: how built-in matchers accept token lists by
 * word and count, that the provided Commands.xml names every table command with the built-in
 * English strings, how a supplied file renames or retires commands and sets display strings, and
 * how a missing or malformed file falls back to English with a logged warning. Every test opens an
 * EngineSession first, because vocabulary() reads the loaded vocabulary through Services and is
 * usable only while a session is alive.
 */
#include "ScriptTestKit.hpp"

#include <gtest/gtest.h>

#include <pugixml.hpp>

using crv::NovelCommands;
using crv::Services;
using crv::Tokens;

namespace {
// Dereferences the service pointer with no check, so call it only while an EngineSession exists.
NovelCommands& vocabulary() {
    return *Services::pNCommands;
}

// Wraps body in the ScriptStrings root the loader reads; body supplies the DisplayStrings,
// Commands and Keywords sections.
void writeCommands(crvtest::ScratchDir& dir, const std::string& body) {
    dir.write("Commands.xml", "<?xml version=\"1.0\"?>\n<ScriptStrings>" + body + "</ScriptStrings>\n");
}
} // namespace

TEST(NovelCommandsTest, CountRulesAndMatchersPerSlot) {
    crvtest::EngineSession session(crvtest::scriptOptions(L""));
    struct Case {
        const wchar_t* word; // built-in
        Tokens tokens;
        bool expected;
    };
    // Counts include the command word itself: bg accepts {bg, a.png} and {bg, a, b, c} but rejects
    // {bg} and five tokens. The quote rows match on the first token's prefix, so "\"Hello" is a
    // new text line while "-\"Hello" is not.
    const Case cases[] = {
        {L"clear", {L"clear"}, true},
        {L"clear", {L"clear", L"all"}, false},
        {L"bg", {L"bg"}, false},
        {L"bg", {L"bg", L"a.png"}, true},
        {L"bg", {L"bg", L"a", L"b", L"c"}, true},
        {L"bg", {L"bg", L"a", L"b", L"c", L"d"}, false},
        {L"bg", {L"BG", L"a.png"}, false}, // case-sensitive
        {L"cg", {L"cg", L"n", L"f", L"0", L"0", L"1"}, true},
        {L"cg", {L"cg", L"n", L"f", L"0", L"0"}, false},
        {L"sysButton", {L"sysButton", L"a", L"b", L"c", L"d"}, true},
        {L"sysButton", {L"sysButton", L"a", L"b", L"c"}, false},
        {L"\"", {L"\"Hello"}, true},
        {L"\"", {L"-\"Hello"}, false},
        {L"-\"", {L"-\"more", L"words"}, true},
        {L"~", {L"~\"Hi"}, true},
        {L"bookmark", {L"bookmark"}, true},
        {L"endGame", {L"endGame", L"x", L"y"}, true},
        {L"if", {L"if", L"a", L"==", L"1", L"here", L"b"}, true},
        {L"if", {L"if", L"a", L"==", L"1", L"here", L"b", L"x", L"here", L"c", L"d"}, false},
        {L"textbox", Tokens(9, L"textbox"), true},
        {L"textbox", Tokens(11, L"textbox"), false},
        {L"wait", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vocabulary().command(c.word).matches(c.tokens), c.expected)
            << crv::toNarrow(c.word) << " first token "
            << (c.tokens.empty() ? "" : crv::toNarrow(c.tokens[0]));

    // The bound matcher reads the current parser's tokens.
    Services::CurParser()->getCurLineTokens() = {L"wait", L"500"};
    // check() takes its tokens from the current parser, so the {wait, 500} set just above
    // satisfies wait's matcher and fails jump's.
    EXPECT_TRUE(vocabulary().command(L"wait").check());
    EXPECT_FALSE(vocabulary().command(L"jump").check());
}

TEST(NovelCommandsTest, DemoFileCoversEveryCommandOptionTypeAndMessage) {
    crvtest::EngineSession session(crvtest::scriptOptions(L""));
    pugi::xml_document doc;
    // Loads the file straight with pugixml rather than through the vocabulary, so the file's own
    // entries are checked.
    ASSERT_TRUE(doc.load_file("Commands.xml"));
    int commandEntries = 0;
    for (const auto entry : doc.child("ScriptStrings").child("Commands").children()) {
        ++commandEntries;
        EXPECT_TRUE(vocabulary().commands.count(crv::toWide(entry.attribute("cmd").value())))
            << entry.attribute("cmd").value();
    }
    // Comparing both counts with the table catches entries the file adds beyond the table and
    // table commands the vocabulary lacks.
    EXPECT_EQ(static_cast<std::size_t>(commandEntries), crv::CommandTable().size());
    EXPECT_EQ(vocabulary().commands.size(), crv::CommandTable().size());
    // Everything the built-in English set knows, the demo file spells out (and in the same words).
    for (const auto& [key, value] : NovelCommands::defaultStrings())
        EXPECT_EQ(vocabulary().getString(key), value) << crv::toNarrow(key);
    // Index 3 of typeKeywords holds the word for the bg type; the fallback test reads index 2 for
    // cg.
    EXPECT_EQ(session.vars().typeKeywords.at(3), L"bg");
    EXPECT_EQ(session.log().find("Commands.xml could not be read"), std::string::npos);
}

TEST(NovelCommandsTest, FileReplacesWordsFirstEntryWinsAndUnknownCommandsAreIgnored) {
    auto extra = [](crvtest::ScratchDir& dir) {
        // The file holds Msg_endGame twice, a string with no name, an unknown command, a command
        // with no name, an entry with no cmd and an option with an empty word.
        writeCommands(
            dir, "<DisplayStrings><s name='Msg_endGame' jap='Beenden?'/><s name='Msg_endGame' jap='second'/>"
                 "<s jap='no name'/></DisplayStrings>"
                 "<Commands><c cmd='wait' name='warte kurz'/><c cmd='bg' name='hintergrund'/>"
                 "<c cmd='teleport' name='tp'/><c cmd='clear'/><c name='orphan'/></Commands>"
                 "<Keywords><Types><t name='bg' jap='hg'/></Types>"
                 "<CmdOptions><o name='noCamera' jap='ohneKamera'/><o name='repeat' "
                 "jap=''/></CmdOptions></Keywords>");
    };
    crvtest::EngineSession session(crvtest::scriptOptions(L"", false, extra));
    NovelCommands& v = vocabulary();
    // The name 'warte kurz' yields the word warte, so only the name's first word becomes the
    // command word.
    EXPECT_EQ(v.command(L"wait").word, L"warte");
    EXPECT_FALSE(v.command(L"wait").matches({L"wait"}));
    EXPECT_TRUE(v.command(L"wait").matches({L"warte"}));
    EXPECT_EQ(v.wordOf(L"bg"), L"hintergrund");
    EXPECT_EQ(v.commands.count(L"teleport"), 0u);
    EXPECT_EQ(v.command(L"clear").word, L""); // cmd without name: the command is retired
    EXPECT_FALSE(v.command(L"clear").matches({L"clear"}));
    // A retired command matches neither its old word nor an empty token.
    EXPECT_FALSE(v.command(L"clear").matches({L""}));
    EXPECT_EQ(v.getString(L"Msg_endGame"), L"Beenden?");
    EXPECT_EQ(v.getString(L"Types_bg"), L"hg");
    EXPECT_EQ(v.getString(L"CmdOptions_noCamera"), L"ohneKamera");
    EXPECT_TRUE(v.strings.count(L"CmdOptions_repeat")); // present but empty
    EXPECT_EQ(v.getString(L"CmdOptions_repeat"), L"");
    EXPECT_EQ(v.getString(L"Types_cg"), L""); // a readable file supplies its own words only
    // typeKeywords follows the file's Types section, not the built-in English.
    EXPECT_EQ(session.vars().typeKeywords.at(3), L"hg");
}

// The parameter is the whole Commands.xml text; an empty string means no file at all.
class BrokenCommandsFile : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenCommandsFile, FallsBackToEnglishWithALogLine) {
    const std::string body = GetParam();
    auto extra = [body](crvtest::ScratchDir& dir) {
        // Removes the file the session would otherwise provide before any broken one is written.
        std::filesystem::remove(dir.path() / "Commands.xml");
        if (!body.empty())
            dir.write("Commands.xml", body);
    };
    crvtest::EngineSession session(crvtest::scriptOptions(L"", false, extra));
    EXPECT_EQ(vocabulary().command(L"wait").word, L"wait");
    EXPECT_EQ(vocabulary().getString(L"Types_bg"), L"bg");
    EXPECT_EQ(vocabulary().getString(L"CmdOptions_noCamera"), L"noCamera");
    EXPECT_EQ(vocabulary().getString(L"Msg_endGame"), L"Quit the game?");
    EXPECT_EQ(session.vars().typeKeywords.at(2), L"cg");
    const std::string log = session.log();
    EXPECT_NE(log.find("WARNING. (NovelCommands) Commands.xml"), std::string::npos);
    EXPECT_EQ(log.find("%s"), std::string::npos) << "the reason is written out, not a placeholder";
}

// Missing, cut off in the middle, and well-formed but not a vocabulary.
INSTANTIATE_TEST_SUITE_P(NovelCommandsTest, BrokenCommandsFile,
                         ::testing::Values("", "<ScriptStrings><Commands>", "<Other/>"));
