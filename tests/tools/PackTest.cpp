// corvel pack as a writer uses it: the demo and a new novel packed, the result moved elsewhere and
// played headless from its archives alone, with the same frame as the loose novel; loose files win
// over an archive; saves, logs and tests stay behind; the packed launcher loads its own libraries.

#include <gtest/gtest.h>

#include "support/ScratchDir.hpp"
#include "tools/ToolRun.hpp"

#include <SFML/Graphics/Image.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <string>

namespace {

using crvtest::runCorvel;
namespace fs = std::filesystem;

crvtest::ToolResult runShell(const std::string& command) {
    crvtest::ToolResult result;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe))
            result.out += buffer;
        const int raw = pclose(pipe);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return result;
}

// The largest difference of any channel of any pixel; 256 when the sizes differ.
int largestDifference(const sf::Image& a, const sf::Image& b) {
    if (a.getSize() != b.getSize())
        return 256;
    int largest = 0;
    for (unsigned y = 0; y < a.getSize().y; ++y)
        for (unsigned x = 0; x < a.getSize().x; ++x) {
            const sf::Color p = a.getPixel(x, y), q = b.getPixel(x, y);
            largest = std::max({largest, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return largest;
}

TEST(Pack, MovedElsewhereItPlaysFromItsArchivesAsTheLooseNovelDoes) {
    crvtest::ScratchDir dir;
    // The demo as it is in the sources (copied, so that playing it writes nothing there), and a new novel.
    fs::copy(crvtest::paths::source("/examples/demo"), dir.path() / "demo", fs::copy_options::recursive);
    ASSERT_EQ(runCorvel("new " + (dir.path() / "fresh").string()).status, 0);
    for (const char* novel : {"demo", "fresh"}) {
        SCOPED_TRACE(novel);
        const fs::path source = dir.path() / novel;
        // What a writer's folder also holds: a save, a log, tests. None of it ships.
        dir.write(std::string(novel) + "/SaveData/saveslot1.xml", "<x/>");
        dir.write(std::string(novel) + "/debug.txt", "log");
        const fs::path packed = dir.path() / (std::string(novel) + "-pack");
        const crvtest::ToolResult pack = runCorvel("pack " + source.string() + " -o " + packed.string());
        ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
        EXPECT_NE(pack.out.find("novel/Images.crvdat"), std::string::npos) << pack.out;
        EXPECT_NE(pack.out.find("read back and compared"), std::string::npos) << pack.out;

        // Moved to another folder: nothing may point back at where it was made.
        const fs::path moved = dir.path() / "elsewhere" / novel;
        fs::create_directories(moved.parent_path());
        fs::rename(packed, moved);
        for (const char* loose : {"Scripts", "Images", "Fonts", "BGM", "SFX", "Voices", "SaveData", "tests"})
            EXPECT_FALSE(fs::exists(moved / "novel" / loose)) << loose;
        EXPECT_FALSE(fs::exists(moved / "novel/debug.txt"));
        EXPECT_TRUE(fs::exists(moved / "novel/Scripts.crvdat"));
        EXPECT_TRUE(fs::exists(moved / "licences/DejaVuSans.LICENSE.txt"));

        // The packed launcher loads the engine and SFML from its own folder.
        const crvtest::ToolResult ldd = runShell("LD_LIBRARY_PATH=" + (moved / "engine/lib").string() +
                                                 " ldd " + (moved / "engine/corvel").string());
        for (const char* library : {"libEngine.so", "libsfml-graphics.so.2.5", "libphysfs.so.1"}) {
            const std::size_t at = ldd.out.find(library);
            ASSERT_NE(at, std::string::npos) << ldd.out;
            const std::size_t end = ldd.out.find('\n', at);
            EXPECT_NE(ldd.out.substr(at, end - at).find((moved / "engine/lib").string()), std::string::npos)
                << ldd.out.substr(at, end - at);
        }

        // The same frame, loose and packed: the title screen, which waits for a button.
        const std::string frames = " --frames 400 --screenshot ";
        const crvtest::ToolResult loose =
            runCorvel(frames + (dir.path() / "loose.png").string() + " " + source.string());
        ASSERT_EQ(loose.status, 0) << loose.err;
        const crvtest::ToolResult play =
            runShell((moved / "play").string() + frames + (dir.path() / "packed.png").string());
        ASSERT_EQ(play.status, 0) << play.out;
        sf::Image a, b;
        ASSERT_TRUE(a.loadFromFile((dir.path() / "loose.png").string()));
        ASSERT_TRUE(b.loadFromFile((dir.path() / "packed.png").string()));
        EXPECT_LE(largestDifference(a, b), 2);
    }
}

// Loose files win over the novel's own archive, as when it plays; what only the archive holds is kept.
TEST(Pack, MergesLooseFilesOverTheArchiveAndRefusesWhatItCannotDo) {
    crvtest::ScratchDir dir;
    sf::Image red, green;
    red.create(8, 8, sf::Color(200, 0, 0));
    green.create(8, 8, sf::Color(0, 200, 0));
    fs::create_directories(dir.path() / "archived/Images");
    ASSERT_TRUE(red.saveToFile((dir.path() / "archived/Images/shown.png").string()));
    ASSERT_TRUE(red.saveToFile((dir.path() / "archived/Images/only_archived.png").string()));
    ASSERT_EQ(
        runShell("cd " + (dir.path() / "archived").string() + " && zip -qr ../Images.crvdat Images").status,
        0);
    fs::create_directories(dir.path() / "novel");
    fs::rename(dir.path() / "Images.crvdat", dir.path() / "novel/Images.crvdat");
    fs::create_directories(dir.path() / "novel/Images");
    ASSERT_TRUE(green.saveToFile((dir.path() / "novel/Images/shown.png").string()));
    dir.write("novel/Scripts/main.txt", "bg shown.png\ncg other only_archived.png 0 0 1\nwait\n");
    dir.write("novel/Images/.notes.swp", "editor scratch");

    const crvtest::ToolResult pack = runCorvel("pack " + (dir.path() / "novel").string() + " -o " +
                                               (dir.path() / "out").string() + " -W 64 -H 32");
    ASSERT_EQ(pack.status, 0) << pack.err;
    const crvtest::ToolResult listing =
        runShell("unzip -l " + (dir.path() / "out/novel/Images.crvdat").string());
    EXPECT_NE(listing.out.find("Images/only_archived.png"), std::string::npos) << listing.out;
    EXPECT_EQ(listing.out.find(".notes.swp"), std::string::npos) << listing.out;
    const crvtest::ToolResult play = runShell(
        (dir.path() / "out/play").string() + " --frames 100 --screenshot " + (dir.path() / "f.png").string());
    ASSERT_EQ(play.status, 0) << play.out;
    sf::Image frame;
    ASSERT_TRUE(frame.loadFromFile((dir.path() / "f.png").string()));
    EXPECT_EQ(frame.getSize(), sf::Vector2u(64, 32)) << "the size given to pack is play's";
    EXPECT_EQ(frame.getPixel(4, 4), sf::Color(200, 0, 0)) << "the image only the archive had";
    EXPECT_EQ(frame.getPixel(40, 20), sf::Color(0, 200, 0)) << "the loose file won";

    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"pack " + (dir.path() / "novel").string() + " -o " + (dir.path() / "out").string(), 1,
         "already exists"},
        {"pack " + (dir.path() / "nowhere").string() + " -o " + (dir.path() / "o2").string(), 1,
         "cannot open the novel folder"},
        {"pack " + (dir.path() / "archived").string() + " -o " + (dir.path() / "o3").string(), 1,
         "is it a novel?"},
        {"pack " + (dir.path() / "novel").string(), 2, "Usage: corvel pack"},
    };
    for (const Case& c : cases) {
        const crvtest::ToolResult result = runCorvel(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.arguments << "\n" << result.err;
    }
}

} // namespace
