/*
 * Prepares the engine for a lint run outside the game and turns its findings into plain problems.
 * keepLogOutOfTheNovel makes the log open its file in a temporary folder, then deletes that file
 * and folder. mountNovel mounts the current folder in PhysFS, then each data archive that exists.
 * lintNovel installs a fresh NovelCommands in Services for one run, feeds the editor's unsaved
 * text to the lint, runs it, copies its findings and clears the global again.
 */
#include "lint/LintRun.hpp"

#include "base/Log.hpp"
#include "base/Utf.hpp"
#include "lint/NovelLint.hpp"
#include "registry/Services.hpp"
#include "script/NovelCommands.hpp"

#include <physfs.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace crv::lint {

void keepLogOutOfTheNovel() {
    // mkdtemp rewrites the six X's in place, so the name must be a writable array rather than a
    // pointer to a literal.
    char folder[] = "/tmp/corvel-lint-XXXXXX";
    char previous[PATH_MAX];
    if (!mkdtemp(folder) || !getcwd(previous, sizeof previous))
        return;
    // Logging and flushing while the temporary folder is current is what makes the log open its
    // file there; changing back restores the novel's folder for mountNovel and lintNovel.
    if (chdir(folder) == 0) {
        LogText(L"corvel lint\n");
        FlushLog();
        [[maybe_unused]] int ignored = chdir(previous);
    }
    std::remove((std::string(folder) + "/debug.txt").c_str());
    rmdir(folder);
}

void mountNovel() {
    const SysVars dirs;
    // Append mode puts the novel's folder on the search path before any of the archives added
    // below.
    PHYSFS_mount(".", nullptr, 1);
    for (const PathPair* pair :
         {&dirs.fonts, &dirs.images, &dirs.scripts, &dirs.bgm, &dirs.sfx, &dirs.voices})
        if (access(toNarrow(pair->archive).c_str(), F_OK) == 0)
            Services::AddPathToPhysfs(toNarrow(pair->archive));
}

std::vector<sProblem> lintNovel(const std::wstring& mainScript,
                                const std::map<std::wstring, std::wstring>& unsaved) {
    // The vocabulary of the novel's own Commands.xml, read afresh: the writer may have changed it.
    Services::pNCommands = std::make_unique<NovelCommands>();
    std::vector<sProblem> out;
    {
        // The lint lives in its own block because it holds a reference to *pNCommands, so it must
        // be gone before the reset below.
        NovelLint lint(*Services::pNCommands);
        for (const auto& [name, text] : unsaved)
            lint.setText(name, text);
        lint.run(mainScript);
        for (const sFinding& finding : lint.findings())
            out.push_back({finding.file, finding.line, finding.severity == Severity::Error, finding.message});
    }
    Services::pNCommands.reset();
    return out;
}

} // namespace crv::lint
