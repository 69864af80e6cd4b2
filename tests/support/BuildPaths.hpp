#pragma once
// Where the tests find the source tree and the built programs: set by the build in one generated
// file per program (cmake/CorvelTestPaths.cmake), so that no other object depends on the clone's path.

#include <string>

namespace crvtest::paths {

extern const char* const kSource;   ///< the source tree
extern const char* const kEngine;   ///< libEngine.so
extern const char* const kLauncher; ///< the launcher, corvel
extern const char* const kView;     ///< the editor's view process (empty without the editor)
extern const char* const kLocales;  ///< where tests make a decimal-comma locale when the system has none

/** A path in the source tree: relative is appended to it ("/examples/demo/Commands.xml"). */
inline std::string source(const std::string& relative) {
    return kSource + relative;
}

} // namespace crvtest::paths
