#pragma once
// The pictures a novel's first screen shows are decoded on a worker thread while the window and its
// graphics context are made (most of the start-up time, spent in the graphics driver); the texture
// pool then takes them from here instead of decoding them itself.

#include "resources/ImageDecode.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace crv {

/** The loose picture files a script's opening lines name, up to its first line of text: each token
    that ends in ".png" (any case) and is a file under imageDir in the novel's folder, as its disk
    path, once each, at most kMaxFiles. */
std::vector<std::string> FirstScreenImages(std::wstring_view script, const std::wstring& imageDir);

/** Decodes, in order, the PNG files of paths that exist in the novel's folder (the current
    directory) and stay within the image limits, until their pixels reach the limit of one image in
    all. Lives until the first screen is loaded: what was not taken by then is dropped. */
class ImagePrefetch {
public:
    static constexpr std::size_t kMaxFiles = 16;

    explicit ImagePrefetch(std::vector<std::string> paths);
    ~ImagePrefetch();
    ImagePrefetch(const ImagePrefetch&) = delete;
    ImagePrefetch& operator=(const ImagePrefetch&) = delete;

    /** Takes the decoded picture of diskPath from the running prefetch, waiting while the worker
        decodes it; false (out untouched) when no prefetch runs or it has no picture of diskPath. */
    static bool Take(const std::string& diskPath, DecodedImage& out);
};

} // namespace crv
