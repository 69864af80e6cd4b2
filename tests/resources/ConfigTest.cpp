// Config.xml on disk: the reads at start and for the editor, the trackbar write, and what a missing,
// malformed or interrupted file does.

#include "support/BuildPaths.hpp"
#include "resources/NovelFolder.hpp"

#include "base/Utf.hpp"
#include "resources/Config.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <vector>

using crvtest::makePng;
using crvtest::NovelFolder;
using crvtest::NovelSession;

namespace {

// Every setting the start-up read takes, each with its own value, so a setting read into the wrong
// field shows up as a wrong number.
const char* kFullConfig = R"(<?xml version="1.0"?>
<Ferncastle>
	<Settings MsgboxScript="msgbox.txt" />
	<GameSettings sysWaitInputIcon="wait.png" sysMasterVolume="90" sysBgmVolume="80" sysSfxVolume="70"
		sysVoiceVolume="60" sysTextSpeed="50" sysAutoSpeed="40" sysAutoWait="3000" />
</Ferncastle>
)";

// Hand-written: no music volume, an empty text speed, and things the engine does not know.
const char* kHandWritten = R"(<Ferncastle>
	<Settings MsgboxScript="box.txt" theme="dark" />
	<GameSettings sysWaitInputIcon="" sysMasterVolume="100" sysTextSpeed="" sysAutoWait="1000" author="me" />
	<Credits name="someone" />
</Ferncastle>
)";

// The caller owns doc and must keep it alive as long as the returned node. A failed parse fails
// the test but still returns an empty node, so attribute reads then give their defaults.
pugi::xml_node gameSettings(pugi::xml_document& doc, const std::string& text) {
    EXPECT_TRUE(doc.load_string(text.c_str()));
    return doc.child("Ferncastle").child("GameSettings");
}

} // namespace

// The wait icon is loaded from Images/ under the name in sysWaitInputIcon; its texture being 6 by
// 5, the size of the PNG written, shows that this file is the one loaded.
TEST(Config, StartUpReadsEverySettingAndLoadsTheWaitIcon) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Config.xml", kFullConfig);
        novel.write("Images/wait.png", makePng(6, 5, sf::Color::White));
    });
    const crv::SysVars& vars = session.vars();
    EXPECT_EQ(vars.msgboxScript, L"msgbox.txt");
    EXPECT_EQ(vars.sysWaitInputIcon, L"wait.png");
    EXPECT_EQ(vars.sysMasterVolume, 90);
    EXPECT_EQ(vars.sysBgmVolume, 80);
    EXPECT_EQ(vars.sysSfxVolume, 70);
    EXPECT_EQ(vars.sysVoiceVolume, 60);
    EXPECT_EQ(vars.sysTextSpeed, 50);
    EXPECT_EQ(vars.sysAutoSpeed, 40);
    EXPECT_EQ(vars.sysAutoWait, 3000);
    // The start-up read logs three of its settings on one line; the match includes the space
    // before the newline.
    EXPECT_NE(session.log().find("(Services::InitNovelState) sysWaitInputIcon:wait.png sysBgmVolume:80 "
                                 "sysTextSpeed:50 \n"),
              std::string::npos);

    auto icon = crv::Services::Entities()->pWaitIcon;
    ASSERT_NE(icon, nullptr);
    const sf::Texture* texture = icon->m_SpriteStates.get(false).getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getSize(), sf::Vector2u(6, 5));
}

// An attribute that is absent (sysBgmVolume) or empty (sysTextSpeed) reads as 0, while unknown
// attributes and elements are passed over and a file that is found gives no notice.
TEST(Config, MissingAttributesReadAsZeroAndUnknownOnesAreIgnored) {
    NovelSession session([](NovelFolder& novel) { novel.write("Config.xml", kHandWritten); });
    const crv::SysVars& vars = session.vars();
    EXPECT_EQ(vars.msgboxScript, L"box.txt");
    EXPECT_EQ(vars.sysWaitInputIcon, L"");
    EXPECT_EQ(vars.sysMasterVolume, 100);
    EXPECT_EQ(vars.sysBgmVolume, 0); // not the default of 100
    EXPECT_EQ(vars.sysTextSpeed, 0);
    EXPECT_EQ(vars.sysAutoWait, 1000);
    EXPECT_EQ(session.log().find("Config.xml file not found"), std::string::npos);
}

// One engine per process: each broken file is its own case.
class BrokenConfig : public testing::TestWithParam<std::string> {};

