#include "base/CrashHandler.hpp"

#include "support/OwnProcess.hpp"
#include "support/ScratchDir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(CrashHandler, WritesCrashTxtAndStillEndsWithTheSignal) {
    CRVTEST_IN_OWN_PROCESS(); // the handler installs once per process
    crvtest::ScratchDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool first = crv::InstallCrashHandler();
        const bool second = crv::InstallCrashHandler();
        if (!first || second)
            _exit(3); // installs once only
        std::raise(SIGSEGV);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string report = dir.read("crash.txt");
    EXPECT_EQ(report.rfind("Corvel has encountered an error\n", 0), 0u) << report;
    EXPECT_NE(report.find("SIGSEGV"), std::string::npos);
    EXPECT_NE(report.find((dir.path() / "debug.txt").string()), std::string::npos);
    EXPECT_NE(report.find("backtrace:"), std::string::npos);
}

// A host that opened a novel in one folder and then works in another (the first may be gone) gets
// the report where it works now.
TEST(CrashHandler, TheReportGoesToTheDirectoryOfTheLatestCall) {
    crvtest::ScratchDir dir;
    const std::filesystem::path first = dir.path() / "first", second = dir.path() / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::filesystem::current_path(first);
        crv::InstallCrashHandler();
        std::filesystem::current_path(second);
        std::filesystem::remove(first);
        if (crv::InstallCrashHandler())
            _exit(3); // already installed
        std::raise(SIGSEGV);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    const std::string report = dir.read("second/crash.txt");
    EXPECT_EQ(report.rfind("Corvel has encountered an error\n", 0), 0u) << report;
    EXPECT_NE(report.find((second / "debug.txt").string()), std::string::npos) << report;
}

// A novel may hold crash.txt as a link to a file of the reader's: the report replaces the link and
// leaves that file alone.
TEST(CrashHandler, ALinkAtCrashTxtIsReplacedNotWrittenThrough) {
    CRVTEST_IN_OWN_PROCESS(); // the handler installs once per process
    crvtest::ScratchDir dir;
    dir.write("reader/notes.txt", "the reader's own notes\n");
    std::filesystem::create_symlink(dir.path() / "reader/notes.txt", dir.path() / "crash.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        crv::InstallCrashHandler();
        std::raise(SIGSEGV);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(dir.read("reader/notes.txt"), "the reader's own notes\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "crash.txt"));
    EXPECT_EQ(dir.read("crash.txt").rfind("Corvel has encountered an error\n", 0), 0u);
}

} // namespace

namespace {

volatile int g_never = -1;

// Deep enough to overflow any stack: each frame keeps a buffer the compiler cannot drop.
int deeper(int n) {
    volatile char frame[512];
    frame[0] = static_cast<char>(n);
    if (n == g_never)
        return 0;
    return deeper(n + 1) + frame[0];
}

TEST(CrashHandler, AStackOverflowStillWritesCrashTxt) {
    crvtest::ScratchDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        crv::InstallCrashHandler();
        deeper(0);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string report = dir.read("crash.txt");
    EXPECT_EQ(report.rfind("Corvel has encountered an error\n", 0), 0u) << report;
    EXPECT_NE(report.find("SIGSEGV"), std::string::npos);
}

} // namespace
