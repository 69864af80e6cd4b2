// A frame reaches the screen when, and only when, something visible changed or the window lost its
// pixels: the table of changes, a still scene, the first update, and a capture.
#include "base/FrameRecorder.hpp"
#include "base/Clock.hpp"
#include "engine.h"
#include "engine/Engine.hpp"
#include "engine/Window.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "support/EngineSession.hpp"
#include "support/ParentWindow.hpp"
#include "support/XInput.hpp"

#include <SFML/Window/Event.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

crvtest::EngineOptions small(bool gameMode) {
    crvtest::EngineOptions options;
    options.width = 200;
    options.height = 100;
    options.gameMode = gameMode;
    options.scriptText = L"// one\n// two\n// three\n";
    return options;
}

// Only differences of this count are compared: a test reads it before an action and expects it
// unchanged or one higher afterwards.
std::uint64_t framesPresented() {
    return crv::Frame().presentedFrames();
}

// A grey clear colour and a 40x40 red image at (20, 20) on layer 1.
std::shared_ptr<crv::NSprite> stage(crvtest::EngineSession& engine) {
    // green.png is written here so the "image swapped" and AddCG cases can load it by name later.
    engine.writeImage("Images/red.png", 40, 40, [](unsigned, unsigned) { return sf::Color::Red; });
    engine.writeImage("Images/green.png", 40, 40, [](unsigned, unsigned) { return sf::Color::Green; });
    // The grey (50, 50, 50) is what any pixel shows where no image covers it, which is how the
    // "image faded" case and the capture test see an image gone.
    engine.vars().clearColour.set(sf::Color(50, 50, 50));
    auto sprite = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"red", 1);
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void, and this one returns the sprite.
    EXPECT_TRUE(sprite->loadTexture(L"red.png"));
    // The 40 x 40 texture then covers x and y 20..59, so (30, 30) is red and (110, 30) is grey
    // until something moves it.
    sprite->getCurrentSprite()->setPosition(20.f, 20.f);
    EXPECT_TRUE(crv::InsNovelEntity(sprite, 1, L"red"));
    return sprite;
}

TEST(Present, EveryVisibleChangePresentsANewFrameWithItsPixels) {
    // Each case applies change between two draw passes, then probes the pixel at the point given
    // and expects the colour given.
    struct Case {
        const char* name;
        std::function<void(crvtest::EngineSession&, crv::NSprite&)> change;
        sf::Vector2u at;
        sf::Color expected;
    };
    const Case cases[] = {
        {"image moved",
         [](auto&, crv::NSprite& s) { s.getCurrentSprite()->setPosition(100.f, 20.f); },
         {110, 30},
         sf::Color::Red},
        {"image faded",
         [](auto&, crv::NSprite& s) { s.getCurrentSprite()->setColor(sf::Color(255, 255, 255, 0)); },
         {30, 30},
         sf::Color(50, 50, 50)},
        {"image swapped",
         [](auto&, crv::NSprite& s) { s.loadTexture(L"green.png"); },
         {30, 30},
         sf::Color::Green},
        {"tween step",
         [](auto&, crv::NSprite& s) {
             // The tween starts at 1000 ms; pinning the time first makes its start time the
             // current time.
             crv::setTimeGetTimeOverride(1000);
             s.addTween(0, crv::Tween{.type = crv::Position,
                                      .startTime = 1000.0,
                                      .duration = 1000.0,
                                      .startPos = sf::Vector2f(20, 20),
                                      .endPos = sf::Vector2f(120, 20)});
             // At 1500 ms the 1000 ms tween is half done: x = 20 + 0.5 * (120 - 20) = 70, so the
             // image spans 70..109 and covers the probe at x = 80.
             crv::setTimeGetTimeOverride(1500);
             crv::UpdateEngine(false, false);
             // Released so the clock override does not leak into the remaining cases.
             crv::setTimeGetTimeOverride(std::nullopt);
         },
         {80, 30},
         sf::Color::Red},
        {"clear colour",
         [](auto& e, crv::NSprite&) { e.vars().clearColour.set(sf::Color::Blue); },
         {150, 80},
         sf::Color::Blue},
        {"camera moved",
         [](auto&, crv::NSprite&) {
             crv::Services::Entities()->pCamera->newCameraState(0)->setPosition(100.f, 0.f);
         },
         {130, 30},
         sf::Color::Red},
        {"bounding boxes shown",
         [](auto& e, crv::NSprite&) { e.vars().boundingBoxDisplay = true; },
         {21, 21},
         sf::Color::Red},
        {"AddCG image under the mouse",
         [](auto&, crv::NSprite&) {
             // AddCG's image is the one the editor moves; placed at (150, 50), its 40 x 40 texture
             // covers the probe at (160, 60).
             AddCG(L"green.png");
             crv::Services::SysVars()->editorInteractable->getCurrentSprite()->setPosition(150.f, 50.f);
         },
         {160, 60},
         sf::Color::Green},
    };
    // A new session per case, so one case's change cannot be the reason the next case presents or
    // fails to present.
    for (const Case& c : cases) {
        crvtest::EngineSession engine(small(false));
        auto sprite = stage(engine);
        // This pass presents the staged scene, so the count taken next excludes the staging frame.
        crv::DrawPass();
        const std::uint64_t before = framesPresented();
        c.change(engine, *sprite);
        crv::DrawPass();
        EXPECT_EQ(framesPresented(), before + 1) << c.name;
        EXPECT_EQ(engine.frame().getPixel(c.at.x, c.at.y), c.expected) << c.name;
        // With nothing changed since the last pass, a third pass must leave the count at before +
        // 1.
        crv::DrawPass();
        EXPECT_EQ(framesPresented(), before + 1) << c.name << ": and once only";
    }
}

