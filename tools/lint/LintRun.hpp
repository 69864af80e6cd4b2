#pragma once
// Lint as a program embeds it (corvel lint, the editor): no engine header leaks out of here.

#include <map>
#include <string>
#include <vector>

namespace crv::lint {

struct sProblem {
    std::wstring file; ///< relative to the novel's folder
    int line = 0;      ///< 1-based
    bool error = true; ///< else a warning
    std::wstring message;
};

/** The engine's code logs to debug.txt in the current directory. A check must not leave files in
    the novel, so the log is opened in a private folder that is removed at once (the open file lives
    on until the program ends). Call once, before anything logs. */
void keepLogOutOfTheNovel();

/** Mounts the novel in the current directory in PhysFS as the engine mounts it: the folder first,
    then each data archive that exists. PHYSFS_init must have run. */
void mountNovel();

/** Lints the novel in the current directory (mounted with mountNovel) from mainScript (relative to
    Scripts/) with its Commands.xml; unsaved maps script names to text that replaces the file's. */
std::vector<sProblem> lintNovel(const std::wstring& mainScript,
                                const std::map<std::wstring, std::wstring>& unsaved = {});

} // namespace crv::lint
