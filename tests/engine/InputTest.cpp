// Real input through the X server (XTest under Xvfb) into the engine's window: reading on, the
// right click in auto mode, the wheel, key and mouse triggers, and the pointer pass over buttons.
#include "engine.h"
#include "base/Clock.hpp"
#include "engine/Input.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "ui/PointerTarget.hpp"
#include "script/ScriptTestKit.hpp"
#include "support/XInput.hpp"
#include "text/Backlog.hpp"
#include "text/Textbox.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/RenderWindow.hpp>

namespace {

using crvtest::countOf;

// One frame of a host on the pinned clock. What happens only in a paced frame (reading on) is
// pumped this way: a step that draws nothing new takes microseconds, so the real clock might not
// reach the next frame within a bounded number of steps.
void frame() {
    crv::advanceSteadyClock(std::chrono::milliseconds(20));
    crv::UpdateEngine(true, true);
}

// A game-mode session whose window is shown, with the pointer over it.
class InputSession {
public:
    explicit InputSession(std::wstring script, std::function<void(crvtest::ScratchDir&)> extra = {})
        : engine(crvtest::readLater(crvtest::scriptOptions(std::move(script), true, std::move(extra)))) {
        crv::Services::pRenderWindow->setVisible(true);
        input.target(crv::Services::pRenderWindow->getSystemHandle());
        input.moveTo(320, 240);
        // No automatic reading on in these tests unless a test asks for it.
        engine.vars().sysAutoWait = 1 << 30;
    }

    /** Pumps engine updates until needle has been logged once more than before (bounded). */
    bool pumpUntilLogged(const std::string& needle, int before) {
        return crvtest::pumpUntil([] { crv::UpdateEngine(true, true); },
                                  [&] { return countOf(engine.log(), needle) > before; });
    }
    int logged(const std::string& needle) { return countOf(engine.log(), needle); }
    crv::Parser& main() { return engine.mainParser(); }