// The overlay changes with the clock: each step that changes it presents a frame, and nothing in
// between; its end presents the scene without it.
TEST(Present, ARuleTransitionPresentsItsStepsAndItsEnd) {
    crvtest::EngineSession engine(small(true));
    stage(engine);
    // A uniform mask of 128 makes every pixel cross the threshold at the same moment.
    engine.writeImage("Images/rule.png", 20, 10, [](unsigned, unsigned) { return sf::Color(128, 0, 0); });
    // With the steady clock pinned, the transition advances only by advanceSteadyClock, never by
    // real time spent in the test.
    crv::pinSteadyClock(crv::SteadyClock::now());
    engine.vars().transition = {L"rule.png", 2550}; // a threshold step every 10 ms
    engine.vars().transitionStart = true;
    engine.vars().transitionFadeIn = true;
    // The expectations below imply green = 128 minus the threshold: 128 at threshold 0, 28 at
    // threshold 100.
    const auto green = [&] { return engine.frame().getPixel(30, 30).g; }; // white over red
    crv::DrawPass();
    std::uint64_t before = framesPresented();
    EXPECT_NEAR(green(), 128, 1) << "threshold 0: mask 128 gives alpha 128";
    // 5 ms is half of one 10 ms step, so the threshold is still 0 and the overlay unchanged.
    crv::advanceSteadyClock(std::chrono::milliseconds(5));
    crv::DrawPass();
    EXPECT_EQ(framesPresented(), before) << "within one step nothing changes";
    // 5 + 995 = 1000 ms, that is 100 steps of 10 ms, hence threshold 100 and green 28.
    crv::advanceSteadyClock(std::chrono::milliseconds(995));
    crv::DrawPass();
    EXPECT_EQ(framesPresented(), before + 1);
    EXPECT_NEAR(green(), 28, 1) << "threshold 100";
    // The total of 3000 ms is past the 2550 ms duration, so this frame has no overlay and the red
    // image shows plainly.
    crv::advanceSteadyClock(std::chrono::milliseconds(2000));
    crv::DrawPass();
    EXPECT_EQ(framesPresented(), before + 2);
    EXPECT_EQ(engine.frame().getPixel(30, 30), sf::Color::Red) << "the transition is over";
}

TEST(Present, AStillScenePresentsNothingHoweverOftenItIsUpdated) {
    crvtest::EngineSession engine(small(true));
    stage(engine);
    crv::UpdateEngine(true, true); // the first frame, on a window now watched for exposure
    crv::DrawPass();
    const std::uint64_t before = framesPresented();
    // Fifty update-and-draw rounds with no change to the scene must add no frame.
    for (int i = 0; i < 50; ++i) {
        crv::UpdateEngine(true, true);
        crv::DrawPass();
    }
    EXPECT_EQ(framesPresented(), before);
    EXPECT_EQ(engine.frame().getPixel(30, 30), sf::Color::Red) << "the frame stays as it was drawn";
}

