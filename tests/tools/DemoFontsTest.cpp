// The demo's fonts are subsets made at asset-generation time: a script line with a character the
// subset lacks would show an empty square. Every character of the demo's scripts must be in the CJK
// subset (the backlog shows every line in it), and DejaVu Sans must hold printable ASCII.
#include "support/BuildPaths.hpp"
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kDemo = std::filesystem::path(crvtest::paths::kSource) / "examples/demo";

// Code points of UTF-8 text (the scripts are checked as UTF-8 elsewhere; a bad byte is skipped).
std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

class Face {
public:
    explicit Face(const std::filesystem::path& file) {
        ok = FT_Init_FreeType(&m_library) == 0 && FT_New_Face(m_library, file.c_str(), 0, &m_face) == 0;
    }
    ~Face() {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    bool has(char32_t c) const { return FT_Get_Char_Index(m_face, c) != 0; }
    bool ok = false;

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

TEST(DemoFonts, TheSubsetsHoldEveryCharacterTheDemoWrites) {
    Face cjk(kDemo / "Fonts/NotoSansCJKjp-Demo.otf");
    Face latin(kDemo / "Fonts/DejaVuSans.ttf");
    ASSERT_TRUE(cjk.ok && latin.ok) << "the demo's fonts are missing";
    for (char32_t c = 0x20; c < 0x7F; ++c)
        EXPECT_TRUE(latin.has(c) && cjk.has(c)) << "ASCII " << static_cast<unsigned>(c);

    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kDemo / "Scripts")) {
        if (entry.path().extension() != ".txt")
            continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (char32_t c : codePoints(text.str())) {
            if (c < 0x20 || c == 0xFEFF)
                continue;
            EXPECT_TRUE(cjk.has(c)) << entry.path().filename() << ": U+" << std::hex
                                    << static_cast<unsigned>(c)
                                    << " is not in the font subset; run tools/make_demo_fonts.py";
        }
    }
    EXPECT_GT(files, 0);
}

} // namespace