    crvtest::EngineSession engine;
    crvtest::XInput input;
};

TEST(Input, TheTestServerHasTheTestExtension) {
    crvtest::XInput input;
    ASSERT_TRUE(input.ok()) << "real input needs XTest on the test's X server";
}

// The right click in auto mode ends auto reading and does nothing else: no read-on, no trigger.
// A second right click, in normal reading, fires the r.click trigger.
TEST(Input, ARightClickInAutoModeOnlyEndsAuto) {
    InputSession session(L"keyTrigger r.click clearRGB 9 9 9\nwait\nwait\nwait\n");
    session.main().ReadScript(-1);
    ASSERT_EQ(session.main().getReadLineNo(), 2);
    session.engine.vars().textProgressMode = 1;

    session.input.click(3);
    ASSERT_TRUE(session.pumpUntilLogged("(Services::UpdateMouse) TEXT AUTO/SKIP CLEARED. \n", 0));
    EXPECT_EQ(session.engine.vars().textProgressMode, 0);
    EXPECT_EQ(session.main().getReadLineNo(), 2) << "the click did not read on";
    EXPECT_EQ(session.logged("trigger:'"), 0) << "nor fire the right-click trigger";

    session.input.click(3);
    ASSERT_TRUE(session.pumpUntilLogged("trigger:'clearRGB 9 9 9' exists. trigger-line:1 execute. \n", 0));
    EXPECT_EQ(session.logged("UpdateMouse::TRIGGER READSCRIPT:-1"), 0);
}

// SFML reports a wheel notch twice; the engine steps once per notch. Without the backlog a notch
// down reads on like a click; a notch up fires the wheel.up trigger.
TEST(Input, OneWheelNotchIsOneStep) {
    InputSession session(L"keyTrigger wheel.up clearRGB 1 2 3\nwait\nwait\nwait\nwait\n");
    session.main().ReadScript(-1);
    ASSERT_EQ(session.main().getReadLineNo(), 2);

    session.input.wheel(false);
    ASSERT_TRUE(session.pumpUntilLogged("\nINPUT MOUSE HWEEL::DOWN \n", 0));
    // A second handled event of the same notch would come in the same update or the next ones.
    for (int i = 0; i < 5; ++i)
        crv::UpdateEngine(true, true);
    EXPECT_EQ(session.logged("\nINPUT MOUSE HWEEL::DOWN \n"), 1);
    EXPECT_EQ(session.main().getReadLineNo(), 3) << "one line read on per notch";

    session.input.wheel(true);
    ASSERT_TRUE(session.pumpUntilLogged("trigger:'clearRGB 1 2 3' exists. trigger-line:1 execute. \n", 0));
    for (int i = 0; i < 5; ++i)
        crv::UpdateEngine(true, true);
    EXPECT_EQ(session.logged("\nINPUT MOUSE HWEEL::UP \n"), 1);
    EXPECT_EQ(session.engine.vars().clearColour.get(), sf::Color(1, 2, 3));
}

// While a message box waits no trigger fires; once it has gone the same key runs its line.
TEST(Input, NoTriggerFiresWhileAMessageBoxWaits) {
    InputSession session(L"keyTrigger ctrl clearRGB 200 0 0\nwait\n");
    session.main().ReadScript(-1);
    session.main().setParserState(crv::WAIT_MSGBOXSEL);

    session.input.key("Control_L");
    session.input.click(3); // logged by the handler: everything before it has been handled
    ASSERT_TRUE(session.pumpUntilLogged("\nINPUT MOUSE CLICK::RIGHT \n", 0));
    EXPECT_EQ(session.logged("trigger:'"), 0);
    EXPECT_EQ(session.logged("WARNING. TRIGGER NOT FOUND"), 0) << "not even looked up";
    EXPECT_EQ(session.engine.vars().clearColour.get(), sf::Color(0, 0, 0));

    session.main().setParserState(crv::PARSE_FIN);
    session.input.key("Control_L");
    ASSERT_TRUE(session.pumpUntilLogged("trigger:'clearRGB 200 0 0' exists. trigger-line:1 execute. \n", 0));
    ASSERT_TRUE(crvtest::pumpUntil(
        frame, [&] { return session.engine.vars().clearColour.get() == sf::Color(200, 0, 0); }));
}

// Return reads on like Space; a key nobody bound is only logged.
TEST(Input, ReturnReadsOnAndAnUnboundKeyIsOnlyLogged) {
    InputSession session(L"wait\nwait\nwait\n");
    session.main().ReadScript(-1);
    ASSERT_EQ(session.main().getReadLineNo(), 1);
    session.input.key("Return");
    ASSERT_TRUE(session.pumpUntilLogged("\nINPUT KEYBOARD::ENTER \n", 0));
    ASSERT_TRUE(session.pumpUntilLogged("UpdateKeyboard::TRIGGER READSCRIPT:-1 \n", 0));
    EXPECT_EQ(session.main().getReadLineNo(), 2);
    session.input.key("a");
    ASSERT_TRUE(session.pumpUntilLogged("WARNING. TRIGGER NOT FOUND. key:0, type:keyboard \n", 0));
    EXPECT_EQ(session.main().getReadLineNo(), 2);
}

// ---------------------------------------------------------------------------------------------
// Text flow and the backlog under real input. The steady clock is pinned: each frame moves it on by
// 20 ms, so the frame pacing lets every frame draw and the flow's times are exact.

void withFont(crvtest::ScratchDir& dir) {
    std::filesystem::create_directories(dir.path() / "Fonts");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.path() / "Fonts/sans.ttf");
}

crv::NTextbox& textbox(const std::wstring& name) {
    return dynamic_cast<crv::NTextbox&>(*crv::getEntityWithName(name, false));
}

