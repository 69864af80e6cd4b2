// The launcher as a user runs it: options, missing novels, a headless run with a screenshot.

#include "support/BuildPaths.hpp"
#include <gtest/gtest.h>

#include "corvel_version.h"
#include "support/ScratchDir.hpp"

#include <SFML/Graphics/Image.hpp>

#include <array>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

// status is the exit code, or -1 when popen failed or the command did not exit normally.
struct Result {
    int status;
    std::string output; // standard output and standard error together
};

// prefix is put before the launcher as a command, such as env or setpriv. 2>&1 merges error into
// output in the order written.
Result run(const std::string& arguments, const std::string& prefix = "") {
    const std::string command = prefix + std::string(crvtest::paths::kLauncher) + " " + arguments + " 2>&1";
    Result result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    // fgets takes at most 4095 characters a call. A longer line arrives in pieces that the
    // appending rejoins.
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        result.output += buffer.data();
    const int raw = pclose(pipe);
    // pclose gives the shell's wait status, decoded the same way as a child's.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

TEST(Launcher, HelpVersionAndBadOptions) {
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: corvel [options] NOVEL_DIR"), std::string::npos);
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find(CORVEL_VERSION), std::string::npos);
    struct Bad {
        const char* arguments;
        const char* says;
    };
    // Every usage error must exit with 2. No arguments and two folder names both print the usage,
    // and a width of 0 is outside 1 to 32767.
    for (const Bad& bad : {Bad{"", "Usage:"}, Bad{"--mode sideways x", "unknown window mode 'sideways'"},
                           Bad{"--width 0 x", "whole number from 1 to 32767"},
                           Bad{"--frames ten x", "positive whole number"}, Bad{"a b", "Usage:"}}) {
        const Result result = run(bad.arguments);
        EXPECT_EQ(result.status, 2) << bad.arguments;
        EXPECT_NE(result.output.find(bad.says), std::string::npos) << bad.arguments << "\n" << result.output;
    }
}

TEST(Launcher, AMissingFolderOrScriptIsAClearError) {
    crvtest::ScratchDir dir;
    // A folder that does not exist gives status 1, not a usage error.
    const Result noFolder = run((dir.path() / "nowhere").string());
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.output.find("cannot open the novel folder"), std::string::npos) << noFolder.output;

    // Scripts exists but holds no main.txt, so the error is about the script, not the folder.
    dir.write("novel/Scripts/other.txt", "x\n");
    const Result noScript = run((dir.path() / "novel").string());
    EXPECT_EQ(noScript.status, 1);
    EXPECT_NE(noScript.output.find("the main script 'Scripts/main.txt' is not in"), std::string::npos)
        << noScript.output;
}

// Hostile arguments end with a message and a status, never a hang or an abort.
TEST(Launcher, NoDisplayOrAnImpossibleSizeIsAClearError) {
    crvtest::ScratchDir dir;
    dir.write("novel/Scripts/main.txt", "// nothing\n");
    const std::string novel = (dir.path() / "novel").string();
    // With DISPLAY removed, the message must also suggest xvfb-run.
    const Result noDisplay = run("--frames 5 " + novel, "env -u DISPLAY ");
    EXPECT_EQ(noDisplay.status, 1) << noDisplay.output;
    EXPECT_NE(noDisplay.output.find("no X display"), std::string::npos) << noDisplay.output;
    EXPECT_NE(noDisplay.output.find("xvfb-run"), std::string::npos) << noDisplay.output;
    // A display number with no server behind it also ends with status 1.
    const Result unreachable = run("--frames 5 " + novel, "env DISPLAY=:7321 ");
    EXPECT_EQ(unreachable.status, 1) << unreachable.output;
    // 32768 is one past the largest allowed size, and 65536 is further out. Both are usage errors,
    // status 2.
    for (const char* size : {"--width 65536", "--height 32768"}) {
        const Result huge = run(std::string("--frames 5 ") + size + " " + novel);
        EXPECT_EQ(huge.status, 2) << size << "\n" << huge.output;
        EXPECT_NE(huge.output.find("1 to 32767"), std::string::npos) << huge.output;
    }
}

