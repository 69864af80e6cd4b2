// The bounds on what a novel's files may cost refuse the hostile and nothing else: archives made by
// the usual tools pass the directory check, and a font size read back from a slot is bounded too.
#include "base/ZipCheck.hpp"
#include "persistence/SaveSlot.hpp"
#include "resources/Limits.hpp"
#include "scene/Entities.hpp"
#include "script/ScriptTestKit.hpp"
#include "text/Textbox.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string fault(const fs::path& archive) {
    return crv::ZipDirectoryFault(archive.string(), crv::limits::kMaxArchiveEntries,
                                  crv::limits::kMaxArchiveNameBytes, crv::limits::kMaxArchiveDepth,
                                  crv::limits::kMaxArchiveRatio);
}

TEST(Limits, ArchivesOfTheUsualToolsAndOtherFilesPassTheDirectoryCheck) {
    crvtest::ScratchDir dir;
    dir.write("novel/Images/a/b/c/deep.txt", std::string(100000, 'x')); // compresses a thousandfold
    dir.write("novel/Images/plain.txt", "hello\n");
    dir.write("novel/Images/empty.txt", "");
    ASSERT_EQ(
        std::system("cd novel && zip -q -r ../deflated.zip Images && zip -q -r -0 ../stored.zip Images"), 0);
    // Bytes before the archive (a self-extracting one) move its directory from where it says.
    {
        std::ofstream joined(dir.path() / "prefixed.zip", std::ios::binary);
        joined << std::string(5000, '#') << dir.read("deflated.zip");
    }
    dir.write("not-a-zip.txt", "just text\n");
    for (const char* name : {"deflated.zip", "stored.zip", "prefixed.zip", "not-a-zip.txt", "missing.zip"})
        EXPECT_EQ(fault(dir.path() / name), "") << name;
}

TEST(Limits, AFontSizeReadBackFromASlotIsBounded) {
    crvtest::EngineSession engine(crvtest::scriptOptions(
        L"textbox msg 0 0 5 200 50 sans.ttf 16\nwait\n", true, [](crvtest::ScratchDir& dir) {
            dir.write("Scripts/main.txt", "textbox msg 0 0 5 200 50 sans.ttf 16\nwait\n");
            fs::create_directories(dir.path() / "Fonts");
            fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir.path() / "Fonts/sans.ttf");
        }));
    ASSERT_TRUE(crv::saveSaveData("SaveData/saveslot1"));
    std::string slot = engine.dir().read("SaveData/saveslot1.xml");
    const auto at = slot.find("fontSize=\"16\"");
    ASSERT_NE(at, std::string::npos) << slot;
    slot.replace(at, 13, "fontSize=\"50000\"");
    engine.dir().write("SaveData/saveslot1.xml", slot);
    ASSERT_TRUE(crv::loadSaveData("SaveData/saveslot1")) << engine.log();
    const auto box = std::dynamic_pointer_cast<crv::NTextbox>(crv::getEntityWithName(L"msg", false));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->getCurrentTextState().getCharacterSize(), crv::limits::kMaxFontSize);
    EXPECT_NE(engine.log().find("font size 50000 is over the limit of 1000"), std::string::npos);
}

} // namespace
