// corvel lint as a user runs it: small novels with one fault each, reported at its exact place.

#include "support/BuildPaths.hpp"
#include <gtest/gtest.h>

#include "support/CommaLocale.hpp"
#include "support/ScratchDir.hpp"
#include "tools/ToolRun.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using crvtest::runCorvel;
using crvtest::ScratchDir;

// A file to write into the novel: its path relative to the novel folder and its whole contents.
struct File {
    const char* path;
    const char* text;
};

// A novel with a background, a character, a font and a bookmark to aim at; each case adds files.
void writeNovel(const ScratchDir& dir, const std::vector<File>& files) {
    // The contents are short placeholders. The clean-novel test shows that lint passes with such
    // files.
    dir.write("novel/Images/park.png", "png");
    dir.write("novel/Images/hero.png", "png");
    dir.write("novel/Fonts/sans.ttf", "ttf");
    for (const File& file : files)
        dir.write(std::string("novel/") + file.path, file.text);
}

// One lint run: the files added to the base novel, and the single finding it must report.
struct LintCase {
    const char* name;
    std::vector<File> files;
    const char* where;   // FILE:LINE: severity, relative to the novel folder
    const char* message; // part of the message
};

// Each case runs in its own scratch folder, so no file from one case can affect another.
TEST(Lint, EachFaultOnceAtItsPlace) {
    const std::vector<LintCase> cases = {
        {"unknown command",
         {{"Scripts/main.txt", "bg park.png\nbogus 1 2\n"}},
         "Scripts/main.txt:2: error",
         "unknown command 'bogus'"},
        {"token count by the vocabulary",
         {{"Scripts/main.txt", "// a comment\nbg a b c d\n"}},
         "Scripts/main.txt:2: error",
         "'bg' takes 2 to 4 tokens, this line has 5"},
        {"missing image",
         {{"Scripts/main.txt", "cg hero nobody.png 0 0 5\n"}},
         "Scripts/main.txt:1: error",
         "image 'Images/nobody.png' not found"},
        {"missing font",
         {{"Scripts/main.txt", "\ntextbox box 0 0 1 200 100 serif.ttf 20\n"}},
         "Scripts/main.txt:2: error",
         "font 'Fonts/serif.ttf' not found"},
        {"missing sound",
         {{"Scripts/main.txt", "soundEffect bell bell.ogg\n"}},
         "Scripts/main.txt:1: error",
         "sound 'SFX/bell.ogg' not found"},
        {"music with a word that is not the repeat word",
         {{"BGM/theme.ogg", "ogg"}, {"Scripts/main.txt", "bgm theme.ogg loop\n"}},
         "Scripts/main.txt:1: error",
         "'loop' is not the repeat word 'repeat'"},
        {"trigger on a key the engine does not know",
         {{"Scripts/main.txt", "bookmark menu\nkeyTrigger F13 jump menu\n"}},
         "Scripts/main.txt:2: error",
         "unknown trigger key 'F13' (ctrl, "},
        {"values for fewer variables than the bookmark declares",
         {{"Scripts/main.txt", "script meet.txt greet 'Aoi'\n"},
          {"Scripts/meet.txt", "bookmark greet _who _mood\n"}},
         "Scripts/main.txt:1: error",
         "bookmark 'greet' declares 2 variables, this line gives 1 values"},
        {"message-box script named by Config.xml",
         {{"Config.xml",
           "<?xml version=\"1.0\"?>\n<Ferncastle>\n\t<Settings MsgboxScript=\"box.txt\" />\n</Ferncastle>\n"},
          {"Scripts/main.txt", "bg park.png\n"}},
         "Config.xml:3: error",
         "script 'Scripts/box.txt' not found"},
        {"missing script",
         {{"Scripts/main.txt", "bg park.png\nscript chapter2.txt\n"}},
         "Scripts/main.txt:2: error",
         "script 'Scripts/chapter2.txt' not found"},
        {"missing bookmark here",
         {{"Scripts/main.txt", "bookmark start\njump finish\n"}},
         "Scripts/main.txt:2: error",
         "bookmark 'finish' does not exist in 'main.txt'"},
        {"missing bookmark in another script",
         {{"Scripts/main.txt", "jump two.txt middle\n"}, {"Scripts/two.txt", "bookmark start\n"}},
         "Scripts/main.txt:1: error",
         "bookmark 'middle' does not exist in 'two.txt'"},
        {"fault in a script reached by if",
         {{"Scripts/main.txt", "var n = 1\nif n == 1 chapters/b.txt go\n"},
          {"Scripts/chapters/b.txt", "bookmark go\nbg park.png 1 2 3 4\n"}},
         "Scripts/chapters/b.txt:2: error",
         "'bg' takes 2 to 4 tokens"},
        {"fault in a script nothing reaches",
         {{"Scripts/main.txt", "bg park.png\n"}, {"Scripts/spare.txt", "\n\nwiat 100\n"}},
         "Scripts/spare.txt:3: error",
         "unknown command 'wiat'"},
        {"fault in a button's action",
         {{"Scripts/main.txt", "button go hero.png 10 10 5 jump nowhere\n"}},
         "Scripts/main.txt:1: error",
         "bookmark 'nowhere' does not exist"},
        {"number that does not fit",
         {{"Scripts/main.txt", "cg hero hero.png 4294967296 0 5\n"}},
         "Scripts/main.txt:1: error",
         "number '4294967296' does not fit in 32 bits"},
        {"not a number",
         {{"Scripts/main.txt", "clearRGB 10 twenty 30\n"}},
         "Scripts/main.txt:1: error",
         "'twenty' is not a whole number"},
        {"unbalanced quote",
         {{"Scripts/main.txt", "var title = 'The long night\n"}},
         "Scripts/main.txt:1: warning",
         "quote is not closed: 'The long night"},
        {"unbalanced braces",
         {{"Scripts/main.txt", "var n = 1\nbg {{n.png\n"}},
         "Scripts/main.txt:2: warning",
         "unbalanced {{ }} in '{{n.png'"},
        {"variable read that no line sets",
         {{"Scripts/main.txt", "bookmark end\nif score > 3 here end\n"}},
         "Scripts/main.txt:2: warning",
         "variable 'score' is read here but no line sets it"},
        {"reference to a variable no line sets",
         {{"Scripts/main.txt", "var a = 1\ncg hero hero.png {{x}} 0 5\n"}},
         "Scripts/main.txt:2: warning",
         "variable 'x' is read here"},
        // The text passage rule: lines after a text line are text until a '~' line.
        {"text passage, then a command",
         {{"Scripts/main.txt", "\"Hello\nbogus as text\n~bogus\n"}},
         "Scripts/main.txt:3: error",
         "unknown command 'bogus'"},
        // What writers get wrong most: each said at its line, with how to fix it.
        {"a command inside a text passage (the ~ forgotten)",
         {{"Scripts/main.txt", "\"Hello there.\nbg park.png\n"}},
         "Scripts/main.txt:2: warning",
         "this line is shown as text, not run: after a text line every line is text until one that starts "
         "with ~. Write ~bg if it is a command"},
        {"a text line with a closing quote",
         {{"Scripts/main.txt", "bg park.png\n\"Hello there.\"\n"}},
         "Scripts/main.txt:2: warning",
         "the closing \" is shown as part of the text"},
        {"a closing quote inside a passage",
         {{"Scripts/main.txt", "\"Hello.\n-\" And again.\"\n"}},
         "Scripts/main.txt:2: warning",
         "the closing \" is shown"},
        {"an indented text line",
         {{"Scripts/main.txt", "bg park.png\n    \"Hello.\n"}},
         "Scripts/main.txt:2: warning",
         "an indented text line"},
        {"an indented tilde",
         {{"Scripts/main.txt", "\"Hello.\n  ~bg park.png\n"}},
         "Scripts/main.txt:2: warning",
         "this ~ is indented, so it does not end the text passage"},
        {"a bookmark's value named without its underscore",
         {{"Scripts/main.txt", "script meet.txt greet Aoi\n"}, {"Scripts/meet.txt", "bookmark greet who\n"}},
         "Scripts/meet.txt:1: warning",
         "bookmark 'greet' names its value 'who' without the leading underscore, so {{who}} does not read "
         "it: "
         "write _who and {{_who}}"},
        {"if on a text in quotes",
         {{"Scripts/main.txt", "var route = 1\nbookmark end\nif route == 'day' here end\n"}},
         "Scripts/main.txt:3: error",
         "'if' compares whole numbers, and 'day' is text"},
        {"if on a variable that only holds text",
         {{"Scripts/main.txt", "var route = 'day'\nbookmark end\nif route == 1 here end\n"}},
         "Scripts/main.txt:3: warning",
         "variable 'route' only ever holds text ('day')"},
        {"var with words it drops",
         {{"Scripts/main.txt", "var n = 1\nvar n = n + 1\n"}},
         "Scripts/main.txt:2: warning",
         "the words after 'n' are ignored. To add, write var n += 1"},
        {"a value that must be a number, named",
         {{"Scripts/main.txt", "cg hero hero.png left 0 5\n"}},
         "Scripts/main.txt:1: error",
         "'left' is not a whole number"},
        // The novel's own Commands.xml: wait is written matsu, so wait itself is unknown.
        {"command renamed by Commands.xml",
         {{"Commands.xml",
           "<ScriptStrings><Commands><c cmd=\"wait\" name=\"matsu\"/></Commands></ScriptStrings>"},
          {"Scripts/main.txt", "matsu 100\nwait 100\n"}},
         "Scripts/main.txt:2: error",
         "unknown command 'wait' (Commands.xml names it 'matsu')"},
    };
    for (const LintCase& c : cases) {
        ScratchDir dir;
        writeNovel(dir, c.files);
        const std::string novel = (dir.path() / "novel").string();
        const crvtest::ToolResult result = runCorvel("lint " + novel);
        // The severity is the last word of where, so "Scripts/main.txt:2: error" gives "error".
        const std::string severity = std::string(c.where).substr(std::string(c.where).rfind(' ') + 1);
        // A novel with an error exits with 1, and one with only a warning exits with 0.
        EXPECT_EQ(result.status, severity == "error" ? 1 : 0) << c.name << "\n" << result.out << result.err;
        // Each finding begins with the novel path, a slash, where, and then ": ".
        const std::string prefix = novel + "/" + c.where + ": ";
        // rfind at position 0 only matches at the very start, so the finding must be the first
        // thing printed.
        EXPECT_EQ(result.out.rfind(prefix, 0), 0u) << c.name << ": expected " << prefix << "\n" << result.out;
        EXPECT_NE(result.out.find(c.message), std::string::npos) << c.name << "\n" << result.out;
        // The first newline being the last character means the output is exactly one line.
        EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << c.name << ": one finding only\n"
                                                                << result.out;
    }
}