// Space within the first 200 ms of a flow is swallowed; after them it shows the whole text at once;
// once the text is complete, Space reads on.
TEST(Input, SpaceIsSwallowedEarlyInAFlowThenShowsTheWholeTextThenReadsOn) {
    const std::wstring text = L"A line long enough to flow for more than a second.";
    InputSession session(L"textbox msg 10 10 1 600 200 sans.ttf 20\nuseTextbox msg\ntextSpeed 20\n"
                         L"textAutoWait on\n\"" +
                             text + L"\n~clearRGB 0 0 99\n",
                         withFont);
    crv::pinSteadyClock(crv::SteadyClock::now());
    session.main().ReadScript(-1);
    ASSERT_EQ(session.main().getReadLineNo(), 5);
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return session.logged("FLOW TIMER RESET") == 1; }));
    crv::NTextbox& box = textbox(L"msg");

    crv::advanceSteadyClock(std::chrono::milliseconds(150));
    session.input.key("space");
    ASSERT_TRUE(session.pumpUntilLogged("\nINPUT KEYBOARD::SPACE \n", 0));
    EXPECT_TRUE(box.isFlowing()) << "swallowed: the flow goes on";
    EXPECT_EQ(session.logged("TEXT CUR FLOWING"), 0);
    EXPECT_EQ(session.logged("READSCRIPT"), 0);

    crv::advanceSteadyClock(std::chrono::milliseconds(100));
    session.input.key("space");
    ASSERT_TRUE(session.pumpUntilLogged(
        "TEXT CUR FLOWING: TRIGGER DISPLAY ENTIRE TEXT. passedTime:250.000000ms \n", 0));
    EXPECT_FALSE(box.isFlowing());
    frame();
    EXPECT_EQ(box.lettersShown(), static_cast<int>(text.size())) << "the whole text at once";
    EXPECT_EQ(session.logged("READSCRIPT"), 0);
    EXPECT_EQ(session.main().getReadLineNo(), 5);

    session.input.key("space");
    ASSERT_TRUE(session.pumpUntilLogged("UpdateKeyboard::TRIGGER READSCRIPT:-1 \n", 0));
    ASSERT_TRUE(crvtest::pumpUntil(
        frame, [&] { return session.engine.vars().clearColour.get() == sf::Color(0, 0, 99); }));
}

// A box that is never drawn (here the backlog's own box, hidden, made current by the script) still
// lets the reader on: its flow counts from the push, so a later key cuts it short and the next reads on.
TEST(Input, AFlowThatIsNeverDrawnDoesNotSwallowEveryKey) {
    InputSession session(L"textbox log 10 10 1 600 200 sans.ttf 20\nbacklogConfig log\nuseTextbox log\n"
                         L"textAutoWait on\n\"Nobody sees this line\n~clearRGB 0 0 99\n",
                         withFont);
    crv::pinSteadyClock(crv::SteadyClock::now());
    session.main().ReadScript(-1);
    ASSERT_EQ(session.main().getReadLineNo(), 5);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(session.logged("FLOW TIMER RESET"), 0) << "the hidden box never draws its flow";

    crv::advanceSteadyClock(std::chrono::milliseconds(200));
    session.input.key("Return");
    ASSERT_TRUE(session.pumpUntilLogged("TEXT CUR FLOWING: TRIGGER DISPLAY ENTIRE TEXT.", 0));
    session.input.key("Return");
    ASSERT_TRUE(session.pumpUntilLogged("UpdateKeyboard::TRIGGER READSCRIPT:-1 \n", 0));
    ASSERT_TRUE(crvtest::pumpUntil(
        frame, [&] { return session.engine.vars().clearColour.get() == sf::Color(0, 0, 99); }));
}

