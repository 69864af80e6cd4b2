// Save slots: what a slot file holds, a save-change-load round trip (pixels, variables, parsers),
// slots that cannot be loaded, deleting, and a save interrupted by a kill.
#include "audio/AudioTestKit.hpp"
#include "persistence/SaveSlot.hpp"
#include "script/ScriptTestKit.hpp"
#include "support/OwnProcess.hpp"

#include "audio/Audio.hpp"
#include "base/AtomicFile.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Tween.hpp"
#include "text/Textbox.hpp"
#include "ui/Button.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

using crvtest::runLine;

// Four pure colours, one per test image, so that a single sampled pixel shows which image is drawn
// at that point. Any two of them differ by 255 in at least one channel.
const sf::Color kBlue(0, 0, 255), kGreen(0, 255, 0), kRed(255, 0, 0), kYellow(255, 255, 0);

// The main script and the menu it calls; the menu waits for a button choice on its line 6.
const char* const kMain = "bg back.png\n"
                          "cg hero hero.png 100 50 5\n"
                          "textbox msg 10 180 9 300 50 sans.ttf 16\n"
                          "useTextbox msg\n"
                          "textColour 255 0 0\n"
                          "var score = 7\n"
                          "keyTrigger ctrl var pressed = 1\n"
                          "bgm theme.wav repeat\n"
                          "script menu.txt\n"
                          "\"after menu\n";
// The menu's sixth line, wait buttonSelect, stops reading with menu.txt called on top of main.txt.
// That two-parser state is what the round-trip test saves. script_fin is reached only after a
// choice.
const char* const kMenu = "cg panel panel.png 200 20 6\n"
                          "button load1 panel.png 250 100 6 loadslot 1\n"
                          "button next hero.png none panel.png 250 150 6 jump end\n"
                          "btnText next sans.ttf 12 \"Next page\n"
                          "onBtnTouch next var touched = 1\n"
                          "wait buttonSelect\n"
                          "script_fin\n";

// Writes a one-colour image under the scratch folder's Images directory. The lambda ignores the
// pixel coordinates, so every pixel gets the given colour. Because the name is relative to Images,
// a caller can reach SaveData with "../".
void solid(crvtest::EngineSession& engine, const std::string& file, unsigned w, unsigned h,
           sf::Color colour) {
    engine.writeImage("Images/" + file, w, h, [colour](unsigned, unsigned) { return colour; });
}

// A playing novel in a folder with the scripts, images (the background is not the view's shape), a
// font and a piece of music.
crvtest::EngineOptions novel() {
    // The main script is passed both as wide text and as a file the setup callback writes. The
    // callback also lays out Scripts, Fonts and BGM inside the scratch folder.
    crvtest::EngineOptions options =
        crvtest::scriptOptions(crv::toWide(kMain), true, [](crvtest::ScratchDir& dir) {
            dir.write("Scripts/main.txt", kMain);
            dir.write("Scripts/menu.txt", kMenu);
            std::filesystem::create_directories(dir.path() / "Fonts");
            // The font is copied from the system's DejaVu install, so these tests need that file
            // at this exact path on the machine running them.
            std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       dir.path() / "Fonts/sans.ttf");
            std::filesystem::create_directories(dir.path() / "BGM");
            // Writes the theme.wav file that kMain's bgm line plays with repeat, so the slot has
            // music state to save and rebuild.
            audiokit::writeTone((dir.path() / "BGM/theme.wav").string(), 200, 0.5);
        });
    // The view is 320 by 240 while back.png is 32 by 16, a 2:1 shape against 4:3. The round-trip
    // test relies on this to check that the background still covers the far corner (315, 170)
    // after a load.
    options.width = 320;
    options.height = 240;
    options.readOnStart = false; // the tests draw their images before the first line runs
    return options;
}

// Every test that draws calls this before any script line runs. other.png is used only as the
// replacement background in the round-trip test, where its yellow marks the scene the load must
// undo.
void drawImages(crvtest::EngineSession& engine) {
    solid(engine, "back.png", 32, 16, kBlue);
    solid(engine, "hero.png", 20, 20, kGreen);
    solid(engine, "panel.png", 10, 10, kRed);
    solid(engine, "other.png", 8, 8, kYellow);
}

// The result is empty both when no entity has the name and when the entity is of another type, so
// ASSERT_TRUE on it checks both.
template <typename T> std::shared_ptr<T> entity(const std::wstring& name) {
    return std::dynamic_pointer_cast<T>(crv::getEntityWithName(name, false));
}

// ---------------------------------------------------------------------------------------------

