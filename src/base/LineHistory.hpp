#pragma once
// A value that remembers the main-script line it was set on, so the editor can rewind it.

#include "base/NovelSeam.hpp"

#include <cstdint>
#include <iterator>
#include <map>

namespace crv {

/**
 * The editor's moves back, shared by every history. A move back to a line makes every entry at that
 * line or later wrong, in every history, whether or not anything reads it before the script is read
 * on: a history that nothing reads while the script is re-read past those lines would otherwise
 * hand its old entries back as if the new read had made them. Each history applies the moves back
 * it has not seen yet on its next use, so a move back costs the same however many histories exist.
 */
namespace rewinds {
namespace detail {
inline std::uint64_t g_count = 0; // moves back so far
} // namespace detail
/** The number of moves back so far. */
inline std::uint64_t count() {
    return detail::g_count;
}
/** Records a move back: every history forgets its entries at line or later on its next use. */
void record(int line);
/** The lowest line moved back to by the moves back after the first `seen` ones (none: a line
    past every line). */
int lowestSince(std::uint64_t seen);
} // namespace rewinds

/**
 * An ordered map from a main-script line to a value, with a default.
 *
 * Editor (game mode off): set records at the main parser's current line, and a trimming get forgets
 * every entry after that line; a move back (rewinds::record) forgets every entry from its line on.
 * Game mode: a plain set overwrites the single entry at gameStartLine + 1, and an appending set
 * takes the key after the last one.
 */
template <typename T> class LineHistory {
public:
    using Map = std::map<int, T>;

    LineHistory() = default;
    explicit LineHistory(T defaultValue) : m_default(std::move(defaultValue)) {}

    /** Records value under the line the rules above choose; returns the stored value. */
    T& set(T value, bool append = false) {
        catchUp();
        int key;
        if (!seam::playing())
            key = seam::mainLine();
        else if (!append || m_entries.empty())
            key = seam::gameStartLine() + 1;
        else
            key = std::prev(m_entries.end())->first + 1;
        T& slot = m_entries[key];
        slot = std::move(value);
        return slot;
    }

    /** Editor only: forgets every entry recorded after the main parser's current line. */
    void trim() {
        catchUp();
        if (seam::playing())
            return;
        m_entries.erase(m_entries.upper_bound(seam::mainLine()), m_entries.end());
    }

    /** The latest value, or the default when empty; trims first unless told not to. */
    T& get(bool trimFirst = true) {
        if (trimFirst)
            trim();
        else
            catchUp();
        return m_entries.empty() ? m_default : std::prev(m_entries.end())->second;
    }

    /** Removes every entry at line or later, in any mode. */
    void eraseFrom(int line) {
        catchUp();
        m_entries.erase(m_entries.lower_bound(line), m_entries.end());
    }

    /** The smallest key, or -1 when empty. */
    int firstLine() const {
        catchUp();
        return m_entries.empty() ? -1 : m_entries.begin()->first;
    }
    /** The largest key, or -1 when empty. */
    int lastLine() const {
        catchUp();
        return m_entries.empty() ? -1 : std::prev(m_entries.end())->first;
    }

    bool empty() const {
        catchUp();
        return m_entries.empty();
    }
    std::size_t size() const {
        catchUp();
        return m_entries.size();
    }
    void clear() { m_entries.clear(); }

    /** Direct access for walks in key order (tweens) and for save slots. */
    Map& entries() {
        catchUp();
        return m_entries;
    }
    const Map& entries() const {
        catchUp();
        return m_entries;
    }
    /** The entries as last used, before the moves back since then are applied: what a history
        held before a move back, for a caller that must notice the change. */
    const Map& entriesBeforeRewinds() const { return m_entries; }
    const T& defaultValue() const { return m_default; }

private:
    /** Forgets what the moves back this history has not seen yet have made wrong. */
    void catchUp() const {
        if (m_seen == rewinds::count())
            return;
        m_entries.erase(m_entries.lower_bound(rewinds::lowestSince(m_seen)), m_entries.end());
        m_seen = rewinds::count();
    }

    // Mutable: applying a move back changes what the history holds, not what it answers.
    mutable Map m_entries;
    mutable std::uint64_t m_seen = rewinds::count();
    T m_default{};
};

} // namespace crv
