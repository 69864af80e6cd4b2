// Feeds arbitrary files to the two readers of the player's files: a save slot loaded into a running
// novel (scripts, images, a font and music exist, so every kind of entity can be rebuilt), and
// Config.xml read as at start-up. The first byte chooses which.
#include "persistence/SaveSlot.hpp"
#include "registry/Services.hpp"
#include "resources/Config.hpp"
#include "scene/Entities.hpp"
#include "script/Parser.hpp"
#include "support/EngineSession.hpp"

#include <SFML/Graphics/Image.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
std::unique_ptr<crvtest::EngineSession> g_engine;

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    crvtest::EngineOptions options;
    options.gameMode = true;
    options.scriptText = L"\"text\n";
    options.prepare = [](crvtest::ScratchDir& dir) {
        dir.write("Scripts/main.txt", "\"text\nwait buttonSelect\n\"more\n");
        dir.write("Scripts/menu.txt", "wait buttonSelect\nscript_fin\n");
        std::filesystem::create_directories(dir.path() / "Fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir.path() / "Fonts/sans.ttf");
        std::filesystem::create_directories(dir.path() / "Images");
        sf::Image image;
        image.create(8, 8, sf::Color::Red);
        image.saveToFile((dir.path() / "Images/a.png").string());
    };
    g_engine = std::make_unique<crvtest::EngineSession>(options);
    g_engine->vars().loggingEnabled = false; // the log writer is not what we fuzz
    std::filesystem::create_directories("SaveData");
    std::atexit([] { g_engine.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        writeFile("Config.xml", data + 1, size - 1);
        crv::ReadConfig();
        return 0;
    }
    writeFile("SaveData/saveslot1.xml", data + 1, size - 1);
    crv::loadSaveData("SaveData/saveslot1");
    // Every input starts from the same novel: one parser, nothing on stage, no variables.
    crv::Services::NParser()->resetToMainParser();
    crv::RemoveEntities();
    g_engine->vars().variables.clear();
    g_engine->vars().keyTriggers.clear();
    g_engine->vars().mouseTriggers.clear();
    return 0;
}
