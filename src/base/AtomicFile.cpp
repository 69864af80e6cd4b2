#include "base/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace crv {

namespace {

bool writeAll(int fd, std::string_view bytes) {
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

} // namespace

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    temporary += target.extension();
    return temporary;
}

bool WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<bool(const std::filesystem::path& temporary)>& fill,
                         std::string& error, const std::function<bool()>& beforeCommit) {
    error.clear();
    const std::filesystem::path temporary = TemporaryPathFor(target);
    std::error_code ignored;
    const auto abandon = [&](std::string reason) {
        error = std::move(reason);
        std::filesystem::remove(temporary, ignored);
        return false;
    };
    if (!fill(temporary))
        return abandon(error.empty() ? "cannot write " + temporary.string() : error);
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644;
    ::chmod(temporary.c_str(), mode);
    if (beforeCommit && !beforeCommit())
        return abandon("the write was abandoned before it replaced " + target.string());
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return abandon("cannot replace " + target.string() + ": " + std::strerror(errno));
    return true;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                         const std::function<bool()>& beforeCommit) {
    const auto fill = [&](const std::filesystem::path& temporary) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
            return false;
        }
        const bool written = writeAll(fd, bytes);
        const int writeErrno = errno;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            error = "cannot write " + temporary.string() + ": " + std::strerror(written ? errno : writeErrno);
            return false;
        }
        return true;
    };
    return WriteFileAtomically(target, fill, error, beforeCommit);
}

} // namespace crv