TEST(SaveSlot, SaveChangeLoadRestoresPixelsVariablesAndBothParsers) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    // ReadScript(-1) runs main.txt from its start until the menu's wait stops reading. The stack
    // then holds main.txt with menu.txt above it.
    engine.mainParser().ReadScript(-1);
    crv::NParser& stack = *crv::Services::NParser();
    ASSERT_EQ(stack.getParserCount(), 2) << "the menu waits on top of the main script";
    // The slot path has no extension. The saved file is the same path plus ".xml" and its
    // screenshot the same path plus ".png", as later tests read them.
    const std::string slot = crv::saveSlotPath(1);
    EXPECT_EQ(slot, "SaveData/saveslot1");
    // The save is taken while the menu waits. The line numbers each parser holds now are the ones
    // the load must return to.
    ASSERT_TRUE(crv::saveSaveData(slot));

    // Another scene: everything cleared, a yellow background, other values, the menu gone.
    runLine(L"clear");
    // These steps change every part the slot covers: entities through clear and bg, variables, the
    // parser stack, the main parser's line and the key triggers. Each check after the load can
    // then only pass if the slot restored that part.
    runLine(L"bg other.png");
    runLine(L"var score = 1");
    runLine(L"var extra = 5");
    stack.popParser();
    engine.mainParser().GotoLine(1);
    engine.vars().keyTriggers.clear();
    // One frame is drawn without reading. (110, 60) lies inside the hero's 20 by 20 image at 100,
    // 50, so yellow there shows the hero is gone and the new background fills its place.
    crvtest::pacedUpdate(false);
    ASSERT_EQ(engine.frame().getPixel(110, 60), kYellow);

    ASSERT_TRUE(crv::loadSaveData(slot));
    ASSERT_EQ(stack.getParserCount(), 2);
    EXPECT_EQ(stack.getMainParser()->getScriptName(), L"main.txt");
    EXPECT_EQ(stack.getMainParser()->getReadLineNo(), 9);
    EXPECT_EQ(stack.getCurParser()->getScriptName(), L"menu.txt");
    EXPECT_EQ(stack.getCurParser()->getScriptType(), crv::SCRIPT_CALLED);
    EXPECT_EQ(stack.getCurParser()->getReadLineNo(), 6);
    EXPECT_EQ(engine.vars().variables[L"score"], L"7");
    // The load writes the slot's variables into the existing table rather than replacing the
    // table, so extra, set after the save, is kept.
    EXPECT_EQ(engine.vars().variables[L"extra"], L"5") << "a variable the slot does not mention stays";
    ASSERT_TRUE(crv::triggerInForce(engine.vars().keyTriggers, 37));
    // The key trigger comes back carrying the exact action text kMain's keyTrigger line gave it.
    EXPECT_EQ(crv::triggerInForce(engine.vars().keyTriggers, 37)->trigger_function, L"var pressed = 1");
    EXPECT_EQ(engine.vars().currentTextbox.get(), L"msg");
    ASSERT_TRUE(entity<crv::NTextbox>(L"msg"));
    EXPECT_EQ(entity<crv::NTextbox>(L"msg")->getCurrentTextState().getFillColor(), kRed);
    auto music = entity<crv::NMusic>(L"sysBGM");
    ASSERT_TRUE(music);
    EXPECT_EQ(*music->getCurActiveState().fileName, L"theme.wav");
    EXPECT_TRUE(music->getCurActiveState().repeat) << "rebuilt with the repeat word";
    // The loop flag of the music stream is checked only when a stream was created, so the test
    // still runs where none is.
    if (music->m_pMusic) {
        EXPECT_TRUE(music->m_pMusic->getLoop());
    }

    auto load = entity<crv::NButton>(L"load1");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->triggerType, crv::TRIGGER_LOAD);
    EXPECT_EQ(load->slotNumber, 1);
    EXPECT_EQ(load->srcScriptName, L"menu.txt");
    auto next = entity<crv::NButton>(L"next");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->triggerType, crv::TRIGGER_LINE);
    // The empty touched image is stored as the word none, the same word the script line used, so
    // the three-element array compares equal.
    EXPECT_EQ(next->state().imageFiles, (std::array<std::wstring, 3>{L"hero.png", L"none", L"panel.png"}));
    ASSERT_TRUE(next->state().exec_line && next->state().exec_line_touch && next->state().caption);
    EXPECT_EQ(*next->state().exec_line, L"jump end");
    EXPECT_EQ(*next->state().exec_line_touch, L"var touched = 1");
    EXPECT_EQ(next->state().captionText, L"Next page");
    // Two buttons after the load show that the slot's buttons replaced the earlier ones and none
    // were added twice.
    EXPECT_EQ(crv::Services::Entities()->buttons.size(), 2u);

    crvtest::pacedUpdate(false);
    const sf::Image frame = engine.frame();
    // Each sample point lies inside one image: (205, 25) in the panel at 200, 20 and (255, 105) in
    // load1 at 250, 100. The corners (5, 5) and (315, 170) lie where only the background can be.
    EXPECT_EQ(frame.getPixel(110, 60), kGreen) << "the hero is back";
    EXPECT_EQ(frame.getPixel(205, 25), kRed) << "the menu's panel is back";
    EXPECT_EQ(frame.getPixel(255, 105), kRed) << "and its load button";
    EXPECT_EQ(frame.getPixel(5, 5), kBlue);
    EXPECT_EQ(frame.getPixel(315, 170), kBlue) << "the background still fills the view";

    // Reading goes on where it was: the menu ends, then the main script shows its next line.
    for (int i = 0; i < 20 && stack.getParserCount() > 1; ++i)
        crvtest::pacedUpdate(true);
    // The first loop, capped at 20 so that a menu that never ends fails rather than hangs, runs
    // until the menu has popped. These five further updates let main.txt read on to its quoted
    // dialogue line.
    for (int i = 0; i < 5; ++i)
        crvtest::pacedUpdate(true);
    EXPECT_EQ(stack.getParserCount(), 1);
    EXPECT_EQ(entity<crv::NTextbox>(L"msg")->getCurrentTextState().getString().toWideString(), L"after menu");
}

