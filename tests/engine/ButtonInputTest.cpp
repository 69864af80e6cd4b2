// Buttons, trackbars and message boxes under real input (XTest under an X server of the test's own):
// the images a button shows under the pointer, a choice between two buttons, a trackbar drag that
// writes Config.xml, and questions asked through the novel's message-box script.
#include "engine/Input.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "script/ScriptTestKit.hpp"
#include "support/XInput.hpp"
#include "ui/Button.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/RenderWindow.hpp>

namespace {

using crvtest::countOf;

const sf::Color kRed(200, 0, 0), kGreen(0, 200, 0), kBlue(0, 0, 200), kGrey(90, 90, 90);

// The message-box script of these tests: two answer buttons that go once answered.
const char* const kMsgbox = "sysButton msg_yes yes.png 200 300 50 msgvar yes\n"
                            "sysButton msg_no no.png 400 300 50 msgvar no\n"
                            "wait msgboxSelect\n"
                            "fadeout sysButton 0 here\n";

// A playing application session with a shown window, the pointer over it, 40 x 20 images a (red),
// b (green), c (blue), the answer images and a 10 x 10 knob, and a Config.xml naming the script above.
class ButtonSession {
public:
    explicit ButtonSession(std::wstring script)
        : engine(crvtest::readLater(
              crvtest::scriptOptions(std::move(script), true, [](crvtest::ScratchDir& dir) {
                  dir.write("Config.xml", "<?xml version=\"1.0\"?>\n<Ferncastle>\n"
                                          "\t<Settings MsgboxScript=\"msgbox.txt\" />\n"
                                          "\t<GameSettings sysMasterVolume=\"50\" sysBgmVolume=\"80\" "
                                          "sysAutoWait=\"2000\" mine=\"kept\" />\n"
                                          "\t<Extra note=\"also kept\" />\n</Ferncastle>\n");
                  dir.write("Scripts/msgbox.txt", kMsgbox);
              }))) {
        for (auto [file, colour] :
             {std::pair{"a", kRed}, {"b", kGreen}, {"c", kBlue}, {"yes", kGrey}, {"no", kGrey}})
            engine.writeImage(std::string("Images/") + file + ".png", 40, 20,
                              [c = colour](unsigned, unsigned) { return c; });
        engine.writeImage("Images/knob.png", 10, 10, [](unsigned, unsigned) { return kBlue; });
        // At the screen's corner, so every point of the window is on the screen.
        crv::Services::pRenderWindow->setPosition({0, 0});
        crv::Services::pRenderWindow->setVisible(true);
        input.target(crv::Services::pRenderWindow->getSystemHandle());
        input.moveTo(600, 450);
        engine.vars().sysAutoWait = 1 << 30;
        crv::Services::MainParser()->ReadScript(-1);
    }

    /** One engine step a frame's time after the last, so that it draws and reads on. */
    static void step() {
        crv::advanceSteadyClock(std::chrono::milliseconds(15));
        crv::UpdateEngine(true, true);
    }
    bool pumpUntil(const std::function<bool()>& done) { return crvtest::pumpUntil(step, done); }
    bool pumpUntilLogged(const std::string& needle, int before = 0) {
        return pumpUntil([&] { return countOf(engine.log(), needle) > before; });
    }
    /** The colour of the window at (x, y) after a drawn frame. */
    sf::Color pixel(unsigned x, unsigned y) {
        step();
        return engine.frame().getPixel(x, y);
    }
    crv::SysVars& vars() { return engine.vars(); }
    void clickAt(int x, int y) {
        input.moveTo(x, y);
        input.click(1);
    }

