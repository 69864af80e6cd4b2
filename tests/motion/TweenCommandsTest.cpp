// The tween commands through the dispatcher, on the pinned millisecond clock: values at the start,
// middle and end of each kind, relative and absolute moves, the synchronous wait, the camera, rule
// transitions, what the editor shows and the clear colour.
#include "motion/TweenCommands.hpp"
#include "scene/SceneTestKit.hpp"
#include "script/ScriptTestKit.hpp"

#include <gtest/gtest.h>

namespace {

using crvtest::EngineSession;
using crvtest::runLine;
using scenekit::PinnedClock;

// A 200 x 100 view with an empty script; the editor tests pass false, the playing ones true.
crvtest::EngineOptions tweenNovel(bool gameMode) {
    auto options = crvtest::scriptOptions(L"", gameMode);
    options.width = 200;
    options.height = 100;
    return options;
}

// A 40 x 20 white image "a" at (0, 0) on layer 1, shown afresh (opaque, unturned, unscaled).
crv::NSprite& freshImage(EngineSession& engine) {
    // The picture is written once per working directory and reused by every later call.
    if (!std::filesystem::exists("Images/a.png"))
        scenekit::solid(engine, "a.png", 40, 20, sf::Color::White);
    runLine(L"cg a a.png 0 0 1");
    crv::NSprite* a = scenekit::image(L"a");
    EXPECT_NE(a, nullptr);
    // cg leaves a zero-length fade to opaque for the next step while playing; end it here, so that
    // only the line under test leaves a tween.
    for (auto& [key, tween] : a->tweens.entries())
        crv::Tween::applyTween(a, tween, tween.duration);
    a->clearTweens();
    return *a;
}

crv::sSprite& sprite(crv::NSprite& image) {
    return *image.getCurrentSprite();
}

// The raw parser state is cast to the enum the tests compare against.
crv::ParserState state() {
    return static_cast<crv::ParserState>(crv::Services::MainParser()->getParserState());
}

// Each case starts at 10000 ms and is sampled 250, 500 and 1001 ms later; the last sample lies
// past the 1000 ms duration, so the tween must end there and be dropped.
TEST(TweenCommands, EachKindStartsEasesAndEndsOnTheClock) {
    EngineSession engine(tweenNovel(true));
    PinnedClock clock(10000);
    struct Case {
        const wchar_t* line;
        float (*read)(crv::NSprite&);
        float quarter, half, end;
    };
    auto x = [](crv::NSprite& a) { return sprite(a).getPosition().x; };
    auto rotation = [](crv::NSprite& a) { return sprite(a).getRotation(); };
    auto scale = [](crv::NSprite& a) { return sprite(a).getScale().x; };
    auto alpha = [](crv::NSprite& a) { return static_cast<float>(sprite(a).getColor().a); };
    // The image's origin moves to its centre (20, 10) first, its position with it.
    const Case cases[] = {
        {L"move a +100 +0 1000", x, 32.5f, 70.f, 120.f}, // quadratic ease-in-out from x 20
        {L"rotate a 90 1000", rotation, 22.5f, 45.f, 90.f},
        {L"rotate a -90 1000", rotation, 360.f - 22.5f, 315.f, 270.f},
        {L"zoom a 150% 1000", scale, 1.125f, 1.25f, 1.5f},
        {L"alpha a 55 1000", alpha, 205.f, 155.f, 55.f},
        {L"fadein a 1000", alpha, 64.f, 128.f, 255.f}, // from 1: 64.5 and 128 truncated
        {L"fadeout a 1000", alpha, 191.f, 127.f, 0.f},
    };
    // The expected values follow from the table: move eases quadratically, 2 · 0.25² = 0.125 of
    // 100 gives 32.5 from x 20; the others are linear, as rotate 90 · 0.25 = 22.5, zoom 1 + 0.5 ·
    // 0.25 = 1.125 and fadeout 255 − 63.75 = 191.25 read as 191.
    for (const Case& c : cases) {
        clock.set(10000);
        crv::NSprite& a = freshImage(engine);
        runLine(c.line);
        ASSERT_EQ(a.tweens.size(), 1u) << crv::toNarrow(c.line);
        for (auto [ms, want] : {std::pair{10250u, c.quarter}, {10500u, c.half}, {11001u, c.end}}) {
            clock.set(ms);
            a.Update();
            EXPECT_FLOAT_EQ(c.read(a), want) << crv::toNarrow(c.line) << " at " << ms - 10000 << " ms";
        }
        EXPECT_TRUE(a.tweens.empty()) << crv::toNarrow(c.line) << " is dropped at its end";
    }
    // Only the last case, fadeout, leaves "a" in the scene at the loop's end.
    EXPECT_TRUE(scenekit::image(L"a")->isHidden()) << "a fadeout hides its target at 0 while playing";
}

// An absolute move places the top-left corner: with the origin at the centre (20, 10), corner (50,
// 30) is position (70, 40); after zoom 200% the relative +50 −10 becomes +25 −5, giving (95, 35).
TEST(TweenCommands, MovesAreRelativeOrAbsoluteAndFollowASynchronousMove) {
    EngineSession engine(tweenNovel(true));
    PinnedClock clock(5000);
    crv::NSprite& a = freshImage(engine);
    runLine(L"move a 50 30");
    EXPECT_EQ(sprite(a).getPosition(), sf::Vector2f(70, 40)) << "the top-left corner goes to (50, 30)";
    runLine(L"zoom a 200%");
    runLine(L"move a +50 -10");
    EXPECT_EQ(sprite(a).getPosition(), sf::Vector2f(95, 35)) << "relative values are divided by the scale";

    // A relative move right after a synchronous one starts where that one will end.
    runLine(L".move a 0 0 1000");
    // The leading dot makes the parser wait for the move's duration.
    EXPECT_EQ(state(), crv::SYNC_EXEC);
    runLine(L"move a +20 +0 1000");
    // At 7000, 2000 ms after the start, both 1000 ms moves have ended.
    clock.set(7000);
    a.Update();
    EXPECT_EQ(sprite(a).getPosition(), sf::Vector2f(50, 20)) << "(0, 0) corner is (40, 20), plus 20 / 2";

    // A synchronous fade before a move does not make the move start from (0, 0).
    freshImage(engine);
    // freshImage replaced "a", so the move starts from the new image's centred position (20, 10)
    // and ends at (30, 10).
    runLine(L".fadein a 100");
    runLine(L"move a +10 +0");
    EXPECT_EQ(sprite(*scenekit::image(L"a")).getPosition(), sf::Vector2f(30, 10));
}

// "nobody" is skipped while "a" and "b" both move: corner (100, 50) plus centre (20, 10) is (120,
// 60).
TEST(TweenCommands, TargetsAreJoinedByCommasAndUnknownOnesAreSkipped) {
    EngineSession engine(tweenNovel(true));
    PinnedClock clock(0);
    freshImage(engine);
    runLine(L"cg b a.png 0 0 1");
    runLine(L"move a, nobody, b 100 50");
    EXPECT_EQ(sprite(*scenekit::image(L"a")).getPosition(), sf::Vector2f(120, 60));
    EXPECT_EQ(sprite(*scenekit::image(L"b")).getPosition(), sf::Vector2f(120, 60));
    // Without a space, "a,b" names no image, so nothing moves.
    runLine(L"move a,b 0 0");
    EXPECT_EQ(sprite(*scenekit::image(L"a")).getPosition(), sf::Vector2f(120, 60)) << "a,b is one name";
}

// A dotted line waits only when it ends with a usable duration: a negative one is applied at once
// and one too large for an integer is not taken as a wait.
TEST(TweenCommands, TheSynchronousFormWaitsForItsDuration) {
    struct Case {
        const wchar_t* line;
        crv::ParserState after;
    };
    const Case cases[] = {
        {L".rotate a 90 400", crv::SYNC_EXEC},
        {L"rotate a 90 400", crv::PARSE_CONT},
        {L".move a 10 10 500 extra", crv::SYNC_EXEC}, // moves at once, still waits
        {L".fadeout a 300", crv::SYNC_EXEC},
        {L".alpha a 10 -300", crv::PARSE_CONT},
        {L".zoom a 150% 99999999999", crv::PARSE_CONT}, // no integer wait: the line goes on
    };
    EngineSession engine(tweenNovel(true));
    PinnedClock clock(0);
    for (const Case& c : cases) {
        freshImage(engine);
        // Resetting the state lets each case's result come from its own line alone.
        crv::Services::MainParser()->setParserState(crv::PARSE_CONT);
        runLine(c.line);
        EXPECT_EQ(state(), c.after) << crv::toNarrow(c.line);
    }
    const std::string log = engine.log();
    EXPECT_NE(log.find("WARNING. (alpha) negative duration:-300, applied at once"), std::string::npos);
    // The last fresh image stays opaque, since the zoom line leaves alpha alone.
    EXPECT_EQ(sprite(*scenekit::image(L"a")).getColor().a, 255);
}

// With tweenAnimationDisplay false the editor jumps tweened commands to their end, x 20 + 100 =
// 120 with no tween left; with it true a rotate tween runs and is half done, 45, at 500 ms.
TEST(TweenCommands, TheEditorShowsEndStatesUnlessTweensAreDisplayed) {
    EngineSession engine(tweenNovel(false));
    PinnedClock clock(0);
    scenekit::atLine(engine, 3);
    crv::NSprite& a = freshImage(engine);
    engine.vars().tweenAnimationDisplay = false;
    scenekit::atLine(engine, 4);
    runLine(L"move a +100 +0 1000");
    EXPECT_EQ(sprite(a).getPosition().x, 120.f);
    EXPECT_TRUE(a.tweens.empty());
    runLine(L"fadeout a 1000");
    EXPECT_TRUE(a.isHidden()) << "the editor hides a faded-out image at once";
    EXPECT_EQ(sprite(a).getColor().a, 0);
    // The fade's leftovers are cleared so that only the rotate tween is counted below.
    a.clearTweens();

    engine.vars().tweenAnimationDisplay = true;
    scenekit::atLine(engine, 5);
    runLine(L"rotate a 90 1000");
    EXPECT_EQ(a.tweens.size(), 1u);
    clock.set(500);
    a.Update();
    EXPECT_FLOAT_EQ(sprite(a).getRotation(), 45.f);
}

// What an editor pass shows must not depend on whether the clock ticked between two lines: a fade
// read in the same millisecond as a later colour line ends at once and does not come back over it.
TEST(TweenCommands, TheEditorsEndStatesDoNotWaitForTheClock) {
    // Since the clock is never advanced, every end state must come from the line itself, not from
    // elapsed time.
    EngineSession engine(tweenNovel(false));
    PinnedClock clock(0); // never ticks
    engine.vars().tweenAnimationDisplay = false;
    struct Case {
        const wchar_t* fade;
        int alpha;
    };
    int line = 3; // each case on lines of its own, below the one before
    for (const Case& c :
         {Case{L"alpha a 38 100", 38}, Case{L"fadein a 100", 255}, Case{L"fadeout a 100", 0}}) {
        scenekit::atLine(engine, line++);
        crv::NSprite& a = freshImage(engine);
        scenekit::atLine(engine, line++);
        runLine(c.fade);
        EXPECT_EQ(sprite(a).getColor().a, c.alpha) << crv::toNarrow(c.fade);
        EXPECT_TRUE(a.tweens.empty()) << crv::toNarrow(c.fade) << " has ended";
        scenekit::atLine(engine, line++);
        runLine(L"rgb a 10 20 30");
        // The Update after rgb checks that no unfinished fade is left to overwrite the new
        // colour's alpha.
        a.Update();
        EXPECT_EQ(sprite(a).getColor(), sf::Color(10, 20, 30, 255)) << crv::toNarrow(c.fade) << ", then rgb";
    }
    // A new image's own fade to opaque ends in its line too.
    scenekit::atLine(engine, line);
    runLine(L"cg b a.png 0 0 1");
    EXPECT_EQ(sprite(*scenekit::image(L"b")).getColor().a, 255);
    EXPECT_TRUE(scenekit::image(L"b")->tweens.empty());
}

TEST(TweenCommands, TheCameraMovesTurnsAndResetsTheWholeScene) {
    EngineSession engine(tweenNovel(true));
    PinnedClock clock(0);
    // A 40 x 20 red image at the top-left covers (0..39, 0..19) before the camera moves.
    scenekit::solid(engine, "red.png", 40, 20, sf::Color::Red);
    runLine(L"cg r red.png 0 0 1");
    auto redAt = [&](unsigned x, unsigned y) { return engine.frame().getPixel(x, y) == sf::Color::Red; };
    scenekit::pacedFrame();
    EXPECT_TRUE(redAt(10, 5));

    // Afterwards the image is drawn at (100..139, 50..69), which the four pixel checks bracket.
    runLine(L"move camera 100 50"); // the view's top-left goes to (100, 50)
    scenekit::pacedFrame();
    EXPECT_FALSE(redAt(10, 5));
    EXPECT_TRUE(redAt(110, 55));
    EXPECT_TRUE(redAt(139, 69));
    EXPECT_FALSE(redAt(141, 71));

    runLine(L"cameraReset");
    // Turning 180° about the view's centre (100, 50) maps pixel (10, 5) to (190, 95).
    runLine(L"rotate camera 180"); // about the centre of the 200 x 100 view
    scenekit::pacedFrame();
    EXPECT_TRUE(redAt(190, 95));
    EXPECT_FALSE(redAt(10, 5));

    // A reset puts the image back at its unmoved place.
    runLine(L"cameraReset");
    scenekit::pacedFrame();
    EXPECT_TRUE(redAt(10, 5));
    EXPECT_FALSE(redAt(190, 95));
}

TEST(TweenCommands, RuleTransitionsEndInTheSceneOrInTheClearColour) {
    EngineSession engine(tweenNovel(true));
    scenekit::solid(engine, "red.png", 200, 100, sf::Color::Red);
    // The rule image is a grey ramp across x, from 0 at x 0 to 228 at x 19.
    engine.writeImage("Images/rule.png", 20, 10, [](unsigned x, unsigned) {
        const auto v = static_cast<std::uint8_t>(x * 12);
        return sf::Color(v, v, v);
    });
    runLine(L"clearRGB 0 0 255");
    runLine(L"cg r red.png 0 0 1");

    // A duration of 0 ends within a single frame, after which reading goes on.
    runLine(L"alphaFadein rule.png 0");
    EXPECT_EQ(state(), crv::PARSE_STOP) << "reading stops for the transition";
    scenekit::pacedFrame();
    EXPECT_EQ(state(), crv::PARSE_CONT);
    EXPECT_EQ(engine.frame().getPixel(100, 50), sf::Color::Red) << "a fade-in ends on the scene";

    // The missing rule image is logged and reading still goes on after one frame.
    runLine(L"alphaFadein missing.png 5000");
    scenekit::pacedFrame();
    EXPECT_EQ(state(), crv::PARSE_CONT) << "a missing rule image does not stop the novel";
    EXPECT_NE(engine.log().find("ERROR. (drawTransitionOverlay) rule image does not exist:missing.png"),
              std::string::npos);
    EXPECT_EQ(engine.frame().getPixel(100, 50), sf::Color::Red);

    runLine(L"alphaFadeout rule.png 0");
    scenekit::pacedFrame();
    EXPECT_EQ(state(), crv::PARSE_CONT);
    EXPECT_EQ(scenekit::layered(), 0u) << "a fade-out clears the scene";
    // With the scene cleared, the view shows the clear colour 0 0 255.
    EXPECT_EQ(engine.frame().getPixel(100, 50), sf::Color::Blue);
}

TEST(TweenCommands, ImagesChangeTheirPictureAndColourInPlace) {
    EngineSession engine(tweenNovel(true));
    PinnedClock clock(0);
    crv::NSprite& a = freshImage(engine);
    scenekit::solid(engine, "wide.png", 60, 10, sf::Color::Green);
    runLine(L"move a 30 30");
    runLine(L"alpha a 128");
    // The position stays (50, 40), the corner (30, 30) plus the old centre (20, 10), while the
    // texture takes the new 60 x 10 size.
    runLine(L"image a wide.png");
    EXPECT_EQ(sprite(a).getTextureRect(), sf::IntRect(0, 0, 60, 10));
    EXPECT_EQ(sprite(a).getPosition(), sf::Vector2f(50, 40));
    // A missing picture leaves the current texture in place.
    runLine(L"image a missing.png");
    EXPECT_EQ(sprite(a).getTextureRect(), sf::IntRect(0, 0, 60, 10));
    runLine(L"rgb a 255 0 0");
    EXPECT_EQ(sprite(a).getColor(), sf::Color(255, 0, 0, 255)) << "rgb makes it opaque";
    runLine(L"rgb a 256 -1 0 extra");
    // 256 wraps to 0 and −1 to 255; the extra token is ignored.
    EXPECT_EQ(sprite(a).getColor(), sf::Color(0, 255, 0, 255)) << "components wrap modulo 256";
    runLine(L"rgb nobody 1 2 3");
    const std::string log = engine.log();
    EXPECT_NE(log.find("texture does not exist:missing.png"), std::string::npos);
    EXPECT_NE(log.find("ERROR. [ExecuteRGB] ENTITY DOES NOT EXIST:nobody"), std::string::npos);
}

TEST(TweenCommands, TheClearColourKeepsTheLowBitsAndRefusesValuesOutOfRange) {
    EngineSession engine(tweenNovel(true));
    runLine(L"clearRGB 300 0 -1");
    // 300 keeps its low 8 bits, 300 − 256 = 44, and −1 becomes 255.
    EXPECT_EQ(engine.vars().clearColour.get(), sf::Color(44, 0, 255));
    // A value beyond the integer range is refused and leaves the earlier colour in place.
    runLine(L"clearRGB 99999999999 0 0");
    EXPECT_EQ(engine.vars().clearColour.get(), sf::Color(44, 0, 255)) << "out-of-range values change nothing";
    EXPECT_NE(engine.log().find("(ExecuteClearRGB) INVALID VALUES"), std::string::npos);
    scenekit::pacedFrame();
    EXPECT_EQ(engine.frame().getPixel(100, 50), sf::Color(44, 0, 255)) << "an empty scene shows it";
}

// A fresh image sits at (0, 0) unturned and white, so any command that acted, even one that only
// moved the origin to the centre, would change one of the four checks.
TEST(TweenCommands, BadLinesAreLoggedOrIgnoredAndLeaveTheSceneAlone) {
    struct Case {
        const wchar_t* line;
        const char* logged;
    };
    const Case cases[] = {
        {L"move nobody 10 10", nullptr},
        {L"move a x 10", nullptr},
        {L"zoom a 150", nullptr},
        {L"rotate a 99999999999", nullptr},
        {L"fadein nobody 100", "ERROR. [HandleFade] entity:nobody does not exist"},
        {L"image nobody a.png", nullptr},
        {L"alphaFadein", nullptr},
    };
    EngineSession engine(tweenNovel(true));
    PinnedClock clock(0);
    crv::NSprite& a = freshImage(engine);
    for (const Case& c : cases) {
        runLine(c.line);
        if (c.logged) {
            EXPECT_NE(engine.log().find(c.logged), std::string::npos) << c.logged;
        }
        EXPECT_EQ(sprite(a).getPosition(), sf::Vector2f(0, 0)) << crv::toNarrow(c.line);
        EXPECT_EQ(sprite(a).getRotation(), 0.f) << crv::toNarrow(c.line);
        EXPECT_EQ(sprite(a).getColor(), sf::Color::White) << crv::toNarrow(c.line);
        EXPECT_TRUE(a.tweens.empty()) << crv::toNarrow(c.line);
    }
    // A value that is not a number fades to 0 at once; a huge duration just runs long.
    runLine(L"alpha a abc");
    a.Update();
    EXPECT_EQ(sprite(a).getColor().a, 0);
    EXPECT_NE(engine.log().find("ERROR. (HandleFade) parseTokens[fadeIdx]:abc is not a number"),
              std::string::npos);
    // With a duration far beyond 100 s, the rotation has barely begun after 100000 ms: under 1°.
    runLine(L"rotate a 90 99999999999999999999");
    clock.set(100000);
    a.Update();
    EXPECT_LT(sprite(a).getRotation(), 1.f);
}

} // namespace
