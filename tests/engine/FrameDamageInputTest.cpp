// A frame presented in the parts that changed shows on screen exactly what a whole redraw shows:
// over a table of changes, what the X server shows of the window is compared with the same frame
// drawn whole. The table runs twice: with the driver copying parts of the back buffer to the
// window, and with whole frames swapped.
#include "base/FrameRecorder.hpp"
#include "engine/Engine.hpp"
#include "engine/Input.hpp"
#include "engine/ScreenCopy.hpp"
#include "engine/Window.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "support/BuildPaths.hpp"
#include "support/EngineSession.hpp"
#include "support/ParentWindow.hpp"
#include "support/XInput.hpp"
#include "text/Textbox.hpp"

#include <SFML/Graphics/RenderWindow.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace {

using crvtest::EngineSession;

const wchar_t* const kScript = L"bg bg.png\n"
                               L"cg a a.png 40 30 5\n"
                               L"textbox log 20 20 20 280 120 sans.ttf 14\n"
                               L"backlogConfig log\n"
                               L"textbox msg 10 140 10 300 50 sans.ttf 18\n"
                               L"useTextbox msg\n"
                               L"textSpeed 20\n"
                               L"textAutoWait on\n"
                               L"button b btn.png btn_touch.png btn.png 240 10 8 clearRGB 0 0 0\n"
                               L"\"Hello there, dear reader.\n"
                               L"\"A second line of text.\n";