// A new editor line or a window that lost its pixels is presented even when the scene did not
// change, with the scene's pixels: the red image spans (20..60, 20..60) of the 200 x 100 scene,
// stretched over a window that the X server resized.
TEST(Present, ANewLineOrANewWindowIsPresentedEvenIfTheSceneDidNotChange) {
    // red is a pixel inside the image after the change; it differs from (30, 30) only where the
    // window's size changed.
    struct Case {
        const char* name;
        bool gameMode;
        std::function<void()> change;
        sf::Vector2u red;
    };
    const Case cases[] = {
        {"a new editor line",
         false,
         [] { setNovelScriptText(L"// one\n// two\n// three\n", L"main.txt", 2, false); },
         {30, 30}},
        {"a view resized by the editor", false, [] { crv::SetEngineResolution(200, 100); }, {30, 30}},
        {"a window-mode switch", true, [] { crv::SetWindowMode(crv::WINDOW_FRAMED, 200, 100); }, {30, 30}},
        {"a resize through the X server",
         true,
         [] {
             // Doubling the window to 400 x 200 stretches the image's 20..60 span to 40..120 on
             // both axes, so (100, 60) lies inside it.
             ASSERT_TRUE(crvtest::resizeWindow(crv::Services::pRenderWindow->getSystemHandle(), 400, 200));
         },
         {100, 60}},
    };
    for (const Case& c : cases) {
        crvtest::EngineSession engine(small(c.gameMode));
        stage(engine);
        // Each step moves the pinned clock 15 ms, so time-driven work runs at a fixed pace however
        // slowly the test runs.
        crv::pinSteadyClock(crv::SteadyClock::now());
        const auto step = [] {
            crv::advanceSteadyClock(std::chrono::milliseconds(15));
            crv::UpdateEngine(true, true);
        };
        // The first step draws the first frame, so the count taken next covers only the change.
        step();
        const std::uint64_t before = framesPresented();
        c.change();
        // The change may arrive as window events that only later updates handle, so updates run
        // until a frame appears rather than for a fixed count.
        EXPECT_TRUE(crvtest::pumpUntil(step, [&] { return framesPresented() > before; })) << c.name;
        EXPECT_EQ(engine.frame().getPixel(c.red.x, c.red.y), sf::Color::Red) << c.name;
    }
}

TEST(Present, TheFirstUpdateDrawsTheFirstFrame) {
    crvtest::EngineSession engine(small(true));
    stage(engine);
    const std::uint64_t before = framesPresented();
    // No DrawPass call here: the update alone must present exactly one frame, already showing the
    // red image.
    crv::UpdateEngine(true, false);
    EXPECT_EQ(framesPresented(), before + 1);
    EXPECT_EQ(engine.frame().getPixel(30, 30), sf::Color::Red);
}

TEST(Present, ACaptureDrawsTheSceneWithoutPresentingIt) {
    crvtest::EngineSession engine(small(true));
    auto sprite = stage(engine);
    crv::DrawPass();
    const std::uint64_t before = framesPresented();
    // Whatever the back buffer holds now, a capture draws the scene as it stands.
    crv::Services::pRenderWindow->clear(sf::Color::Yellow);
    sprite->getCurrentSprite()->setPosition(100.f, 20.f);
    // The moved image has not been presented yet; the capture draws it without counting a frame.
    crv::DrawPass(crv::FrameUse::Capture);
    EXPECT_EQ(engine.frame().getPixel(110, 30), sf::Color::Red);
    // The old position now shows only the clear colour.
    EXPECT_EQ(engine.frame().getPixel(30, 30), sf::Color(50, 50, 50));
    EXPECT_EQ(framesPresented(), before);
    // The capture did not use up the change: the ordinary pass that follows still presents it.
    crv::DrawPass();
    EXPECT_EQ(framesPresented(), before + 1) << "the moved image still reaches the screen";
}

} // namespace
