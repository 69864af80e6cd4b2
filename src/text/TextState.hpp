#pragma once
// One displayed state of a text box: the SFML text plus the box's settings for that line.

#include "resources/ResourcePool.hpp"
#include "scene/Entity.hpp"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Text.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace crv {

/**
 * A text state. Copying it copies the text, the settings and the vertical columns, and shares the
 * skin, the icon and the font with the original.
 */
struct sTextbox : public sf::Text {
    bool visible = true;               ///< while false the box draws nothing, not even its skin
    std::shared_ptr<sSprite> skin;     ///< background image of the box, or null
    std::shared_ptr<sSprite> waitIcon; ///< the box's own wait icon; null means the system icon
    std::shared_ptr<crv::Font> font;   ///< keeps the pooled font alive (the text refers to it)
    std::int32_t width = 0;            ///< pixels; 0 switches the character-wrap limit off
    std::int32_t height = 0;           ///< pixels; 0 switches the horizontal height limit off
    std::int32_t textSpeed = -1;       ///< ms per letter; -1 the system speed, 0 no flow
    sf::Color shadowColour{0, 0, 0, 255};
    std::int32_t textShadow = 1;                   ///< 1 draws the shadow outline
    bool wordWrap = false;                         ///< wrap at spaces instead of at any character
    bool textVertical = false;                     ///< columns from right to left, glyphs top to bottom
    std::vector<std::vector<sf::Text>> vert_lines; ///< vertical layout: one list of glyphs per column
    std::int32_t vertX = 0;                        ///< where the next vertical glyph goes
    std::int32_t vertY = 0;

    /** Gives the state a pooled font (handle and glyph source). */
    void setPooledFont(std::shared_ptr<crv::Font> pooled) {
        font = std::move(pooled);
        if (font)
            setFont(font->font);
    }
    /** A copy of the state's look (font, size, style, colours, transform) showing text. Cheaper
        than copying the state when the state holds a long string. */
    sf::Text lookWith(const sf::String& text) const;
    /** Takes the look and settings of state (not its columns) and shows text: the working copies
        a box draws with keep their laid-out geometry while text and look stay the same. */
    void takeLook(const sTextbox& state, const sf::String& text);

    /** Gives the state a new wait icon with the image file (images directory); false (logged)
        keeps an empty icon sprite. */
    bool loadTextWaitIconFromFile(const std::wstring& file);
    /** Gives the state a new skin with the image file placed at (x, y); false (logged) keeps an
        empty skin sprite. */
    bool loadTextboxSkin(const std::wstring& file, int x, int y);
};

} // namespace crv