// The parameter is the whole of Config.xml, and an empty one means no file is written. Start-up
// leaves the default music volume of 100. The test then changes the settings so it can see that
// failed reads do not overwrite them.
TEST_P(BrokenConfig, GivesTheNoticeAndKeepsTheSettings) {
    const std::string broken = GetParam();
    NovelSession session([&](NovelFolder& novel) {
        if (!broken.empty())
            novel.write("Config.xml", broken);
    });
    crv::SysVars& vars = session.vars();
    EXPECT_EQ(vars.sysBgmVolume, 100);
    vars.sysBgmVolume = 42;
    vars.msgboxScript = L"kept.txt";
    // Only the three calls below are captured, so the notices checked here come from them and not
    // from start-up.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(crv::ReadConfig());
    EXPECT_FALSE(crv::ReadEditorConfig());
    EXPECT_FALSE(crv::WriteConfigSetting(L"autoWait", 0.5));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Config.xml file not found. cur-directory:"), std::string::npos);
    // It names the folder it looked in, and why a file that is there cannot be read.
    EXPECT_NE(err.find("cur-directory:" + std::filesystem::current_path().string()), std::string::npos)
        << err;
    // A missing file gets no reason beyond the notice; a file that is there but broken also says
    // it cannot be read.
    if (!broken.empty()) {
        EXPECT_NE(err.find("it is there but cannot be read"), std::string::npos) << err;
    }
    EXPECT_EQ(vars.sysBgmVolume, 42);
    // The failed autoWait write did not apply its value: 0.5 would give 2500, as the trackbar test
    // shows.
    EXPECT_EQ(vars.sysAutoWait, 0);
    EXPECT_EQ(vars.msgboxScript, L"kept.txt");
    // Start-up and the three calls above: four notices, and no file made up or changed.
    EXPECT_EQ(session.count("Config.xml file not found. cur-directory:"), 4);
    // Nothing is created or rewritten: the file still holds exactly what the parameter wrote.
    EXPECT_EQ(session.folder().read("Config.xml"), broken);
    // The novel still got what start-up creates after the settings.
    EXPECT_NE(crv::Services::Entities()->pWaitIcon, nullptr);
    EXPECT_NE(crv::Services::Entities()->pCamera, nullptr);
}

// The cut file sets sysBgmVolume to 5, yet 100 is expected, so a partial parse must not leak
// values into the settings.
INSTANTIATE_TEST_SUITE_P(Config, BrokenConfig,
                         testing::Values(std::string(), // missing
                                         std::string("<Ferncastle><GameSettings sysBgmVolume=\"5\""), // cut
                                         std::string("\xFF\xFE not xml")));

// The engine starts from kHandWritten, then the file is swapped for the full one naming wait2.png.
// The editor read takes MsgboxScript and the icon name but no volumes. LoadWaitInputIcon is a
// separate call, and the 3 by 7 texture proves it reloaded.
TEST(Config, EditorReadTakesOnlyTheProjectSettingsAndReloadsTheIcon) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Config.xml", kHandWritten);
        novel.write("Images/wait2.png", makePng(3, 7, sf::Color::White));
    });
    std::string text = kFullConfig;
    // Replaces the only "wait.png" (8 characters), the sysWaitInputIcon value.
    text.replace(text.find("wait.png"), 8, "wait2.png");
    session.folder().write("Config.xml", text);
    ASSERT_TRUE(crv::ReadEditorConfig());
    crv::LoadWaitInputIcon();
    EXPECT_EQ(session.vars().msgboxScript, L"msgbox.txt");
    EXPECT_EQ(session.vars().sysWaitInputIcon, L"wait2.png");
    EXPECT_EQ(session.vars().sysBgmVolume, 0); // from the start-up read, not this one
    const sf::Texture* texture = crv::Services::Entities()->pWaitIcon->m_SpriteStates.get(false).getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getSize(), sf::Vector2u(3, 7));
}

