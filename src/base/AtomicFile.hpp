#pragma once
// Every file the engine writes is written whole or not at all: the new content goes to a temporary
// file beside the target, which is then renamed over it. A crash at any moment leaves either the old
// file or the new one, never a half-written one.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace crv {

/** The first folder on the way to a relative target (a path inside the novel's folder) that is a
    symbolic link, or empty. A novel's SaveData linked to a folder of the reader's would otherwise
    have the engine write and delete files there. Absolute targets (a host's choice) are not checked. */
std::string LinkedFolderOnTheWay(const std::filesystem::path& target);

/** Where the new content of target is written before the rename: target + ".tmp" + target's
    extension (beside it, so the rename never crosses file systems; image writers pick the format by
    the extension). */
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

/**
 * Replaces target with what fill writes to the temporary path it is given. The temporary is created
 * afresh (anything at its name, a link included, is removed first), and the rename replaces a link at
 * target rather than writing through it; a relative target under a folder that is a symbolic link
 * is refused (see LinkedFolderOnTheWay). The new file gets the old
 * one's permission bits (0644 for a new file). beforeCommit, when set, runs after fill and before the
 * rename; a false result abandons the write there (tests use it to stand for a crash). False, with a
 * short reason in error, when fill fails, beforeCommit refuses or the rename fails; the temporary
 * is removed and target is left as it was. No fsync: the rename already protects against the
 * process dying, and settings are written on every pointer move.
 */
bool WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<bool(const std::filesystem::path& temporary)>& fill,
                         std::string& error, const std::function<bool()>& beforeCommit = {});

/** The same for bytes already in memory; the write is checked to have landed whole. */
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                         const std::function<bool()>& beforeCommit = {});

/** The first half of WriteFileAtomically: writes target's temporary (fresh, through fill) and gives
    it target's permission bits, without replacing target. False, with error, and no temporary left,
    when it cannot. For files that must replace their targets together (a save slot's two). */
bool WriteTemporary(const std::filesystem::path& target,
                    const std::function<bool(const std::filesystem::path& temporary)>& fill,
                    std::string& error);
/** The same for bytes, checked to have landed whole. */
bool WriteTemporary(const std::filesystem::path& target, std::string_view bytes, std::string& error);
/** The second half: renames target's temporary over target (a link at target is replaced, not
    followed). False, with error, when the rename fails; the temporary is removed then. */
bool CommitTemporary(const std::filesystem::path& target, std::string& error);

} // namespace crv
