#pragma once
// The image decoder reads an sf::InputStream through these callbacks (the stream is the user pointer).

#include <SFML/System/InputStream.hpp>
#include <stb_image.h>

namespace crv::stbstream {

inline int read(void* user, char* data, int size) {
    const sf::Int64 n = static_cast<sf::InputStream*>(user)->read(data, size);
    return n > 0 ? static_cast<int>(n) : 0;
}
inline void skip(void* user, int n) {
    auto* stream = static_cast<sf::InputStream*>(user);
    stream->seek(stream->tell() + n);
}
inline int eof(void* user) {
    auto* stream = static_cast<sf::InputStream*>(user);
    return stream->tell() >= stream->getSize();
}
inline const stbi_io_callbacks kCallbacks{read, skip, eof};

} // namespace crv::stbstream
