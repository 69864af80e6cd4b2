// The private X server that corvel test and corvel render start for themselves ends with them, however
// they end: a SIGTERM, a crash, a kill. A server left behind would hold a display and its memory.

#include "support/BuildPaths.hpp"
#include <gtest/gtest.h>

#include "support/ScratchDir.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The first child process of pid (the launcher starts exactly one: the X server).
pid_t firstChild(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// Waits, up to timeoutMs, for process pid (not a child of ours) to end, through a descriptor that
// becomes readable when it does. pidfd is opened while the process still runs.
bool endsWithin(int pidfd, int timeoutMs) {
    pollfd watch{pidfd, POLLIN, 0};
    return ::poll(&watch, 1, timeoutMs) == 1;
}

TEST(PrivateDisplay, EndsWithTheToolHoweverItEnds) {
    for (const int signal : {SIGTERM, SIGSEGV, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        crvtest::ScratchDir dir;
        dir.write("novel/Scripts/main.txt", "wait\n");
        dir.write("long.crvtest", "wait 600000\n");
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        const std::string novel = (dir.path() / "novel").string();
        const std::string test = (dir.path() / "long.crvtest").string();
        const pid_t tool = ::fork();
        ASSERT_GE(tool, 0);
        if (tool == 0) {
            ::dup2(err[1], 2);
            ::close(err[0]);
            ::unsetenv("DISPLAY");
            ::execl(crvtest::paths::kLauncher, "corvel", "test", "-W", "320", "-H", "200", novel.c_str(),
                    test.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(err[1]);
        // The tool says on standard error once its server accepts clients.
        std::string said;
        std::array<char, 256> buffer{};
        for (ssize_t n; said.find("started a private Xvfb") == std::string::npos &&
                        (n = ::read(err[0], buffer.data(), buffer.size())) > 0;)
            said.append(buffer.data(), static_cast<std::size_t>(n));
        ASSERT_NE(said.find("started a private Xvfb"), std::string::npos) << said;
        const pid_t server = firstChild(tool);
        ASSERT_GT(server, 0);
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, server, 0));
        ASSERT_GE(pidfd, 0);

        ::kill(tool, signal);
        int status = 0;
        ::waitpid(tool, &status, 0);
        ::close(err[0]);
        const bool ended = endsWithin(pidfd, 20000);
        if (!ended)
            ::kill(server, SIGKILL);
        ::close(pidfd);
        EXPECT_TRUE(ended) << "the private Xvfb outlived the tool";
    }
}

} // namespace
