// Pictures reach their textures with the same pixels whichever decoder reads them: PNG files of every
// colour type, depth and interlacing, loose and archived, against SFML's own loader; those without a
// transparent pixel are known to be opaque.

#include "resources/NovelFolder.hpp"

#include "base/FrameRecorder.hpp"
#include "base/Utf.hpp"
#include "resources/ResourcePool.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/Image.hpp>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

using crvtest::makeZip;
using crvtest::NovelFolder;
using crvtest::NovelSession;

// Named, not anonymous: the unity build puts other tests' helpers in the same translation unit.
namespace pngkinds {

// One encoding the tests cover, given as the IHDR fields a generated file carries; name also forms
// the file names and labels failed checks.
struct PngKind {
    std::string name;
    int colourType; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int depth;
    bool interlaced;
};

// Samples per pixel; grey (0) and palette (3) fall to the default of one sample, a grey level or a
// palette index.
int channels(int colourType) {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// Appends one chunk: the length of data alone as four big-endian bytes, then type and data, then
// the CRC-32 of type and data without the length.
void chunk(std::string& png, const char* type, const std::string& data) {
    const auto be = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((v >> shift) & 0xFF);
    };
    be(static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type) + data;
    png += body;
    be(static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The scanlines of a width x height (sub)image whose samples come from sample(x, y, channel), each
// row led by filter type 0, samples packed most significant bit first.
template <typename Sample>
std::string scanlines(const PngKind& kind, unsigned width, unsigned height, Sample sample) {
    std::string out;
    const int n = channels(kind.colourType);
    for (unsigned y = 0; y < height; ++y) {
        // Filter type 0 leaves the row's bytes as the raw samples, so no prediction is needed to
        // read them.
        out += '\0';
        unsigned bits = 0, filled = 0;
        for (unsigned x = 0; x < width; ++x)
            for (int c = 0; c < n; ++c) {
                // The mask keeps the low depth bits, e.g. at depth 4 only 0 to 15, so a palette
                // index never passes the last of the 16 palette entries.
                const unsigned value = sample(x, y, c) & ((1u << kind.depth) - 1u);
                if (kind.depth == 16) {
                    out += static_cast<char>(value >> 8);
                    out += static_cast<char>(value & 0xFF);
                    continue;
                }
                bits = (bits << kind.depth) | value;
                filled += static_cast<unsigned>(kind.depth);
                // Depths 1, 2, 4 and 8 all divide 8, so filled reaches exactly 8 and never passes
                // it.
                if (filled == 8) {
                    out += static_cast<char>(bits);
                    bits = filled = 0;
                }
            }
        // A row ending mid-byte gets its leftover bits moved to the top with zeros below: grey1 at
        // width 13 leaves 5 bits, shifted left by 3.
        if (filled > 0)
            out += static_cast<char>(bits << (8 - filled));
    }
    return out;
}

/** A PNG of kind, width x height, with a different sample in every place (the palette kind has 16
    colours, five of them partly transparent). */
std::string makeKindPng(const PngKind& kind, unsigned width, unsigned height) {
    const auto sample = [](unsigned x, unsigned y, int c) {
        return x * 37u + y * 91u + static_cast<unsigned>(c) * 53u + x * y * 7919u;
    };
    std::string raw;
    if (!kind.interlaced) {
        raw = scanlines(kind, width, height, sample);
    } else {
        // Adam7: seven passes, each a subimage of every so many pixels.
        const unsigned startX[] = {0, 4, 0, 2, 0, 1, 0}, startY[] = {0, 0, 4, 0, 2, 0, 1};
        const unsigned stepX[] = {8, 8, 4, 4, 2, 2, 1}, stepY[] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            // Columns of this pass, rounded up: width 13 in the second pass (start 4, step 8)
            // gives (13 - 4 + 7) / 8 = 2, at x 4 and 12.
            const unsigned w = width > startX[p] ? (width - startX[p] + stepX[p] - 1) / stepX[p] : 0;
            const unsigned h = height > startY[p] ? (height - startY[p] + stepY[p] - 1) / stepY[p] : 0;
            // A pass with no pixels adds no bytes at all, not even filter bytes, as Adam7 in PNG
            // requires.
            if (w > 0 && h > 0)
                raw += scanlines(kind, w, h, [&](unsigned x, unsigned y, int c) {
                    // Maps pass coordinates back to full-image ones, so the interlaced file holds
                    // the same pixels as the plain one.
                    return sample(startX[p] + x * stepX[p], startY[p] + y * stepY[p], c);
                });
        }
    }
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>((v >> shift) & 0xFF);
    header += static_cast<char>(kind.depth);
    header += static_cast<char>(kind.colourType);
    header += std::string(2, '\0');
    header += static_cast<char>(kind.interlaced ? 1 : 0);
    chunk(png, "IHDR", header);
    if (kind.colourType == 3) {
        std::string palette, alpha;
        // Entry i has red 16i, green 255 - 9i and blue 5i, so the 16 colours differ.
        for (unsigned i = 0; i < 16; ++i)
            palette += std::string{static_cast<char>(i * 16), static_cast<char>(255 - i * 9),
                                   static_cast<char>(i * 5)};
        // tRNS covers only the first five entries, with alphas 0, 50, 100, 150 and 200; entries
        // past it count as opaque.
        for (unsigned i = 0; i < 5; ++i)
            alpha += static_cast<char>(i * 50);
        chunk(png, "PLTE", palette);
        chunk(png, "tRNS", alpha);
    }
    // compressBound is the worst case; compress writes the used length back into size, so the
    // resize keeps only the compressed bytes.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

// Each kind is written loose and archived by the first test; the last two repeat an RGB and a
// palette kind with Adam7 interlacing.
const std::vector<PngKind> kPngKinds = {
    {"rgb8", 2, 8, false},    {"rgba8", 6, 8, false},          {"grey8", 0, 8, false},
    {"grey1", 0, 1, false},   {"greyalpha8", 4, 8, false},     {"palette4", 3, 4, false},
    {"rgba16", 6, 16, false}, {"rgb8_interlaced", 2, 8, true}, {"palette4_interlaced", 3, 4, true},
};

// Reads the texture back and compares its RGBA bytes with the reference image; the size assertion
// comes first so the comparison never runs past either buffer.
void expectSamePixels(const sf::Texture& texture, const sf::Image& expected, const std::string& what) {
    const sf::Image got = texture.copyToImage();
    ASSERT_EQ(got.getSize(), expected.getSize()) << what;
    const sf::Vector2u size = got.getSize();
    const std::size_t bytes = static_cast<std::size_t>(size.x) * size.y * 4;
    EXPECT_TRUE(std::equal(got.getPixelsPtr(), got.getPixelsPtr() + bytes, expected.getPixelsPtr())) << what;
}

} // namespace pngkinds

using pngkinds::makeKindPng;
using pngkinds::PngKind;

TEST(ImageDecode, EveryPngKindLooseOrArchivedHasTheDecodedPixelsOfTheGraphicsLibrary) {
    std::vector<std::pair<std::string, std::string>> archived;
    NovelSession session([&](NovelFolder& novel) {
        for (const PngKind& kind : pngkinds::kPngKinds) {
            // 13 by 11 is not a multiple of 8, so low-depth rows end mid-byte and the Adam7 passes
            // come out uneven.
            const std::string png = makeKindPng(kind, 13, 11);
            novel.write("Images/loose_" + kind.name + ".png", png);
            archived.emplace_back("Images/zip_" + kind.name + ".png", png);
        }
        novel.write("Images.crvdat", makeZip(archived));
    });
    for (const PngKind& kind : pngkinds::kPngKinds) {
        // makeKindPng is deterministic, so this is byte for byte the file written above, decoded
        // by SFML as the reference.
        const std::string png = makeKindPng(kind, 13, 11);
        sf::Image expected;
        ASSERT_TRUE(expected.loadFromMemory(png.data(), png.size())) << kind.name;
        for (const std::string prefix : {"loose_", "zip_"}) {
            std::shared_ptr<crv::Texture> texture;
            ASSERT_TRUE(crv::TexturePool().get(texture, crv::toWide("Images/" + prefix + kind.name + ".png")))
                << prefix << kind.name;
            // A stream is expected on the archived copy alone, which shows the two copies took
            // different load paths.
            EXPECT_EQ(texture->stream != nullptr, prefix == std::string("zip_")) << kind.name;
            pngkinds::expectSamePixels(texture->texture, expected, prefix + kind.name);
            // Marked opaque exactly when no pixel lets anything below show (the frame recorder then
            // leaves out what the picture hides).
            bool opaque = true;
            // Opaque when every reference pixel has alpha 255; one pixel below that makes the
            // whole picture not opaque.
            for (unsigned y = 0; y < expected.getSize().y; ++y)
                for (unsigned x = 0; x < expected.getSize().x; ++x)
                    opaque = opaque && expected.getPixel(x, y).a == 255;
            EXPECT_EQ(crv::TextureOpaque(&texture->texture), opaque) << prefix << kind.name;
        }
    }
}

TEST(ImageDecode, ABrokenPngIsLoggedAndRefused) {
    const std::string whole = makeKindPng({"rgb8", 2, 8, false}, 40, 30);
    NovelSession session([&](NovelFolder& novel) {
        // Only the first half of the bytes is written, so the file starts as a PNG but ends before
        // its data does.
        novel.write("Images/cut.png", whole.substr(0, whole.size() / 2));
        novel.write("Images.crvdat", makeZip({{"Images/zcut.png", whole.substr(0, whole.size() / 2)}}));
    });
    for (const std::wstring path : {L"Images/cut.png", L"Images/zcut.png"}) {
        std::shared_ptr<crv::Texture> texture;
        EXPECT_FALSE(crv::TexturePool().get(texture, path));
        EXPECT_EQ(texture, nullptr);
        // The log names the path in narrow form, the same way for the loose and the archived copy.
        EXPECT_NE(session.log().find("ERROR. (ResourcePool) " + crv::toNarrow(path) +
                                     ": the image cannot be decoded: "),
                  std::string::npos)
            << session.log();
    }
}
