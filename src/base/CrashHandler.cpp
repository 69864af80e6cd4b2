#include "base/CrashHandler.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <initializer_list>
#include <atomic>
#include <cstring>

namespace crv {

namespace {

// Everything the handler needs is prepared up front: in the handler only async-signal-safe calls.
// The report goes to the current directory of the latest install call: a host that opens a novel in
// another folder (and may remove the first) gets its report where it now works. Two sets of paths,
// so the handler never reads one half-written; it reads the set last published.
struct ReportPaths {
    char crash[PATH_MAX + 16] = "crash.txt";
    char log[PATH_MAX + 16] = "debug.txt";
};
ReportPaths g_paths[2];
std::atomic<int> g_published{0};
bool g_installed = false;
// The handler runs on a stack of its own: a stack overflow leaves no room on the thread's stack.
alignas(16) char g_signalStack[64 * 1024];

void writeText(int fd, const char* text) {
    [[maybe_unused]] auto ignored = ::write(fd, text, std::strlen(text));
}

void onFatalSignal(int signal) {
    // A new file: a link or a second name at crash.txt (a novel's, pointing at a file of the reader's)
    // is removed, never written through.
    const ReportPaths& paths = g_paths[g_published.load()];
    ::unlink(paths.crash);
    const int fd = ::open(paths.crash, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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
        writeText(fd, paths.log);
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
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) {
        ReportPaths& next = g_paths[1 - g_published.load()];
        std::strcpy(next.crash, cwd);
        std::strcat(next.crash, "/crash.txt");
        std::strcpy(next.log, cwd);
        std::strcat(next.log, "/debug.txt");
        g_published.store(1 - g_published.load());
    }
    if (g_installed)
        return false;
    g_installed = true;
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
