/*
 * Checks a ZIP file's central directory against limits on entry count, name length, folder depth
 * and declared expansion. ZipDirectoryFault finds the end record in the file's tail, takes zip64
 * values when the classic fields are saturated, then walks every directory header through readAt
 * and little. It returns a message for the first limit broken, and an empty string otherwise, also
 * when the file cannot be read or parsed.
 */
#include "base/ZipCheck.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

namespace crv {

namespace {

// Little-endian: the last of bytes bytes is read first and ends up most significant.
std::uint64_t little(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// The clear drops a failure or end-of-file left by an earlier read, which would block the seek; a
// short read returns false.
bool readAt(std::ifstream& in, std::uint64_t at, unsigned char* into, std::size_t size) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

} // namespace

std::string ZipDirectoryFault(const std::string& path, std::uint64_t maxEntries, std::uint64_t maxNameBytes,
                              std::uint64_t maxDepth, std::uint64_t maxRatio) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    // The end-of-directory record is in the last 22 bytes plus a comment of up to 65,535.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 22 + 65535);
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < 22 || !readAt(in, fileSize - tailSize, tail.data(), tailSize))
        return {};
    // Scans backward from the last offset where a 22-byte record fits, so the match nearest the
    // end wins; with no match the post-decrement leaves end at the largest size_t value.
    std::size_t end = tailSize - 22 + 1;
    while (end-- > 0)
        if (little(&tail[end], 4) == 0x06054b50)
            break;
    if (end == static_cast<std::size_t>(-1))
        return {}; // not a ZIP: the mount decides
    std::uint64_t entries = little(&tail[end + 10], 2);
    std::uint64_t directorySize = little(&tail[end + 12], 4);
    std::uint64_t directoryAt = little(&tail[end + 16], 4);
    const std::uint64_t endAt = fileSize - tailSize + end;
    std::uint64_t recordAt = endAt; // where the directory ends
    // All-ones fields send the reader to the zip64 record through the 20-byte locator before the
    // end record; if any read or signature fails, the classic values stay.
    if (endAt >= 20 && (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF)) {
        std::array<unsigned char, 20> locator{};
        std::array<unsigned char, 56> record{};
        if (readAt(in, endAt - 20, locator.data(), locator.size()) &&
            little(locator.data(), 4) == 0x07064b50 &&
            readAt(in, little(&locator[8], 8), record.data(), record.size()) &&
            little(record.data(), 4) == 0x06064b50) {
            recordAt = little(&locator[8], 8);
            entries = little(&record[32], 8);
            directorySize = little(&record[40], 8);
            directoryAt = little(&record[48], 8);
        }
    }
    if (entries > maxEntries)
        return std::to_string(entries) + " entries is over the limit of " + std::to_string(maxEntries);
    // An archive with bytes before it (a self-extracting one) says where its directory is from its own
    // start: the directory really ends where the end record begins.
    if (directorySize <= recordAt && directoryAt != recordAt - directorySize)
        directoryAt = recordAt - directorySize;
    // After the correction above, e.g. end record at 5,000 with a 1,000-byte directory declared at
    // 3,000 gives 4,000; this check keeps the directory within the file.
    if (directoryAt > fileSize || directorySize > fileSize - directoryAt)
        return {}; // the mount refuses it
    std::array<unsigned char, 46> header{};
    std::vector<char> name;
    std::uint64_t at = directoryAt;
    // Each header has 46 fixed bytes, then its name, extra field and comment; at skips all four.
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (!readAt(in, at, header.data(), header.size()) || little(header.data(), 4) != 0x02014b50)
            return {};
        std::uint64_t packed = little(&header[20], 4);
        std::uint64_t unpacked = little(&header[24], 4);
        const std::uint64_t nameBytes = little(&header[28], 2);
        const std::uint64_t extraBytes = little(&header[30], 2);
        const std::uint64_t commentBytes = little(&header[32], 2);
        name.resize(nameBytes);
        if (!readAt(in, at + 46, reinterpret_cast<unsigned char*>(name.data()), nameBytes))
            return {};
        const std::string entry(name.begin(), name.end());
        if (nameBytes > maxNameBytes)
            return "an entry's name of " + std::to_string(nameBytes) + " bytes is over the limit of " +
                   std::to_string(maxNameBytes) + " (" + entry.substr(0, 64) + "...)";
        // Only "/" counts, so "a/b/c.txt" is 2 deep.
        const auto depth = static_cast<std::uint64_t>(std::count(entry.begin(), entry.end(), '/'));
        if (depth > maxDepth)
            return "entry " + entry.substr(0, 64) + "... is " + std::to_string(depth) +
                   " folders deep, over the limit of " + std::to_string(maxDepth);
        // A zip64 entry keeps its real sizes in an extra field.
        std::vector<unsigned char> extra(extraBytes);
        if (readAt(in, at + 46 + nameBytes, extra.data(), extraBytes)) {
            for (std::size_t x = 0; x + 4 <= extra.size();) {
                const std::uint64_t id = little(&extra[x], 2);
                const std::size_t size = static_cast<std::size_t>(little(&extra[x + 2], 2));
                if (id == 0x0001) {
                    std::size_t field = x + 4;
                    // Each 8-byte size is present only for a header field that is all ones,
                    // unpacked first, and is read only inside both the buffer and the field.
                    if (unpacked == 0xFFFFFFFF && field + 8 <= extra.size() && field + 8 <= x + 4 + size) {
                        unpacked = little(&extra[field], 8);
                        field += 8;
                    }
                    if (packed == 0xFFFFFFFF && field + 8 <= extra.size() && field + 8 <= x + 4 + size)
                        packed = little(&extra[field], 8);
                }
                x += 4 + size;
            }
        }
        // A packed size of 0 counts as 1. With maxRatio 100, 1,000 packed bytes allow 100,000
        // unpacked, and no entry may claim over 100 times the whole file.
        if (unpacked > std::max<std::uint64_t>(packed, 1) * maxRatio || unpacked > fileSize * maxRatio)
            return "entry " + entry.substr(0, 256) + " declares " + std::to_string(unpacked) +
                   " bytes from " + std::to_string(packed) + ", over the limit of " +
                   std::to_string(maxRatio) + " bytes per byte it holds";
        at += 46 + nameBytes + extraBytes + commentBytes;
    }
    return {};
}

} // namespace crv