// With the backlog shown, each wheel notch scrolls it one display line and never reads on; a notch
// down at the newest line closes it, and the next one reads on again. The demo's way in: a wheel.up
// trigger that fades the backlog in.
TEST(Input, TheWheelOpensAndScrollsTheBacklog) {
    InputSession session(L"keyTrigger wheel.up fadein backlog\n"
                         L"textbox msg 10 300 1 600 100 sans.ttf 20\n"
                         L"textbox log 10 10 2 600 80 sans.ttf 20\n"
                         L"backlogConfig log\nuseTextbox msg\ntextSpeed 0\ntextAutoWait on\n"
                         L"\"one\n\"two\n\"three\n~clearRGB 0 0 99\n",
                         withFont);
    crv::pinSteadyClock(crv::SteadyClock::now());
    for (int line = 8; line <= 10; ++line) {
        session.main().ReadScript(-1);
        ASSERT_EQ(session.main().getReadLineNo(), line);
    }
    frame();
    auto& backlog = *crv::Services::Entities()->pBacklog;
    const int newest = std::prev(backlog.entries.end())->second.totalLines;
    auto& vars = session.engine.vars();

    session.input.wheel(true);
    ASSERT_TRUE(session.pumpUntilLogged("display backlog \n", 0));
    EXPECT_TRUE(vars.backlogDisplayed.get());
    EXPECT_EQ(backlog.currentTextLine(), newest);
    frame();
    EXPECT_TRUE(textbox(L"log").getCurrentTextState().visible) << "the draw pass shows the backlog's box";
    EXPECT_NE(textbox(L"log").getCurrentTextState().getString().find(L"three"), sf::String::InvalidPos);

    const struct {
        bool up;
        int line;
    } notches[] = {{true, newest - 1}, {true, newest - 2}, {false, newest - 1}, {false, newest}};
    int wheels = 1;
    for (const auto& notch : notches) {
        session.input.wheel(notch.up);
        ++wheels;
        ASSERT_TRUE(crvtest::pumpUntil(frame,
                                       [&] {
                                           return session.logged("INPUT MOUSE HWEEL::") == wheels &&
                                                  backlog.currentTextLine() == notch.line;
                                       }))
            << "notch " << wheels << " stops at line " << backlog.currentTextLine();
        EXPECT_TRUE(vars.backlogDisplayed.get());
    }
    EXPECT_EQ(session.logged("READSCRIPT"), 0) << "no notch read on";

    session.input.wheel(false);
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return !vars.backlogDisplayed.get(); }));
    frame();
    EXPECT_FALSE(textbox(L"log").getCurrentTextState().visible);
    EXPECT_EQ(session.main().getReadLineNo(), 10) << "closing the backlog does not read on";

    session.input.wheel(false);
    ASSERT_TRUE(session.pumpUntilLogged("UpdateMouse::TRIGGER READSCRIPT:-1 \n", 0));
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return vars.clearColour.get() == sf::Color(0, 0, 99); }));
}

// The backlog opened and closed over a button choice: the choice still waits for a button, and no
// line behind it runs.
TEST(Input, TheBacklogOpenedAndClosedLeavesAButtonChoiceWaiting) {
    InputSession session(L"keyTrigger wheel.up fadein backlog\n"
                         L"textbox msg 10 300 1 600 100 sans.ttf 20\n"
                         L"textbox log 10 10 2 600 80 sans.ttf 20\n"
                         L"backlogConfig log\nuseTextbox msg\ntextSpeed 0\n"
                         L"\"Where shall we go?\n~wait buttonSelect\nclearRGB 0 0 99\n",
                         withFont);
    crv::pinSteadyClock(crv::SteadyClock::now());
    session.main().ReadScript(-1);
    ASSERT_EQ(session.main().getParserState(), crv::WAIT_BTNSEL);
    ASSERT_EQ(session.main().getReadLineNo(), 8);
    frame();
    auto& vars = session.engine.vars();

    session.input.wheel(true);
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return vars.backlogDisplayed.get(); }));
    session.input.wheel(false);
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return !vars.backlogDisplayed.get(); }));
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(session.main().getParserState(), crv::WAIT_BTNSEL);
    EXPECT_EQ(session.main().getReadLineNo(), 8);
    EXPECT_EQ(vars.clearColour.get(), sf::Color(0, 0, 0)) << "the line after the choice did not run";
}

