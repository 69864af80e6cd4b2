#include "base/CrashHandler.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <initializer_list>
#include <cstring>

namespace crv {

namespace {

// Everything the handler needs is prepared up front: in the handler only async-signal-safe calls.
char g_crashPath[PATH_MAX + 16] = "crash.txt";
char g_logPath[PATH_MAX + 16] = "debug.txt";
bool g_installed = false;
// The handler runs on a stack of its own: a stack overflow leaves no room on the thread's stack.
alignas(16) char g_signalStack[64 * 1024];

void writeText(int fd, const char* text) {
    [[maybe_unused]] auto ignored = ::write(fd, text, std::strlen(text));
}

void onFatalSignal(int signal) {
    // A new file: a link or a second name at crash.txt (a novel's, pointing at a file of the reader's)
    // is removed, never written through.
    ::unlink(g_crashPath);
    const int fd = ::open(g_crashPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeText(fd, "Corvel has encountered an error\n");
        writeText(fd, "signal: ");
        const char* name = "unknown";
        switch (signal) {
        case SIGSEGV:
            name = "SIGSEGV (segmentation fault)";
            break;
        case SIGBUS:
            name = "SIGBUS (bus error)";
            break;
        case SIGFPE:
            name = "SIGFPE (arithmetic error)";
            break;
        case SIGILL:
            name = "SIGILL (illegal instruction)";
            break;
        case SIGABRT:
            name = "SIGABRT (abort)";
            break;
        }
        writeText(fd, name);
        writeText(fd, "\nlog: ");
        writeText(fd, g_logPath);
        writeText(fd, "\nbacktrace:\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

bool InstallCrashHandler() {
    if (g_installed)
        return false;
    g_installed = true;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) {
        std::strcpy(g_crashPath, cwd);
        std::strcat(g_crashPath, "/crash.txt");
        std::strcpy(g_logPath, cwd);
        std::strcat(g_logPath, "/debug.txt");
    }
    // backtrace loads libgcc on first use, which is not safe inside a handler: warm it up now.
    void* warm[1];
    backtrace(warm, 1);
    // The alternate stack belongs to the calling thread, the host's thread that runs the engine.
    stack_t stack{};
    stack.ss_sp = g_signalStack;
    stack.ss_size = sizeof g_signalStack;
    const bool ownStack = sigaltstack(&stack, nullptr) == 0;
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | (ownStack ? SA_ONSTACK : 0);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
    return true;
}

} // namespace crv
