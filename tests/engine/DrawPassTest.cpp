// The draw pass: clear colour, layers, and the rule-image transition overlay, read back as pixels.
#include "engine/Window.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "script/ScriptTestKit.hpp"
#include "support/EngineSession.hpp"

#include <gtest/gtest.h>

namespace {

// The 200x100 view matches the red image in showRed exactly, so one cg covers every pixel read
// back, and the centre (100, 50) falls on either half of the mask.
crvtest::EngineOptions smallNovel(bool gameMode) {
    crvtest::EngineOptions options;
    options.width = 200;
    options.height = 100;
    options.gameMode = gameMode;
    return options;
}

// A 200x100 red image covering the view, shown as a cg on layer 1.
void showRed(crvtest::EngineSession& engine) {
    // The image is written under Images/ and then loaded by its bare file name.
    engine.writeImage("Images/red.png", 200, 100, [](unsigned, unsigned) { return sf::Color::Red; });
    auto sprite = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"red", 1);
    ASSERT_TRUE(sprite->loadTexture(L"red.png"));
    // Layer 1 under the name "red", which later tests use to find the entity with
    // getEntityWithName.
    ASSERT_TRUE(crv::InsNovelEntity(sprite, 1, L"red"));
}

// Mask: left half red 0, right half red 255.
void writeMask(crvtest::EngineSession& engine) {
    // Spread over the 200-pixel view, x 50 falls on mask column 5 (value 0) and x 150 on column 15
    // (value 255), the two pixels the transition tests read.
    engine.writeImage("Images/rule.png", 20, 10, [](unsigned x, unsigned) {
        return x < 10 ? sf::Color(0, 0, 0) : sf::Color(255, 255, 255);
    });
}

TEST(DrawPass, ClearsWithTheCurrentColourAndDrawsLayers) {
    crvtest::EngineSession engine(smallNovel(false));
    // With no entity yet, the whole frame is the clear colour.
    engine.vars().clearColour.set(sf::Color(0, 0, 255));
    crv::DrawPass();
    EXPECT_EQ(engine.frame().getPixel(100, 50), sf::Color(0, 0, 255));
    showRed(engine);
    // The red cg now covers the whole view, so the clear colour no longer shows at the centre.
    crv::DrawPass();
    EXPECT_EQ(engine.frame().getPixel(100, 50), sf::Color::Red);
}

TEST(DrawPass, AFadeOutCoversWhereTheMaskIsBelowTheThreshold) {
    crvtest::EngineSession engine(smallNovel(true));
    showRed(engine);
    writeMask(engine);
    // Long enough that the threshold stays 0 while the test runs: dark mask pixels cover at once.
    engine.vars().transition = {L"rule.png", 100000};
    // The start flag asks DrawPass to begin the transition; the test expects the pass to reset it
    // to false once begun.
    engine.vars().transitionStart = true;
    engine.vars().transitionFadeIn = false;
    crv::DrawPass();
    const sf::Image frame = engine.frame();
    EXPECT_EQ(frame.getPixel(50, 50), sf::Color::Black) << "mask 0: alpha 255 - 0, fully covered";
    EXPECT_EQ(frame.getPixel(150, 50), sf::Color::Red) << "mask 255: alpha 0, the scene shows";
    EXPECT_FALSE(engine.vars().transitionStart);
}

TEST(DrawPass, AFadeInRevealsWhiteWhereTheMaskIsBright) {
    crvtest::EngineSession engine(smallNovel(true));
    showRed(engine);
    writeMask(engine);
    engine.vars().transition = {L"rule.png", 100000};
    engine.vars().transitionStart = true;
    // A fade-in reverses the cover: mask 0 shows the scene and mask 255 shows white.
    engine.vars().transitionFadeIn = true;
    crv::DrawPass();
    const sf::Image frame = engine.frame();
    EXPECT_EQ(frame.getPixel(50, 50), sf::Color::Red);
    EXPECT_EQ(frame.getPixel(150, 50), sf::Color::White);
}

TEST(DrawPass, AShortFadeOutFinishesAtOnceAndEmptiesTheScene) {
    crvtest::EngineSession engine(smallNovel(true));
    showRed(engine);
    writeMask(engine);
    // Starting from SYNC_EXEC lets the test see the end of the fade hand the parser back to
    // PARSE_CONT.
    engine.mainParser().setParserState(crv::SYNC_EXEC);
    engine.vars().transition = {L"rule.png", 200};
    engine.vars().transitionStart = true;
    crv::DrawPass();
    // An empty rule-image name is how the test tells that no transition runs.
    EXPECT_TRUE(engine.vars().transition.first.empty());
    EXPECT_EQ(engine.mainParser().getParserState(), crv::PARSE_CONT) << "the synchronous line reads on";
    // The end of a fade-out removes every named entity, so the frame shows only the clear colour.
    EXPECT_TRUE(crv::Services::Entities()->m_nameReferences.empty());
    EXPECT_EQ(engine.frame().getPixel(100, 50), sf::Color::Black);
}