// The load button's way: asked, answered yes, loaded once. The question ends with the load (the
// loaded scene has a load button of the same name that must not be called back again).
TEST(SaveSlot, AConfirmedLoadButtonLoadsItsSlotOnce) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    engine.mainParser().ReadScript(-1);
    ASSERT_TRUE(crv::saveSaveData(crv::saveSlotPath(1)));
    // Writes a screenshot next to slot 1, reached from Images through "../", as a save made
    // through a button would leave one.
    solid(engine, "../SaveData/saveslot1.png", 4, 4, kBlue);
    // score is changed after the save, so seeing 7 again later proves the load ran.
    runLine(L"var score = 1");

    auto load = entity<crv::NButton>(L"load1");
    ASSERT_TRUE(load);
    // The click opens the confirm message box rather than loading at once. The update that follows
    // lets the box open, which the next check requires.
    load->onLeftClick();
    crvtest::pacedUpdate(false);
    ASSERT_EQ(engine.vars().currentMsgbox, L"Msg_loadConfirm");
    engine.vars().variables[L"Msg_loadConfirm"] = L"1"; // the message box's yes
    // Three frames give the box time to read the answer and close, and the load time to run.
    for (int i = 0; i < 3; ++i)
        crvtest::pacedUpdate(false);
    EXPECT_EQ(engine.vars().variables[L"score"], L"7");
    // Exactly one LOAD COMPLETE: the loaded scene holds its own load1, and the answer must not
    // trigger that button a second time.
    EXPECT_EQ(crvtest::countOf(engine.log(), "LOAD COMPLETE"), 1);
    EXPECT_TRUE(engine.vars().currentMsgbox.empty());
}

// What the file says, checked on its text: the layout older and newer readers share.
TEST(SaveSlot, WritesTheSlotFormat) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    crv::SysVars& vars = engine.vars();
    runLine(L"cg hero hero.png 10 20 3");
    runLine(L"cg spin hero.png 50 60 3");
    runLine(L"var zeta = 1");
    runLine(L"var alpha = 2");
    runLine(L"var mid = 3");
    runLine(L"bgm theme.wav repeat");
    // Tweens are cleared and the colour set to white so that the saved r, g, b and a are 255, not
    // values caught mid-fade.
    for (const wchar_t* name : {L"hero", L"spin"}) {
        ASSERT_TRUE(entity<crv::NSprite>(name));
        entity<crv::NSprite>(name)->clearTweens(); // shown at once, not faded in
        entity<crv::NSprite>(name)->setColor(sf::Color::White);
    }
    auto spin = entity<crv::NSprite>(L"spin");
    // Centring spin's origin makes the slot write centerOrigin="true". Setting x to 50.25 checks
    // that numbers are written in %g form: 50.25 stays 50.25 and 60 is written without a decimal
    // point.
    crv::centerTransformables(spin.get());
    spin->getCurrentSprite()->setRotation(45.f);
    spin->getCurrentSprite()->setPosition(50.25f, 60.f);
    runLine(L"button start hero.png none panel.png 10 20 4 jump menu");
    runLine(L"onBtnTouch start var touched = 1");
    runLine(L"btnText start sans.ttf 12 \"Start game");
    runLine(L"sysButton s3 panel.png 30 40 4 saveslot 3");
    // A message box is open: its script and what it shows are not part of the play-through.
    vars.msgboxScript = L"box.txt";
    crv::Services::NParser()->pushParser(
        std::make_shared<crv::Parser>(L"box.txt", L"cg yes hero.png 0 0 8\n", crv::SCRIPT_MSGBOX));
    runLine(L"cg yes hero.png 0 0 8");

    ASSERT_TRUE(crv::saveSaveData("SaveData/saveslot2"));
    // The save writes to the given path plus ".xml", and the checks match exact pieces of that
    // text.
    const std::string xml = engine.dir().read("SaveData/saveslot2.xml");
    const std::string log = engine.log();

    // Each case pairs a literal piece of XML with whether it must appear. Exact substrings pin
    // attribute order, quoting and tabs as well as the values.
    struct Case {
        const char* what;
        const char* text;
        bool present;
    };
    const Case cases[] = {
        {"declaration, then the first element", "<?xml version=\"1.0\"?>\n<Parsers>\n", true},
        {"a tab per level",
         "\n\t<parser scriptname=\"main.txt\" readlineno=\"0\" script_type=\"1\" parser_state=\"2\" "
         "parsing_scenario=\"false\" />",
         true},
        {"the message box's parser left out", "box.txt", false},
        {"the message box's entity left out", "name=\"yes\"", false},
        {"an origin at (0, 0)",
         "<entity nType=\"2\" name=\"hero\" incamera=\"true\" centerOrigin=\"false\" xPos=\"10\" yPos=\"20\" "
         "rotation=\"0\" scale=\"1\" r=\"255\" g=\"255\" b=\"255\" a=\"255\" imageFileName=\"hero.png\" />",
         true},
        {"a centred origin, %g numbers",
         "name=\"spin\" incamera=\"true\" centerOrigin=\"true\" xPos=\"50.25\" yPos=\"60\" "
         "rotation=\"45\"",
         true},
        {"layers by number", "<layer number=\"3\">", true},
        {"a button running a line, with empty images as none",
         "<entity nType=\"5\" name=\"start\" incamera=\"true\" centerOrigin=\"false\" xPos=\"10\" "
         "yPos=\"20\" "
         "rotation=\"0\" scale=\"1\" r=\"255\" g=\"255\" b=\"255\" a=\"255\" srcScriptName=\"main.txt\" "
         "triggerType=\"7\" untouched_img=\"hero.png\" touched_img=\"none\" clicked_img=\"panel.png\" "
         "exec_line=\"jump menu\" exec_line_touch=\"var touched = 1\" btnText=\"Start game\" "
         "btnTextFont=\"sans.ttf\" btnTextFontSize=\"12\" />",
         true},
        {"a system save button",
         "<entity nType=\"8\" name=\"s3\" incamera=\"true\" centerOrigin=\"false\" xPos=\"30\" yPos=\"40\" "
         "rotation=\"0\" scale=\"1\" r=\"255\" g=\"255\" b=\"255\" a=\"255\" srcScriptName=\"main.txt\" "
         "triggerType=\"1\" untouched_img=\"panel.png\" touched_img=\"panel.png\" clicked_img=\"panel.png\" "
         "slotNumber=\"3\" />",
         true},
        {"music with its repeat",
         "<entity nType=\"12\" name=\"sysBGM\" incamera=\"true\" playFilename=\"theme.wav\" repeat=\"true\" "
         "/>",
         true},
        {"the camera",
         "<SysEntities>\n\t<Camera centerOrigin=\"false\" xPos=\"0\" yPos=\"0\" rotation=\"0\" scale=\"1\" "
         "/>",
         true},
        {"bindings",
         "<EntityRelated curBacklogUseTextareaName=\"\" curUseTextareaName=\"\" textAutoWait=\"false\" />",
         true},
        {"variables in name order",
         "<var var_name=\"alpha\" var_val=\"2\" />\n\t\t<var var_name=\"mid\" var_val=\"3\" />\n\t\t<var "
         "var_name=\"zeta\" var_val=\"1\" />",
         true},
    };
    // On a mismatch the case's name is printed with the whole XML, so the difference can be found.
    for (const Case& c : cases)
        EXPECT_EQ(xml.find(c.text) != std::string::npos, c.present) << c.what << "\n" << xml;

    // The four top-level elements must appear in this order, each found at a later position than
    // the one before.
    std::size_t last = 0;
    for (const char* element : {"\n<Parsers>", "\n<Entities>", "\n<SysEntities>", "\n<SysVars>"}) {
        const std::size_t at = xml.find(element);
        ASSERT_NE(at, std::string::npos) << element;
        EXPECT_GT(at, last) << element << " in its place";
        last = at;
    }
    // The log lines are matched with their trailing space and newline exactly as the save writes
    // them.
    EXPECT_NE(log.find("SKIPPING ENTITIY SAVE. name:yes \n"), std::string::npos);
    EXPECT_NE(
        log.find(
            "(Services::saveSaveData) PUSHED PARSER. scriptname:main.txt, readlineno:0, parser_state:2 \n"),
        std::string::npos);
    EXPECT_NE(log.find("\nSAVE STARTED \n"), std::string::npos);
    EXPECT_NE(log.find("SAVE COMPLETE \n\n"), std::string::npos);
}

