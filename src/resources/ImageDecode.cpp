/*
 * Recognises PNG data by its eight-byte signature and decodes it with stb_image into RGBA pixels,
 * four bytes each, from a disk path or an SFML stream. Both decoders hand stb's buffer to take,
 * which gives it to DecodedImage (freed by stbi_image_free) and notes whether every alpha is 255.
 * UploadImage then copies the pixels into a texture and marks the opaque ones.
 */
#include "resources/ImageDecode.hpp"

#include "base/FrameRecorder.hpp"
#include "resources/StbStream.hpp"

#include <array>
#include <cstring>

namespace crv {

namespace {

constexpr std::array<unsigned char, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Ownership is taken first so the buffer is freed on every path. On failure it is released, and
// why gets stb's reason, or a note when stb returned pixels but no size. The scan stops at the
// first alpha below 255: in a 2x2 image whose third pixel has alpha 0 it stops at i = 2, so opaque
// is false.
bool take(unsigned char* pixels, int width, int height, DecodedImage& out, std::string& why) {
    out.pixels.reset(pixels);
    if (!pixels || width <= 0 || height <= 0) {
        why = pixels ? "the image has no pixels" : stbi_failure_reason();
        out.pixels.reset();
        return false;
    }
    out.width = static_cast<unsigned>(width);
    out.height = static_cast<unsigned>(height);
    const std::size_t count = static_cast<std::size_t>(out.width) * out.height;
    std::size_t i = 0;
    while (i < count && pixels[i * 4 + 3] == 255)
        ++i;
    out.opaque = i == count;
    return true;
}

} // namespace

void DecodedImage::Free::operator()(unsigned char* pixels) const {
    stbi_image_free(pixels);
}

bool IsPngFile(const std::string& diskPath) {
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(diskPath.c_str(), "rb"));
    std::array<unsigned char, 8> head{};
    return file && std::fread(head.data(), 1, head.size(), file.get()) == head.size() &&
           head == kPngSignature;
}

bool IsPngStream(sf::InputStream& stream) {
    // The stream is put back where it was, so a decoder reading next starts at the signature. A
    // negative position counts as not PNG.
    const sf::Int64 at = stream.tell();
    std::array<unsigned char, 8> head{};
    const bool png = at >= 0 &&
                     stream.read(head.data(), static_cast<sf::Int64>(head.size())) ==
                         static_cast<sf::Int64>(head.size()) &&
                     head == kPngSignature;
    stream.seek(at);
    return png;
}

bool DecodePngFile(const std::string& diskPath, DecodedImage& out, std::string& why) {
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(diskPath.c_str(), "rb"));
    if (!file) {
        why = "cannot open the file";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_file(file.get(), &width, &height, &channels, STBI_rgb_alpha);
    return take(pixels, width, height, out, why);
}

bool DecodePngStream(sf::InputStream& stream, DecodedImage& out, std::string& why) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_callbacks(&stbstream::kCallbacks, &stream, &width, &height, &channels, STBI_rgb_alpha);
    return take(pixels, width, height, out, why);
}

bool UploadImage(sf::Texture& texture, const DecodedImage& image) {
    if (!image.pixels || !texture.create(image.width, image.height))
        return false;
    texture.update(image.pixels.get());
    // A picture without a transparent pixel (most backgrounds) hides whatever is drawn below it, which
    // the frame recorder uses to leave out clears and blending.
    if (image.opaque)
        MarkTextureOpaque(texture);
    return true;
}

} // namespace crv
