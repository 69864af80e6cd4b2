#pragma once
// PNG images decoded straight into the buffer the texture is filled from. SFML's own loader copies
// the decoder's buffer into an sf::Image first, so a large picture briefly lived three times over
// (decoder, image, driver); here it lives twice, and the copy's time is saved. Other formats keep
// SFML's loader.

#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/InputStream.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace crv {

/** Pixels as the decoder gave them: RGBA, 4 bytes each, rows top to bottom. */
struct DecodedImage {
    struct Free {
        void operator()(unsigned char* pixels) const;
    };
    std::unique_ptr<unsigned char, Free> pixels;
    unsigned width = 0;
    unsigned height = 0;
    /** No pixel is transparent: found by whoever decoded it (the first screen's worker, for its
        pictures), not by the thread that uploads it. */
    bool opaque = false;
};

/** Whether the file at diskPath, or the stream from its current position (left where it was), starts
    with a PNG signature. */
bool IsPngFile(const std::string& diskPath);
bool IsPngStream(sf::InputStream& stream);

/** Decodes a whole PNG file or stream into out. False, with the decoder's reason in why, when it
    cannot. The size must have been checked against the limits first (ImageFileAllowed /
    ImageHeaderAllowed). */
bool DecodePngFile(const std::string& diskPath, DecodedImage& out, std::string& why);
bool DecodePngStream(sf::InputStream& stream, DecodedImage& out, std::string& why);

/** Makes texture hold image, as sf::Texture::loadFromImage would. */
bool UploadImage(sf::Texture& texture, const DecodedImage& image);

} // namespace crv