// The main script is decoded as every script is: one bad byte is an error, not garbled text.
TEST(Launcher, AMainScriptThatIsNotUtf8IsRefused) {
    crvtest::ScratchDir dir;
    dir.write("novel/Scripts/main.txt", "// fine\n// also fine\n// caf\xe9\n");
    const Result result = run("--frames 5 " + (dir.path() / "novel").string());
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("'Scripts/main.txt' is not valid UTF-8 (line 3, byte 27)"),
              std::string::npos)
        << result.output;
}

TEST(Launcher, PlaysHeadlessAndWritesTheLastFrame) {
    crvtest::ScratchDir dir;
    // There is no main.txt here, so --script start.txt is what lets the novel play.
    dir.write("novel/Scripts/start.txt", "// nothing yet\n");
    const Result result =
        run("--frames 20 --width 320 --height 200 --script start.txt --screenshot shot.png " +
            (dir.path() / "novel").string());
    EXPECT_EQ(result.status, 0) << result.output;
    sf::Image shot;
    ASSERT_TRUE(shot.loadFromFile((dir.path() / "shot.png").string()))
        << "written relative to where it started";
    EXPECT_EQ(shot.getSize(), sf::Vector2u(320, 200));
    // A script that draws nothing leaves the centre of the 320x200 frame black.
    EXPECT_EQ(shot.getPixel(160, 100), sf::Color::Black);
    const std::string log = dir.read("novel/debug.txt");
    EXPECT_NE(log.find("[Parser] CONSTRUCTOR: script opened. filename: \"start.txt\""), std::string::npos)
        << log;
    EXPECT_NE(log.find("CloseEngine"), std::string::npos);
}

// libX11 parses the locale's compose table when a window opens; the launcher has it keep the parsed
// copy in the user's cache folder, so later starts skip the parse. Root's copies go to the system's
// folder only, so the launcher runs as an ordinary user here.
TEST(Launcher, KeepsTheParsedComposeTableInTheUsersCache) {
    crvtest::ScratchDir dir;
    dir.write("novel/Scripts/start.txt", "// nothing yet\n");
    const std::filesystem::path home = dir.path() / "home";
    std::filesystem::create_directories(home);
    std::string as;
    // As root, the launcher runs as uid and gid 65534 with no extra groups. The test is skipped if
    // that user cannot execute the built launcher.
    if (geteuid() == 0) {
        const std::string user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        if (std::system((user + "test -x " + std::string(crvtest::paths::kLauncher)).c_str()) != 0)
            GTEST_SKIP() << "an ordinary user cannot run the launcher where it was built";
        // Adding execute for others lets that user pass through the scratch folder. The folders it
        // reads or writes are handed over to it.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        for (const auto& path : {home, dir.path() / "novel", dir.path() / "novel/Scripts"})
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        as = user;
    }
    // With XCOMPOSECACHE and XDG_CACHE_HOME unset, HOME is the only basis for the cache path. The
    // UTF-8 locale supplies a compose table to parse.
    const std::string environment =
        "env -u XCOMPOSECACHE -u XDG_CACHE_HOME HOME=" + home.string() + " LANG=C.UTF-8 LC_ALL=C.UTF-8 ";
    // Two starts: the first should write the parsed table, and the second should reuse it.
    for (int start = 0; start < 2; ++start) {
        const Result result =
            run("--frames 2 --width 64 --height 48 --script start.txt " + (dir.path() / "novel").string(),
                environment + as);
        ASSERT_EQ(result.status, 0) << result.output;
    }
    const std::filesystem::path cache = home / ".cache/corvel/compose";
    ASSERT_TRUE(std::filesystem::is_directory(cache));
    // The corvel cache folder must have exactly owner read, write and execute (0700), with no
    // group or other bits.
    EXPECT_EQ(std::filesystem::status(home / ".cache/corvel").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << "private to the user";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        files += entry.is_regular_file() && entry.file_size() > 0;
    EXPECT_EQ(files, 1) << "libX11 wrote its parsed table once and found it on the second start";
}

} // namespace
