// corvel test as a user runs it: a small novel that waits for a click and a key, replayed by a test
// file that passes (fixed waits and waits for a state), and by ones that fail with a readable
// difference.

#include <gtest/gtest.h>

#include "support/ScratchDir.hpp"
#include "tools/ToolRun.hpp"

#include <SFML/Graphics/Image.hpp>

#include <filesystem>
#include <string>

namespace {

using crvtest::runCorvel;

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        // Each wait holds the script until a click or a key reads on.
        dir.write("novel/Scripts/main.txt", "var step = 1\nwait\nvar step = 2\nwait\n"
                                            "var step = 3\nclearRGB 200 40 40\nwait\n");
    }
    crvtest::ToolResult replay(const std::string& test, const std::string& options = "") {
        dir.write("replay.crvtest", test);
        return runCorvel("test -W 320 -H 200 " + options + " " + (dir.path() / "novel").string() + " " +
                         (dir.path() / "replay.crvtest").string());
    }

    crvtest::ScratchDir dir;
};

const char* const kPassing = "# a click, then a key, each reads on to the next wait\n"
                             "until 5000 line 2\n"
                             "expect script main.txt\n"
                             "expect line 2\n"
                             "expect var step 1\n"
                             "click 100 100\n"
                             "expect var step 2\n"
                             "expect line 4\n"
                             "key space\n"
                             "until 5000 expect var step 3\n"
                             "expect pixel 10 10 200 40 40\n"
                             "until 5000 screenshot red.png 0\n"
                             "expect var missing -\n";

TEST_F(Replay, PassesAndUpdatesItsScreenshot) {
    const crvtest::ToolResult first = replay(kPassing);
    EXPECT_EQ(first.status, 1) << "no stored screenshot yet\n" << first.err;
    EXPECT_NE(first.err.find("replay.crvtest:12: no stored screenshot"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("--update"), std::string::npos) << first.err;

    const crvtest::ToolResult update = replay(kPassing, "--update");
    ASSERT_EQ(update.status, 0) << update.out << update.err;
    sf::Image stored;
    ASSERT_TRUE(stored.loadFromFile((dir.path() / "red.png").string())) << "stored beside the test file";
    EXPECT_EQ(stored.getSize(), sf::Vector2u(320, 200));
    EXPECT_EQ(stored.getPixel(300, 180), sf::Color(200, 40, 40));

    const crvtest::ToolResult again = replay(kPassing);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("passed"), std::string::npos);
}

TEST_F(Replay, FailsAtTheFirstDifferenceAndSaysWhat) {
    struct Case {
        const char* test;
        const char* says;
    };
    const Case cases[] = {
        {"wait 100\nexpect var step 2\nexpect var step 1\n",
         "replay.crvtest:2: variable step: expected 2, got 1"},
        {"wait 100\nclick 5 5\nexpect line 3\n",
         "replay.crvtest:3: line: expected 3, got 4 (reading main.txt at line 4)"},
        {"wait 100\nexpect script other.txt\n", "replay.crvtest:2: script: expected other.txt, got main.txt"},
        {"wait 100\nexpect var nobody 0\n", "replay.crvtest:2: variable nobody: expected 0, got - (not set)"},
        {"wait 100\nexpect pixel 1 1 255 255 255 5\n",
         "replay.crvtest:2: pixel (1, 1): expected 255 255 255, got 0 0 0"},
        {"until 300 var step 2\n", "replay.crvtest:1: variable step: expected 2, got 1 (after 300 ms)"},
        {"wait 100\nexpect text whole\n",
         "replay.crvtest:2: expected the text shown whole; there is no current text box"},
    };
    for (const Case& c : cases) {
        const crvtest::ToolResult result = replay(c.test);
        EXPECT_EQ(result.status, 1) << c.test;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.test << "\n" << result.err;
    }

    // A screenshot that no longer matches names how much differs and keeps the frame for a look.
    sf::Image green;
    green.create(320, 200, sf::Color(0, 255, 0));
    ASSERT_TRUE(green.saveToFile((dir.path() / "green.png").string()));
    const crvtest::ToolResult shot = replay("wait 100\nscreenshot green.png 10\n");
    EXPECT_EQ(shot.status, 1);
    EXPECT_NE(
        shot.err.find("replay.crvtest:2: screenshot green.png differs: 64000 pixels beyond tolerance 10"),
        std::string::npos)
        << shot.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "green.actual.png"));
}

