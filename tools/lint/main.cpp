// corvel-lint: checks a novel's scripts before release (`corvel lint` runs this program). It
// links the engine's code for its vocabulary and line rules, so it lives apart from the launcher,
// which uses nothing but the C interface.

#include "base/Utf.hpp"
#include "lint/LintRun.hpp"

#include <physfs.h>

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Help goes to stdout on -h, and to stderr on bad usage.
void usage(FILE* out) {
    std::fprintf(
        out, "Usage: corvel lint [options] NOVEL_DIR\n"
             "Checks every script of the novel in NOVEL_DIR and prints FILE:LINE: error|warning: message.\n"
             "Exit status: 0 clean, 1 errors found (or warnings with --werror), 2 bad usage.\n"
             "\n"
             "Options:\n"
             "  -s, --script FILE  main script, relative to Scripts/ (default: main.txt)\n"
             "      --werror       treat warnings as errors\n"
             "  -h, --help         show this help and exit\n");
}

// Strips trailing slashes but keeps a lone "/". For example, "novel//" becomes "novel", so the
// printed "novel/Scripts/..." paths carry no doubled slash.
std::string trimmedFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

int main(int argc, char** argv) {
    // The locale is set before any wide or narrow text conversion below.
    std::setlocale(LC_ALL, "C.UTF-8");
    bool werror = false;
    std::string script = "main.txt";
    // kWerror is a value above any character, so getopt_long's return for --werror cannot clash
    // with a short option letter.
    enum { kWerror = 1000 };
    const option options[] = {
        {"script", required_argument, nullptr, 's'},
        {"werror", no_argument, nullptr, kWerror},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // An unknown option or a missing argument to -s makes getopt_long return '?', which falls to
    // default: usage and exit 2.
    for (int c; (c = getopt_long(argc, argv, "s:h", options, nullptr)) != -1;) {
        switch (c) {
        case 's':
            script = optarg;
            break;
        case kWerror:
            werror = true;
            break;
        case 'h':
            usage(stdout);
            return 0;
        default:
            usage(stderr);
            return 2;
        }
    }
    // Exactly one argument, the novel folder, must remain after the options.
    if (optind != argc - 1) {
        usage(stderr);
        return 2;
    }
    const std::string novel = trimmedFolder(argv[optind]);
    crv::lint::keepLogOutOfTheNovel();
    // The program changes into the novel folder, so paths used afterwards are relative to it.
    if (chdir(novel.c_str()) != 0) {
        std::fprintf(stderr, "corvel lint: cannot open the novel folder '%s': %s\n", novel.c_str(),
                     std::strerror(errno));
        return 2;
    }
    // PhysicsFS must be running before mountNovel and lintNovel use it.
    if (!PHYSFS_init(argv[0])) {
        std::fprintf(stderr, "corvel lint: cannot start the file system: %s\n",
                     PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
        return 2;
    }

    // The novel's data mounted as the engine mounts it, read with its own Commands.xml.
    crv::lint::mountNovel();
    const std::vector<crv::lint::sProblem> problems = crv::lint::lintNovel(crv::toWide(script));

    int errors = 0, warnings = 0;
    for (const crv::lint::sProblem& finding : problems) {
        const bool error = finding.error;
        (error ? errors : warnings) += 1;
        // Each finding is prefixed with the novel folder as given on the command line.
        std::printf("%s/%s:%d: %s: %s\n", novel.c_str(), crv::toNarrow(finding.file).c_str(), finding.line,
                    error ? "error" : "warning", crv::toNarrow(finding.message).c_str());
    }
    // Flushing stdout first keeps every finding ahead of the stderr summary when both streams go
    // to one terminal.
    std::fflush(stdout);
    if (errors || warnings)
        std::fprintf(stderr, "corvel lint: %d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s",
                     warnings, warnings == 1 ? "" : "s");
    PHYSFS_deinit();
    // Warnings alone exit 0 unless --werror was given.
    return (errors || (werror && warnings)) ? 1 : 0;
}