// With the backlog shown, Space and Return do what a click does there: they finish a flowing text
// behind it and never read on.
TEST(Input, KeysDoNotReadOnBehindTheBacklog) {
    InputSession session(L"keyTrigger wheel.up fadein backlog\n"
                         L"textbox msg 10 300 1 600 100 sans.ttf 20\n"
                         L"textbox log 10 10 2 600 80 sans.ttf 20\n"
                         L"backlogConfig log\nuseTextbox msg\ntextSpeed 0\ntextAutoWait on\n"
                         L"\"one\n\"two\n~clearRGB 0 0 99\n",
                         withFont);
    crv::pinSteadyClock(crv::SteadyClock::now());
    session.main().ReadScript(-1);
    ASSERT_EQ(session.main().getReadLineNo(), 8);
    frame();
    auto& vars = session.engine.vars();
    session.input.wheel(true);
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return vars.backlogDisplayed.get(); }));

    for (const char* key : {"space", "Return"}) {
        SCOPED_TRACE(key);
        session.input.key(key);
        session.input.click(3); // logged by the handler: the key before it has been handled
        ASSERT_TRUE(crvtest::pumpUntil(frame, [&] {
            return session.logged("\nINPUT MOUSE CLICK::RIGHT \n") == (std::string(key) == "space" ? 1 : 2);
        }));
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_TRUE(vars.backlogDisplayed.get());
        EXPECT_EQ(session.main().getReadLineNo(), 8);
    }
    EXPECT_EQ(session.logged("READSCRIPT"), 0);

    // Closed, the same key reads on again.
    session.input.wheel(false);
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return !vars.backlogDisplayed.get(); }));
    session.input.key("space");
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return session.main().getReadLineNo() == 9; }));
}

// A button of the button list as the pointer pass sees it: a 100 x 50 area and a record of what
// was asked of it.
class ProbeButton : public crv::NEntity, public crv::PointerTarget {
public:
    ProbeButton(std::uint8_t kind, std::wstring buttonName, std::uint8_t trigger, bool system = false)
        : NEntity(kind, std::move(buttonName), 5), m_trigger(trigger), m_system(system) {
        m_sprite.setTextureRect(sf::IntRect(0, 0, 100, 50));
    }
    void Draw(int) override {}
    crv::sSprite* getCurrentSprite() override { return &m_sprite; }
    void setImageState(int state) override { imageState = state; }
    bool onLeftClick() override {
        ++leftClicks;
        return true;
    }
    bool onRightClick() override {
        ++rightClicks;
        return m_trigger == 1;
    }
    std::uint8_t clickTriggerType() const override { return m_trigger; }
    bool isSystemButton() const override { return m_system; }
    void dragTo() override { ++drags; }
    std::wstring getSrcScriptName() override { return script; }

    int imageState = -1;
    int leftClicks = 0;
    int rightClicks = 0;
    int drags = 0;
    std::wstring script = L"main.txt";

private:
    crv::sSprite m_sprite;
    std::uint8_t m_trigger;
    bool m_system;
};

std::shared_ptr<ProbeButton> addButton(std::uint8_t kind, const std::wstring& name, float x, float y,
                                       std::uint8_t trigger = 7, bool system = false) {
    auto button = std::make_shared<ProbeButton>(kind, name, trigger, system);
    button->getCurrentSprite()->setPosition(x, y);
    crv::InsNovelEntity(button, 5, name);
    crv::Services::Entities()->buttons.push_back(button);
    return button;
}

