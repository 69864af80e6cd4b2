// Button commands and what they build: button lines of every form, captions, trackbars and their
// settings in Config.xml, and the slot buttons' files.
#include "script/ScriptTestKit.hpp"

#include "registry/NovelState.hpp"
#include "resources/Config.hpp"
#include "scene/Entities.hpp"
#include "ui/ButtonCommands.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/Image.hpp>

#include <cmath>
#include <filesystem>

namespace {

using crvtest::countOf;

const sf::Color kRed(200, 0, 0), kGreen(0, 200, 0), kBlue(0, 0, 200);

// A playing session whose folder holds three 40 x 20 button images, a knob, a font, a message-box
// script and a Config.xml.
class Buttons : public ::testing::Test {
protected:
    Buttons()
        : engine(crvtest::scriptOptions(L"wait\n", true, [](crvtest::ScratchDir& dir) {
              dir.write("Config.xml",
                        "<Ferncastle><Settings MsgboxScript=\"msgbox.txt\"/>"
                        "<GameSettings sysMasterVolume=\"50\" sysAutoWait=\"2000\" mine=\"kept\"/>"
                        "</Ferncastle>");
              dir.write("Scripts/msgbox.txt", "wait msgboxSelect\n");
              std::filesystem::create_directories(dir.path() / "Fonts");
              std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         dir.path() / "Fonts/DejaVuSans.ttf");
          })) {
        image("Images/a.png", 40, 20, kRed);
        image("Images/b.png", 40, 20, kGreen);
        image("Images/c.png", 40, 20, kBlue);
        image("Images/knob.png", 10, 10, kBlue);
    }

    void image(const std::string& path, unsigned w, unsigned h, sf::Color colour) {
        engine.writeImage(path, w, h, [&](unsigned, unsigned) { return colour; });
    }
    std::shared_ptr<crv::NButton> button(const std::wstring& name) {
        auto entity = crv::getEntityWithName(name, false);
        if (!entity || (entity->getType() != crv::NTYPE_BUTTON && entity->getType() != crv::NTYPE_SYSBUTTON))
            return nullptr;
        return std::static_pointer_cast<crv::NButton>(entity);
    }
    int logged(const std::string& needle) { return countOf(engine.log(), needle); }

    crvtest::EngineSession engine;
};