TEST(SaveSlot, TextBoxesKeepTheirLookAndPlace) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    // A second textbox is bound as the backlog so that both bindings, backlog and current, have a
    // value for the slot to restore.
    runLine(L"textbox log 0 0 9 300 200 sans.ttf 12");
    runLine(L"backlogConfig log");
    runLine(L"textbox msg 10 180 9 300 50 sans.ttf 16");
    runLine(L"useTextbox msg");
    runLine(L"textColour 0 255 0");
    runLine(L"textShadow 1 0 0 255");
    runLine(L"textItalic true");
    runLine(L"textboxSkin panel.png 5 175");
    runLine(L"\"Hello there");
    auto box = entity<crv::NTextbox>(L"msg");
    // The fractional x also checks that the position is written and read back without being
    // rounded to an integer.
    box->getCurrentTextState().setPosition(10.5f, 180.f); // a move tween leaves fractions
    ASSERT_TRUE(crv::saveSaveData("SaveData/saveslot3"));
    // The fill colour is stored as three numbers separated by spaces.
    EXPECT_NE(engine.dir().read("SaveData/saveslot3.xml").find("textColour=\"0 255 0\""), std::string::npos);

    // clear removes both textboxes, so the load must rebuild msg from the slot alone.
    runLine(L"clear");
    ASSERT_TRUE(crv::loadSaveData("SaveData/saveslot3"));
    box = entity<crv::NTextbox>(L"msg");
    ASSERT_TRUE(box) << "a fractional position still rebuilds the box";
    const crv::sTextbox& state = box->getCurrentTextState();
    EXPECT_EQ(state.getPosition(), sf::Vector2f(10.5f, 180.f));
    EXPECT_EQ(state.getFillColor(), kGreen);
    // The textShadow line gave 0 0 255, which is kBlue.
    EXPECT_EQ(state.shadowColour, kBlue);
    EXPECT_EQ(state.getCharacterSize(), 16u);
    // textItalic true leaves the style exactly Italic, with no other style bits set.
    EXPECT_EQ(state.getStyle(), sf::Text::Italic);
    EXPECT_EQ(state.getString().toWideString(), L"Hello there");
    ASSERT_TRUE(state.skin && state.skin->m_pTexture);
    EXPECT_EQ(state.skin->getPosition(), sf::Vector2f(5.f, 175.f));
    EXPECT_EQ(engine.vars().backlogTextbox.get(), L"log");
    EXPECT_EQ(engine.vars().currentTextbox.get(), L"msg");
}

