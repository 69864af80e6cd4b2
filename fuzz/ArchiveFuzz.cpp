// Feeds arbitrary files to the archive reader as a novel's Images.crvdat: the directory check, the
// mount, then every file it lists read whole as a text (scripts are read so) and as a stream.
#include "resources/Limits.hpp"
#include "resources/PhysFsStream.hpp"
#include "support/EngineSession.hpp"

#include <physfs.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<crvtest::EngineSession> g_engine;

// Files listed under folder (to a bounded count: the directory check bounds the rest).
void listFiles(const std::string& folder, std::vector<std::string>& files, int depth) {
    char** names = PHYSFS_enumerateFiles(folder.c_str());
    if (!names)
        return;
    for (char** name = names; *name && files.size() < 256; ++name) {
        const std::string path = folder.empty() ? *name : folder + "/" + *name;
        PHYSFS_Stat stat{};
        if (!PHYSFS_stat(path.c_str(), &stat))
            continue;
        if (stat.filetype == PHYSFS_FILETYPE_DIRECTORY && depth < 40)
            listFiles(path, files, depth + 1);
        else if (stat.filetype == PHYSFS_FILETYPE_REGULAR)
            files.push_back(path);
    }
    PHYSFS_freeList(names);
}

} // namespace

// A playing engine (its file system started in a scratch folder) whose log is off: the log writer is
// not what this fuzzes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    crvtest::EngineOptions options;
    options.gameMode = true;
    options.scriptText = L"wait\n";
    options.prepare = [](crvtest::ScratchDir& dir) { dir.write("Scripts/main.txt", "wait\n"); };
    g_engine = std::make_unique<crvtest::EngineSession>(options);
    g_engine->vars().loggingEnabled = false;
    std::atexit([] { g_engine.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive = "Images.crvdat";
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!crv::ArchiveAllowed(archive) || !PHYSFS_mount(archive.c_str(), "fuzz", 0))
        return 0;
    std::vector<std::string> files;
    listFiles("fuzz", files, 0);
    for (const std::string& file : files) {
        std::wstring text;
        crv::PhysFsStream::ReadTxtFile(file, text);
        crv::PhysFsStream stream(file);
        std::vector<char> buffer(4096);
        stream.seek(0);
        while (stream.read(buffer.data(), static_cast<sf::Int64>(buffer.size())) > 0) {
        }
    }
    PHYSFS_unmount(archive.c_str());
    return 0;
}