crvtest::EngineOptions options(bool gameMode) {
    crvtest::EngineOptions o;
    o.width = 320;
    o.height = 200;
    o.gameMode = gameMode;
    o.scriptText = kScript;
    o.readOnStart = false;
    o.prepare = [](crvtest::ScratchDir& dir) {
        std::filesystem::copy_file(crvtest::paths::source("/examples/demo/Commands.xml"),
                                   dir.path() / "Commands.xml");
        std::filesystem::create_directories(dir.path() / "Fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir.path() / "Fonts/sans.ttf");
    };
    return o;
}

/** Pictures whose every pixel tells where it is, so a part drawn out of place shows. */
void writeImages(EngineSession& engine) {
    engine.writeImage("Images/bg.png", 320, 200, [](unsigned x, unsigned y) {
        return sf::Color(static_cast<sf::Uint8>(x * 255 / 320), static_cast<sf::Uint8>(y * 255 / 200), 128);
    });
    engine.writeImage("Images/a.png", 60, 80, [](unsigned x, unsigned y) {
        return sf::Color(200, static_cast<sf::Uint8>(x * 4), static_cast<sf::Uint8>(y * 3));
    });
    engine.writeImage("Images/btn.png", 60, 24, [](unsigned, unsigned) { return sf::Color::Blue; });
    engine.writeImage("Images/btn_touch.png", 60, 24, [](unsigned, unsigned) { return sf::Color::Yellow; });
    engine.writeImage("Images/rule.png", 32, 20,
                      [](unsigned x, unsigned) { return sf::Color(static_cast<sf::Uint8>(x * 8), 0, 0); });
}

unsigned long windowId() {
    return static_cast<unsigned long>(crv::Services::pRenderWindow->getSystemHandle());
}

void step(int ms = 15) {
    crv::advanceSteadyClock(std::chrono::milliseconds(ms));
    crv::UpdateEngine(true, true);
}

std::uint64_t presented() {
    return crv::Frame().presentedFrames();
}

/** Where the screen differs from the frame drawn whole ("" when nowhere). */
std::string screenAgainstWholeFrame(EngineSession& engine) {
    const sf::Vector2u size = crv::Services::pRenderWindow->getSize();
    crv::WaitForScreen();
    const std::vector<unsigned> screen = crvtest::screenPixels(windowId(), size.x, size.y);
    if (screen.size() != static_cast<std::size_t>(size.x) * size.y)
        return "the screen could not be read";
    crv::DrawPass(crv::FrameUse::Capture);
    const sf::Image whole = engine.frame();
    int differ = 0;
    std::ostringstream first;
    for (unsigned y = 0; y < size.y; ++y)
        for (unsigned x = 0; x < size.x; ++x) {
            const sf::Color c = whole.getPixel(x, y);
            const unsigned expected =
                static_cast<unsigned>(c.r) << 16 | static_cast<unsigned>(c.g) << 8 | c.b;
            if (screen[y * size.x + x] != expected && differ++ == 0)
                first << "first at (" << x << ", " << y << "): screen " << std::hex << screen[y * size.x + x]
                      << ", whole frame " << expected << std::dec;
        }
    return differ ? std::to_string(differ) + " pixels differ, " + first.str() : "";
}

std::shared_ptr<crv::NSprite> sprite(const wchar_t* name) {
    return std::dynamic_pointer_cast<crv::NSprite>(crv::getEntityWithName(name, false));
}

struct DamageCase {
    const char* name;
    std::function<void(EngineSession&)> change;
    bool small; ///< when parts can be copied, the change's frame sends well under the whole window
};

TEST(FrameDamage, FramesPresentedInPartsShowWhatAWholeRedrawShows) {
    crvtest::XInput input;
    ASSERT_TRUE(input.ok());
    const DamageCase cases[] = {
        {"a letter", [](EngineSession&) { step(20); }, true},
        {"a line",
         [](EngineSession&) {
             step(600); // the first line has flowed in
             crv::QueueReadOn();
             step(20);
         },
         false},
        {"letters in bold italic", // leaning glyphs reach past their advance
         [](EngineSession&) {
             auto box = std::dynamic_pointer_cast<crv::NTextbox>(crv::getEntityWithName(L"msg", false));
             ASSERT_TRUE(box);
             box->getCurrentTextState().setStyle(sf::Text::Bold | sf::Text::Italic);
             step(20);
         },
         false},
        {"a move", [](EngineSession&) { sprite(L"a")->getCurrentSprite()->setPosition(150.f, 40.f); }, false},
        {"a picture moving where no background is", // the part's clear is not hidden there
         [](EngineSession&) {
             sprite(L"sys_BG")->getCurrentSprite()->setPosition(160.f, 0.f);
             const std::uint64_t shown = presented();
             ASSERT_TRUE(crvtest::pumpUntil([] { step(); }, [&] { return presented() > shown; }, 100));
             sprite(L"a")->getCurrentSprite()->setPosition(43.f, 30.f);
         },
         false},
        {"a fade",
         [](EngineSession&) { sprite(L"a")->getCurrentSprite()->setColor(sf::Color(255, 255, 255, 120)); },
         true},
        {"the camera",
         [](EngineSession&) {
             crv::Services::Entities()->pCamera->newCameraState(0)->setPosition(20.f, 10.f);
         },
         false},
        {"a rule transition",
         [](EngineSession& e) {
             e.vars().transition = {L"rule.png", 2550};
             e.vars().transitionStart = true;
             e.vars().transitionFadeIn = true;
             step();
             step(500);
         },
         false},
        {"the backlog", [](EngineSession& e) { e.vars().backlogDisplayed.set(true); }, false},
        {"a button hover",
         [&input](EngineSession&) {
             input.target(windowId());
             input.moveTo(260, 20);
         },
         true},
        {"a window covered and uncovered",
         [](EngineSession&) {
             crvtest::Cover cover(windowId());
             for (int i = 0; i < 3; ++i)
                 step();
         },
         false},
        {"a resize", [](EngineSession&) { ASSERT_TRUE(crvtest::resizeWindow(windowId(), 400, 260)); }, false},
    };
    for (const bool copy : {true, false}) {
        for (const DamageCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", parts copied" : ", whole frames swapped"));
            crv::AllowScreenCopy(copy);
            EngineSession engine(options(true));
            crvtest::showWindow(windowId());
            writeImages(engine);
            crv::pinSteadyClock(crv::SteadyClock::now());
            engine.mainParser().ReadScript(-1);
            // The background and the picture have no transparent pixel: where one of them is drawn
            // first over a part, the part's clear is left out.
            for (const wchar_t* name : {L"sys_BG", L"a"})
                crv::MarkTextureOpaque(*sprite(name)->getCurrentSprite()->getTexture());
            for (int i = 0; i < 4; ++i)
                step(); // a few letters have flowed in
            input.target(windowId());
            input.moveTo(5, 190); // the pointer rests away from the button
            for (int i = 0; i < 2; ++i)
                step();
            const std::uint64_t before = presented();
            const std::uint64_t pixelsBefore = crv::Frame().presentedPixels();
            c.change(engine);
            ASSERT_TRUE(crvtest::pumpUntil([] { step(); }, [&] { return presented() > before; }, 100));
            const std::uint64_t sent = crv::Frame().presentedPixels() - pixelsBefore;
            if (copy && c.small) {
                EXPECT_LT(sent, (presented() - before) * 320u * 200u / 5u)
                    << "only the changed parts are sent";
            }
            // Settle (an uncovered window is painted again, a resize takes a second whole frame) and
            // compare.
            for (int i = 0; i < 3; ++i)
                step();
            EXPECT_EQ(screenAgainstWholeFrame(engine), "");
            crv::pinSteadyClock(std::nullopt);
        }
    }
    crv::AllowScreenCopy(true);
}

// The editor's host resizes the view's window itself (smaller: the view stays inside its parent, so
// the server can show all of it): the frames after it must show the scene at the new size, not a frame drawn
// at the old one (the scene did not change, so nothing else would be presented to make up for it).
TEST(FrameDamage, AViewResizedByItsHostShowsTheWholeSceneAtTheNewSize) {
    EngineSession engine(options(false));
    crvtest::showWindow(windowId());
    writeImages(engine);
    setNovelScriptText(kScript, L"main.txt", 3, false);
    crv::pinSteadyClock(crv::SteadyClock::now());
    for (int i = 0; i < 3; ++i)
        step();
    const std::uint64_t before = presented();
    ASSERT_TRUE(crvtest::resizeWindow(windowId(), 240, 150));
    ASSERT_TRUE(crvtest::pumpUntil([] { step(); }, [&] { return presented() > before; }, 100));
    for (int i = 0; i < 5; ++i)
        step();
    ASSERT_EQ(crv::Services::pRenderWindow->getSize(), sf::Vector2u(240, 150));
    EXPECT_EQ(screenAgainstWholeFrame(engine), "");
    crv::pinSteadyClock(std::nullopt);
}

} // namespace
