#pragma once
// The backlog: the text lines already shown, which the reader scrolls back through. It does not draw
// by itself: it writes the visible window of its history into an ordinary text box, which the draw
// pass shows while the backlog is open.

#include "base/LineHistory.hpp"
#include "scene/Entity.hpp"
#include "text/TextState.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace crv {

class NTextbox;

/** One recorded line: its text as laid out in the box (wrap line feeds and the empty lines that
    separate blocks included), whether it started a block, and the display lines of the history up
    to and including it. */
struct BacklogLine {
    std::wstring text;
    bool newLine = false;
    std::int32_t totalLines = 0;
};

class NBacklog : public NEntity {
public:
    NBacklog() = default;

    void Update() override;
    void Draw(int line) override;
    int getCreatedLine() override { return 0; }

    /** Records box as the text box the backlog writes into. */
    void setTextbox(const std::shared_ptr<NTextbox>& box);
    /** Shows or hides the recorded box (the draw pass, every frame). */
    void setDisplay(bool flag);
    /** Records a shown text line (already expanded); a block starts with newLine. Without a box
        (none recorded, none named in the settings) the line is not recorded (logged). */
    void pushNewLine(const std::wstring& text, int line, bool newLine);
    /** Empties the history. */
    void reset();
    /** "up" opens the backlog at the newest line or moves one display line back; "down" moves one
        line forward, and at the newest line closes the backlog (the script's wait stays as it is). */
    void scroll(const std::string& direction);
    /** One display line up or down. */
    void scrollBacklogToNextLine(const std::string& direction);
    /** Writes the window that ends at the current display line into the box. */
    void calcDisplayLines();

    /** The box the backlog writes into, or null. */
    std::shared_ptr<NTextbox> textbox() { return m_pNTextbox.get(); }
    /** The display line at the bottom of the window (-1 before the backlog was opened). */
    std::int32_t currentTextLine() const { return m_curTextLine; }
    /** Whether the last window reached back to the oldest line. */
    bool atTop() const { return m_atTop; }

    std::map<int, BacklogLine> entries;
    LineHistory<std::shared_ptr<NTextbox>> m_pNTextbox;

private:
    /** Attaches the box named in the settings when none is recorded; notice is logged then. */
    bool attach(const wchar_t* notice);

    bool m_atTop = false;
    bool m_hasCurrent = false;
    int m_currentKey = 0;
    std::int32_t m_curTextLine = -1;
    sTextbox m_workingText;
};

} // namespace crv