// Every kind of button comes back from a slot with its action: slot, delete, window-mode and answer
// buttons as much as those that run a line. A slot written before delete, window-mode and answer
// buttons kept theirs still loads, the buttons without an action.
TEST(SaveSlot, EveryButtonKeepsItsActionAcrossALoad) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    // written is an attribute the slot must contain for this button. kept checks that the loaded
    // button's matching field has the same value.
    struct Case {
        const wchar_t* line;
        const wchar_t* name;
        std::uint8_t trigger;
        const char* written; // what the slot says of the action
        std::function<bool(crv::NButton&)> kept;
    };
    // Each button sits at its own x. Two of them carry noCamera, so the camera flag is checked
    // across the load as well.
    const Case cases[] = {
        {L"button s2 panel.png 10 10 4 saveslot 2", L"s2", crv::TRIGGER_SAVE, "slotNumber=\"2\"",
         [](crv::NButton& b) { return b.slotNumber == 2; }},
        {L"button l2 panel.png 30 10 4 noCamera loadslot 2", L"l2", crv::TRIGGER_LOAD, "slotNumber=\"2\"",
         [](crv::NButton& b) { return b.slotNumber == 2 && !b.isInCamera(); }},
        {L"sysButton d2 panel.png 50 10 4 noCamera savedelete 2", L"d2", crv::TRIGGER_DELETE,
         "triggerType=\"3\" untouched_img=\"panel.png\" touched_img=\"panel.png\" clicked_img=\"panel.png\" "
         "slotNumber=\"2\"",
         [](crv::NButton& b) { return b.slotNumber == 2 && !b.isInCamera(); }},
        {L"button full panel.png 70 10 4 screen 2", L"full", crv::TRIGGER_SCREEN, "screenMode=\"2\"",
         [](crv::NButton& b) { return b.screenMode == 2; }},
        {L"button no panel.png 90 10 4 msgvar no", L"no", crv::TRIGGER_MSGVAR, "msgvarYes=\"false\"",
         [](crv::NButton& b) { return !b.msgvarYes; }},
        {L"button yes panel.png 110 10 4 msgvar yes", L"yes", crv::TRIGGER_MSGVAR, "msgvarYes=\"true\"",
         [](crv::NButton& b) { return b.msgvarYes; }},
        {L"button auto panel.png 130 10 4 textProgress 1", L"auto", crv::TRIGGER_PROGRESS,
         "exec_line=\"textProgress 1\"", [](crv::NButton& b) { return b.textProgressValue == 1; }},
    };
    for (const Case& c : cases)
        runLine(c.line);
    // One save and one load cover all seven buttons at once.
    ASSERT_TRUE(crv::saveSaveData("SaveData/saveslot6"));
    const std::string xml = engine.dir().read("SaveData/saveslot6.xml");
    runLine(L"clear");
    ASSERT_TRUE(crv::loadSaveData("SaveData/saveslot6"));
    for (const Case& c : cases) {
        EXPECT_NE(xml.find(c.written), std::string::npos) << c.written << " in\n" << xml;
        auto button = entity<crv::NButton>(c.name);
        ASSERT_TRUE(button) << crv::toNarrow(c.line);
        EXPECT_EQ(button->triggerType, c.trigger) << crv::toNarrow(c.line);
        EXPECT_TRUE(c.kept(*button)) << crv::toNarrow(c.line);
    }

    // The same slot as earlier versions wrote it: no action for the delete, screen and answer buttons.
    std::string older = xml;
    // Removes the first occurrence of the text at or after from. A missing text fails the test,
    // but ASSERT_NE returns only from the lambda, so the test goes on.
    const auto erase = [&](const std::string& text, std::size_t from) {
        const std::size_t at = older.find(text, from);
        ASSERT_NE(at, std::string::npos) << text;
        older.erase(at, text.size());
    };
    // The search starts at the delete button's triggerType="3". This way the slotNumber removed is
    // the delete button's, not the same attribute on s2 or l2 written earlier in the file.
    erase(" slotNumber=\"2\"", older.find("triggerType=\"3\""));
    for (const char* added : {" screenMode=\"2\"", " msgvarYes=\"false\"", " msgvarYes=\"true\""})
        erase(added, 0);
    // Written as slot 7 so that slot 6's file stays as it was.
    engine.dir().write("SaveData/saveslot7.xml", older);
    runLine(L"clear");
    ASSERT_TRUE(crv::loadSaveData("SaveData/saveslot7"));
    // Each button missing its action attribute still loads, as TRIGGER_NONE.
    for (const wchar_t* name : {L"d2", L"full", L"no", L"yes"}) {
        auto button = entity<crv::NButton>(name);
        ASSERT_TRUE(button) << crv::toNarrow(name);
        EXPECT_EQ(button->triggerType, crv::TRIGGER_NONE) << crv::toNarrow(name);
    }
    // l2 kept its slotNumber in the edited file, so the load button keeps its slot.
    EXPECT_EQ(entity<crv::NButton>(L"l2")->slotNumber, 2);
}

