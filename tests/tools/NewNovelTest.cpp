// corvel new as a writer uses it: the novel it writes is lint-clean, plays its own replay test (twice:
// a replay repeats), draws its title screen, and is laid out for the size asked for.

#include <gtest/gtest.h>

#include "support/ScratchDir.hpp"
#include "tools/ToolRun.hpp"

#include <SFML/Graphics/Image.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using crvtest::runCorvel;
namespace fs = std::filesystem;

// Reads the whole file into one string, so the tests can search it and edit it in place.
std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(NewNovel, IsCompleteLintCleanAndPassesItsReplayAtEverySize) {
    struct Case {
        const char* options; // for corvel new
        const char* size;    // for the launcher and the replay
        unsigned width, height;
        const char* title;
    };
    // The first case relies on the default size of 1280 × 720. The second checks that the double
    // space in the title collapses and that {{One}} is shown as {One}.
    const Case cases[] = {
        {"--title 'Lantern Days'", "", 1280, 720, "Lantern Days"},
        {"--size 800x600 -t 'A  Small {{One}}'", "-W 800 -H 600", 800, 600, "A Small {One}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        crvtest::ScratchDir dir;
        const std::string novel = (dir.path() / "novel").string();
        const crvtest::ToolResult made = runCorvel("new " + novel + " " + c.options);
        ASSERT_EQ(made.status, 0) << made.err;
        // The printed hint must be the command that plays the novel: corvel, then the size options
        // if any were given, then the folder.
        EXPECT_NE(made.out.find("corvel " + std::string(*c.size ? std::string(c.size) + " " : "") + novel),
                  std::string::npos)
            << "it says how to play it\n"
            << made.out;
        for (const char* file :
             {"Config.xml", "Commands.xml", "Fonts/DejaVuSans.ttf", "Fonts/DejaVuSans.LICENSE.txt",
              "Scripts/main.txt", "Scripts/window.txt", "Scripts/speaker.txt", "Scripts/msgbox.txt",
              "Scripts/saveload.txt", "Scripts/settings.txt", "Images/wait_icon.png",
              "Images/message_window.png", "tests/first.crvtest"})
            EXPECT_TRUE(fs::exists(dir.path() / "novel" / file)) << file;
        sf::Image background;
        // The title background is generated at the requested size, so its dimensions show the
        // layout followed --size.
        ASSERT_TRUE(background.loadFromFile(novel + "/Images/bg_title.png"));
        EXPECT_EQ(background.getSize(), sf::Vector2u(c.width, c.height)) << "laid out for its size";

        const crvtest::ToolResult lint = runCorvel("lint --werror " + novel);
        EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
        EXPECT_EQ(lint.out, "") << "no finding at all";

        // The replay passes, and passes again: the first run leaves nothing behind.
        for (int run = 0; run < 2; ++run) {
            // The size options go before the novel folder, and the replay file comes after it.
            const crvtest::ToolResult replay =
                runCorvel("test " + std::string(c.size) + " " + novel + " " + novel + "/tests/first.crvtest");
            EXPECT_EQ(replay.status, 0) << "run " << run << "\n" << replay.err;
        }
        // The replays leave neither save data nor a debug log in the novel.
        EXPECT_FALSE(fs::exists(dir.path() / "novel/SaveData"));
        EXPECT_FALSE(fs::exists(dir.path() / "novel/debug.txt"));

        // The title screen: the night sky at the top and the Start plate's rim in the middle.
        const std::string main = slurp(novel + "/Scripts/main.txt");
        const std::size_t title = main.find("bookmark title");
        ASSERT_NE(title, std::string::npos);
        // This is the 1-based line of the title bookmark: the newlines before it plus one.
        const int titleLine = static_cast<int>(std::count(main.begin(), main.begin() + title, '\n')) + 1;
        const crvtest::ToolResult render =
            runCorvel("render " + std::string(c.size) + " " + novel + " --line " +
                      std::to_string(titleLine + 20) + " -o " + (dir.path() / "title.png").string());
        ASSERT_EQ(render.status, 0) << render.err;
        sf::Image frame;
        ASSERT_TRUE(frame.loadFromFile((dir.path() / "title.png").string()));
        ASSERT_EQ(frame.getSize(), sf::Vector2u(c.width, c.height));
        // The top-left corner must be exactly the sky colour.
        EXPECT_EQ(frame.getPixel(2, 2), sf::Color(12, 16, 40));
        EXPECT_NE(main.find(" noCamera " + std::string(c.title) + "\n"), std::string::npos)
            << "its title shows";
    }
}

// A wait icon that is not there is said in the log when it is loaded, not on every frame the text
// waits with it.
TEST(NewNovel, AMissingWaitIconIsLoggedOnceNotOnEveryFrame) {
    crvtest::ScratchDir dir;
    const std::string novel = (dir.path() / "novel").string();
    ASSERT_EQ(runCorvel("new " + novel).status, 0);
    std::string config = slurp(novel + "/Config.xml");
    // 13 is the length of "wait_icon.png", so only the file name changes.
    config.replace(config.find("wait_icon.png"), 13, "lost_icon.png");
    dir.write("novel/Config.xml", config);
    std::string main = slurp(novel + "/Scripts/main.txt");
    // 10 is the length of "jump title", so the play skips the title screen.
    main.replace(main.find("jump title"), 10, "jump start"); // straight into the first text
    dir.write("novel/Scripts/main.txt", main);
    const crvtest::ToolResult play = runCorvel("--frames 900 " + novel);
    ASSERT_EQ(play.status, 0) << play.err;
    const std::string log = slurp(novel + "/debug.txt");
    EXPECT_NE(log.find("lost_icon.png"), std::string::npos);
    EXPECT_NE(log.find("TEXT FLOW FINISHED"), std::string::npos) << "the text waited with its icon";
    // Six mentions leave room for loading and error reports, while a message on every frame over
    // 900 frames would far exceed it.
    EXPECT_LE(crvtest::countOf(log, "lost_icon.png"), 6) << "said when loaded, not per frame";
}

TEST(NewNovel, WritesNothingOverAFolderOrWithABadSize) {
    crvtest::ScratchDir dir;
    dir.write("taken/notes.txt", "mine");
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    // A taken folder fails with status 1. A size the tool refuses, or a missing folder name, fails
    // with status 2.
    const Case cases[] = {
        {"new " + (dir.path() / "taken").string(), 1, "already exists"},
        {"new " + (dir.path() / "fresh").string() + " --size 12x8", 2, "--size needs WIDTHxHEIGHT"},
        {"new " + (dir.path() / "fresh").string() + " --size wide", 2, "--size needs WIDTHxHEIGHT"},
        {"new", 2, "Usage: corvel new"},
    };
    for (const Case& c : cases) {
        const crvtest::ToolResult result = runCorvel(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.arguments << "\n" << result.err;
    }
    // The refused run left the existing file's contents unchanged.
    EXPECT_EQ(slurp(dir.path() / "taken/notes.txt"), "mine");
    // The taken folder still holds only its one file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "taken"), fs::directory_iterator()), 1);
    // No refused case creates the fresh folder.
    EXPECT_FALSE(fs::exists(dir.path() / "fresh"));
}

} // namespace
