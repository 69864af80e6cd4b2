#pragma once
// Pictures the engine writes (save-slot pictures, createDummyCG, a host's screenshots) are checked
// after writing: the image writer reports success even when the disk took only part of the file.

#include <SFML/Graphics/Image.hpp>

#include <filesystem>
#include <string>

namespace crv {

/** Writes image to path (the format by its extension) and reads it back: true only when the file
    decodes to the same pixels. False, with a short reason in error, otherwise. */
bool SaveImageChecked(const sf::Image& image, const std::filesystem::path& path, std::string& error);

} // namespace crv