// A slot button's size follows the picture it shows now (the slot's screenshot fitted to it, or its
// own picture), whatever it showed when the game was saved.
TEST(SaveSlot, SlotButtonsFitThePictureTheyShowAfterALoad) {
    const struct {
        const char* what;
        bool slot2TakenFirst; // slot 2 saved before slot 1 and deleted before the load, or saved after
    } cases[] = {
        {"slot 2 empty when slot 1 was saved, taken when it is loaded", false},
        {"slot 2 taken when slot 1 was saved, empty when it is loaded", true},
    };
    // Each case runs in its own EngineSession, so no save from the other case is present.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        crvtest::EngineSession engine(novel());
        drawImages(engine);
        runLine(L"button s1 hero.png 10 10 4 saveslot 1");
        runLine(L"button s2 hero.png 40 10 4 saveslot 2");
        crvtest::pacedUpdate(false);
        auto s1 = entity<crv::NButton>(L"s1");
        auto s2 = entity<crv::NButton>(L"s2");
        ASSERT_TRUE(s1 && s2);
        // With slot2TakenFirst, s2 is saved first and deleted after s1's save. Otherwise s2 is
        // saved after s1. Either way slot 2's state when s1 was saved differs from its state at
        // the load.
        if (c.slot2TakenFirst)
            s2->TRIGGER_SAVESLOT();
        s1->TRIGGER_SAVESLOT();
        if (c.slot2TakenFirst)
            ASSERT_TRUE(crv::deleteSaveData(crv::saveSlotPath(2)));
        else
            s2->TRIGGER_SAVESLOT();
        ASSERT_TRUE(crv::loadSaveData(crv::saveSlotPath(1)));
        for (const wchar_t* name : {L"s1", L"s2"}) {
            auto button = entity<crv::NButton>(name);
            ASSERT_TRUE(button) << crv::toNarrow(name);
            const sf::FloatRect bounds = button->getCurrentSprite()->getGlobalBounds();
            // 20 by 20 is hero.png's own size, so each button must show that size whether it
            // displays its own picture or the slot's screenshot fitted to it.
            EXPECT_FLOAT_EQ(bounds.width, 20.f) << crv::toNarrow(name);
            EXPECT_FLOAT_EQ(bounds.height, 20.f) << crv::toNarrow(name);
        }
    }
}

// Timers belong to the play-through that started them: a load ends them, as it ends an open question.
TEST(SaveSlot, ALoadEndsTheTimersOfThePlayThroughLeftBehind) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    // Pinning the clock lets time move only through advanceSteadyClock, so 200 ms is certain to
    // pass the timer's 100.
    crv::pinSteadyClock(crv::SteadyClock::now());
    ASSERT_TRUE(crv::saveSaveData(crv::saveSlotPath(1)));
    runLine(L"timer doom 100 var doomed = 1");
    ASSERT_EQ(engine.vars().timers.size(), 1u);
    ASSERT_TRUE(crv::loadSaveData(crv::saveSlotPath(1)));
    crv::advanceSteadyClock(std::chrono::milliseconds(200));
    // Two updates give the timer a chance to fire if the load had left it running.
    crv::UpdateEngine(false, false);
    crv::UpdateEngine(false, false);
    EXPECT_TRUE(engine.vars().timers.empty());
    EXPECT_TRUE(engine.vars().variables[L"doomed"].empty()) << "the timer did not fire after the load";
}

// A slot keeps how transparent each image is: an image at alpha 60 comes back at 60; one in the middle
// of a fade comes back as the fade ends (a fade-out that would have removed it: gone).
TEST(SaveSlot, ImagesComeBackAsTransparentAsTheyWere) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    // With the clock pinned, advancing it 500 ms puts the 1000 ms fades halfway, as the two
    // assertions that follow check.
    crv::pinSteadyClock(crv::SteadyClock::now());
    runLine(L"cg ghost hero.png 10 10 4");
    runLine(L"alpha ghost 60");
    runLine(L"cg rising hero.png 40 10 4");
    runLine(L"alpha rising 0");
    runLine(L"fadein rising 1000");
    runLine(L"cg leaving hero.png 70 10 4");
    runLine(L"fadeout leaving 1000");
    crv::advanceSteadyClock(std::chrono::milliseconds(500));
    crvtest::pacedUpdate(false);
    ASSERT_GT(entity<crv::NSprite>(L"rising")->getColor().a, 0);
    ASSERT_LT(entity<crv::NSprite>(L"rising")->getColor().a, 255) << "caught in the middle of its fade";
    ASSERT_TRUE(crv::saveSaveData(crv::saveSlotPath(1)));

    runLine(L"clear");
    ASSERT_TRUE(crv::loadSaveData(crv::saveSlotPath(1)));
    // Three 20 ms updates let the tweens the load sets up finish, so rising ends at 255 and
    // leaving has been removed.
    for (int i = 0; i < 3; ++i) {
        crv::advanceSteadyClock(std::chrono::milliseconds(20));
        crvtest::pacedUpdate(false);
    }
    ASSERT_TRUE(entity<crv::NSprite>(L"ghost"));
    EXPECT_EQ(entity<crv::NSprite>(L"ghost")->getColor().a, 60);
    ASSERT_TRUE(entity<crv::NSprite>(L"rising"));
    EXPECT_EQ(entity<crv::NSprite>(L"rising")->getColor().a, 255);
    EXPECT_FALSE(entity<crv::NSprite>(L"leaving"));
    const sf::Color ghost = engine.frame().getPixel(20, 20);
    // No background is drawn here, so green 255 at alpha 60 over black gives about 255 × 60 / 255
    // = 60. The tolerance of 2 allows for rounding in blending.
    EXPECT_NEAR(ghost.g, 60, 2) << "green at 60 over black";
}

