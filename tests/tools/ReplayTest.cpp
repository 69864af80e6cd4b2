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
        {"wait 100\nkey NoSuchKey\n", "replay.crvtest:2: unknown key 'NoSuchKey'"},
        {"until 300 var step 2\n", "replay.crvtest:1: variable step: expected 2, got 1 (after 300 ms)"},
        {"until soon line 2\n", "replay.crvtest:1: until needs milliseconds, not 'soon'"},
        {"until 100 screenshot\n", "replay.crvtest:1: screenshot needs FILE [TOLERANCE]"},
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

TEST_F(Replay, BadTestFilesAreUsageErrors) {
    EXPECT_EQ(replay("wait 100\njump 3\n").status, 2);
    EXPECT_EQ(replay("until 100\n").status, 2);
    const crvtest::ToolResult typo = replay("wiat 100\n");
    EXPECT_EQ(typo.status, 2);
    EXPECT_NE(typo.err.find("replay.crvtest:1: cannot read 'wiat'"), std::string::npos) << typo.err;
    EXPECT_EQ(runCorvel("test " + (dir.path() / "novel").string()).status, 2);
    EXPECT_EQ(runCorvel("test " + (dir.path() / "novel").string() + " /nonexistent.crvtest").status, 2);
}

} // namespace
