// A novel's save screen played as a launcher plays it: libEngine.so loaded with dlopen, its own
// top-level window, real clicks and keys (XTest). Saving into a slot and over it, loading it back,
// deleting it with a right click, and damaged slot files, all checked on the frame, the variables,
// the reading position, the files and debug.txt.

#include "support/BuildPaths.hpp"
#include <gtest/gtest.h>

#include "EngineLibrary.hpp"
#include "HostWindow.hpp"
#include "corvel_version.h"
#include "support/CommaLocale.hpp"
#include "support/ScratchDir.hpp"
#include "support/XInput.hpp"

#include <SFML/Graphics/Image.hpp>

#include <X11/Xlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

const sf::Color kBlue(0, 0, 160), kRed(200, 0, 0), kGreen(0, 200, 0), kYellow(200, 200, 0),
    kGrey(100, 100, 100), kWhite(255, 255, 255), kCyan(0, 200, 200);

// The scene image stands on the right half of a blue view; the menu button calls the save screen.
const char* const kMain = "clearRGB 0 0 160\n"                                   // 1
                          "cg scene red.png 200 0 1\n"                           // 2
                          "var step = 1\n"                                       // 3
                          "sysButton menu menu.png 340 10 40 script saves.txt\n" // 4
                          "wait\n"                                               // 5
                          "image scene green.png\n"                              // 6
                          "var step = 2\n"                                       // 7
                          "wait\n"                                               // 8
                          "image scene yellow.png\n"                             // 9
                          "var step = 3\n"                                       // 10
                          "wait\n";                                              // 11

// The save screen: slot 1's save and load buttons (left out of screenshots by their "^"), and Back,
// a plain button that releases the wait so that the screen takes itself away.
const char* const kSaves = "sysButton ^save1 slot.png 20 100 60 saveslot 1\n"
                           "sysButton ^load1 slot.png 110 100 60 loadslot 1\n"
                           "button ^back back.png 280 100 60 none\n"
                           "wait buttonSelect\n"
                           "fadeout ^save1, ^load1, ^back 0\n";

const char* const kMsgbox = "sysButton msg_yes yes.png 100 220 900 msgvar yes\n"
                            "sysButton msg_no no.png 250 220 900 msgvar no\n"
                            "wait msgboxSelect\n"
                            "fadeout msg_yes, msg_no 0\n";

// Where to click and what to look at, in the 400 x 300 view.
constexpr int kMenuX = 355, kMenuY = 20;
constexpr int kSaveX = 80, kSaveY = 130; // the right half of the save button: the scene in its picture
constexpr int kLoadX = 150, kLoadY = 130;
constexpr int kBackX = 300, kBackY = 110;
constexpr int kYesX = 120, kYesY = 230;
constexpr int kSceneX = 300, kSceneY = 250;

