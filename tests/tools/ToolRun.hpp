#pragma once
// Runs the launcher as a user runs it and collects what it prints.

#include "support/BuildPaths.hpp"
#include <array>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <sys/wait.h>

namespace crvtest {

struct ToolResult {
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
};

/** Runs `corvel ARGUMENTS` through the shell, after prefix (e.g. "env -u DISPLAY "); standard error
    is collected apart from the output. */
inline ToolResult runCorvel(const std::string& arguments, const std::string& prefix = "") {
    char errPath[] = "/tmp/corvel-tool-err-XXXXXX";
    const int fd = mkstemp(errPath);
    if (fd >= 0)
        close(fd);
    const std::string command =
        prefix + std::string(crvtest::paths::kLauncher) + " " + arguments + " 2>" + errPath;
    ToolResult result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe))
            result.out += buffer.data();
        const int raw = pclose(pipe);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    if (FILE* err = std::fopen(errPath, "r")) {
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), err))
            result.err += buffer.data();
        std::fclose(err);
    }
    std::remove(errPath);
    return result;
}

} // namespace crvtest