// Every step is checked before the novel plays: a mistake anywhere in the file fails at once, with
// its line, and nothing is played.
TEST_F(Replay, BadStepsFailBeforePlayingWithTheirLine) {
    struct Case {
        const char* test;
        const char* says;
    };
    const Case cases[] = {
        {"wait 100\njump 3\n", "replay.crvtest:2: cannot read 'jump'"},
        {"wiat 100\n", "replay.crvtest:1: cannot read 'wiat'"},
        {"until 100\n", "replay.crvtest:1: until needs milliseconds and a check"},
        {"wait 100\nkey NoSuchKey\n", "replay.crvtest:2: unknown key 'NoSuchKey'"},
        {"until soon line 2\n", "replay.crvtest:1: until needs milliseconds (0 to 3600000), not 'soon'"},
        {"until 100 screenshot\n", "replay.crvtest:1: screenshot needs FILE [TOLERANCE]"},
        {"wait 100\nwait 100\nexpect pixel 1 1 300 0 0\n",
         "replay.crvtest:3: pixel needs X Y R G B [TOLERANCE]: '300'"},
        {"click 10 10 side\n", "replay.crvtest:1: click's button is left, right or middle, not 'side'"},
        {"wait -5\n", "replay.crvtest:1: wait needs milliseconds"},
        {"expect lines 3\n", "replay.crvtest:1: unknown check 'lines'"},
        {"expect text shown\n", "replay.crvtest:1: the text check is: text whole"},
        {"until 100 expect\n", "replay.crvtest:1: until needs a check after its milliseconds"},
        {"expect var name 'two words\n", "replay.crvtest:1: a quote that does not close"},
        {"# the last step is wrong, the first would wait\nuntil 5000 line 99\nwheel sideways\n",
         "replay.crvtest:3: wheel needs up or down"},
    };
    for (const Case& c : cases) {
        const crvtest::ToolResult result = replay(c.test);
        EXPECT_EQ(result.status, 2) << c.test;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.test << "\n" << result.err;
        EXPECT_EQ(result.err.find("Xvfb"), std::string::npos) << "nothing was played\n" << result.err;
    }
    EXPECT_EQ(runCorvel("test " + (dir.path() / "novel").string()).status, 2);
    EXPECT_EQ(runCorvel("test " + (dir.path() / "novel").string() + " /nonexistent.crvtest").status, 2);
}

// A replay plays a private copy: the saves and globals a run writes do not change the next run, and
// neither SaveData/ nor debug.txt appears in the novel's folder.
TEST_F(Replay, RepeatsOnAPrivateCopyOfTheNovel) {
    // A global set by an earlier run would send the script to "again".
    dir.write("novel/Scripts/main.txt", "if *runs == 1 here again\nvar *runs = 1\n"
                                        "var greeting = 'good morning'\nwait\nbookmark again\n"
                                        "var greeting = 'seen before'\nwait\n");
    const std::string test = "until 5000 line 4\n"
                             "expect var *runs 1\n"
                             "expect var greeting 'good morning'     # quoted: one value with its space\n"
                             "expect var greeting \"good morning\"\n";
    for (int run = 0; run < 2; ++run) {
        const crvtest::ToolResult result = replay(test);
        EXPECT_EQ(result.status, 0) << "run " << run << "\n" << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "novel/SaveData"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "novel/debug.txt"));

    // A folder that is not there is said as such.
    const crvtest::ToolResult missing = runCorvel("test " + (dir.path() / "nothing").string() + " " +
                                                  (dir.path() / "replay.crvtest").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open the novel folder"), std::string::npos) << missing.err;
}

// `text whole` waits for a text to finish flowing; a click in a text's first 200 ms does nothing,
// and the failure that follows says so.
TEST_F(Replay, WaitsForWholeTextAndSaysWhenAClickWasSwallowed) {
    std::filesystem::create_directories(dir.path() / "novel/Fonts");
    std::filesystem::copy_file(crvtest::paths::source("/examples/demo/Fonts/DejaVuSans.ttf"),
                               dir.path() / "novel/Fonts/DejaVuSans.ttf");
    dir.write("novel/Scripts/main.txt",
              "textbox msg 10 10 1 300 180 DejaVuSans.ttf 16\nuseTextbox msg\n"
              "textSpeed 40\ntextAutoWait on\n\"A line that takes a while to flow in.\n"
              "\"The second line.\n~var done = 1\nwait\n");
    const crvtest::ToolResult patient = replay("until 5000 line 5\nuntil 5000 text whole\nclick 100 100\n"
                                               "until 5000 line 6\nuntil 5000 text whole\nkey space\n"
                                               "until 5000 var done 1\n");
    EXPECT_EQ(patient.status, 0) << patient.err;

    // The click must come within the text's first 200 ms; on a starved machine (the sanitizer build
    // under load) the replay may reach it later, when the click rightly shows the whole text and no
    // note is due. A few tries make that unlikely without loosening what is checked.
    crvtest::ToolResult hasty;
    for (int attempt = 0; attempt < 4; ++attempt) {
        hasty = replay("until 5000 line 5\nclick 100 100\nwait 300\nexpect line 6\n");
        if (hasty.err.find("is swallowed") != std::string::npos)
            break;
    }
    EXPECT_EQ(hasty.status, 1);
    EXPECT_NE(hasty.err.find("replay.crvtest:4: line: expected 6, got 5"), std::string::npos) << hasty.err;
    EXPECT_NE(hasty.err.find("note: the click at line 2 came"), std::string::npos) << hasty.err;
    EXPECT_NE(hasty.err.find("is swallowed"), std::string::npos) << hasty.err;
}

// --display plays on $DISPLAY as the help says (here the private server a missing DISPLAY gets).
TEST_F(Replay, DisplayOptionIsAccepted) {
    const crvtest::ToolResult result = replay("until 5000 line 2\n", "--display");
    EXPECT_EQ(result.status, 0) << result.err;
}

} // namespace