// A message box opened while a fade-out runs (a timer's dialog, the window's close button) is there
// when the fade ends and waits for its answer; the script the fade stopped reads on after it.
TEST(DrawPass, AMessageBoxOpenedDuringAFadeOutStaysAndTheStoppedScriptGoesOnAfterIt) {
    // The main script fades out and then sets a clear colour, which shows whether it has read past
    // the fade. box.txt runs when a message box opens.
    crvtest::EngineSession engine(crvtest::readLater(crvtest::scriptOptions(
        L"alphaFadeout rule.png 200\nclearRGB 0 0 99\n", true, [](crvtest::ScratchDir& dir) {
            dir.write("Scripts/box.txt", "cg panel panel.png 0 0 900\nwait msgboxSelect\nfadeout panel 0\n");
        })));
    writeMask(engine);
    engine.writeImage("Images/panel.png", 10, 10, [](unsigned, unsigned) { return sf::Color::Green; });
    engine.vars().msgboxScript = L"box.txt";
    // With the clock pinned, each frame advances exactly 20 ms: 20 frames make 400 ms, past the
    // 200 ms fade.
    crv::pinSteadyClock(crv::SteadyClock::now());
    const auto frames = [](int n) {
        for (int i = 0; i < n; ++i) {
            crv::advanceSteadyClock(std::chrono::milliseconds(20));
            crv::UpdateEngine(true, true);
        }
    };
    engine.mainParser().ReadScript(-1);
    ASSERT_FALSE(engine.vars().transition.first.empty()) << "the fade-out runs";
    // The dialog opens while the fade-out holds the main script.
    crvtest::runLine(L"dialog 'Stay?' var stayed = 1", true);
    frames(20);
    ASSERT_TRUE(engine.vars().transition.first.empty()) << "the fade is over";
    EXPECT_TRUE(crv::getEntityWithName(L"panel", false)) << "the box stays";
    EXPECT_EQ(crv::Services::CurParser()->getScriptName(), L"box.txt");
    EXPECT_EQ(crv::Services::CurParser()->getParserState(), crv::WAIT_MSGBOXSEL)
        << "and waits for its answer";
    // Still black: clearRGB 0 0 99 has not run yet.
    EXPECT_EQ(engine.vars().clearColour.get(), sf::Color::Black) << "the faded script waits behind it";

    // Setting the answer variable and releasing the wait stands in for pressing Yes. Five more
    // frames let box.txt fade its panel out and the main script read on.
    engine.vars().variables[L"Msg_userDefined"] = L"1"; // what Yes does
    crv::Services::CurParser()->setParserState(crv::PARSE_CONT);
    frames(5);
    EXPECT_FALSE(crv::getEntityWithName(L"panel", false));
    // The dialog's var clause stores 1 in stayed once it is answered.
    EXPECT_EQ(engine.vars().variables[L"stayed"], L"1");
    EXPECT_EQ(engine.vars().clearColour.get(), sf::Color(0, 0, 99)) << "the faded script has read on";
}

TEST(DrawPass, AMissingMaskEndsTheTransitionAtOnceWithALogLine) {
    crvtest::EngineSession engine(smallNovel(true));
    showRed(engine);
    engine.mainParser().setParserState(crv::PARSE_STOP);
    // absent.png is never written, so the mask cannot be loaded.
    engine.vars().transition = {L"absent.png", 1000};
    engine.vars().transitionStart = true;
    engine.vars().transitionFadeIn = true;
    crv::DrawPass();
    EXPECT_TRUE(engine.vars().transition.first.empty())
        << "waiting for the image would stop the novel for good";
    // The stopped parser is set going again, just as a finished fade does.
    EXPECT_EQ(engine.mainParser().getParserState(), crv::PARSE_CONT);
    EXPECT_NE(engine.log().find("ERROR. (drawTransitionOverlay) rule image does not exist:absent.png"),
              std::string::npos);
    EXPECT_EQ(engine.frame().getPixel(100, 50), sf::Color::Red) << "a fade-in ends on the scene";
}

TEST(DrawPass, ASaveScreenshotLeavesOutWhatIsNotSaved) {
    crvtest::EngineSession engine(smallNovel(true));
    showRed(engine);
    crv::getEntityWithName(L"red", false)->setShowInSaveScreenshot(false);
    // Under this render mode, the pass logs each entity it leaves out of a save screenshot, one
    // line per name.
    engine.vars().renderMode = 2;
    crv::DrawPass();
    EXPECT_NE(engine.log().find("NOT SAVING IN SS: red\n"), std::string::npos);
}

} // namespace