// Hovering marks the button under the pointer as touched and the others as untouched; a left
// click on a button releases a button-selection wait and runs its action in the same event.
TEST(Input, ThePointerPassHoversAndAClickReleasesAButtonSelection) {
    InputSession session(L"wait buttonSelect\nclearRGB 0 90 0\nwait\n");
    session.main().ReadScript(-1);
    ASSERT_EQ(session.main().getParserState(), crv::WAIT_BTNSEL);
    auto yes = addButton(crv::NTYPE_BUTTON, L"yes", 10, 10);
    auto no = addButton(crv::NTYPE_BUTTON, L"no", 200, 10);

    session.input.moveTo(50, 30);
    crv::UpdateEngine(true, true);
    EXPECT_EQ(yes->imageState, 1);
    EXPECT_EQ(no->imageState, 0);

    session.input.click(1);
    ASSERT_TRUE(session.pumpUntilLogged("button click. name:yes \n", 0));
    EXPECT_EQ(session.logged("BUTTON CLICK: RELEASING WAIT_BTNSEL \n"), 1);
    EXPECT_EQ(yes->leftClicks, 1);
    EXPECT_EQ(session.logged("UpdateMouse::TRIGGER READSCRIPT:-1"), 0) << "a handled click does not read on";
    // The released script reads on in a frame that the pacing lets through: frames on a clock that
    // moves, however fast the updates run.
    ASSERT_TRUE(crvtest::pumpUntil(
        frame, [&] { return session.engine.vars().clearColour.get() == sf::Color(0, 90, 0); }));
}

// The click cases of the pass, called directly with the pointer over the first button.
TEST(Input, WhichButtonsAnswerAClick) {
    struct Case {
        const char* what;
        std::int8_t parserState;
        std::uint8_t kind;
        std::uint8_t trigger;
        bool system;
        const wchar_t* key;
        bool handled;
        std::int8_t stateAfter;
        int left, right;
    };
    const Case cases[] = {
        {"a system button leaves the selection waiting", crv::WAIT_BTNSEL, crv::NTYPE_SYSBUTTON, 7, true,
         L"left.click", true, crv::WAIT_BTNSEL, 1, 0},
        {"a right click runs the right action, the wait stays", crv::WAIT_BTNSEL, crv::NTYPE_BUTTON, 1, false,
         L"right.click", true, crv::WAIT_BTNSEL, 0, 1},
        {"a message box lets only its answer buttons react", crv::WAIT_MSGBOXSEL, crv::NTYPE_BUTTON, 7, false,
         L"left.click", false, crv::WAIT_MSGBOXSEL, 0, 0},
        {"an answer button releases the message-box wait", crv::WAIT_MSGBOXSEL, crv::NTYPE_BUTTON, 5, false,
         L"left.click", true, crv::PARSE_CONT, 1, 0},
    };
    InputSession session(L"wait\n");
    session.input.moveTo(20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        crv::Services::Entities()->buttons.clear();
        crv::Services::Entities()->m_nameReferences.clear();
        auto button = addButton(c.kind, L"b", 0, 0, c.trigger, c.system);
        session.main().setParserState(c.parserState);
        EXPECT_EQ(crv::PointerPass(crv::PointerMode::Click, c.key), c.handled);
        EXPECT_EQ(session.main().getParserState(), c.stateAfter);
        EXPECT_EQ(button->leftClicks, c.left);
        EXPECT_EQ(button->rightClicks, c.right);
        EXPECT_EQ(button->imageState, c.handled ? 2 : -1);
    }
}

// While the last alive-region script is the current one, only its own buttons react.
TEST(Input, TheAliveRegionLimitsButtonsToItsScript) {
    InputSession session(L"wait\n");
    session.input.moveTo(20, 20);
    auto other = addButton(crv::NTYPE_BUTTON, L"other", 0, 0);
    other->script = L"menu.txt";
    session.engine.vars().aliveRegionScripts = {L"gone.txt", L"main.txt"};
    EXPECT_FALSE(crv::PointerPass(crv::PointerMode::Click, L"left.click"));
    EXPECT_EQ(other->leftClicks, 0);
    EXPECT_EQ(session.engine.vars().aliveRegionScripts, std::vector<std::wstring>{L"main.txt"})
        << "a script that no longer runs leaves the list";
    other->script = L"main.txt";
    EXPECT_TRUE(crv::PointerPass(crv::PointerMode::Click, L"left.click"));
    EXPECT_EQ(other->leftClicks, 1);
}

