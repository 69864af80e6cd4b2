/*
 * Writes a ZIP archive of stored entries in one pass. The constructor opens the file. Each add
 * writes a local header and the bytes at once, keeping the name, CRC, size and offset. finish then
 * builds the central directory and the end record from those kept entries. Any failure clears
 * m_ok; later adds do nothing and finish returns false. Without 64-bit fields, offsets and sizes
 * must fit 32 bits and the entry count 16 bits.
 */
#include "pack/ZipWriter.hpp"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace corvel {

namespace {

// Little-endian, low byte first: 0x0800 is written as bytes 00 08.
void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

// Low half first: 0x04034b50 is written as 50 4b 03 04.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// A fixed date (1 January 2000), so that packing the same novel twice gives the same bytes.
constexpr std::uint32_t kDosTime = 0, kDosDate = (20u << 9) | (1u << 5) | 1u;

} // namespace

// Feeds zlib at most 2^30 bytes per call, carrying the running CRC from piece to piece; empty
// input gives the starting value.
std::uint32_t crc32(const std::string& bytes) {
    // zlib takes at most a uInt at a time.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (std::size_t done = 0; done < bytes.size();) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), piece);
        done += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

ZipWriter::ZipWriter(const std::string& path) : m_out(path, std::ios::binary | std::ios::trunc) {
    m_ok = static_cast<bool>(m_out);
}

void ZipWriter::add(const std::string& name, const std::string& bytes) {
    // Stored entries without the 64-bit extension: an archive stays under 4 GiB.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    // The 30 is the local header's fixed size. The check keeps the next entry's offset within 32
    // bits, since finish records it, and the name length within its 16-bit field.
    if (!m_ok || bytes.size() > kMax || m_offset + bytes.size() + name.size() + 30 > kMax ||
        name.size() > 0xffff) {
        m_ok = false;
        return;
    }
    Entry entry{name, crc32(bytes), static_cast<std::uint32_t>(bytes.size()),
                static_cast<std::uint32_t>(m_offset)};
    std::string header;
    put32(header, 0x04034b50);
    put16(header, 10);     // version needed
    put16(header, 0x0800); // UTF-8 names
    put16(header, 0);      // stored
    put16(header, kDosTime);
    put16(header, kDosDate);
    put32(header, entry.crc);
    put32(header, entry.size);
    // Compressed and uncompressed sizes are equal, because entries are stored.
    put32(header, entry.size);
    put16(header, static_cast<std::uint32_t>(name.size()));
    put16(header, 0);
    header += name;
    m_out.write(header.data(), static_cast<std::streamsize>(header.size()));
    m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_offset += header.size() + bytes.size();
    m_entries.push_back(std::move(entry));
    // Picks up any write failure from the stream, which the next add and finish then honour.
    m_ok = static_cast<bool>(m_out);
}

bool ZipWriter::finish() {
    // The end record counts entries in 16 bits.
    if (!m_ok || m_entries.size() > 0xffff)
        return false;
    std::string directory;
    for (const Entry& e : m_entries) {
        put32(directory, 0x02014b50);
        put16(directory, 0x031e); // made by: Unix
        put16(directory, 10);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, kDosTime);
        put16(directory, kDosDate);
        put32(directory, e.crc);
        put32(directory, e.size);
        put32(directory, e.size);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // The Unix mode 0100644, a regular file readable by all, goes in the high half of the
        // external attributes.
        put32(directory, 0100644u << 16);
        put32(directory, e.offset);
        directory += e.name;
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint32_t>(m_entries.size()));
    put16(end, static_cast<std::uint32_t>(m_entries.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    // The central directory starts where the last entry ended.
    put32(end, static_cast<std::uint32_t>(m_offset));
    put16(end, 0);
    m_out.write(directory.data(), static_cast<std::streamsize>(directory.size()));
    m_out.write(end.data(), static_cast<std::streamsize>(end.size()));
    // Closing flushes the file, so a failed final write shows in the result.
    m_out.close();
    return static_cast<bool>(m_out);
}

} // namespace corvel
