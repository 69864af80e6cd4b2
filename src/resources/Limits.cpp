/*
 * Applies the limits declared with it. Font sizes are clamped, and an image's size is read from
 * its header, on disk or in a stream, and checked against the driver's texture side and the pixel
 * budget. A ZIP directory is checked before mounting. Each clamp or refusal writes one log line.
 * An image whose header cannot be read passes, and the decoder reports what is wrong.
 */
#include "resources/Limits.hpp"

#include "base/Log.hpp"
#include "base/ZipCheck.hpp"
#include "base/Utf.hpp"
#include "resources/StbStream.hpp"

#include <SFML/Graphics/Texture.hpp>

#include <algorithm>

namespace crv {

// A negative size becomes 0 without a log line; 1200 is logged and becomes 1000.
unsigned BoundedFontSize(int size, const std::wstring& where) {
    if (size <= static_cast<int>(limits::kMaxFontSize))
        return static_cast<unsigned>(std::max(size, 0));
    OutputDebugStringN(L"WARNING. (BoundedFontSize) %s: font size %i is over the limit of %u; %u is used \n",
                       where.c_str(), size, limits::kMaxFontSize, limits::kMaxFontSize);
    return limits::kMaxFontSize;
}

unsigned MaxTextureSize() {
    // Asked on the first call only; later calls return the stored value.
    static const unsigned size = sf::Texture::getMaximumSize();
    return size;
}

// With a driver side of 16384, 8192x4096 passes the side test but its 33,554,432 pixels are over
// 16,777,216 and it is refused. Each side is at most an unsigned value here, so the 64-bit product
// cannot overflow.
bool ImageSizeAllowed(std::uint64_t width, std::uint64_t height, const std::wstring& path) {
    const std::uint64_t side = MaxTextureSize();
    if (width > side || height > side) {
        OutputDebugStringN(L"ERROR. (ImageSizeAllowed) %s: image of %llux%llu is over the graphics driver's "
                           L"limit of %llu pixels a side; not loaded \n",
                           path.c_str(), static_cast<unsigned long long>(width),
                           static_cast<unsigned long long>(height), static_cast<unsigned long long>(side));
        return false;
    }
    if (width * height > limits::kMaxImagePixels) {
        OutputDebugStringN(L"ERROR. (ImageSizeAllowed) %s: image of %llux%llu is over the limit of %llu "
                           L"pixels; not loaded \n",
                           path.c_str(), static_cast<unsigned long long>(width),
                           static_cast<unsigned long long>(height),
                           static_cast<unsigned long long>(limits::kMaxImagePixels));
        return false;
    }
    return true;
}

bool ImageHeaderAllowed(sf::InputStream& stream, const std::wstring& path) {
    // A stream that cannot be put back at its start is passed unchecked, since its header could
    // not be read from the first byte.
    if (stream.seek(0) != 0)
        return true;
    int width = 0, height = 0, channels = 0;
    const bool known =
        stbi_info_from_callbacks(&stbstream::kCallbacks, &stream, &width, &height, &channels) != 0;
    // Rewinds after the header read so the loader that follows starts at the first byte.
    stream.seek(0);
    // Negative dimensions are clamped to 0 before widening.
    return !known || ImageSizeAllowed(static_cast<std::uint64_t>(std::max(width, 0)),
                                      static_cast<std::uint64_t>(std::max(height, 0)), path);
}

bool ImageFileAllowed(const std::string& diskPath, const std::wstring& path) {
    int width = 0, height = 0, channels = 0;
    // A missing file or unreadable header passes here.
    if (!stbi_info(diskPath.c_str(), &width, &height, &channels))
        return true;
    return ImageSizeAllowed(static_cast<std::uint64_t>(std::max(width, 0)),
                            static_cast<std::uint64_t>(std::max(height, 0)), path);
}

bool ArchiveAllowed(const std::string& path) {
    const std::string fault =
        ZipDirectoryFault(path, limits::kMaxArchiveEntries, limits::kMaxArchiveNameBytes,
                          limits::kMaxArchiveDepth, limits::kMaxArchiveRatio);
    // ZipDirectoryFault gives an empty text when no limit is broken; otherwise that text goes into
    // the log.
    if (fault.empty())
        return true;
    OutputDebugStringN(L"ERROR. (ArchiveAllowed) %s: %s; the archive is not mounted \n", toWide(path).c_str(),
                       toWide(fault).c_str());
    return false;
}

} // namespace crv
