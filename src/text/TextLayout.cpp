/*
 * Measures and lays out text for sTextbox states. The horizontal layouts wrap by character or by
 * word within the box width and stop at its height, and the vertical layout places each glyph as
 * its own sf::Text in right-to-left columns. lookWith copies the state's styling into an sf::Text,
 * TextExtent measures strings fed one character at a time against that look, and ClosedLines
 * collects wrapped lines while checking the height. Each layout rewrites the state's string (for
 * vertical text also vert_lines and the cursor) and, through a Breather, can run the registered
 * update during long pushes.
 */
#include "text/TextLayout.hpp"

#include "base/Clock.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"

#include <algorithm>
#include <cmath>

namespace crv {

// ---------------------------------------------------------------------------------------------
// Measuring

sf::Text sTextbox::lookWith(const sf::String& text) const {
    // Builds a fresh sf::Text with every visual property of the state but a different string. It
    // is used for measuring and for the per-glyph vertical text.
    sf::Text look;
    if (const sf::Font* f = getFont())
        look.setFont(*f);
    look.setCharacterSize(getCharacterSize());
    look.setStyle(getStyle());
    look.setLetterSpacing(getLetterSpacing());
    look.setLineSpacing(getLineSpacing());
    look.setFillColor(getFillColor());
    look.setOutlineColor(getOutlineColor());
    look.setOutlineThickness(getOutlineThickness());
    look.setOrigin(getOrigin());
    look.setPosition(getPosition());
    look.setRotation(getRotation());
    look.setScale(getScale());
    look.setString(text);
    return look;
}

TextExtent::TextExtent(const sf::Text& look)
    : m_font(look.getFont()), m_size(look.getCharacterSize()),
      m_bold((look.getStyle() & sf::Text::Bold) != 0),
      m_italicShear((look.getStyle() & sf::Text::Italic) ? 0.209f : 0.f), m_transform(look.getTransform()) {
    // The whitespace width is the space glyph's advance at this size and weight. Without a font,
    // all spacing stays 0.
    m_whitespace = m_font ? m_font->getGlyph(L' ', m_size, m_bold).advance : 0.f;
    // Letter spacing adds a third of the space width for each unit above 1. A space of 9 with
    // spacing 1.5 gives 1.5 extra per glyph and a space of 10.5.
    m_letterSpacing = (m_whitespace / 3.f) * (look.getLetterSpacing() - 1.f);
    m_whitespace += m_letterSpacing;
    m_lineSpacing = m_font ? m_font->getLineSpacing(m_size) * look.getLineSpacing() : 0.f;
    // An outline widens every side by its thickness; the layouts never set one, but a look may.
    m_outline = std::abs(std::ceil(look.getOutlineThickness()));
    clear();
}

void TextExtent::clear() {
    m_any = false;
    m_prev = 0;
    m_x = 0.f;
    // The pen starts one character size down. The bounds start inverted (min at the size, max at
    // 0) so the first character fed sets them.
    m_y = static_cast<float>(m_size);
    m_minX = m_minY = static_cast<float>(m_size);
    m_maxX = m_maxY = 0.f;
}

void TextExtent::feed(wchar_t c) {
    m_any = true;
    // A carriage return counts as input for localBounds but moves nothing. Without a font, nothing
    // is measured.
    if (c == L'\r' || !m_font)
        return;
    // Kerning uses the previous character, which is 0 at the start of a run.
    m_x += m_font->getKerning(m_prev, c, m_size);
    m_prev = c;
    if (c == L' ' || c == L'\n' || c == L'\t') {
        // Whitespace extends the bounds only by the pen position, so trailing spaces add width. A
        // tab is four spaces, and a line feed moves down one line spacing and back to x 0.
        m_minX = std::min(m_minX, m_x);
        m_minY = std::min(m_minY, m_y);
        if (c == L' ')
            m_x += m_whitespace;
        else if (c == L'\t')
            m_x += m_whitespace * 4;
        else {
            m_y += m_lineSpacing;
            m_x = 0.f;
        }
        m_maxX = std::max(m_maxX, m_x);
        m_maxY = std::max(m_maxY, m_y);
        return;
    }
    const sf::Glyph& glyph = m_font->getGlyph(c, m_size, m_bold);
    const float left = glyph.bounds.left;
    const float top = glyph.bounds.top;
    const float right = glyph.bounds.left + glyph.bounds.width;
    const float bottom = glyph.bounds.top + glyph.bounds.height;
    // Italic shear slants the glyph box: the left edge shifts by the shear times the glyph's
    // bottom, and the right edge by the shear times its top.
    m_minX = std::min(m_minX, m_x + left - m_italicShear * bottom);
    m_maxX = std::max(m_maxX, m_x + right - m_italicShear * top);
    m_minY = std::min(m_minY, m_y + top);
    m_maxY = std::max(m_maxY, m_y + bottom);
    m_x += glyph.advance + m_letterSpacing;
}

sf::FloatRect TextExtent::localBounds() const {
    // Returns an empty rectangle when nothing was fed or there is no font. Otherwise it returns
    // the extent grown by the outline thickness on every side.
    if (!m_any || !m_font)
        return sf::FloatRect();
    return sf::FloatRect(m_minX - m_outline, m_minY - m_outline, m_maxX - m_minX + 2 * m_outline,
                         m_maxY - m_minY + 2 * m_outline);
}

sf::FloatRect TextExtent::globalBounds() const {
    // Maps the bounds through the look's transform, so widths compared with the box size include
    // its scale, rotation and origin.
    return m_transform.transformRect(localBounds());
}

// ---------------------------------------------------------------------------------------------
// Keeping the window alive during long layouts

namespace {

std::function<void()>& breatherSlot() {
    // Holds the single registered update, which is empty until setLayoutBreather is called.
    static std::function<void()> slot;
    return slot;
}

/** One per layout: lets an engine update run once the layout has taken a frame's time (14 ms)
    since it started or since the last update, so short layouts never nest an update at all. */
class Breather {
public:
    explicit Breather(bool everyWord) : m_everyWord(everyWord), m_last(SteadyClock::now()) {
        // Active only when an update is registered and the script is playing. This is decided
        // once, at construction.
        m_active = breatherSlot() && seam::playing();
    }
    void operator()() {
        if (!m_active)
            return;
        const auto* vars = Services::SysVars();
        // Character and vertical layouts (everyWord false) skip updates while the frame rate is 60
        // or more. Word wrap can always run one.
        if (!vars || (!m_everyWord && vars->framesPerSecond >= 60))
            return;
        // m_last starts at construction, so the first update comes only after 14 ms of layout.
        if (millisecondsSince(m_last) < 14)
            return;
        breatherSlot()();
        m_last = SteadyClock::now();
    }

private:
    bool m_everyWord;
    bool m_active = false;
    SteadyClock::time_point m_last;
};

} // namespace

void setLayoutBreather(std::function<void()> breather) {
    // Replaces any earlier breather. Breathers already constructed keep the active flag they
    // computed.
    breatherSlot() = std::move(breather);
}

// ---------------------------------------------------------------------------------------------
// Horizontal layouts

namespace {

/** The lines a push has closed so far, measured as they grow, and the height check on them. */
class ClosedLines {
public:
    /** existing: the text before the push, which the height check measures until the first wrap. */
    ClosedLines(const sf::Text& look, const sTextbox& state, const std::wstring& existing)
        : m_extent(look), m_height(state.height) {
        // A height of 0 turns the check off, and the existing text is then not measured.
        if (m_height != 0) {
            TextExtent whole(look);
            whole.feed(existing);
            // The existing text is measured once, and overflow uses this value until the first
            // wrap.
            m_existingHeight = whole.globalBounds().height;
        }
    }
    /** Closes line with a line feed (a wrap point). */
    void close(std::wstring_view line) {
        // Closed lines build up in one string and one extent, so the height check covers them all
        // together.
        text += line;
        text += L'\n';
        for (wchar_t c : line)
            m_extent.feed(c);
        m_extent.feed(L'\n');
        wrapped = true;
    }
    /** Whether the pending text (the existing text before the first wrap, the closed lines after
        it) is taller than the box. */
    bool overflow() const {
        if (m_height == 0)
            return false;
        // Before any wrap the pending height is the existing text's. After a wrap only the closed
        // lines count, not the line still being built.
        const float pending = wrapped ? m_extent.globalBounds().height : m_existingHeight;
        return pending > static_cast<float>(m_height);
    }

