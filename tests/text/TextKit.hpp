#pragma once
// Fonts and text states for the text tests.

#include "text/TextState.hpp"

#include <SFML/Graphics/Font.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace textkit {

inline const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

/** A font loaded once per process from the system's DejaVu files (package fonts-dejavu-core). */
inline const sf::Font& font(const char* path = kMono) {
    static std::map<std::string, sf::Font> fonts;
    auto [it, added] = fonts.try_emplace(path);
    if (added && !it->second.loadFromFile(path))
        ADD_FAILURE() << "missing font " << path;
    return it->second;
}

/** A text state with a font, size 20, placed at (10, 10). */
inline crv::sTextbox state(int width, int height, const char* path = kMono) {
    crv::sTextbox s;
    s.setFont(font(path));
    s.setCharacterSize(20);
    s.setPosition(10.f, 10.f);
    s.width = width;
    s.height = height;
    return s;
}

/** The global bounds SFML reports for text shown with the look of s. */
inline sf::FloatRect bounds(const crv::sTextbox& s, const std::wstring& text) {
    return s.lookWith(text).getGlobalBounds();
}

/** A width that a line as wide as text reaches (character wrap wraps there). */
inline int reachedBy(const crv::sTextbox& s, const std::wstring& text) {
    return static_cast<int>(std::floor(bounds(s, text).width));
}
/** A width or height that text just fits in (word wrap and the height limit wrap or cut beyond). */
inline int heldBy(const crv::sTextbox& s, const std::wstring& text, bool height = false) {
    const sf::FloatRect b = bounds(s, text);
    return static_cast<int>(std::ceil(height ? b.height : b.width));
}

} // namespace textkit
