# Finds PhysicsFS and defines the imported target PhysFS::PhysFS.
# Debian's libphysfs-dev ships no CMake package; the header and the shared library are looked up
# directly, so pkg-config is not needed either.
#   PhysFS_FOUND, PhysFS_VERSION, PhysFS_INCLUDE_DIR, PhysFS_LIBRARY
find_path(PhysFS_INCLUDE_DIR physfs.h)
find_library(PhysFS_LIBRARY NAMES physfs)

if(PhysFS_INCLUDE_DIR AND EXISTS "${PhysFS_INCLUDE_DIR}/physfs.h")
  file(STRINGS "${PhysFS_INCLUDE_DIR}/physfs.h" _physfs_version_lines
       REGEX "^#define PHYSFS_VER_(MAJOR|MINOR|PATCH) +[0-9]+")
  foreach(_part MAJOR MINOR PATCH)
    string(REGEX REPLACE ".*PHYSFS_VER_${_part} +([0-9]+).*" "\\1" _physfs_${_part} "${_physfs_version_lines}")
  endforeach()
  set(PhysFS_VERSION "${_physfs_MAJOR}.${_physfs_MINOR}.${_physfs_PATCH}")
  unset(_physfs_version_lines)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(PhysFS REQUIRED_VARS PhysFS_LIBRARY PhysFS_INCLUDE_DIR
                                  VERSION_VAR PhysFS_VERSION)
mark_as_advanced(PhysFS_INCLUDE_DIR PhysFS_LIBRARY)

if(PhysFS_FOUND AND NOT TARGET PhysFS::PhysFS)
  add_library(PhysFS::PhysFS UNKNOWN IMPORTED)
  set_target_properties(PhysFS::PhysFS PROPERTIES IMPORTED_LOCATION "${PhysFS_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${PhysFS_INCLUDE_DIR}")
endif()
