// A file a script names that cannot be opened (a writer's placeholder) is tried once per read pass:
// later lines of the same pass take the remembered failure, with the same log line, and the next
// pass, or anything outside a pass, looks again.
#include "audio/AudioTestKit.hpp"
#include "support/OwnProcess.hpp"

#include "audio/Audio.hpp"
#include "engine.h"
#include "scene/Entities.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using crvtest::EngineSession;

crv::NMusic* failedMusic() {
    return dynamic_cast<crv::NMusic*>(crv::getEntityWithName(L"sysBGM", false).get());
}

TEST(FailedFiles, AMissingFileFailsOnEveryLineOfAPassAndIsFoundInTheNextOne) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    const std::wstring script = L"bgm later.flac\n"
                                L"cg a later.png 0 0 1\n"
                                L"textbox t 0 0 2 100 50 later.ttf 20\n"
                                L"bgm later.flac\n"
                                L"cg a later.png 0 0 1\n"
                                L"textbox t 0 0 2 100 50 later.ttf 20\n";
    EngineSession engine(crvtest::scriptOptions(script));
    setNovelScriptText(script.c_str(), L"main.txt", 6, true);
    if (!crv::AudioDeviceAvailable())
        GTEST_SKIP() << "no audio device in this process (OpenAL's null device is needed)";
    const std::string log = engine.log();
    // Each line says why, as the first failed open said it.
    EXPECT_EQ(crvtest::countOf(log, "ERROR. PhysFsStream::open FAILED. filepath:BGM/later.flac"), 2);
    EXPECT_EQ(crvtest::countOf(log, "PHYSFS_openRead FAILED. filepath:Images/later.png"), 2);
    EXPECT_EQ(crvtest::countOf(log, "PHYSFS_openRead FAILED. filepath:Fonts/later.ttf"), 2);
    EXPECT_EQ(failedMusic(), nullptr);
    EXPECT_EQ(crv::getEntityWithName(L"a", false), nullptr);

    // The writer adds the files. Outside a pass nothing is remembered: a line run on its own finds
    // the picture at once.
    audiokit::writeTone("BGM/later.flac", 50, 0.5);
    scenekit::solid(engine, "later.png", 8, 8, sf::Color::Green);
    std::filesystem::create_directories("Fonts");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "Fonts/later.ttf");
    crvtest::runLine(L"cg b later.png 0 0 1");
    EXPECT_NE(crv::getEntityWithName(L"b", false), nullptr);

    // The next passes (the cursor back to the top and down again) find them too.
    setNovelScriptText(script.c_str(), L"main.txt", 1, false);
    setNovelScriptText(script.c_str(), L"main.txt", 6, false);
    ASSERT_NE(failedMusic(), nullptr);
    EXPECT_EQ(*failedMusic()->getCurActiveState().fileName, L"later.flac");
    EXPECT_NE(crv::getEntityWithName(L"a", false), nullptr);
    EXPECT_NE(crv::getEntityWithName(L"t", false), nullptr);
}

TEST(FailedFiles, APictureThePassWritesIsFoundAfterItFailed) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    const std::wstring script = L"cg a dummy.png 0 0 1\n"
                                L"soundEffect s later.flac\n"
                                L"createDummyCG dummy sans.ttf 40 60 Title\n"
                                L"cg b dummy.png 0 0 1\n";
    EngineSession engine(
        crvtest::readLater(crvtest::scriptOptions(script, true, [](crvtest::ScratchDir& dir) {
            std::filesystem::create_directories(dir.path() / "Fonts");
            std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       dir.path() / "Fonts/sans.ttf");
        })));
    engine.mainParser().ReadScript(-1);
    EXPECT_EQ(crv::getEntityWithName(L"a", false), nullptr);
    if (crv::AudioDeviceAvailable()) { // a silent session opens no sound at all
        EXPECT_EQ(crv::getEntityWithName(L"s", false), nullptr)
            << "a sound that cannot be opened is not made";
    }
    EXPECT_NE(crv::getEntityWithName(L"b", false), nullptr) << "createDummyCG's picture is found";
}

} // namespace
