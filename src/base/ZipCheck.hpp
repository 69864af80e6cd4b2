#pragma once
// A ZIP archive's directory read before the archive is mounted, so that a hostile one (hundreds of
// thousands of entries, names thousands of folders deep, an entry declaring terabytes) is refused
// before the file system library spends time and memory on it. Plain C++: the launcher uses it too.

#include <cstdint>
#include <string>

namespace crv {

namespace limits {
/** Archive directories: entries (the file system library takes seconds to mount ten thousand),
    length of an entry's name, folders deep. */
constexpr std::uint64_t kMaxArchiveEntries = 16384;
constexpr std::uint64_t kMaxArchiveNameBytes = 1024;
constexpr std::uint64_t kMaxArchiveDepth = 32;
/** Most bytes an archive entry may unpack to per byte it holds (deflate cannot do better than ~1032). */
constexpr std::uint64_t kMaxArchiveRatio = 1100;
} // namespace limits

/** What is wrong with the ZIP archive at path: more entries than maxEntries, a name longer than
    maxNameBytes or deeper than maxDepth folders, or an entry that declares more than maxRatio bytes
    per byte it holds (or per byte of the archive). Empty when it is within bounds, or not a ZIP at
    all (the mount then decides). */
std::string ZipDirectoryFault(const std::string& path, std::uint64_t maxEntries, std::uint64_t maxNameBytes,
                              std::uint64_t maxDepth, std::uint64_t maxRatio);

} // namespace crv