// The screenshot of a save over a taken slot shows the scene as a first save's does, dialogue
// text and all.
TEST(SaveSlot, ASaveOverATakenSlotKeepsTheDialogueInItsPicture) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    // box.txt waits for a message box choice, so the overwrite question stays open until the test
    // answers it.
    engine.dir().write("Scripts/box.txt", "wait msgboxSelect\n");
    engine.vars().msgboxScript = L"box.txt";
    runLine(L"textbox say 10 10 5 300 60 sans.ttf 30");
    runLine(L"useTextbox say");
    runLine(L"textSpeed 0");
    runLine(L"\"HELLO");
    runLine(L"~sysButton ^s1 panel.png 200 200 6 saveslot 1");
    crvtest::pacedUpdate(false);
    // Counts pixels with red above 128 in the area the say textbox covers. The count is compared
    // between the two screenshots.
    const auto textPixels = [&] {
        sf::Image picture;
        EXPECT_TRUE(picture.loadFromFile((engine.dir().path() / "SaveData/saveslot1.png").string()));
        int n = 0;
        for (unsigned y = 10; y < 60 && y < picture.getSize().y; ++y)
            for (unsigned x = 10; x < 200 && x < picture.getSize().x; ++x)
                n += picture.getPixel(x, y).r > 128 ? 1 : 0;
        return n;
    };
    auto button = entity<crv::NButton>(L"^s1");
    ASSERT_TRUE(button);
    button->TRIGGER_SAVESLOT();
    const int first = textPixels();
    // More than 50 such pixels show the text is in the first picture, which gives the comparison
    // below something to match.
    ASSERT_GT(first, 50) << "the first save's picture shows the text";

    button->TRIGGER_SAVESLOT(); // the slot is taken: asked first
    ASSERT_EQ(crv::Services::CurParser()->getScriptName(), L"box.txt");
    engine.vars().variables[L"Msg_saveOverwrite"] = L"1"; // Yes
    // Setting PARSE_CONT moves the box's parser past its wait, so the answer takes effect in the
    // updates that follow.
    crv::Services::CurParser()->setParserState(crv::PARSE_CONT);
    for (int i = 0; i < 4; ++i)
        crvtest::pacedUpdate(false);
    EXPECT_TRUE(engine.vars().currentMsgbox.empty()) << "the save has been made";
    // An equal count means the overwrite's screenshot shows the dialogue just as the first save's
    // did.
    EXPECT_EQ(textPixels(), first);
}

// A slot that cannot be loaded is refused before anything changes.
TEST(SaveSlot, ASlotThatCannotBeLoadedLeavesThePlayThrough) {
    crvtest::EngineSession engine(novel());
    drawImages(engine);
    engine.mainParser().ReadScript(-1);
    crv::NParser& stack = *crv::Services::NParser();
    // A valid parser element, reused to make the malformed case fail only on its cut-off layer.
    const std::string parser =
        "<parser scriptname=\"main.txt\" readlineno=\"3\" script_type=\"1\" parser_state=\"2\" "
        "parsing_scenario=\"false\" />";
    struct Case {
        const char* what;
        const char* file; // null: no file at all
        std::string body;
        const char* reason;
    };
    // Each reason is a piece of the log message the refused load must write.
    const Case cases[] = {
        {"missing", nullptr, "", "cannot be read"},
        {"malformed", "SaveData/bad.xml", "<Parsers>" + parser + "<Entities><layer", "cannot be read"},
        {"no parsers", "SaveData/bad.xml", "<Parsers/><Entities/><SysEntities/><SysVars/>", "has no parsers"},
        {"unreadable script", "SaveData/bad.xml",
         "<Parsers><parser scriptname=\"gone.txt\" readlineno=\"1\" script_type=\"1\" parser_state=\"2\" "
         "/></Parsers>",
         "names a script that cannot be read:gone.txt"},
        {"a state no parser has", "SaveData/bad.xml",
         "<Parsers><parser scriptname=\"main.txt\" readlineno=\"1\" script_type=\"1\" parser_state=\"9\" "
         "/></Parsers>",
         "that is not one"},
        {"a line past the end of its script", "SaveData/bad.xml",
         "<Parsers><parser scriptname=\"main.txt\" readlineno=\"2147483647\" script_type=\"1\" "
         "parser_state=\"2\" "
         "/></Parsers>",
         "is past the end of script:main.txt"},
        {"a line that is not a number", "SaveData/bad.xml",
         "<Parsers><parser scriptname=\"main.txt\" readlineno=\"x\" script_type=\"1\" parser_state=\"2\" "
         "/></Parsers>",
         "that is not one"},
    };
    for (const Case& c : cases) {
        // The file is removed before every case, so the missing case finds no file and the others
        // find only their own body.
        std::filesystem::remove(engine.dir().path() / "SaveData/bad.xml");
        if (c.file)
            engine.dir().write(c.file, c.body);
        EXPECT_FALSE(crv::loadSaveData("SaveData/bad")) << c.what;
        // Scene, variables and parsers are all checked unchanged after each refused load.
        EXPECT_TRUE(entity<crv::NSprite>(L"hero")) << c.what << ": the scene stays";
        EXPECT_TRUE(entity<crv::NSprite>(L"panel")) << c.what;
        EXPECT_EQ(engine.vars().variables[L"score"], L"7") << c.what;
        EXPECT_EQ(stack.getParserCount(), 2) << c.what << ": the parsers stay";
        EXPECT_EQ(stack.getCurParser()->getScriptName(), L"menu.txt") << c.what;
        EXPECT_EQ(stack.getCurParser()->getParserState(), crv::WAIT_BTNSEL) << c.what;
        EXPECT_EQ(stack.getMainParser()->getReadLineNo(), 9) << c.what;
        EXPECT_NE(engine.log().find(std::string(c.reason)), std::string::npos) << c.what;
    }
    // Seven cases, each logging this sentence once.
    EXPECT_EQ(crvtest::countOf(engine.log(), "the play-through goes on unchanged"), 7);
}