class SaveScreen : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(crvtest::paths::source("/examples/demo/Commands.xml"), dir.path() / "Commands.xml");
        dir.write("Config.xml", "<?xml version=\"1.0\"?>\n<Ferncastle>\n"
                                "\t<Settings MsgboxScript=\"msgbox.txt\" />\n</Ferncastle>\n");
        dir.write("Scripts/main.txt", kMain);
        dir.write("Scripts/saves.txt", kSaves);
        dir.write("Scripts/msgbox.txt", kMsgbox);
        for (auto [file, w, h, colour] : {std::tuple{"red.png", 200u, 300u, kRed},
                                          {"green.png", 200u, 300u, kGreen},
                                          {"yellow.png", 200u, 300u, kYellow},
                                          {"menu.png", 40u, 20u, kWhite},
                                          {"slot.png", 80u, 60u, kGrey},
                                          {"back.png", 40u, 20u, kCyan},
                                          {"yes.png", 40u, 20u, kWhite},
                                          {"no.png", 40u, 20u, kWhite}})
            image(std::string("Images/") + file, w, h, colour);
    }
    void TearDown() override { engine.DestroyRenderWindow(); }

    void image(const std::string& relative, unsigned w, unsigned h, sf::Color colour) {
        sf::Image picture;
        picture.create(w, h, colour);
        fs::create_directories((dir.path() / relative).parent_path());
        ASSERT_TRUE(picture.saveToFile((dir.path() / relative).string()));
    }

    /** Starts the novel in a window of its own, as a launcher does, and points input at it. */
    void play(const char* main = kMain) {
        const std::wstring text(main, main + std::char_traits<char>::length(main));
        engine.CreateRenderWindow(nullptr, 0, 400, 300, L"SaveScreenTest", L"main.txt", text.c_str(),
                                  L"application", 1);
        ASSERT_TRUE(input.ok());
        unsigned long window = 0;
        crvtest::pumpUntil([&] { engine.UpdateRenderWindow(); },
                           [&] {
                               return (window = crvtest::findTitledWindow(
                                           input.display(), "SaveScreenTest -Corvel " CORVEL_VERSION)) != 0;
                           });
        ASSERT_NE(window, 0u) << "the engine's window is on the display";
        input.target(window);
        input.moveTo(390, 290);
        m_frame.create(1, 1, sf::Color::Transparent); // a frame of an earlier session proves nothing
        ASSERT_TRUE(until([&] { return at(kSceneX, kSceneY) == kRed && line() == 5; }));
    }

    /** Engine steps, each followed by a look at the frame, until done() holds; bounded by steps. A look
        takes milliseconds, which paces the steps: the bound leaves seconds for what takes a play a
        few frames. */
    bool until(const std::function<bool()>& done, int bound = 2000) {
        return crvtest::pumpUntil(
            [&] {
                engine.UpdateRenderWindow();
                look();
            },
            done, bound);
    }
    /** n engine steps, for what must not happen. */
    void steps(int n) {
        until([] { return false; }, n);
    }
    bool sameFrame(const sf::Image& other) const {
        return other.getSize() == m_frame.getSize() &&
               std::equal(other.getPixelsPtr(),
                          other.getPixelsPtr() + other.getSize().x * other.getSize().y * 4,
                          m_frame.getPixelsPtr());
    }
    void look() {
        if (!engine.crvSaveFrame(L"frame.png") || !m_frame.loadFromFile((dir.path() / "frame.png").string()))
            m_frame.create(1, 1, sf::Color::Transparent);
    }
    sf::Color at(unsigned x, unsigned y) const {
        return x < m_frame.getSize().x && y < m_frame.getSize().y ? m_frame.getPixel(x, y)
                                                                  : sf::Color::Transparent;
    }
    std::wstring var(const wchar_t* name) {
        wchar_t buffer[256] = {};
        return engine.crvGetVariable(name, buffer, 256) < 0 ? L"-" : buffer;
    }
    std::wstring script() {
        wchar_t buffer[256] = {};
        engine.crvGetScriptPosition(buffer, 256, nullptr);
        return buffer;
    }
    int line() {
        int at = -1;
        engine.crvGetScriptPosition(nullptr, 0, &at);
        return at;
    }
    void click(int x, int y, unsigned button = 1) {
        input.moveTo(x, y);
        input.click(button);
    }
    /** Opens the save screen from the menu button. */
    bool openSaves() {
        click(kMenuX, kMenuY);
        return until([&] { return script() == L"saves.txt" && at(kBackX, kBackY) == kCyan; });
    }
    /** Answers the open question yes. */
    bool yes() {
        if (!until([&] { return script() == L"msgbox.txt" && at(kYesX, kYesY) == kWhite; }))
            return false;
        click(kYesX, kYesY);
        return until([&] { return script() != L"msgbox.txt"; });
    }
    /** Takes the save screen away with Back. */
    bool back() {
        click(kBackX, kBackY);
        return until([&] { return script() == L"main.txt" && at(kBackX, kBackY) != kCyan; });
    }
    bool slotFiles() const {
        return fs::exists(dir.path() / "SaveData/saveslot1.xml") &&
               fs::exists(dir.path() / "SaveData/saveslot1.png");
    }
    std::string log() {
        engine.DestroyRenderWindow();
        return dir.read("debug.txt");
    }

    crvtest::ScratchDir dir;
    crvtest::EngineLibrary engine;
    crvtest::XInput input;
    sf::Image m_frame;
};