    std::wstring text;
    bool wrapped = false;

private:
    TextExtent m_extent;
    std::int32_t m_height;
    float m_existingHeight = 0.f;
};

} // namespace

bool layoutCharWrap(sTextbox& state, const std::wstring& text, bool newLine) {
    // Returns false without a font, leaving the state untouched.
    if (!state.getFont())
        return false;
    if (newLine)
        state.setString(L"");
    // Only the text after the last line feed is measured for width. Earlier lines are carried into
    // the result unchanged.
    const std::wstring old = state.getString().toWideString();
    const std::size_t lastFeed = old.rfind(L'\n');
    std::wstring line = lastFeed == std::wstring::npos ? old : old.substr(lastFeed + 1);

    const sf::Text look = state.lookWith(L"");
    TextExtent lineExtent(look);
    lineExtent.feed(line);
    ClosedLines closed(look, state, old);
    Breather breathe(false);

    for (wchar_t c : text) {
        breathe();
        if (state.width != 0) {
            TextExtent probe = lineExtent;
            probe.feed(c);
            // Wraps when the line with c would be at least as wide as the box, and c then starts
            // the new line. With width 100, a line of 95 whose next character would make it 101 is
            // closed at 95.
            if (probe.globalBounds().width >= static_cast<float>(state.width)) {
                closed.close(line);
                line.assign(1, c);
                lineExtent.clear();
                lineExtent.feed(c);
            } else {
                line += c;
                lineExtent = probe;
            }
        } else {
            line += c;
        }
        // Checked after every character, because any wrap can make the closed lines too tall.
        if (closed.overflow()) {
            // The box was full before this push: what it shows stays, the new text goes.
            if (!closed.wrapped)
                return true;
            // A wrap that overflows drops the unfinished line and the rest of the text. The closed
            // lines are kept.
            line.clear();
            break;
        }
    }
    // The result is the untouched earlier lines, then the closed lines (the first of which begins
    // with the old last line), then the open line.
    std::wstring result = lastFeed == std::wstring::npos ? std::wstring() : old.substr(0, lastFeed + 1);
    result += closed.text;
    result += line;
    state.setString(result);
    return true;
}

bool layoutWordWrap(sTextbox& state, const std::wstring& text, bool newLine) {
    if (!state.getFont())
        return false;
    if (newLine)
        state.setString(L"");
    // current starts as the whole existing string, which the first wrap closes as part of its
    // first line.
    std::wstring current = state.getString().toWideString();

    const sf::Text look = state.lookWith(L"");
    TextExtent currentExtent(look);
    currentExtent.feed(current);
    ClosedLines closed(look, state, current);
    Breather breathe(true);

    std::size_t start = 0;
    for (bool first = true;; first = false) {
        // Words are split at single spaces. Two spaces in a row give an empty word, which only
        // adds a space.
        const std::size_t space = text.find(L' ', start);
        const std::size_t end = space == std::wstring::npos ? text.size() : space;
        const std::wstring_view word(text.data() + start, end - start);
        breathe();

        // The candidate is current with the word appended; it is built in place and undone on a wrap.
        const std::size_t before = current.size();
        TextExtent probe = currentExtent;
        if (!first) {
            current += L' ';
            probe.feed(L' ');
        }
        current += word;
        for (wchar_t c : word)
            probe.feed(c);
        // Word wrap uses a strict greater-than, unlike the character wrap's at-least. A wrapped
        // word starts the new line without its leading space.
        if (probe.globalBounds().width > static_cast<float>(state.width)) {
            // Closes current as it was before this word and its space, using the saved size.
            closed.close(std::wstring_view(current).substr(0, before));
            current.assign(word);
            currentExtent.clear();
            currentExtent.feed(current);
        } else {
            currentExtent = probe;
        }
        if (closed.overflow()) {
            if (!closed.wrapped)
                return true; // full before this push: keep what it shows, drop the new text
            current.clear();
            break;
        }
        if (space == std::wstring::npos)
            break;
        start = space + 1;
    }
    // closed.text already holds the existing text, so this string is the whole result.
    state.setString(closed.text + current);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Vertical layout

namespace vertical {
namespace {
bool in(const wchar_t* set, wchar_t c) {
    return c != 0 && std::wstring_view(set).find(c) != std::wstring_view::npos;
}
} // namespace
bool isFullStop(wchar_t c) {
    return c == L'.';
}
bool isSpace(wchar_t c) {
    return c == L' ' || c == L'\u3000';
}
bool isBracket(wchar_t c) {
    return in(L"[]{}():\u300c\u300d\uff5b\uff5d\uff08\uff09\uff1a", c);
}
bool isRotated(wchar_t c) {
    return in(L"[]{}()-~:\u300c\u300d\uff5b\uff5d\uff08\uff09\u30fc\uff5e\uff1a", c);
}
bool isPunctuation(wchar_t c) {
    return in(L".,'\"\u3002\u3001\uff0e\u2019\u201d", c);
}
bool isExclamation(wchar_t c) {
    return in(L"?!\uff1f\uff01", c);
}
bool isStopMark(wchar_t c) {
    return in(L".\uff0e", c);
}
bool isQuote(wchar_t c) {
    return in(L"'\"\u2019\u201d", c);
}
} // namespace vertical

bool layoutVertical(sTextbox& state, const std::wstring& text, bool newLine, int onlyModifyVertLine) {
    using namespace vertical;
    const sf::Font* font = state.getFont();
    if (!font)
        return false;
    // cs is the character size and ls the font's line spacing, which is also the column pitch.
    // extra is a quarter of cs, truncated: 20 gives 5 and 18 gives 4.
    const int cs = static_cast<int>(state.getCharacterSize());
    const float ls = font->getLineSpacing(state.getCharacterSize());
    const int extra = static_cast<int>(cs * 0.25);
    const float y0 = state.getPosition().y;
    const auto resetCursor = [&] {
        // Columns run right to left. The first glyph sits one character size left of the box's
        // right edge, at the box's top.
        state.vertX = static_cast<int>(state.getPosition().x + static_cast<float>(state.width)) - cs;
        state.vertY = static_cast<int>(y0);
    };

    const bool relayout = onlyModifyVertLine != -1;
    if (!relayout) {
        if (newLine) {
            // A new block replaces the string and the columns. A continuation appends to the
            // string and resumes at the saved cursor.
            state.setString(text);
            resetCursor();
            state.vert_lines.clear();
        } else {
            state.setString(state.getString() + sf::String(text));
        }
    } else {
        // A relayout rebuilds one existing column from text. An index outside vert_lines is logged
        // and refused.
        if (onlyModifyVertLine < 0 ||
            static_cast<std::size_t>(onlyModifyVertLine) >= state.vert_lines.size()) {
            OutputDebugStringN(L"\nERROR. onlyModifyVertLine >= vert_lines.size() \n");
            return false;
        }
        resetCursor();
        // Column k starts k line spacings left of the first: with ls 30, column 2 starts 60 to the
        // left of it.
        state.vertX =
            static_cast<int>(static_cast<float>(state.vertX) - static_cast<float>(onlyModifyVertLine) * ls);
        state.vert_lines[static_cast<std::size_t>(onlyModifyVertLine)].clear();
    }
    if (state.vert_lines.empty())
        state.vert_lines.emplace_back();

    int x = state.vertX;
    int y = state.vertY;
    const int top = static_cast<int>(y0);
    Breather breathe(false);
    for (std::size_t i = 0; i < text.size(); ++i) {
        breathe();
        const wchar_t c = text[i];
        const wchar_t previous = i > 0 ? text[i - 1] : 0;
        const bool startsLine = i == 0 || previous == L'\n';
        // The column is full once the cursor has moved past the box height. The glyph that finds
        // it full is placed at the top of the next column.
        const bool full = static_cast<float>(state.height) < static_cast<float>(y) - y0;
        if (c == L'\n' || full) {
            x = static_cast<int>(static_cast<float>(x) - ls);
            y = top;
            // A relayout adds no columns. Glyphs after a break still go into the same column
            // entry, placed where the next column would be.
            if (!relayout)
                state.vert_lines.emplace_back();
        }
        if (c == L'\n')
            continue; // a line feed only starts the next column

        sf::Text glyph = state.lookWith(sf::String(c));
        // The state's rotation is replaced for each glyph. The origin is half the line spacing
        // across and half the character size down.
        glyph.setRotation(0.f);
        glyph.setOrigin(ls / 2.f, static_cast<float>(cs / 2));
        // Marks that do not start a line are pulled up. A full stop moves up three quarters of cs
        // (15 for cs 20), a space moves up cs and gets extra back unless it follows a bracket, and
        // a bracket after a bracket moves up three quarters of cs.
        if (isFullStop(c) && !startsLine) {
            y -= static_cast<int>(cs * 0.75);
        } else if (isSpace(c) && !startsLine) {
            y -= cs;
            if (!isBracket(previous))
                y += extra;
        } else if (isBracket(c) && isBracket(previous)) {
            y -= static_cast<int>(cs * 0.75);
        }
        glyph.setPosition(static_cast<float>(x), static_cast<float>(y));

        const sf::FloatRect local = glyph.getLocalBounds();
        // Rotated marks turn 90 degrees and move down a quarter of cs plus extra (6 for 20 and 5).
        // Stop marks and exclamations are centred on half of cs, quotes move right and are centred
        // down, and other punctuation moves right and up by half of cs.
        if (isRotated(c)) {
            glyph.setRotation(90.f);
            glyph.move(0.f, static_cast<float>((cs + extra) / 4));
        } else if (isPunctuation(c)) {
            if (isStopMark(c))
                glyph.move(static_cast<float>(cs / 2) - local.width / 2.f, 0.f);
            else if (isQuote(c))
                glyph.move(static_cast<float>(cs / 2), static_cast<float>(cs / 2) - local.height / 2.f);
            else
                glyph.move(static_cast<float>(cs / 2), static_cast<float>(-cs / 2));
        } else if (isExclamation(c)) {
            glyph.move(static_cast<float>(cs / 2) - local.width / 2.f, 0.f);
        }
        auto& column = relayout ? state.vert_lines[static_cast<std::size_t>(onlyModifyVertLine)]
                                : state.vert_lines.back();
        column.push_back(std::move(glyph));
        // Each glyph advances the cursor by cs plus extra, which is 25 for cs 20.
        y += cs + extra;
    }
    // A relayout of an earlier column leaves the cursor of the push where it was.
    if (!relayout || static_cast<std::size_t>(onlyModifyVertLine) + 1 == state.vert_lines.size()) {
        // Saving the cursor lets the next continuation push resume here.
        state.vertX = x;
        state.vertY = y;
    }
    return true;
}

} // namespace crv