// Every form of a button line: which entity it makes, with which images and which action.
TEST_F(Buttons, ButtonLinesBuildTheirButtons) {
    struct Case {
        const wchar_t* basic; // the btnBasicRes line before it
        const wchar_t* line;
        bool made;
        std::uint8_t trigger;
        const wchar_t* execLine;
        std::array<const wchar_t*, 3> images;
        const char* logLine;
    };
    const Case cases[] = {
        {L"btnBasicRes none b.png none",
         L"button start a.png 100 200 5 jump menu",
         true,
         crv::TRIGGER_LINE,
         L"jump menu",
         {L"a.png", L"b.png", L"a.png"},
         "btn-type:jump is not a button default type. will use parser."},
        {L"btnBasicRes a.png b.png c.png",
         L"button plain 100 200 5",
         true,
         crv::TRIGGER_NONE,
         nullptr,
         {L"a.png", L"b.png", L"c.png"},
         nullptr},
        {L"btnBasicRes none none none",
         L"button two a.png b.png 10 20 1 none",
         true,
         crv::TRIGGER_NONE,
         nullptr,
         {L"a.png", L"b.png", L"a.png"},
         nullptr},
        {L"btnBasicRes none none none",
         L"button q a.png 10 20 1 msgvar yes",
         true,
         crv::TRIGGER_MSGVAR,
         nullptr,
         {L"a.png", L"a.png", L"a.png"},
         nullptr},
        {L"btnBasicRes none none none",
         L"button auto a.png 10 20 1 textProgress 1",
         true,
         crv::TRIGGER_PROGRESS,
         L"textProgress 1",
         {L"a.png", L"a.png", L"a.png"},
         nullptr},
        {L"btnBasicRes none none none",
         L"button n none b.png c.png 10 20 1 noCamera jump x",
         true,
         crv::TRIGGER_LINE,
         L"jump x",
         {L"none", L"b.png", L"c.png"},
         nullptr},
        {L"btnBasicRes none none none", L"button 7 a.png 10 20 1", false, 0, nullptr, {}, nullptr},
        {L"btnBasicRes none none none",
         L"button s a.png b.png c.png a.png 10 20 1",
         false,
         0,
         nullptr,
         {},
         "\nERROR. (ExecuteButton) xPosIdx:6 invalid \n"},
        {L"btnBasicRes none none none", L"button s a.png 10 20 1 saveslot x", false, 0, nullptr, {}, nullptr},
        {L"btnBasicRes none none none", L"button s a.png 10 20 1 screen", false, 0, nullptr, {}, nullptr},
        {L"btnBasicRes none none none",
         L"button b 10 20 1",
         false,
         0,
         nullptr,
         {},
         "BUTTON IMAGES CANNOT ALL BE 'none' (btn name:b)"},
        {L"btnBasicRes none none none",
         L"button m missing.png 10 20 1",
         false,
         0,
         nullptr,
         {},
         "ERROR. (ExecuteButton) loadImages FAILED. \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(crv::toNarrow(c.line));
        crv::RemoveEntities();
        const int before = c.logLine ? logged(c.logLine) : 0;
        const int numberWarnings = logged("TOKEN NOT A NUMBER");
        crvtest::runLine(c.basic);
        crvtest::runLine(c.line);
        if (c.made) {
            EXPECT_EQ(logged("TOKEN NOT A NUMBER"), numberWarnings) << "the line's numbers are numbers";
        }
        const std::wstring name = crv::NHelper::splitWords(c.line)[1];
        auto made = button(name);
        ASSERT_EQ(made != nullptr, c.made);
        EXPECT_EQ(crv::Services::Entities()->buttons.size(), c.made ? 1u : 0u)
            << "only made buttons are listed";
        if (c.logLine) {
            EXPECT_EQ(logged(c.logLine), before + 1);
        }
        if (!made)
            continue;
        EXPECT_EQ(made->getType(), crv::NTYPE_BUTTON);
        EXPECT_EQ(made->triggerType, c.trigger);
        EXPECT_EQ(made->state().exec_line ? *made->state().exec_line : L"", c.execLine ? c.execLine : L"");
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(made->state().imageFiles[i], c.images[i]);
    }
    crv::RemoveEntities();
    crvtest::runLine(L"button q a.png 10 20 1 msgvar Yes");
    EXPECT_FALSE(button(L"q")->msgvarYes) << "only the word yes answers yes";
    crvtest::runLine(L"button auto2 a.png 10 20 1 textProgress 2");
    EXPECT_EQ(button(L"auto2")->textProgressValue, 2);
    crvtest::runLine(L"button n none b.png c.png 10 20 1 noCamera");
    EXPECT_FALSE(button(L"n")->isInCamera());
    EXPECT_EQ(button(L"n")->getColor().a, 0) << "an untouched image of none hides the button until touched";
}

// The words before a button's position are not numbers and are not reported as such; a position
// that is not a number is.
TEST_F(Buttons, OnlyAPositionThatIsNotANumberIsReported) {
    crvtest::runLine(L"btnBasicRes none none none");
    crvtest::runLine(L"button start a.png b.png 100 200 5 jump menu");
    ASSERT_TRUE(button(L"start"));
    EXPECT_EQ(logged("WARNING. TOKEN NOT A NUMBER"), 0);
    crvtest::runLine(L"button bad a.png 10 y 1");
    EXPECT_FALSE(button(L"bad"));
    EXPECT_EQ(logged("WARNING. TOKEN NOT A NUMBER"), 1);
}

// A second line of the same name re-configures the button in place: it moves, takes the new action,
// keeps its kind and layer, and does not put itself back into the camera.
TEST_F(Buttons, ALaterLineReconfiguresTheSameButton) {
    crvtest::runLine(L"button b a.png 10 20 1 noCamera clearRGB 1 1 1");
    crvtest::runLine(L"cg img a.png 0 0 1");
    crvtest::runLine(L"sysButton b b.png 30 40 2 clearRGB 2 2 2");
    auto b = button(L"b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getType(), crv::NTYPE_BUTTON);
    EXPECT_EQ(b->getLayer(), 1);
    EXPECT_EQ(b->getCurrentSprite()->getPosition(), sf::Vector2f(30.f, 40.f));
    EXPECT_EQ(*b->state().exec_line, L"clearRGB 2 2 2");
    EXPECT_EQ(b->state().imageFiles[0], L"b.png");
    EXPECT_FALSE(b->isInCamera());
    EXPECT_EQ(crv::Services::Entities()->buttons.size(), 1u);

    crvtest::runLine(L"sysButton img a.png 30 40 2");
    EXPECT_EQ(logged("is already assigned to an entity not a (sys)button"), 1);
    EXPECT_EQ(crv::getEntityWithName(L"img", false)->getType(), crv::NTYPE_CG);
}

// A caption is the words after the opening quote, as written, centred on the button's image.
TEST_F(Buttons, CaptionsKeepTheirWordsAndSitInTheMiddle) {
    crvtest::runLine(L"button b a.png 100 300 1");
    crvtest::runLine(L"btnText b DejaVuSans.ttf 12 \"Go on\"");
    auto caption = button(L"b")->state().caption;
    ASSERT_NE(caption, nullptr);
    const crv::sTextbox& text = caption->getCurrentTextState();
    EXPECT_EQ(text.getString().toWideString(), L"Go on\"") << "a closing quote is part of the caption";
    const sf::FloatRect glyphs = text.getGlobalBounds();
    EXPECT_LE(std::fabs(glyphs.left + glyphs.width / 2 - 120.f), 1.f);
    EXPECT_LE(std::fabs(glyphs.top + glyphs.height / 2 - 310.f), 1.f);

    crvtest::runLine(L"btnText b DejaVuSans.ttf 12 Plain");
    EXPECT_EQ(button(L"b")->state().caption, caption) << "a text without its opening quote is ignored";
    crvtest::runLine(L"btnText b nofont.ttf 12 \"x");
    EXPECT_EQ(logged("\nERROR: failed to load font:'nofont.ttf' \n"), 1);
    crvtest::runLine(L"trackbar t 0 0 1 100 master_vol knob.png");
    crvtest::runLine(L"btnText t DejaVuSans.ttf 12 \"x");
    EXPECT_EQ(logged("\nERROR. (getButtonWithName) button:'t' does not exist \n"), 1)
        << "a trackbar is no button";
}

// The knob stands where Config.xml's setting puts it along the track; a setting it does not know
// leaves it at the left end; a second trackbar of the same name is refused.
TEST_F(Buttons, TrackbarsShowTheStoredSetting) {
    crvtest::runLine(L"trackbar vol 100 400 3 200 master_vol knob.png");
    crvtest::runLine(L"trackbar other 100 420 3 200 nothing knob.png");
    auto vol = crv::getEntityWithName(L"vol", false);
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(vol->getCurrentSprite()->getPosition(), sf::Vector2f(100.f, 400.f)) << "until the first update";
    crv::UpdateEngine(false, false);
    EXPECT_EQ(vol->getCurrentSprite()->getPosition(), sf::Vector2f(200.f, 400.f));
    EXPECT_EQ(crv::getEntityWithName(L"other", false)->getCurrentSprite()->getPosition().x, 100.f);

    // The file changes behind the engine's back: the knob follows.
    engine.dir().write("Config.xml", "<Ferncastle><GameSettings sysMasterVolume=\"150\"/></Ferncastle>");
    std::filesystem::last_write_time("Config.xml", std::filesystem::last_write_time("Config.xml") +
                                                       std::chrono::seconds(2));
    crv::UpdateEngine(false, false);
    EXPECT_EQ(vol->getCurrentSprite()->getPosition().x, 300.f) << "beyond the range: the right end";
    EXPECT_EQ(logged("\nERROR: (NTrackbar:setTrackVarName) scaleVal:1.500000 INVALID \n"), 1);
    crv::UpdateEngine(false, false);
    EXPECT_EQ(logged("scaleVal:1.500000 INVALID"), 1) << "logged once, not every frame";

    crvtest::runLine(L"trackbar vol 0 0 3 200 textSpeed knob.png");
    EXPECT_EQ(crv::Services::Entities()->buttons.size(), 2u);
}

// A slot button shows the slot's screenshot, scaled to its image, while the slot's two files exist.
// Deleting asks first; once the answer is yes both files go and the image comes back.
TEST_F(Buttons, SlotButtonsShowAndDeleteTheirSlot) {
    image("SaveData/saveslot3.png", 80, 60, kGreen);
    engine.dir().write("SaveData/saveslot3.xml", "<slot/>");
    crvtest::runLine(L"button save a.png 10 20 1 saveslot 3");
    crvtest::runLine(L"button empty a.png 10 60 1 loadslot 4");
    crvtest::runLine(L"button del b.png 10 100 1 savedelete 3");
    auto save = button(L"save");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->slotHasData);
    EXPECT_FALSE(button(L"empty")->slotHasData);
    EXPECT_EQ(save->getCurrentSprite()->getGlobalBounds(), sf::FloatRect(10, 20, 40, 20));
    EXPECT_EQ(save->getCurrentSprite()->m_pTexture, save->m_saveslot_screenshot);

    // A load button on an empty slot does nothing, not even ask.
    button(L"empty")->TRIGGER_LOADSLOT();
    EXPECT_TRUE(engine.vars().currentMsgbox.empty());

    ASSERT_TRUE(button(L"del")->onLeftClick());
    crv::UpdateEngine(false, false);
    crv::UpdateEngine(false, false);
    EXPECT_EQ(engine.vars().currentMsgbox, L"Msg_saveDelete");
    EXPECT_EQ(engine.vars().variables[L"msg_triggerBtnName"], L"del");
    EXPECT_TRUE(std::filesystem::exists("SaveData/saveslot3.xml")) << "nothing goes before the answer";

    engine.vars().variables[L"Msg_saveDelete"] = L"1";
    crv::UpdateEngine(false, false);
    crv::UpdateEngine(false, false);
    EXPECT_FALSE(std::filesystem::exists("SaveData/saveslot3.xml"));
    EXPECT_FALSE(std::filesystem::exists("SaveData/saveslot3.png"));
    EXPECT_EQ(logged("saveslot 3 DELETE COMPLETE \n"), 1);
    EXPECT_FALSE(save->slotHasData);
    EXPECT_EQ(save->getCurrentSprite()->m_pTexture->name, L"a.png") << "the button shows its image again";
    EXPECT_TRUE(engine.vars().currentMsgbox.empty());
}

// Saving takes the screenshot without the buttons named with ^, writes it whole beside the slot and
// shows it on the button; the next save on the taken slot asks first.
TEST_F(Buttons, ASaveTakesTheScreenshotAndTheNextOneAsks) {
    crvtest::runLine(L"cg pic a.png 0 0 1");
    crvtest::runLine(L"button ^save b.png 100 100 2 saveslot 2");
    auto save = button(L"^save");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->slotHasData);
    ASSERT_TRUE(save->onLeftClick());
    crv::UpdateEngine(false, false);

    sf::Image shot;
    ASSERT_TRUE(shot.loadFromFile("SaveData/saveslot2.png"));
    EXPECT_EQ(shot.getSize(), sf::Vector2u(640, 480));
    EXPECT_EQ(shot.getPixel(5, 5), kRed);
    EXPECT_EQ(shot.getPixel(110, 105), sf::Color::Black) << "the ^ button is left out";
    EXPECT_FALSE(std::filesystem::exists("SaveData/saveslot2.tmp.png"));
    EXPECT_TRUE(save->slotHasData);
    EXPECT_EQ(save->getCurrentSprite()->m_pTexture, save->m_saveslot_screenshot);
    EXPECT_EQ(save->getCurrentSprite()->getGlobalBounds(), sf::FloatRect(100, 100, 40, 20));
    EXPECT_EQ(engine.vars().renderMode, 0);

    ASSERT_TRUE(save->onLeftClick());
    crv::UpdateEngine(false, false);
    EXPECT_EQ(engine.vars().currentMsgbox, L"Msg_saveOverwrite");
    EXPECT_EQ(engine.vars().variables[L"msg_triggerBtnName"], L"^save");
    EXPECT_EQ(engine.vars().variables[L"msg_str"], L"Overwrite this save?");
}

