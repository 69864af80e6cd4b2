#pragma once
// One spelling of paths inside the engine: scripts may write "\" (the novels come from Windows
// authors), the engine and PhysFS read "/".

#include <algorithm>
#include <string>

namespace crv {

/** path with every "\" turned into "/". */
inline std::wstring NormalisedPath(std::wstring path) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

/** The same for narrow (UTF-8) paths. */
inline std::string NormalisedPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace crv
