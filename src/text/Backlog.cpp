/*
 * Keeps the backlog, a history of shown text held in entries. In game mode the key is a running
 * counter; in the editor it is the script line. Each entry stores its text, whether it began a new
 * block, and totalLines, a running line count up to and including it. pushNewLine appends to the
 * backlog textbox and reconciles entries with the box's text. scroll and scrollBacklogToNextLine
 * move a cursor, m_curTextLine and m_currentKey, over those counts. calcDisplayLines fills
 * m_workingText with the lines ending at the cursor that fit the box, and Draw renders them.
 */
#include "text/Backlog.hpp"

#include "base/Clock.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "text/TextCommands.hpp"
#include "text/TextLayout.hpp"
#include "text/Textbox.hpp"

#include <algorithm>
#include <iterator>

namespace crv {

namespace {

// Returns npos when the text has no line feed.
std::size_t lastFeed(std::wstring_view text) {
    return text.rfind(L'\n');
}

/** text without its last count lines (cut at the count-th line feed from the end). */
std::wstring withoutLastLines(const std::wstring& text, int count) {
    // For 'a\nb\nc', count 1 cuts at the feed at 3 and gives 'a\nb'; count 3 finds only two feeds
    // and gives an empty string.
    std::size_t end = text.size();
    for (int i = 0; i < count; ++i) {
        const std::size_t feed = end == 0 ? std::wstring::npos : text.rfind(L'\n', end - 1);
        if (feed == std::wstring::npos)
            return std::wstring();
        end = feed;
    }
    return text.substr(0, end);
}

/** The last count lines of text, from the line feed before them on (all of text if it has fewer). */
std::wstring lastLines(const std::wstring& text, int count) {
    // For 'a\nb\nc', count 1 gives '\nc' with its feed kept, count 2 gives '\nb\nc', and count 3
    // gives the whole text.
    std::size_t start = text.size();
    for (int i = 0; i < count; ++i) {
        const std::size_t feed = start == 0 ? std::wstring::npos : text.rfind(L'\n', start - 1);
        if (feed == std::wstring::npos)
            return text;
        start = feed;
    }
    return text.substr(start);
}

// Measured in the box's own look, so calcDisplayLines can compare the result directly with the box
// height.
float heightOf(const sTextbox& state, const std::wstring& text) {
    TextExtent extent(state.lookWith(L""));
    extent.feed(text);
    return extent.globalBounds().height;
}

// A box becomes the backlog's hidden from this line on: in a state of the line's own, so that an
// editor rewind above the line shows the box again as the lines before it left it.
void hideFromThisLine(NTextbox& box) {
    box.newTextState(seam::mainLine()).visible = false;
}

} // namespace

// Returns true at once if a box is already held. Otherwise only an entity named by backlogTextbox
// that is a textbox is accepted; it is hidden from the main line on before being stored.
bool NBacklog::attach(const wchar_t* notice) {
    if (m_pNTextbox.get())
        return true;
    auto* vars = Services::SysVars();
    const std::wstring boxName = vars ? vars->backlogTextbox.get() : std::wstring();
    std::shared_ptr<NEntity> entity = boxName.empty() ? nullptr : getEntityWithName(boxName, true);
    if (!entity || entity->getType() != NTYPE_TEXTBOX)
        return false;
    auto box = std::static_pointer_cast<NTextbox>(entity);
    hideFromThisLine(*box);
    m_pNTextbox.set(box, false);
    OutputDebugStringN(notice);
    return true;
}

void NBacklog::setTextbox(const std::shared_ptr<NTextbox>& box) {
    ActivateRenderWindow();
    m_pNTextbox.set(box, false);
}

// Does nothing while no box is attached.
void NBacklog::setDisplay(bool flag) {
    if (auto box = m_pNTextbox.get())
        box->setVisible(flag);
}

void NBacklog::reset() {
    // Only the history and cursor are cleared; the attached box stays, and ExecuteBacklogReset
    // blanks its text separately.
    entries.clear();
    m_hasCurrent = false;
    // A window of the emptied history is no window: the next step up starts at the newest line.
    m_curTextLine = -1;
    m_atTop = false;
}

// newLine starts a new block: the speaker from backlogName is put on a line of its own, and the
// box text gets two leading line feeds. Otherwise the text continues the current block.
void NBacklog::pushNewLine(const std::wstring& text, int line, bool newLine) {
    if (!attach(
            L"WARNING: (NBacklog::pushNewLine) FOR SOME REASON BACKLOG TEXTAREA NOT SET, BUT SET IN SYSVARS: "
            L"ATTACHED \n")) {
        OutputDebugStringN(
            L"WARNING. (NBacklog::pushNewLine) backlog textarea not assigned and not in sysvars \n");
        return;
    }
    std::shared_ptr<NTextbox> box = m_pNTextbox.get();
    // In game mode keys run on from the last entry, starting at 0; in the editor the script line
    // is the key, so running a line again overwrites its entry.
    const int key = !seam::playing() ? line : (entries.empty() ? 0 : std::prev(entries.end())->first + 1);

    std::wstring shown = text;
    const auto& variables = Services::SysVars()->variables;
    const auto speaker = variables.find(L"backlogName");
    if (newLine && speaker != variables.end() && !speaker->second.empty())
        shown = speaker->second + L"\n" + text;

    box->pushNewText(shown, key, newLine);
    std::wstring b = box->getCurrentTextState().getString().toWideString();

    // In the editor, entries after the main line are dropped before this one is written, and in
    // the main script the main line's own entry is dropped too.
    if (!seam::playing()) {
        const int mainLine = seam::mainLine();
        const bool mainScript = seam::currentScriptType() == 1;
        entries.erase(mainScript ? entries.lower_bound(mainLine) : entries.upper_bound(mainLine),
                      entries.end());
    }

    if (newLine || entries.empty()) {
        b = L"\n\n" + b;
        box->getCurrentTextState().setString(b);
    } else {
        // Re-synchronise the entries of the current block with the box's text: appending may have
        // re-wrapped the last line of an earlier entry.
        auto first = std::prev(entries.end());
        // Walks back to the entry that began the current block; the loop then strips each entry's
        // text off the front of b, leaving in b only what this push added.
        while (first != entries.begin() && !first->second.newLine)
            --first;
        for (auto it = first; it != entries.end(); ++it) {
            BacklogLine& entry = it->second;
            const std::size_t n = std::min(entry.text.size(), b.size());
            const std::size_t oldFeed = lastFeed(entry.text);
            const std::size_t newFeed = lastFeed(std::wstring_view(b).substr(0, n));
            // If the last feed within the entry's span has moved, wrapping changed it, so the
            // entry takes the box's version and counts one more line. A feed may only appear or
            // move later; anything else is logged.
            if (oldFeed != newFeed) {
                if (!(oldFeed == std::wstring::npos || (newFeed != std::wstring::npos && oldFeed < newFeed)))
                    OutputDebugStringN(L"\nERROR. (NBacklog::pushNewLine) NEWLINE POSITION INCORRECT. \n");
                entry.text = b.substr(0, n);
                entry.totalLines += 1;
            }
            if (b.find(entry.text) == std::wstring::npos)
                OutputDebugStringN(L"\nERROR. (NBacklog::pushNewLine) INCORRECT!!!!! \n");
            // Erasing at most b's length keeps the call in range when the entry is longer than
            // what remains.
            b.erase(0, std::min(entry.text.size(), b.size()));
        }
    }
    // The entry's own lines are its line feeds plus one for a new block; for example, '\n\nHi'
    // from a new block counts 3.
    const auto lines = static_cast<std::int32_t>(std::count(b.begin(), b.end(), L'\n') + (newLine ? 1 : 0));
    auto next = entries.lower_bound(key);
    // totalLines is cumulative: the preceding entry's total plus these lines, so the newest
    // entry's total counts the whole history.
    const std::int32_t before = next == entries.begin() ? 0 : std::prev(next)->second.totalLines;
    entries[key] = BacklogLine{b, newLine, before + lines};
}

void NBacklog::scroll(const std::string& direction) {
    auto* vars = Services::SysVars();
    if (direction == "up") {
        // Opening the backlog places the cursor on the newest entry's last line. This happens when
        // it is not displayed yet, nothing is recorded, or no cursor is set since reset. An empty
        // history only marks the backlog displayed.
        if (!vars->backlogDisplayed.get() || entries.empty() || m_curTextLine < 0) {
            vars->backlogDisplayed.set(true, false);
            if (entries.empty())
                return;
            // The top mark belongs to the window last written, whichever way it was closed.
            m_atTop = false;
            m_hasCurrent = true;
            m_currentKey = std::prev(entries.end())->first;
            m_curTextLine = std::prev(entries.end())->second.totalLines;
        } else if (!(m_hasCurrent && m_currentKey == entries.begin()->first) && !m_atTop) {
            scrollBacklogToNextLine("up");
        }
        calcDisplayLines();
    } else if (direction == "down") {
        // -1 when the history is empty, so any cursor closes the backlog at once.
        const std::int32_t newest = entries.empty() ? -1 : std::prev(entries.end())->second.totalLines;
        if (m_curTextLine >= newest) {
            m_atTop = false;
            vars->backlogDisplayed.set(false, false);
            m_hasCurrent = !entries.empty();
            if (m_hasCurrent)
                m_currentKey = std::prev(entries.end())->first;
            // Reading back is not reading on: whatever the novel waited for (a click, a choice, a
            // message box, a timed wait), it still waits for.
            return;
        }
        scrollBacklogToNextLine("down");
        m_atTop = false;
        calcDisplayLines();
    }
}

void NBacklog::scrollBacklogToNextLine(const std::string& direction) {
    if (entries.empty())
        return;
    // A key whose entry was erased by an editor rewind falls back to the newest entry.
    auto current = m_hasCurrent ? entries.find(m_currentKey) : std::prev(entries.end());
    if (current == entries.end())
        current = std::prev(entries.end());
    if (direction == "up") {
        --m_curTextLine;
        if (m_curTextLine < 1)
            OutputDebugStringN(L"WARNING: scrollBacklogToNextLine m_curTextLine:%i \n", m_curTextLine);
        while (current != entries.begin() && std::prev(current)->second.totalLines >= m_curTextLine)
            --current;
    } else {
        ++m_curTextLine;
        const std::int32_t last = std::prev(entries.end())->second.totalLines;
        if (m_curTextLine > last)
            OutputDebugStringN(L"WARNING: scrollBacklogToNextLine m_curTextLine:%i > lastLine:%i \n",
                               m_curTextLine, last);
        // Advances while the entry ends before the cursor line, stopping at the newest entry.
        while (current->second.totalLines < m_curTextLine && std::next(current) != entries.end())
            ++current;
    }
    m_hasCurrent = true;
    m_currentKey = current->first;
}

// Builds the window backward from the cursor's entry, prepending each entry while the whole still
// fits the box height. The entry that overflows adds only the trailing lines that fit. Reaching
// the oldest entry without overflow sets m_atTop, which stops further ups.
void NBacklog::calcDisplayLines() {
    if (!attach(L"WARNING: FOR SOME REASON BACKLOG TEXTAREA NOT SET, BUT SET IN SYSVARS: ATTACHED \n"))
        return;
    if (entries.empty()) {
        OutputDebugStringN(L"BACKLOG CURRENTLY HAS NO PUSHED LINES: RETURN. \n");
        return;
    }
    std::shared_ptr<NTextbox> box = m_pNTextbox.get();
    const sTextbox& boxState = box->getCurrentTextState();
    // A zero-height box can show nothing, so the window is left as it was.
    if (boxState.height == 0)
        return;
    const SteadyClock::time_point start = SteadyClock::now();

    m_workingText = boxState;
    std::wstring window;
    auto it = m_hasCurrent ? entries.find(m_currentKey) : std::prev(entries.end());
    if (it == entries.end())
        it = std::prev(entries.end());
    bool overflowed = false;
    for (;;) {
        const BacklogLine& entry = it->second;
        std::wstring text = entry.text;
        // Lines past the cursor are cut: with totalLines 9 and m_curTextLine 7, the entry's last
        // two lines go.
        if (m_curTextLine < entry.totalLines)
            text = withoutLastLines(text, entry.totalLines - m_curTextLine);
        if (heightOf(boxState, text + window) > static_cast<float>(boxState.height)) {
            // Only the entry's trailing lines that still fit.
            std::wstring fitted = window;
            // Grows the tail one line at a time and keeps the last version that fits. The loop
            // stops at the first that does not fit or when the tail is the whole text; if not even
            // one line fits, the window is unchanged.
            for (int k = 1;; ++k) {
                const std::wstring tail = lastLines(text, k);
                if (heightOf(boxState, tail + window) > static_cast<float>(boxState.height))
                    break;
                fitted = tail + window;
                if (tail.size() == text.size())
                    break;
            }
            window = fitted;
            // A feed left at the cut would start the window with an empty line, so it is dropped.
            if (!window.empty() && window.front() == L'\n')
                window.erase(0, 1);
            overflowed = true;
            break;
        }
        window = text + window;
        if (it == entries.begin())
            break;
        --it;
    }
    if (!overflowed)
        m_atTop = true;

    m_workingText.setString(window);
    m_workingText.textSpeed = 0;
    // Box states from the main line on are replaced by the computed window.
    box->m_TextStates.eraseFrom(seam::mainLine());
    box->m_TextStates.set(m_workingText, false);
    OutputDebugStringN(L"[NBacklog::calcDisplayLines] duration:%ims \n",
                       static_cast<int>(millisecondsSince(start)));
}

// In the editor, entries after the main line and the box's held state are trimmed every frame,
// before the entity update.
void NBacklog::Update() {
    if (!attach(L"WARNING: (NBacklog::Update) FOR SOME REASON BACKLOG TEXTAREA NOT SET, BUT SET IN SYSVARS: "
                L"ATTACHED \n"))
        return;
    if (!seam::playing()) {
        entries.erase(entries.upper_bound(seam::mainLine()), entries.end());
        m_pNTextbox.trim();
    }
    NEntity::Update();
}

// Nothing is drawn before a box is attached; the skin comes from the box's current state, and the
// text comes from m_workingText.
void NBacklog::Draw(int) {
    std::shared_ptr<NTextbox> box = m_pNTextbox.get();
    if (!box)
        return;
    if (box.use_count() == 2) // this local and the history: the registry let it go
        OutputDebugStringN(L"\nERROR. (NBacklog::Draw) m_pNTextbox.use_count() == 1. releasing \n");
    sTextbox& state = box->getCurrentTextState();
    if (state.skin)
        drawEntitySprite(*state.skin, box->isInCamera());
    if (!m_workingText.getString().isEmpty())
        drawEntityText(m_workingText, m_workingText.textShadow == 1 && box->isInCamera(), -1);
}

// ---------------------------------------------------------------------------------------------
// Commands

void ExecuteBacklogConfig(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    // With no name, an empty name is looked up; when no textbox is returned, nothing changes.
    const std::wstring name = tokens.size() > 1 ? tokens[1] : std::wstring();
    std::shared_ptr<NTextbox> box = getTextboxWithName(name);
    if (!box)
        return;
    // Besides becoming the backlog's box, it is recorded in backlogTextbox, and currentTextbox is
    // cleared if it named the same box.
    hideFromThisLine(*box);
    auto* vars = Services::SysVars();
    Services::Entities()->pBacklog->setTextbox(box);
    vars->backlogTextbox.set(name, false);
    if (vars->currentTextbox.get() == name)
        vars->currentTextbox.set(L"", false);
}

// Game mode only: empties the history and cursor, and starts a blank text state of the box at the
// main line.
void ExecuteBacklogReset(CmdCall&) {
    if (!seam::playing())
        return;
    NBacklog& backlog = *Services::Entities()->pBacklog;
    backlog.reset();
    if (auto box = backlog.textbox())
        box->newTextState(seam::mainLine()).setString(L"");
}

// Opens the backlog, or moves up one line if it is already shown; does nothing without the entity
// registry or a backlog.
void ExecuteDisplayBacklog() {
    OutputDebugStringN(L"display backlog \n");
    if (auto* registry = Services::Entities(); registry && registry->pBacklog)
        registry->pBacklog->scroll("up");
}

} // namespace crv
