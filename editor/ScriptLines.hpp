#pragma once
// The script as corvel-view keeps it: its lines as the editor sent them (UTF-8), and the whole text
// in wide characters as the engine takes it. A change replaces a few lines in both: the wide text is
// spliced where they were, not converted whole again on every key.

#include "ViewProtocol.hpp"

#include <utf8.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace crv::edit {

/** Appends UTF-8 text to out in wide characters, invalid bytes replaced. */
inline void appendWide(const std::string& text, std::wstring& out) {
    // The editor sends valid UTF-8 but for a fault; only then is the text copied once more.
    if (utf8::find_invalid(text.begin(), text.end()) != text.end()) {
        std::string repaired;
        utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired));
        utf8::unchecked::utf8to32(repaired.begin(), repaired.end(), std::back_inserter(out));
        return;
    }
    utf8::unchecked::utf8to32(text.begin(), text.end(), std::back_inserter(out));
}

class ScriptLines {
public:
    using Iterator = std::vector<std::string>::const_iterator;

    /** The whole script, one entry per line. */
    void assign(Iterator begin, Iterator end) {
        m_lines.clear();
        m_wide.clear();
        m_starts.assign(1, 0);
        replace(0, 0, begin, end);
    }

    /** Replaces the lines first to first + removed - 1 (0-based) by [begin, end). False, and nothing
        changes, when they are not all lines of the script. */
    bool replace(std::size_t first, std::size_t removed, Iterator begin, Iterator end) {
        if (first > m_lines.size() || removed > m_lines.size() - first)
            return false;
        // In the wide text every line ends with '\n', its last one included (see wide()).
        std::wstring added;
        std::vector<std::size_t> starts;
        const std::size_t from = m_starts[first];
        for (Iterator line = begin; line != end; ++line) {
            starts.push_back(from + added.size());
            appendWide(*line, added);
            added += L'\n';
        }
        const std::size_t to = m_starts[first + removed];
        m_wide.replace(from, to - from, added);
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(first),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(first + removed));
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(first), begin, end);
        m_starts.erase(m_starts.begin() + static_cast<std::ptrdiff_t>(first),
                       m_starts.begin() + static_cast<std::ptrdiff_t>(first + removed));
        m_starts.insert(m_starts.begin() + static_cast<std::ptrdiff_t>(first), starts.begin(), starts.end());
        // The lines after the change moved by the difference in length.
        for (std::size_t i = first + starts.size(); i < m_starts.size(); ++i)
            m_starts[i] = m_starts[i] - to + from + added.size();
        return true;
    }

    std::size_t count() const { return m_lines.size(); }

    /** The lines joined with '\n', as the engine reads a script; valid until the next change. */
    const wchar_t* wide() {
        // The last line's '\n' stands in for the end of the text while the engine copies it.
        if (!m_wide.empty())
            m_wide.back() = L'\0';
        m_handed = true;
        return m_wide.c_str();
    }
    /** Puts the last line's '\n' back after the engine has taken wide(). */
    void taken() {
        if (m_handed && !m_wide.empty())
            m_wide.back() = L'\n';
        m_handed = false;
    }

    std::string checksum() const {
        Checksum sum;
        for (const std::string& line : m_lines)
            sum.line(line);
        return sum.text();
    }

private:
    std::vector<std::string> m_lines;
    std::wstring m_wide;
    std::vector<std::size_t> m_starts{0}; ///< where each line begins in m_wide, and its end
    bool m_handed = false;
};

} // namespace crv::edit