// Save, save over it (asked and answered yes), start the novel again and load (asked, yes): the
// scene, the variables and the reading position of the save come back, and the save screen the slot
// was written from takes itself away as its Back would. A right click deletes the slot (asked, yes): the
// files go and the button shows its own picture again; loading the empty slot then asks nothing.
TEST_F(SaveScreen, SaveOverwriteLoadAndDeleteThroughTheScreen) {
    ASSERT_NO_FATAL_FAILURE(play());
    ASSERT_TRUE(openSaves());
    click(kSaveX, kSaveY);
    ASSERT_TRUE(until([&] { return slotFiles() && at(kSaveX, kSaveY) == kRed; }))
        << "an empty slot saves without asking and shows the screenshot";
    EXPECT_EQ(at(40, kSaveY), kBlue) << "the screenshot's left half: the view's colour";
    sf::Image shot;
    ASSERT_TRUE(shot.loadFromFile((dir.path() / "SaveData/saveslot1.png").string()));
    EXPECT_EQ(shot.getSize(), sf::Vector2u(400, 300));
    EXPECT_EQ(shot.getPixel(kLoadX, kLoadY), kBlue) << "the save screen is left out of its screenshot";
    ASSERT_TRUE(back());

    input.key("space");
    ASSERT_TRUE(until([&] { return at(kSceneX, kSceneY) == kGreen && var(L"step") == L"2"; }));
    ASSERT_EQ(line(), 8);
    ASSERT_TRUE(openSaves());
    click(kSaveX, kSaveY);
    ASSERT_TRUE(yes()) << "saving over a slot asks";
    ASSERT_TRUE(until([&] { return at(kSaveX, kSaveY) == kGreen; })) << "the new screenshot";
    ASSERT_TRUE(back());

    // The novel closed and started again: only the slot's files know the save.
    engine.DestroyRenderWindow();
    ASSERT_NO_FATAL_FAILURE(play());
    ASSERT_TRUE(openSaves());
    click(kLoadX, kLoadY);
    ASSERT_TRUE(yes()) << "loading asks";
    ASSERT_TRUE(until([&] {
        return var(L"step") == L"2" && at(kSceneX, kSceneY) == kGreen && script() == L"main.txt" &&
               at(kBackX, kBackY) != kCyan;
    })) << "the saved scene, with the save screen gone";
    EXPECT_EQ(line(), 8);
    EXPECT_EQ(at(kMenuX, kMenuY), kWhite) << "the menu button is back";
    input.key("space");
    ASSERT_TRUE(until([&] { return at(kSceneX, kSceneY) == kYellow && var(L"step") == L"3"; }))
        << "reading goes on from the loaded place";

    ASSERT_TRUE(openSaves());
    EXPECT_EQ(at(kSaveX, kSaveY), kGreen) << "a new screen shows the slot's picture";
    click(kSaveX, kSaveY, 3);
    ASSERT_TRUE(yes()) << "a right click on a taken slot asks to delete it";
    ASSERT_TRUE(until(
        [&] { return !fs::exists(dir.path() / "SaveData/saveslot1.xml") && at(kSaveX, kSaveY) == kGrey; }));
    EXPECT_FALSE(fs::exists(dir.path() / "SaveData/saveslot1.png"));
    click(kLoadX, kLoadY);
    steps(20);
    EXPECT_EQ(script(), L"saves.txt") << "an empty slot loads nothing and asks nothing";

    const std::string written = log();
    EXPECT_EQ(crvtest::countOf(written, "LOAD COMPLETE"), 1);
    EXPECT_EQ(crvtest::countOf(written, "saveslot 1 DELETE COMPLETE \n"), 1);
}

