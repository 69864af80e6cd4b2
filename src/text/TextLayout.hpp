#pragma once
// Laying text out in a text state: horizontally with character or word wrapping, or vertically in
// columns with the rules of Japanese typesetting. Every layout puts a line feed at each wrap point
// (vertical text starts a new column instead) and keeps every line it closed.

#include "text/TextState.hpp"

#include <SFML/Graphics/Rect.hpp>

#include <functional>
#include <string>

namespace crv {

/**
 * The bounds an sf::Text would report for a string, computed one character at a time, so a layout
 * can ask "how wide would this line be with one more letter" without measuring the whole line
 * again. The numbers are SFML's own, from the same font metrics in the same order.
 */
class TextExtent {
public:
    /** Measures with the look of text (font, size, style, spacing); the string of text is ignored. */
    explicit TextExtent(const sf::Text& look);

    /** Adds one character. */
    void feed(wchar_t c);
    /** Adds every character of text. */
    void feed(const std::wstring& text) {
        for (wchar_t c : text)
            feed(c);
    }
    /** Starts again with nothing measured. */
    void clear();
    /** The local bounds of what was fed; an empty rectangle when nothing was. */
    sf::FloatRect localBounds() const;
    /** The bounds through the transform of the look: what getGlobalBounds would give. */
    sf::FloatRect globalBounds() const;

private:
    const sf::Font* m_font;
    unsigned m_size;
    bool m_bold;
    float m_italicShear;
    float m_whitespace;
    float m_letterSpacing;
    float m_lineSpacing;
    sf::Transform m_transform;
    bool m_any = false;
    wchar_t m_prev = 0;
    float m_outline = 0.f;
    float m_x = 0.f, m_y = 0.f, m_minX = 0.f, m_minY = 0.f, m_maxX = 0.f, m_maxY = 0.f;
};

/** Called now and then by long layouts in game mode, so the window stays responsive; the frame loop
    installs an engine update without event handling here. Null: nothing is called. */
void setLayoutBreather(std::function<void()> breather);

/** Appends text to the state's string (replaces it with newLine), wrapping at any character once a
    line reaches `width`, dropping what goes beyond `height`. False (nothing changed) without font. */
bool layoutCharWrap(sTextbox& state, const std::wstring& text, bool newLine);
/** As layoutCharWrap, but wraps between words (at spaces) once a line grows wider than `width`. */
bool layoutWordWrap(sTextbox& state, const std::wstring& text, bool newLine);
/** Lays text out in columns of single glyphs; onlyModifyVertLine -1 for a push, or the column to lay
    out again with text. False without font or for a column that does not exist (logged). */
bool layoutVertical(sTextbox& state, const std::wstring& text, bool newLine, int onlyModifyVertLine);

/** Character classes of the vertical layout. */
namespace vertical {
bool isFullStop(wchar_t c);
bool isSpace(wchar_t c);
bool isBracket(wchar_t c);
bool isRotated(wchar_t c);
bool isPunctuation(wchar_t c);
bool isExclamation(wchar_t c);
bool isStopMark(wchar_t c);
bool isQuote(wchar_t c);
} // namespace vertical

} // namespace crv
