#pragma once
// Bounds on what a novel's files may make the engine spend. A novel comes from strangers: every size
// it declares (a font size, an image's width and height, an archive's entries, a sound's length) is
// checked before memory is spent on it, and a refusal is a log line naming the file and the limit.

#include "base/ZipCheck.hpp"

#include <SFML/System/InputStream.hpp>

#include <cstdint>
#include <string>

namespace crv {

namespace limits {
/** Largest character size a text may be drawn at (one glyph of it is a bitmap of that size squared). */
constexpr unsigned kMaxFontSize = 1000;
/** Largest image, in pixels (4 bytes each once decoded), whatever the graphics driver allows. */
constexpr std::uint64_t kMaxImagePixels = 4096ull * 4096ull;
/** Largest text file (a script) read whole. */
constexpr std::uint64_t kMaxTextFileBytes = 64ull << 20;
/** Largest sound decoded whole into memory, in samples (two bytes each). */
constexpr std::uint64_t kMaxSoundSamples = 64ull << 20;
/** Samples per byte of file a compressed sound may declare (a PCM sound declares at most one). */
constexpr std::uint64_t kMaxSoundSamplesPerByte = 1024;
// The archive limits are with the archive check (base/ZipCheck.hpp).
} // namespace limits

/** size bounded to 0..kMaxFontSize; a larger one is logged (where names the command or file). */
unsigned BoundedFontSize(int size, const std::wstring& where);

/** The largest width or height a texture may have: the graphics driver's limit, asked once. */
unsigned MaxTextureSize();

/** Whether an image of width x height may be loaded: within the driver's texture limit and the pixel
    budget. A refusal is logged with path and the limit. */
bool ImageSizeAllowed(std::uint64_t width, std::uint64_t height, const std::wstring& path);

/** Reads an image's header from stream (then seeks back to its start) and checks its size as
    ImageSizeAllowed does. An unreadable header is allowed: the decoder then says what is wrong. */
bool ImageHeaderAllowed(sf::InputStream& stream, const std::wstring& path);

/** The same for an image on disk. */
bool ImageFileAllowed(const std::string& diskPath, const std::wstring& path);

/** Checks a ZIP archive's directory before it is mounted: entry count, name lengths, depth, and the
    size each entry declares against the archive's real size. False (logged, naming the archive, the
    entry and the limit) when it breaks one; true for a file that is not a ZIP (the mount decides). */
bool ArchiveAllowed(const std::string& path);

} // namespace crv