TEST(Config, TrackbarWriteScalesStoresTwiceAndKeepsUnknownContent) {
    NovelSession session([](NovelFolder& novel) { novel.write("Config.xml", kHandWritten); });
    // With a copy pushed over the base state, each write must reach both SysVars and BaseSysVars;
    // this is checked per case and again after RevertNovelState.
    crv::Services::PushNovelStateCopy(); // playing from the editor: the base state must learn it too
    // The music, sound effect and voice volumes are named by type keywords; the cases pair index
    // 12 with sysBgmVolume, 6 with sysSfxVolume and 7 with sysVoiceVolume.
    const std::wstring bgm = session.vars().typeKeywords.at(12);
    const std::wstring sfx = session.vars().typeKeywords.at(6);
    const std::wstring voice = session.vars().typeKeywords.at(7);
    struct Case {
        std::wstring variable;
        double fraction;
        const char* attribute;
        std::int32_t crv::SysVars::*field;
        int expected;
    };
    // Scaling, from the expected values: volumes and speeds are the fraction times 100, autoWait
    // the fraction times 5000 (0.5 gives 2500). The integer part is kept (0.999 gives 99), and the
    // result is held to the track (1.6 gives 100, -0.2 gives 0).
    const std::vector<Case> cases = {
        {L"autoWait", 0.5, "sysAutoWait", &crv::SysVars::sysAutoWait, 2500},
        {L"master_vol", 0.37, "sysMasterVolume", &crv::SysVars::sysMasterVolume, 37},
        {bgm, 0.999, "sysBgmVolume", &crv::SysVars::sysBgmVolume, 99}, // integer part, not rounded
        {sfx, 1.0, "sysSfxVolume", &crv::SysVars::sysSfxVolume, 100},
        {voice, 0.0, "sysVoiceVolume", &crv::SysVars::sysVoiceVolume, 0},
        {L"textSpeed", 0.25, "sysTextSpeed", &crv::SysVars::sysTextSpeed, 25},
        {L"autoSpeed", 1.6, "sysAutoSpeed", &crv::SysVars::sysAutoSpeed, 100}, // past the end of the track
        {L"autoWait", -0.2, "sysAutoWait", &crv::SysVars::sysAutoWait, 0},
    };
    // as_int(-1) makes a missing attribute read as -1, so it cannot pass for an expected 0.
    for (const auto& c : cases) {
        const std::string name = crv::toNarrow(c.variable);
        ASSERT_TRUE(crv::WriteConfigSetting(c.variable, c.fraction)) << name;
        EXPECT_EQ(crv::Services::SysVars()->*(c.field), c.expected) << name;
        EXPECT_EQ(crv::Services::BaseSysVars()->*(c.field), c.expected) << name;
        pugi::xml_document doc;
        EXPECT_EQ(gameSettings(doc, session.folder().read("Config.xml")).attribute(c.attribute).as_int(-1),
                  c.expected)
            << name;
    }
    // After the revert, the base state still holds the last textSpeed write of 0.25, stored as 25.
    crv::Services::RevertNovelState();
    EXPECT_EQ(session.vars().sysTextSpeed, 25);

    // Nothing the engine does not know was lost.
    pugi::xml_document doc;
    const pugi::xml_node game = gameSettings(doc, session.folder().read("Config.xml"));
    EXPECT_STREQ(game.attribute("author").value(), "me");
    EXPECT_STREQ(doc.child("Ferncastle").child("Settings").attribute("theme").value(), "dark");
    EXPECT_STREQ(doc.child("Ferncastle").child("Credits").attribute("name").value(), "someone");
    // The temporary file sits next to Config.xml in the working folder; its absence shows that
    // every write was renamed into place.
    EXPECT_FALSE(std::filesystem::exists("Config.xml.tmp.xml"));

    // A variable that names no setting changes nothing.
    const std::string before = session.folder().read("Config.xml");
    // "volume" names no setting: the write is refused and the file stays byte for byte the same.
    EXPECT_FALSE(crv::WriteConfigSetting(L"volume", 0.5));
    EXPECT_EQ(session.folder().read("Config.xml"), before);
}

// The commit hook runs once the temporary file is fully written and before the rename; returning
// false stops the commit there.
TEST(Config, InterruptedWriteLeavesThePreviousFileWhole) {
    NovelSession session([](NovelFolder& novel) { novel.write("Config.xml", kFullConfig); });
    // Gives the file a known textSpeed of 10 before the interrupted write.
    ASSERT_TRUE(crv::WriteConfigSetting(L"textSpeed", 0.1));
    const std::string before = session.folder().read("Config.xml");
    std::string pending;
    crv::SetConfigCommitHook([&] {
        pending = session.folder().read("Config.xml.tmp.xml");
        return false; // the process dies here, between the write and the rename
    });
    EXPECT_FALSE(crv::WriteConfigSetting(L"textSpeed", 0.9));
    // An empty hook lets commits go through again, for the write below and for later tests.
    crv::SetConfigCommitHook({});
    EXPECT_NE(pending.find("sysTextSpeed=\"90\""), std::string::npos); // the new file was complete
    EXPECT_EQ(session.folder().read("Config.xml"), before);
    // The previous file still reads and gives back its textSpeed of 10.
    EXPECT_TRUE(crv::ReadConfig());
    EXPECT_EQ(session.vars().sysTextSpeed, 10);

    // Once the write can finish, the next move lands.
    ASSERT_TRUE(crv::WriteConfigSetting(L"textSpeed", 0.9));
    pugi::xml_document doc;
    EXPECT_EQ(gameSettings(doc, session.folder().read("Config.xml")).attribute("sysTextSpeed").as_int(), 90);
}

// Reads the shipped example straight from the source tree, with no engine. A non-empty attribute
// here only means it is present, so every setting the start-up read takes must be listed.
TEST(Config, TheDemoNovelShipsEverySetting) {
    const std::string demo = std::string(crvtest::paths::kSource) + "/examples/demo/Config.xml";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(demo.c_str()));
    const pugi::xml_node root = doc.child("Ferncastle");
    EXPECT_FALSE(root.child("Settings").attribute("MsgboxScript").empty());
    for (const char* attribute : {"sysWaitInputIcon", "sysMasterVolume", "sysBgmVolume", "sysSfxVolume",
                                  "sysVoiceVolume", "sysTextSpeed", "sysAutoSpeed", "sysAutoWait"})
        EXPECT_FALSE(root.child("GameSettings").attribute(attribute).empty()) << attribute;
}