TEST(Lint, CleanNovelsArchivesAndExitStatus) {
    ScratchDir dir;
    // Images only in the archive, a font loose, a called script with a bookmark and its variables,
    // a variable set in one script and read in another, a placeholder image made by the script.
    writeNovel(dir,
               {{"Scripts/main.txt", "// opening\nbg night.png\nvar mood = 3\nscript side.txt enter 'a b'\n"
                                     "createDummyCG dummy sans.ttf 200 300 Title\ncg d dummy.png 0 0 5\n"
                                     "\"Some text {{mood}}\n-\"more\n~.wait 100\n"},
                {"Scripts/side.txt", "bookmark enter _who\nif mood >= 2 here enter\nscript_fin\n"},
                {"Archive/Images/night.png", "png"}});
    // Zipping from inside Archive puts Images/night.png into novel/Images.crvdat. No night.png
    // exists under novel/Images, so lint must find it in the archive.
    ASSERT_EQ(std::system(("cd '" + (dir.path() / "novel/Archive").string() +
                           "' && zip -q -r ../Images.crvdat Images")
                              .c_str()),
              0);
    const std::string novel = (dir.path() / "novel").string();
    const crvtest::ToolResult clean = runCorvel("lint " + novel);
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.out, "");
    // Unlike a play run, lint must not create a debug log in the novel.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "novel/debug.txt"))
        << "lint leaves the novel as it was";

    // With side.txt gone and main.txt rewritten, the only finding is the warning that no line sets
    // later.
    std::filesystem::remove(dir.path() / "novel/Scripts/side.txt");
    dir.write("novel/Scripts/main.txt", "bg night.png {{later}}\n");
    EXPECT_EQ(runCorvel("lint " + novel).status, 0) << "warnings alone pass";
    const crvtest::ToolResult strict = runCorvel("lint --werror " + novel);
    // --werror turns the lone warning into a failing status.
    EXPECT_EQ(strict.status, 1);
    // The summary goes to standard error and counts errors and warnings separately.
    EXPECT_NE(strict.err.find("0 errors, 1 warning"), std::string::npos) << strict.err;

    // Status 2 is kept for usage faults: no novel given, an unknown option, or a folder that does
    // not exist.
    EXPECT_EQ(runCorvel("lint").status, 2);
    EXPECT_EQ(runCorvel("lint --no-such-option " + novel).status, 2);
    EXPECT_EQ(runCorvel("lint " + (dir.path() / "nowhere").string()).status, 2);
}