// In the editor every button line records a state for its own line: moving back shows the button
// as it was, and moving back before the line that made it removes it from the button list too.
TEST(ButtonEditing, MovingBackShowsTheButtonAsItWasAtThatLine) {
    crvtest::EngineSession engine(crvtest::scriptOptions(
        L"btnBasicRes none none none\nbutton b a.png 10 20 1\nbtnText b DejaVuSans.ttf 12 \"Go\n"
        L"button b c.png 30 40 1 clearRGB 1 1 1\n",
        false, [](crvtest::ScratchDir& dir) {
            std::filesystem::create_directories(dir.path() / "Fonts");
            std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       dir.path() / "Fonts/DejaVuSans.ttf");
        }));
    for (const char* file : {"Images/a.png", "Images/c.png"})
        engine.writeImage(file, 40, 20, [](unsigned, unsigned) { return kRed; });
    crv::Parser& main = engine.mainParser();
    const auto b = [] { return std::static_pointer_cast<crv::NButton>(crv::getEntityWithName(L"b", false)); };
    main.ReadScript(4);
    ASSERT_NE(b(), nullptr);
    EXPECT_EQ(b()->state().imageFiles[0], L"c.png");
    EXPECT_EQ(b()->getCurrentSprite()->getPosition(), sf::Vector2f(30.f, 40.f));
    EXPECT_NE(b()->state().caption, nullptr);

    main.GotoLine(3);
    main.ReadScript(3);
    EXPECT_EQ(b()->state().imageFiles[0], L"a.png");
    EXPECT_EQ(b()->getCurrentSprite()->getPosition(), sf::Vector2f(10.f, 20.f));
    EXPECT_NE(b()->state().caption, nullptr);

    main.GotoLine(2);
    main.ReadScript(2);
    EXPECT_EQ(b()->state().caption, nullptr);

    main.GotoLine(1);
    main.ReadScript(1);
    crv::UpdateEngine(false, false);
    EXPECT_EQ(b(), nullptr);
    EXPECT_TRUE(crv::Services::Entities()->buttons.empty());
}

} // namespace
