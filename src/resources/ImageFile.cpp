#include "resources/ImageFile.hpp"

#include "resources/FailedFiles.hpp"

#include <algorithm>
#include <cctype>

namespace crv {

bool SaveImageChecked(const sf::Image& image, const std::filesystem::path& path, std::string& error) {
    // The picture may be one a line of this read pass failed to find (createDummyCG's output).
    failedfiles::forgetAll();
    if (!image.saveToFile(path.string())) {
        error = "cannot write " + path.string();
        return false;
    }
    sf::Image landed;
    const sf::Vector2u size = image.getSize();
    const std::size_t bytes = static_cast<std::size_t>(size.x) * size.y * 4;
    // A lossy format (JPEG) comes back with other pixels: only its size is compared.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool lossless = extension != ".jpg" && extension != ".jpeg";
    if (!landed.loadFromFile(path.string()) || landed.getSize() != size ||
        (lossless && bytes > 0 &&
         !std::equal(image.getPixelsPtr(), image.getPixelsPtr() + bytes, landed.getPixelsPtr()))) {
        error = "cannot write " + path.string() + ": the picture did not land whole (is the disk full?)";
        return false;
    }
    return true;
}

} // namespace crv
