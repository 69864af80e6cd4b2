#pragma once
// Files every new novel starts with, compiled into the launcher (tools/new/embed.cmake): the font
// and its licence, and the vocabulary with its question texts.

#include <cstddef>
#include <vector>

namespace corvel {

struct StarterFile {
    const char* name; // relative to the novel's folder
    const unsigned char* data;
    std::size_t size;
};

const std::vector<StarterFile>& starterFiles();

} // namespace corvel
