/*
 * Writes files whole by filling a temporary beside the target and renaming it over the target.
 * WriteTemporary refuses a path that passes through a linked folder, creates the temporary fresh,
 * lets a fill callback write it and copies the target's permission bits onto it. CommitTemporary
 * does the rename. WriteFileAtomically runs both halves with an optional beforeCommit check
 * between them. Every failure path removes the temporary.
 */
#include "base/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace crv {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    // Loops because write may take only part of the bytes. An interrupted call is retried, while
    // an error or a zero-byte write ends the attempt as a failure.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The temporary is made afresh: whatever stands at its name (a stale temporary, a link a novel put
// there) is removed, never written through.
bool createFresh(const std::filesystem::path& temporary, std::string& error) {
    ::unlink(temporary.c_str());
    // O_EXCL with O_NOFOLLOW fails rather than open anything that reappeared at the name after the
    // unlink. The descriptor is closed at once and fill reopens the path.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

std::string LinkedFolderOnTheWay(const std::filesystem::path& target) {
    if (target.is_absolute())
        return {};
    std::filesystem::path walked;
    // Walks the parent folders one component at a time. For "SaveData/s1/a.xml" it checks
    // "SaveData", then "SaveData/s1". lstat reports the link itself, not the folder it points to.
    for (const auto& part : target.parent_path()) {
        walked /= part;
        struct stat info {};
        if (::lstat(walked.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return walked.string();
    }
    return {};
}

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    // For example, "shot.png" becomes "shot.png.tmp.png".
    temporary += ".tmp";
    temporary += target.extension();
    return temporary;
}

bool WriteTemporary(const std::filesystem::path& target,
                    const std::function<bool(const std::filesystem::path& temporary)>& fill,
                    std::string& error) {
    error.clear();
    const std::filesystem::path temporary = TemporaryPathFor(target);
    std::error_code ignored;
    // Checked before anything is created, so nothing is made inside a linked folder.
    if (const std::string linked = LinkedFolderOnTheWay(target); !linked.empty()) {
        error = linked + " is a symbolic link: nothing is written through it";
        return false;
    }
    if (!createFresh(temporary, error)) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    if (!fill(temporary)) {
        if (error.empty())
            error = "cannot write " + temporary.string();
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    struct stat old {};
    // The existing target's permission bits are kept, or 0644 for a new file. A failed chmod does
    // not fail the write.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644;
    ::chmod(temporary.c_str(), mode);
    return true;
}

bool WriteTemporary(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    const auto fill = [&](const std::filesystem::path& temporary) {
        // No O_CREAT: the file must be the fresh one createFresh just made.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
            return false;
        }
        const bool written = writeAll(fd, bytes);
        // Saved at once, because fstat and close may overwrite errno.
        const int writeErrno = errno;
        struct stat landed {};
        // All the bytes must have landed: a full disk may take part of them and say so only here.
        const bool whole =
            ::fstat(fd, &landed) == 0 && static_cast<std::size_t>(landed.st_size) == bytes.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            error =
                "cannot write " + temporary.string() + ": " + std::strerror(!written ? writeErrno : errno);
            return false;
        }
        if (!whole) {
            error = "cannot write " + temporary.string() + ": only part of it landed";
            return false;
        }
        return true;
    };
    return WriteTemporary(target, fill, error);
}

bool CommitTemporary(const std::filesystem::path& target, std::string& error) {
    const std::filesystem::path temporary = TemporaryPathFor(target);
    // rename replaces the target in one step and replaces a link at the target instead of
    // following it.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot replace " + target.string() + ": " + std::strerror(errno);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<bool(const std::filesystem::path& temporary)>& fill,
                         std::string& error, const std::function<bool()>& beforeCommit) {
    if (!WriteTemporary(target, fill, error))
        return false;
    // A refusal leaves the target as it was and removes the temporary.
    if (beforeCommit && !beforeCommit()) {
        error = "the write was abandoned before it replaced " + target.string();
        std::error_code ignored;
        std::filesystem::remove(TemporaryPathFor(target), ignored);
        return false;
    }
    return CommitTemporary(target, error);
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                         const std::function<bool()>& beforeCommit) {
    if (!WriteTemporary(target, bytes, error))
        return false;
    if (beforeCommit && !beforeCommit()) {
        error = "the write was abandoned before it replaced " + target.string();
        std::error_code ignored;
        std::filesystem::remove(TemporaryPathFor(target), ignored);
        return false;
    }
    return CommitTemporary(target, error);
}

} // namespace crv