TEST(SaveSlot, DeleteRemovesTheSlotAndItsPicture) {
    crvtest::EngineSession engine(novel());
    ASSERT_TRUE(crv::saveSaveData("SaveData/saveslot4"));
    // The picture's content is not read, only its existence, so plain text is enough.
    engine.dir().write("SaveData/saveslot4.png", "picture");
    EXPECT_TRUE(crv::deleteSaveData("SaveData/saveslot4"));
    EXPECT_FALSE(std::filesystem::exists(engine.dir().path() / "SaveData/saveslot4.xml"));
    EXPECT_FALSE(std::filesystem::exists(engine.dir().path() / "SaveData/saveslot4.png"));
    // The second delete finds neither file and returns false.
    EXPECT_FALSE(crv::deleteSaveData("SaveData/saveslot4")) << "nothing left to delete";
}

// A save that does not reach its end (here abandoned just before the rename) leaves the slot's
// previous save, and no temporary file, behind.
TEST(SaveSlot, AnUnfinishedSaveKeepsThePreviousSlot) {
    crvtest::EngineSession engine(novel());
    runLine(L"var score = 1");
    ASSERT_TRUE(crv::saveSaveData("SaveData/saveslot5"));
    const std::string before = engine.dir().read("SaveData/saveslot5.xml");
    runLine(L"var score = 2");
    // The hook returns false, so this save stops before the rename the test's comment names and
    // reports failure.
    crv::SetSaveCommitHook([] { return false; });
    EXPECT_FALSE(crv::saveSaveData("SaveData/saveslot5"));
    // An empty hook is set again so later saves commit normally.
    crv::SetSaveCommitHook({});
    EXPECT_EQ(engine.dir().read("SaveData/saveslot5.xml"), before);
    // No temporary file may remain beside the slot after the abandoned save.
    EXPECT_FALSE(
        std::filesystem::exists(crv::TemporaryPathFor(engine.dir().path() / "SaveData/saveslot5.xml")));
}

// The engine is killed while it writes a slot over an older save: loading the slot afterwards gives
// the older save whole.
TEST(SaveSlot, AKillDuringASaveLeavesThePreviousSaveLoadable) {
    CRVTEST_IN_OWN_PROCESS(); // forks: no other test's threads may be running
    crvtest::ScratchDir folder;
    // The slot path without extension, inside a folder the parent keeps after the child is killed.
    const std::filesystem::path slot = folder.path() / "SaveData/saveslot6";
    // The child writes one byte to this pipe when its second save has reached the commit hook.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // The child sets up only PhysFS, a parser stack and the novel state, the least
        // saveSaveData needs here, with no EngineSession.
        PHYSFS_init(nullptr);
        crv::Services::pNParser = std::make_unique<crv::NParser>(L"main.txt", L"\"line\n");
        crv::Services::InitNovelState(true);
        auto& vars = *crv::Services::SysVars();
        vars.variables[L"score"] = L"1";
        // Exit code 2 marks a failed first save and exit code 3 a second save that returned.
        // Either code fails the signal check below.
        if (!crv::saveSaveData(slot.string()))
            _exit(2);
        vars.variables[L"score"] = L"2";
        // The new slot is written to its temporary file; tell the parent, then wait to be killed.
        crv::SetSaveCommitHook([fd = ready[1]] {
            (void)!write(fd, "w", 1);
            for (;;)
                pause();
            return true;
        });
        crv::saveSaveData(slot.string());
        _exit(3);
    }
    close(ready[1]);
    pollfd waiting{ready[0], POLLIN, 0};
    // Waits up to 60 seconds for the byte. The child is killed in either case, so it never
    // outlives the test.
    const bool midSave = poll(&waiting, 1, 60000) == 1;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    // The status printed here separates a child that exited with 2 or 3 from one that died
    // otherwise.
    ASSERT_TRUE(midSave) << "the child never reached the middle of its save (status " << status << ")";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The temporary file left behind shows the kill came while the new slot was half written.
    EXPECT_TRUE(std::filesystem::exists(crv::TemporaryPathFor(slot.string() + ".xml")))
        << "killed with the new slot half done";

    // The session provides a readable main.txt, which the slot's parser names and the load
    // requires.
    crvtest::EngineOptions options = crvtest::scriptOptions(
        L"\"line\n", true, [](crvtest::ScratchDir& dir) { dir.write("Scripts/main.txt", "\"line\n"); });
    crvtest::EngineSession engine(options);
    ASSERT_TRUE(crv::loadSaveData(slot.string()));
    // score 1 is the first save's value, so the slot holds the older save whole.
    EXPECT_EQ(engine.vars().variables[L"score"], L"1");
}

} // namespace