// A slot file cut short or full of garbage is refused when its load is confirmed: the play-through
// goes on exactly as it was, and debug.txt says why.
TEST_F(SaveScreen, ADamagedSlotLeavesThePlayThroughAsItWas) {
    ASSERT_NO_FATAL_FAILURE(play());
    ASSERT_TRUE(openSaves());
    click(kSaveX, kSaveY);
    ASSERT_TRUE(until([&] { return slotFiles() && at(kSaveX, kSaveY) == kRed; }));
    ASSERT_TRUE(back());
    input.key("space");
    ASSERT_TRUE(until([&] { return at(kSceneX, kSceneY) == kGreen && var(L"step") == L"2"; }));

    const std::string whole = dir.read("SaveData/saveslot1.xml");
    static const char kGarbage[] = "\x89\x01<<\0\xff not a slot"; // a NUL and bytes no text has
    struct Damage {
        const char* what;
        std::string bytes;
    };
    for (const Damage& damage : {Damage{"cut short", whole.substr(0, whole.size() / 2)},
                                 Damage{"garbage", std::string(kGarbage, sizeof kGarbage - 1)}}) {
        SCOPED_TRACE(damage.what);
        dir.write("SaveData/saveslot1.xml", damage.bytes);
        ASSERT_TRUE(openSaves());
        const sf::Image before = m_frame;
        click(kLoadX, kLoadY);
        ASSERT_TRUE(yes()) << "the answer takes the question away, though the load is refused";
        steps(20);
        EXPECT_TRUE(before.getSize() == m_frame.getSize() &&
                    std::equal(before.getPixelsPtr(),
                               before.getPixelsPtr() + before.getSize().x * before.getSize().y * 4,
                               m_frame.getPixelsPtr()))
            << "the same frame as before the load";
        EXPECT_EQ(var(L"step"), L"2");
        EXPECT_EQ(at(kSceneX, kSceneY), kGreen);
        EXPECT_EQ(script(), L"saves.txt") << "the save screen still waits";
        EXPECT_EQ(line(), 4);
        ASSERT_TRUE(back());
        EXPECT_EQ(line(), 8) << "the main script still stands where it was";
    }
    input.key("space");
    ASSERT_TRUE(until([&] { return at(kSceneX, kSceneY) == kYellow && var(L"step") == L"3"; }))
        << "and plays on";
    const std::string written = log();
    EXPECT_EQ(
        crvtest::countOf(written, "ERROR. (Services::loadSaveData) slot:SaveData/saveslot1 cannot be read ("),
        2)
        << written;
    EXPECT_EQ(crvtest::countOf(written, "LOAD COMPLETE"), 0);
}

// A host that sets a decimal-comma locale for its whole process (as Qt and GTK programs do) saves a
// slot that a "C" process loads to the same frame, and the other way round: a scale of 1.5 is written
// "1.5" in both, where the C library's own formatting would write "1,5" and read back 1.
TEST_F(SaveScreen, ASlotMeansTheSameWhateverLocaleTheHostSets) {
    CRVTEST_COMMA_LOCALE(comma);
    const char* const zoomed = "clearRGB 0 0 160\n"                                   // 1
                               "cg scene red.png 200 0 1\n"                           // 2
                               "var step = 1\n"                                       // 3
                               "sysButton menu menu.png 340 10 40 script saves.txt\n" // 4
                               "wait\n"                                               // 5
                               "zoom scene 150%\n"                                    // 6
                               "var step = 2\n"                                       // 7
                               "wait\n";                                              // 8
    dir.write("Scripts/main.txt", zoomed);
    constexpr int kWideX = 160, kWideY = 150; // inside the scene image only at 150%
    for (const auto& [saving, loading] :
         {std::pair{comma, std::string("C")}, std::pair{std::string("C"), comma}}) {
        SCOPED_TRACE("saved in " + saving + ", loaded in " + loading);
        fs::remove_all(dir.path() / "SaveData");
        sf::Image expected;
        {
            crvtest::ProcessLocale host(saving);
            ASSERT_TRUE(host.ok());
            ASSERT_NO_FATAL_FAILURE(play(zoomed));
            input.key("space");
            ASSERT_TRUE(until([&] { return line() == 8 && at(kWideX, kWideY) == kRed; })) << "zoomed to 150%";
            expected = m_frame;
            ASSERT_TRUE(openSaves());
            click(kSaveX, kSaveY);
            ASSERT_TRUE(until([&] { return slotFiles(); }));
            engine.DestroyRenderWindow();
        }
        const std::string slot = dir.read("SaveData/saveslot1.xml");
        EXPECT_NE(slot.find("\"1.5\""), std::string::npos) << slot;
        EXPECT_EQ(slot.find("1,5"), std::string::npos) << slot;

        crvtest::ProcessLocale host(loading);
        ASSERT_TRUE(host.ok());
        ASSERT_NO_FATAL_FAILURE(play(zoomed));
        ASSERT_EQ(at(kWideX, kWideY), kBlue) << "not zoomed before the load";
        ASSERT_TRUE(openSaves());
        click(kLoadX, kLoadY);
        ASSERT_TRUE(yes());
        EXPECT_TRUE(until([&] { return line() == 8 && script() == L"main.txt" && sameFrame(expected); }))
            << "the saved frame comes back; the scene image's pixel at (" << kWideX << ", " << kWideY
            << ") is " << (at(kWideX, kWideY) == kRed ? "red" : "not red");
        engine.DestroyRenderWindow();
    }
}

} // namespace
