#pragma once
// Writes a ZIP archive of stored (uncompressed) entries: what `corvel pack` puts the novel's folders
// in. Pictures, music and fonts are compressed already, so storing costs little and reads fastest.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace corvel {

class ZipWriter {
public:
    /** Opens path for writing; ok() tells whether it could. */
    explicit ZipWriter(const std::string& path);

    bool ok() const { return m_ok; }
    /** Adds one entry named name (forward slashes) with bytes. */
    void add(const std::string& name, const std::string& bytes);
    /** Writes the central directory and closes the file; false when anything failed. */
    bool finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0, size = 0, offset = 0;
    };
    std::ofstream m_out;
    std::vector<Entry> m_entries;
    std::uint64_t m_offset = 0;
    bool m_ok = true;
};

std::uint32_t crc32(const std::string& bytes);

} // namespace corvel