TEST(Lint, TheDemoIsClean) {
    // The shipped demo must pass even with warnings treated as errors.
    const crvtest::ToolResult result = runCorvel("lint --werror " + crvtest::paths::source("/examples/demo"));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

// A writer whose desktop uses a decimal comma gets the same findings, word for word.
TEST(Lint, TheSameFindingsUnderADecimalCommaLocale) {
    // comma receives the name of a decimal-comma locale, which is used below as the value of
    // LC_ALL.
    CRVTEST_COMMA_LOCALE(comma);
    ScratchDir dir;
    // 1.5%, 2.5 and 0,5 are the tokens whose reading could change with the locale.
    writeNovel(dir,
               {{"Scripts/main.txt", "bg park.png\nbogus 1 2\ncg hero nobody.png 0 0 5\nzoom hero 1.5% 2.5\n"
                                     "wait 0,5\n"}});
    const std::string novel = (dir.path() / "novel").string();
    // The second argument is placed before the command, so each run gets its own LC_ALL.
    const crvtest::ToolResult plain = runCorvel("lint " + novel, "env LC_ALL=C ");
    const crvtest::ToolResult local = runCorvel("lint " + novel, "env LC_ALL=" + comma + " ");
    EXPECT_EQ(plain.status, 1) << plain.out << plain.err;
    EXPECT_NE(plain.out, "");
    EXPECT_EQ(local.status, plain.status);
    // Standard output and standard error must match byte for byte, not just the exit status.
    EXPECT_EQ(local.out, plain.out);
    EXPECT_EQ(local.err, plain.err);
}

} // namespace
