// Buttons, trackbars and message boxes under real input (XTest under an X server of the test's own):
// the images a button shows under the pointer, a choice between two buttons, a trackbar drag that
// writes Config.xml, questions asked through the novel's message-box script, reading-mode and
// window-mode buttons, touch lines and a menu's alive region.
#include "engine/Input.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "script/ScriptTestKit.hpp"
#include "support/XInput.hpp"
#include "ui/Button.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/RenderWindow.hpp>

#include <functional>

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
    explicit ButtonSession(std::wstring script, std::function<void(crvtest::ScratchDir&)> files = {})
        : engine(crvtest::readLater(
              crvtest::scriptOptions(std::move(script), true, [files](crvtest::ScratchDir& dir) {
                  dir.write("Config.xml", "<?xml version=\"1.0\"?>\n<Ferncastle>\n"
                                          "\t<Settings MsgboxScript=\"msgbox.txt\" />\n"
                                          "\t<GameSettings sysMasterVolume=\"50\" sysBgmVolume=\"80\" "
                                          "sysAutoWait=\"2000\" mine=\"kept\" />\n"
                                          "\t<Extra note=\"also kept\" />\n</Ferncastle>\n");
                  dir.write("Scripts/msgbox.txt", kMsgbox);
                  if (files)
                      files(dir);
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
    void clickAt(int x, int y, unsigned button = 1) {
        input.moveTo(x, y);
        input.click(button);
    }
    std::wstring var(const wchar_t* name) {
        const auto found = vars().variables.find(name);
        return found == vars().variables.end() ? L"-" : found->second;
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

// A progress button sets its reading mode and looks touched while the mode is on, wherever the pointer
// is; a right click ends the mode and the button looks as any other again.
TEST(ButtonInput, AProgressButtonShowsItsModeUntilARightClickEndsIt) {
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ButtonSession session(L"button mode a.png b.png c.png 100 100 1 textProgress " +
                              std::to_wstring(mode) + L"\nwait\n");
        session.clickAt(110, 105);
        ASSERT_TRUE(session.pumpUntil([&] { return session.vars().textProgressMode == mode; }));
        session.input.moveTo(600, 450);
        EXPECT_TRUE(session.pumpUntil([&] { return session.pixel(110, 105) == kGreen; })) << "on: touched";
        session.clickAt(600, 450, 3);
        ASSERT_TRUE(session.pumpUntil([&] { return session.vars().textProgressMode == 0; }));
        EXPECT_TRUE(session.pumpUntil([&] { return session.pixel(110, 105) == kRed; })) << "off: untouched";
        EXPECT_EQ(countOf(session.engine.log(), "(Services::UpdateMouse) TEXT AUTO/SKIP CLEARED. \n"), 1);
    }
}

// Screen buttons switch the launcher's window; the button of the mode in force looks touched, and a
// click on it switches nothing.
TEST(ButtonInput, ScreenButtonsSwitchTheWindowMode) {
    ButtonSession session(L"button full a.png b.png c.png 100 100 1 screen 2\n"
                          L"button framed a.png b.png c.png 200 100 1 screen 1\n"
                          L"wait\n");
    EXPECT_EQ(session.pixel(210, 105), kGreen) << "the framed window is in force";
    EXPECT_EQ(session.pixel(110, 105), kRed);
    session.clickAt(210, 105);
    for (int i = 0; i < 5; ++i)
        ButtonSession::step();
    EXPECT_EQ(session.vars().windowMode, 1);

    session.clickAt(110, 105);
    ASSERT_TRUE(session.pumpUntil([&] { return session.vars().windowMode == 2; }));
    // The window is made anew over the whole screen, the scene letterboxed in it.
    sf::RenderWindow& window = *crv::Services::pRenderWindow;
    session.input.target(window.getSystemHandle());
    const auto onScreen = [&](float x, float y) { return window.mapCoordsToPixel({x, y}); };
    session.input.moveTo(0, 0);
    const sf::Vector2i full = onScreen(110, 105), framed = onScreen(210, 105);
    EXPECT_TRUE(session.pumpUntil([&] {
        const sf::Image frame = (ButtonSession::step(), session.engine.frame());
        return frame.getPixel(full.x, full.y) == kGreen && frame.getPixel(framed.x, framed.y) == kRed;
    })) << "the full-window button looks touched now";

    session.clickAt(framed.x, framed.y);
    ASSERT_TRUE(session.pumpUntil([&] { return session.vars().windowMode == 1; }));
    EXPECT_EQ(
        countOf(session.engine.log(), "[Services::SetWindowMode] configuring window as: FullWindow mode \n"),
        1);
    EXPECT_EQ(
        countOf(session.engine.log(), "[Services::SetWindowMode] configuring window as: Window mode \n"), 2)
        << "the start and the way back, not the click on the mode in force";
}

// A touch line runs when the pointer arrives on its button, once, however long the pointer stays or
// presses; it runs again only after the pointer has left and come back.
TEST(ButtonInput, ATouchLineRunsOncePerArrivalOfThePointer) {
    ButtonSession session(L"var touches = 0\n"
                          L"button b a.png b.png c.png 100 100 1 none\n"
                          L"onBtnTouch b var touches += 1\n"
                          L"wait\n");
    session.input.moveTo(110, 105);
    ASSERT_TRUE(session.pumpUntil([&] { return session.var(L"touches") == L"1"; }));
    session.input.moveTo(120, 110);
    session.input.button(1, true);
    ASSERT_TRUE(session.pumpUntilLogged("button click. name:b \n"));
    session.input.button(1, false);
    for (int i = 0; i < 10; ++i)
        ButtonSession::step();
    EXPECT_EQ(session.var(L"touches"), L"1") << "staying and pressing run nothing more";

    session.input.moveTo(600, 450);
    EXPECT_TRUE(session.pumpUntil([&] { return session.pixel(110, 105) == kRed; }));
    session.input.moveTo(110, 105);
    EXPECT_TRUE(session.pumpUntil([&] { return session.var(L"touches") == L"2"; }));
    EXPECT_EQ(countOf(session.engine.log(), "NButton::TRIGGER_PARSE_EXEC (onTouch) \n"), 2);
}

// While a menu that claims the pointer for its buttons (btnAliveRegion) runs, the buttons of the
// script below neither light up nor react; the menu's own do. Once the menu has ended every button
// reacts again.
TEST(ButtonInput, AnAliveRegionLetsOnlyItsScriptsButtonsReact) {
    ButtonSession session(L"button outside a.png b.png c.png 100 100 1 var outside = 1\n"
                          L"script menu.txt\n"
                          L"wait\n",
                          [](crvtest::ScratchDir& dir) {
                              dir.write("Scripts/menu.txt",
                                        "btnAliveRegion\n"
                                        "button inside a.png b.png c.png 300 100 2 var inside = 1\n"
                                        "wait buttonSelect\n");
                          });
    ASSERT_TRUE(session.pumpUntil([] { return crv::Services::NParser()->getParserCount() == 2; }));
    session.input.moveTo(110, 105);
    for (int i = 0; i < 5; ++i)
        ButtonSession::step();
    EXPECT_EQ(session.pixel(110, 105), kRed) << "not touched";
    session.input.click(1);
    ASSERT_TRUE(session.pumpUntilLogged("\nINPUT MOUSE CLICK::LEFT \n"));
    for (int i = 0; i < 5; ++i)
        ButtonSession::step();
    EXPECT_EQ(session.var(L"outside"), L"-");
    EXPECT_EQ(countOf(session.engine.log(), "button click. name:outside"), 0);

    session.clickAt(310, 105);
    ASSERT_TRUE(session.pumpUntil([&] { return session.var(L"inside") == L"1"; }));
    ASSERT_TRUE(session.pumpUntil([] { return crv::Services::NParser()->getParserCount() == 1; }))
        << "the choice ends the menu";
    session.clickAt(110, 105);
    EXPECT_TRUE(session.pumpUntil([&] { return session.var(L"outside") == L"1"; }));
}

} // namespace
