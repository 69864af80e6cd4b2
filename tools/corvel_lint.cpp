// corvel lint: the checks link the engine's own code, so they live in the corvel-lint program
// beside the launcher; this runs it with the same arguments.

#include "corvel_commands.hpp"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace corvel {

int lintMain(int argc, char** argv) {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program = "corvel-lint";
    if (length > 0) {
        std::string path(self, static_cast<std::size_t>(length));
        program = path.substr(0, path.find_last_of('/') + 1) + "corvel-lint";
    }
    std::vector<char*> arguments;
    arguments.push_back(program.data());
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "corvel: cannot run '%s': %s\n", program.c_str(), std::strerror(errno));
    return 2;
}

} // namespace corvel
