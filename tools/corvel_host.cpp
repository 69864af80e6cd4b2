#include "corvel_host.hpp"

#include "engine.h"
#include "base/ZipCheck.hpp"

#include <X11/Xlib.h>
#include <physfs.h>
#include <utf8.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace corvel {

bool parsePositive(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value > 0 && value <= INT_MAX;
}

bool parseSize(const char* who, int option, const char* text, long& width, long& height) {
    long value = 0;
    if (!parsePositive(text, value) || value > CRV_MAX_WINDOW_SIZE) {
        std::fprintf(stderr, "%s: -%c needs a whole number from 1 to %d, not '%s'\n", who, option,
                     CRV_MAX_WINDOW_SIZE, text);
        return false;
    }
    (option == 'W' ? width : height) = value;
    return true;
}

std::wstring widen(const std::string& text) {
    // Arguments are not checked: a bad byte becomes U+FFFD rather than garbling the rest.
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    std::wstring out;
    utf8::unchecked::utf8to32(valid.begin(), valid.end(), std::back_inserter(out));
    return out;
}

bool decodeScript(const std::string& bytes, std::wstring& out, std::string& error) {
    // The engine reads every other script the same way: up to a NUL, strictly UTF-8.
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    const auto invalid = utf8::find_invalid(bytes.begin(), end);
    if (invalid != end) {
        const long line = 1 + std::count(bytes.begin(), invalid, '\n');
        error = "is not valid UTF-8 (line " + std::to_string(line) + ", byte " +
                std::to_string(invalid - bytes.begin()) + ")";
        return false;
    }
    out.clear();
    utf8::unchecked::utf8to32(bytes.begin(), end, std::back_inserter(out));
    return true;
}

bool displayAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

void useComposeCache() {
    if (std::getenv("XCOMPOSECACHE") || geteuid() == 0)
        return;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    if (cache && cache[0] == '/')
        folder = cache;
    else if (home && home[0] == '/')
        folder = std::string(home) + "/.cache";
    else
        return;
    // Each level is made private when new; libX11 checks the files it finds there itself (owner,
    // mode, size) and parses the table afresh when one does not pass.
    for (const char* part : {"", "/corvel", "/corvel/compose"}) {
        const std::string path = folder + part;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
    setenv("XCOMPOSECACHE", (folder + "/corvel/compose").c_str(), 0);
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

namespace {

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

namespace {
pid_t g_server = -1;

// Runs after the graphics library's own clean-up at exit, which still talks to the server.
void stopServer() {
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = -1;
    }
}
} // namespace

PrivateDisplay::PrivateDisplay(const char* who, int width, int height, bool always) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display && !always)
        return;
    if (!onPath("Xvfb")) {
        std::fprintf(stderr, "%s: %s and Xvfb is not installed; install it (Debian: apt install xvfb)%s\n",
                     who, always ? "it plays on a private X server" : "no display (DISPLAY is not set)",
                     always ? "" : " or run with a display");
        m_ok = false;
        return;
    }
    // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients.
    int ready[2];
    if (pipe(ready) != 0) {
        std::fprintf(stderr, "%s: cannot start Xvfb: %s\n", who, std::strerror(errno));
        m_ok = false;
        return;
    }
    const std::string screen =
        std::to_string(std::max(width, 1280)) + "x" + std::to_string(std::max(height, 720)) + "x24";
    const std::string fd = std::to_string(ready[1]);
    const pid_t parent = getpid();
    m_server = fork();
    if (m_server == 0) {
        // The server ends with this program however it ends (a signal, a crash): the kernel sends
        // it SIGTERM when its parent goes. A parent already gone before that was asked for leaves it too.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127);
        close(ready[0]);
        if (FILE* quiet = std::freopen("/dev/null", "w", stderr))
            (void)quiet;
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c = 0;
    while (m_server > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (m_server < 0 || number.empty()) {
        if (m_server > 0)
            waitpid(m_server, nullptr, 0);
        std::fprintf(stderr, "%s: Xvfb did not start\n", who);
        m_ok = false;
        return;
    }
    // Registered before the first connection, so it runs after every connection is closed at exit.
    g_server = m_server;
    std::atexit(stopServer);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    std::fprintf(stderr, "%s: %s; started a private Xvfb on :%s (%s)\n", who,
                 always ? "playing headless" : "no display", number.c_str(), screen.c_str());
}

PrivateDisplay::~PrivateDisplay() = default;

NovelFolder::NovelFolder(const char* who, const std::string& folder, const std::string& script,
                         const char* argv0) {
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot open the novel folder '%s': %s\n", who, folder.c_str(),
                     std::strerror(errno));
        return;
    }
    if (!PHYSFS_init(argv0)) {
        std::fprintf(stderr, "%s: cannot start the file system: %s\n", who,
                     PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
        return;
    }
    m_physfs = true;
    // The novel's folder first, so loose files win over the archive.
    PHYSFS_mount(".", nullptr, 1);
    // The engine's own bounds on an archive's directory: the mount would trust what it declares.
    if (const std::string fault = crv::ZipDirectoryFault(
            "Scripts.crvdat", crv::limits::kMaxArchiveEntries, crv::limits::kMaxArchiveNameBytes,
            crv::limits::kMaxArchiveDepth, crv::limits::kMaxArchiveRatio);
        !fault.empty())
        std::fprintf(stderr, "%s: Scripts.crvdat: %s; the archive is not mounted\n", who, fault.c_str());
    else
        PHYSFS_mount("Scripts.crvdat", nullptr, 1);
    const std::string path = "Scripts/" + script;
    PHYSFS_File* file = PHYSFS_openRead(path.c_str());
    if (!file) {
        std::fprintf(stderr,
                     "%s: the main script '%s' is not in '%s' (neither loose nor in Scripts.crvdat)\n", who,
                     path.c_str(), folder.c_str());
        return;
    }
    // Read in chunks: the length an archive entry declares is not trusted with memory.
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    constexpr std::size_t kMaxScript = std::size_t{64} << 20;
    std::string bytes;
    std::vector<char> chunk(1 << 16);
    PHYSFS_sint64 read = 0;
    while ((read = PHYSFS_readBytes(file, chunk.data(), chunk.size())) > 0 && bytes.size() <= kMaxScript)
        bytes.append(chunk.data(), static_cast<std::size_t>(read));
    PHYSFS_close(file);
    if (bytes.size() > kMaxScript) {
        std::fprintf(stderr, "%s: the main script '%s' is over the limit of %zu bytes\n", who, path.c_str(),
                     kMaxScript);
        return;
    }
    if (read < 0 || static_cast<PHYSFS_sint64>(bytes.size()) != length) {
        std::fprintf(stderr, "%s: cannot read the main script '%s'\n", who, path.c_str());
        return;
    }
    std::string error;
    if (!decodeScript(bytes, m_text, error)) {
        std::fprintf(stderr, "%s: the main script '%s' %s\n", who, path.c_str(), error.c_str());
        return;
    }
    m_ok = true;
}

NovelFolder::~NovelFolder() {
    if (m_physfs)
        PHYSFS_deinit();
}

} // namespace corvel