    crvtest::EngineSession engine;
    crvtest::XInput input;
};

// Untouched, touched under the pointer, clicked while the button is held down; the click runs the
// button's line and releases the button selection.
TEST(ButtonInput, HoverAndPressShowTheirImagesAndTheClickRunsTheLine) {
    ButtonSession session(L"button b a.png b.png c.png 100 100 1 clearRGB 0 90 0\nwait buttonSelect\nwait\n");
    ASSERT_EQ(session.engine.mainParser().getParserState(), crv::WAIT_BTNSEL);
    EXPECT_EQ(session.pixel(110, 105), kRed);

    session.input.moveTo(110, 105);
    EXPECT_TRUE(session.pumpUntil([&] { return session.pixel(110, 105) == kGreen; })) << "touched";

    session.input.button(1, true);
    ASSERT_TRUE(session.pumpUntilLogged("button click. name:b \n"));
    EXPECT_EQ(session.pixel(110, 105), kBlue) << "clicked, while held down";
    EXPECT_EQ(countOf(session.engine.log(), "BUTTON CLICK: RELEASING WAIT_BTNSEL \n"), 1);
    EXPECT_TRUE(session.pumpUntil([&] { return session.vars().clearColour.get() == sf::Color(0, 90, 0); }));

    session.input.button(1, false);
    EXPECT_TRUE(session.pumpUntil([&] { return session.pixel(110, 105) == kGreen; })) << "released";
    session.input.moveTo(600, 450);
    EXPECT_TRUE(session.pumpUntil([&] { return session.pixel(110, 105) == kRed; })) << "left";
}

// The hover pass reads the pointer the window's events left. A window moved under a still pointer
// gets no motion event, yet the button now under the pointer shows as touched.
TEST(ButtonInput, AWindowMovedUnderAStillPointerTouchesTheButtonNowUnderIt) {
    ButtonSession session(L"button b a.png b.png c.png 100 100 1\nwait\n");
    EXPECT_EQ(session.pixel(110, 105), kRed);
    // The pointer rests at (600, 450) on the screen: the window's (110, 105) comes under it.
    crv::Services::pRenderWindow->setPosition({490, 345});
    EXPECT_TRUE(session.pumpUntil([&] { return session.pixel(110, 105) == kGreen; }));
    crv::Services::pRenderWindow->setPosition({0, 0});
    EXPECT_TRUE(session.pumpUntil([&] { return session.pixel(110, 105) == kRed; }));
}

// Two buttons lead to two scenes; the one not chosen does not run.
TEST(ButtonInput, AChoiceBetweenTwoButtonsLeadsToItsScene) {
    ButtonSession session(L"button left a.png 100 100 1 jump left_scene\n"
                          L"button right b.png 300 100 1 jump right_scene\n"
                          L"wait buttonSelect\n"
                          L"bookmark left_scene\nvar chosen = 1\nwait\n"
                          L"bookmark right_scene\nvar chosen = 2\nwait\n");
    session.clickAt(310, 105);
    ASSERT_TRUE(session.pumpUntil([&] { return session.vars().variables[L"chosen"] == L"2"; }));
    EXPECT_EQ(session.engine.mainParser().getReadLineNo(), 9);
    EXPECT_EQ(session.engine.mainParser().getParserState(), crv::PARSE_FIN);
}

// Dragging the knob sets the setting from where it stands on the track and writes it into
// Config.xml, keeping every other setting, attribute and element of the file.
TEST(ButtonInput, ATrackbarDragWritesConfigAndKeepsTheRest) {
    ButtonSession session(L"trackbar vol 100 400 1 200 master_vol knob.png\nwait\n");
    EXPECT_EQ(session.pixel(205, 405), kBlue) << "the knob stands at volume 50";

    session.input.moveTo(205, 405);
    session.input.button(1, true);
    ASSERT_TRUE(session.pumpUntilLogged("clicked trackbar \n"));
    session.input.moveTo(255, 405);
    ASSERT_TRUE(session.pumpUntil([&] { return session.vars().sysMasterVolume == 75; }));
    session.input.button(1, false);
    ASSERT_TRUE(session.pumpUntilLogged("released trackbar \n"));
    EXPECT_EQ(crv::Services::BaseSysVars()->sysMasterVolume, 75);
    EXPECT_EQ(session.pixel(255, 405), kBlue) << "the knob follows";

    const std::string config = session.engine.dir().read("Config.xml");
    EXPECT_NE(config.find("sysMasterVolume=\"75\""), std::string::npos) << config;
    for (const char* kept : {"MsgboxScript=\"msgbox.txt\"", "sysBgmVolume=\"80\"", "sysAutoWait=\"2000\"",
                             "mine=\"kept\"", "<Extra note=\"also kept\""})
        EXPECT_NE(config.find(kept), std::string::npos) << kept << " in\n" << config;

    // Moving on without the button held changes nothing.
    session.input.moveTo(290, 405);
    for (int i = 0; i < 5; ++i)
        ButtonSession::step();
    EXPECT_EQ(session.vars().sysMasterVolume, 75);
}

// A dialog asks through the message-box script: yes runs its line in the script that asked (a jump
// to one of its bookmarks), no does not; while the box waits only its answer buttons react.
TEST(ButtonInput, ADialogRunsItsLineOnlyOnYes) {
    ButtonSession session(L"button other a.png 100 100 1 clearRGB 9 9 9\n"
                          L"dialog 'Blue?' jump blue\nwait\n"
                          L"bookmark red_question\ndialog 'Red?' clearRGB 200 0 0\nwait\n"
                          L"bookmark blue\nclearRGB 0 0 200\njump red_question\n");
    ASSERT_TRUE(session.pumpUntil([] { return crv::Services::NParser()->getParserCount() == 2; }));
    EXPECT_EQ(session.vars().variables[L"msg_str"], L"'Blue?'") << "the message as written";
    session.clickAt(110, 105);
    ASSERT_TRUE(session.pumpUntilLogged("\nINPUT MOUSE CLICK::LEFT \n"));
    EXPECT_EQ(countOf(session.engine.log(), "button click. name:other"), 0) << "not an answer button";

    session.clickAt(210, 305);
    ASSERT_TRUE(session.pumpUntil([&] { return session.vars().clearColour.get() == kBlue; }));
    ASSERT_TRUE(session.pumpUntil([&] { return session.vars().variables[L"msg_str"] == L"'Red?'"; }));
    ASSERT_TRUE(session.pumpUntil([] { return crv::Services::NParser()->getParserCount() == 2; }));
    session.clickAt(410, 305);
    ASSERT_TRUE(session.pumpUntil([&] { return session.vars().variables[L"Msg_userDefined"] == L"0"; }));
    EXPECT_TRUE(session.pumpUntil([] { return crv::Services::NParser()->getParserCount() == 1; }))
        << "the message-box script ends once answered";
    for (int i = 0; i < 10; ++i)
        ButtonSession::step();
    EXPECT_EQ(session.vars().clearColour.get(), kBlue) << "no: the line does not run";
    EXPECT_TRUE(session.vars().currentMsgbox.empty());
    EXPECT_EQ(session.engine.mainParser().getReadLineNo(), 6);
}

// Closing the window asks whether to end; no keeps playing, yes ends the game.
TEST(ButtonInput, ClosingTheWindowAsksThroughTheMessageBoxScript) {
    ButtonSession session(L"wait\n");
    session.input.close();
    ASSERT_TRUE(session.pumpUntil([] { return crv::Services::NParser()->getParserCount() == 2; }));
    EXPECT_EQ(session.vars().currentMsgbox, L"Msg_endGame");
    session.clickAt(410, 305);
    ASSERT_TRUE(session.pumpUntil([] { return crv::Services::NParser()->getParserCount() == 1; }));
    for (int i = 0; i < 5; ++i)
        ButtonSession::step();
    EXPECT_FALSE(session.vars().gameOver);

    session.input.close();
    ASSERT_TRUE(session.pumpUntil([] { return crv::Services::NParser()->getParserCount() == 2; }));
    session.clickAt(210, 305);
    ASSERT_TRUE(session.pumpUntil([&] { return session.vars().gameOver; }));
    EXPECT_EQ(countOf(session.engine.log(), "\nGAME END\n"), 1);
}

} // namespace