// A click on a trackbar starts a drag, pointer moves drag the knob, any release ends it.
TEST(Input, ATrackbarIsDraggedFromClickToRelease) {
    InputSession session(L"wait\n");
    auto knob = addButton(crv::NTYPE_TRACKBAR, L"knob", 0, 0);
    session.input.moveTo(20, 20);
    session.input.button(1, true);
    ASSERT_TRUE(session.pumpUntilLogged("clicked trackbar \n", 0));
    session.input.moveTo(60, 20);
    ASSERT_TRUE(crvtest::pumpUntil(frame, [&] { return knob->drags > 0; }));
    session.input.button(1, false);
    ASSERT_TRUE(session.pumpUntilLogged("released trackbar \n", 0));
    const int drags = knob->drags;
    session.input.moveTo(90, 20);
    session.input.click(3);
    ASSERT_TRUE(session.pumpUntilLogged("\nINPUT MOUSE CLICK::RIGHT \n", 0));
    EXPECT_EQ(knob->drags, drags) << "no drag after the release";
}

// A confirmed slot question calls the slot button back: overwrite and load with a left click,
// deletion with the right click of a save button or the left click of a delete button.
TEST(Input, AConfirmedSlotQuestionCallsItsButtonBack) {
    struct Case {
        const wchar_t* kind;
        std::uint8_t trigger;
        const char* logLine;
        int left, right;
        int renderMode;
    };
    const Case cases[] = {
        {L"Msg_saveOverwrite", 1, "\nOVERWRITE SAVE DATA\n", 1, 0, 2},
        {L"Msg_saveDelete", 1, "\nDELETE SAVE DATA\n", 0, 1, 0},
        {L"Msg_saveDelete", 3, "\nDELETE SAVE DATA\n", 1, 0, 0},
        {L"Msg_loadConfirm", 2, "\nLOAD DATA\n", 1, 0, 0},
    };
    InputSession session(L"wait\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(crv::toNarrow(c.kind));
        crv::Services::Entities()->buttons.clear();
        crv::Services::Entities()->m_nameReferences.clear();
        auto button = addButton(crv::NTYPE_BUTTON, L"slot", 300, 300, c.trigger);
        auto& vars = session.engine.vars();
        const int before = session.logged(c.logLine);
        vars.currentMsgbox = c.kind;
        vars.variables[c.kind] = L"0";
        vars.variables[L"msg_triggerBtnName"] = L"slot";
        crv::UpdateEngine(false, false);
        EXPECT_EQ(button->leftClicks + button->rightClicks, 0) << "no answer yet";
        vars.variables[c.kind] = L"1";
        crv::UpdateEngine(false, false);
        EXPECT_EQ(button->leftClicks, c.left);
        EXPECT_EQ(button->rightClicks, c.right);
        EXPECT_EQ(vars.renderMode, c.renderMode);
        EXPECT_EQ(session.logged(c.logLine), before + 1);
        vars.renderMode = 0;
        vars.currentMsgbox.clear();
    }
}

// Only a chosen image is consumed by its report; a chosen background or text box is reported on
// every call (nothing in the engine chooses them yet, so the choice is set here).
TEST(EditorChoice, ABackgroundOrTextBoxIsReportedOnEveryCall) {
    crvtest::EngineSession engine;
    const std::pair<const wchar_t*, std::uint8_t> choices[] = {{L"room", crv::NTYPE_BG},
                                                               {L"box", crv::NTYPE_TEXTBOX}};
    for (const auto& [name, type] : choices) {
        engine.vars().chosenEntity = {true, name, type};
        for (int call = 0; call < 2; ++call) {
            CrvEngineInfo info{};
            CrvChosenEntity chosen{};
            wchar_t buffer[16] = {};
            int state = -1;
            getDLLInformation(&info, &state, buffer, &chosen, true);
            EXPECT_EQ(chosen.chosen, 1);
            EXPECT_EQ(chosen.nType, type);
            EXPECT_STREQ(buffer, name);
        }
    }
}

} // namespace
