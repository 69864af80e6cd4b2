// The tween engine at exact times: the millisecond clock is pinned, so every value is exact.
#include "scene/SceneTestKit.hpp"
#include "scene/Tween.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using crv::Tween;
using crvtest::EngineSession;
using scenekit::PinnedClock;

// A registered 40 x 20 image "a" at (0, 0), fully opaque.
std::shared_ptr<crv::NSprite> makeImage(EngineSession& engine) {
    // EXPECT_TRUE is used here instead of ASSERT_TRUE because gtest's ASSERT macros only work in
    // functions that return void, and this one returns the sprite.
    scenekit::solid(engine, "a.png", 40, 20, sf::Color::White);
    auto sprite = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"a", 1);
    EXPECT_TRUE(sprite->loadTexture(L"a.png"));
    EXPECT_TRUE(crv::InsNovelEntity(sprite, 1, L"a"));
    return sprite;
}

// Both curves start at b and end at b + c, and times past d stay at 110. At t = 250 linear gives
// 10 + 100 * 0.25 = 35. The quad curve's first half gives c/2 * (t/(d/2))² + b = 50 * 0.25 + 10 =
// 22.5. By symmetry it reaches 97.5 at t = 750.
TEST(Easing, EndsExactlyAndFollowsItsCurve) {
    struct Case {
        double t, expectLinear, expectQuad;
    };
    // b = 10, c = 100, d = 1000
    for (const Case& c : {Case{0, 10, 10}, Case{250, 35, 22.5}, Case{500, 60, 60}, Case{750, 85, 97.5},
                          Case{1000, 110, 110}, Case{5000, 110, 110}}) {
        EXPECT_DOUBLE_EQ(crv::linearTween(c.t, 10, 100, 1000), c.expectLinear) << "t=" << c.t;
        EXPECT_DOUBLE_EQ(crv::easeInOutQuad(c.t, 10, 100, 1000), c.expectQuad) << "t=" << c.t;
    }
}

// The move starts at the pinned time of 1000 ms, so its elapsed times are 250, 500 and 750. The
// eased x values are 100 * 0.125, 100 * 0.5 and 100 * 0.875, which are 12.5, 50 and 87.5.
TEST(Tween, AMoveEasesInAndOutAndLandsExactlyOnItsEnd) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(1000);
    auto a = makeImage(engine);
    a->addTween(0, Tween{.type = crv::Position,
                         .startTime = 1000.0,
                         .duration = 1000.0,
                         .startPos = sf::Vector2f(0, 0),
                         .endPos = sf::Vector2f(100, 0)});
    ASSERT_EQ(a->tweens.size(), 1u) << "game mode: the first step waits for the next update";
    for (auto [ms, x] : {std::pair{1250u, 12.5f}, {1500u, 50.f}, {1750u, 87.5f}}) {
        clock.set(ms);
        a->Update();
        EXPECT_FLOAT_EQ(a->getCurrentSprite()->getPosition().x, x) << ms << " ms";
        EXPECT_EQ(a->tweens.size(), 1u);
    }
    // 2001 is one millisecond past the end, so the step clamps to the end position and the tween
    // is removed. The log reports the 1001 ms that really passed beside the 1000 ms that were
    // wanted.
    clock.set(2001);
    a->Update();
    EXPECT_EQ(a->getCurrentSprite()->getPosition(), sf::Vector2f(100, 0));
    EXPECT_TRUE(a->tweens.empty());
    EXPECT_NE(engine.log().find("[Tween::execTween] fin. name:a, wanted-duration:1000.000000ms, "
                                "real-duration:1001.000000ms, tween-triggerLine:1"),
              std::string::npos);
}

// A fade's value is truncated to an int and then wraps modulo 256 instead of clamping. From 255 to
// 0, half time gives 127.5, which truncates to 127. From 0 to 300, the end gives 300, which wraps
// to 44.
TEST(Tween, FadesTruncateAndWrapModulo256) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(0);
    auto a = makeImage(engine);
    struct Case {
        int from, to;
        std::uint32_t at;
        int alpha;
    };
    // The 0 to 300 case at 900 ms expects 270, that is 300 * 0.9. This shows that alpha is
    // interpolated linearly, unlike the eased moves, whose quad value there would be 294.
    for (const Case& c : {Case{255, 0, 500, 127}, Case{255, 0, 1001, 0}, Case{0, 300, 1001, 44},
                          Case{0, 300, 900, 270 % 256}}) {
        Tween fade{
            .type = crv::Alpha, .startTime = 0.0, .duration = 1000.0, .startValue = c.from, .endValue = c.to};
        Tween::applyTween(a.get(), fade, c.at);
        EXPECT_EQ(a->getColor().a, c.alpha) << c.from << "->" << c.to << " at " << c.at;
    }
}

// An alpha tween hides the image only when hideAtEnd is set and the fade has reached its end. At
// 50 of 100 ms it is still visible, and at 200 ms it is hidden.
TEST(Tween, AFadeOutHidesInGameModeOnlyWhenAskedTo) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(0);
    auto a = makeImage(engine);
    Tween::applyTween(
        a.get(),
        Tween{.type = crv::Alpha, .startTime = 0.0, .duration = 100.0, .startValue = 255, .endValue = 0},
        200);
    EXPECT_FALSE(a->isHidden()) << "a fade to 0 leaves the image visible at alpha 0";
    EXPECT_EQ(a->getColor().a, 0);
    Tween::applyTween(a.get(),
                      Tween{.type = crv::Alpha,
                            .startTime = 0.0,
                            .duration = 100.0,
                            .startValue = 255,
                            .endValue = 0,
                            .hideAtEnd = true},
                      50);
    EXPECT_FALSE(a->isHidden()) << "not yet at 0";
    Tween::applyTween(a.get(),
                      Tween{.type = crv::Alpha,
                            .startTime = 0.0,
                            .duration = 100.0,
                            .startValue = 255,
                            .endValue = 0,
                            .hideAtEnd = true},
                      200);
    EXPECT_TRUE(a->isHidden());
}

// A rotation moves the origin to the texture centre, which is (20, 10) for a 40 x 20 image. It
// shifts the position by the same amount, from (10, 10) to (30, 20), so the image does not move on
// screen. The angle -90 is stored as 270.
TEST(Tween, RotationCentresTheOriginWithoutMovingTheImageAndNormalises) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(0);
    auto a = makeImage(engine);
    a->getCurrentSprite()->setPosition(10, 10);
    Tween turn{.type = crv::Rotation, .startTime = 0.0, .duration = 0.0, .startValue = 0, .endValue = -90};
    EXPECT_TRUE(Tween::execTween(a.get(), turn, 1))
        << "no duration: ends at its first step, the clock unmoved";
    const crv::sSprite& s = *a->getCurrentSprite();
    EXPECT_EQ(s.getOrigin(), sf::Vector2f(20, 10));
    EXPECT_EQ(s.getPosition(), sf::Vector2f(30, 20));
    EXPECT_FLOAT_EQ(s.getRotation(), 270.f);
    // The origin is already centred, so running the tween again moves neither the origin nor the
    // position.
    EXPECT_TRUE(Tween::execTween(a.get(), turn, 1));
    EXPECT_EQ(s.getOrigin(), sf::Vector2f(20, 10)) << "centring twice changes nothing";
    EXPECT_EQ(s.getPosition(), sf::Vector2f(30, 20));
}

// Scale values are percentages. At 500 of 1000 ms the eased value is 100 + 50 * 0.5 = 125, which
// gives a factor of 1.25. execTween returns false because the tween has not finished.
TEST(Tween, ZoomIsAPercentageAtHalfTime) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(500);
    auto a = makeImage(engine);
    Tween zoom{.type = crv::Scale, .startTime = 0.0, .duration = 1000.0, .startValue = 100, .endValue = 150};
    EXPECT_FALSE(Tween::execTween(a.get(), zoom, 1));
    EXPECT_EQ(a->getCurrentSprite()->getScale(), sf::Vector2f(1.25f, 1.25f));
}

TEST(Tween, SkipProgressAppliesTheEndAndDropsTheTweenInsideAddTween) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(0);
    auto a = makeImage(engine);
    // With textProgressMode at 2, addTween applies the end state at once and keeps no tween, even
    // for a 5000 ms duration.
    engine.vars().textProgressMode = 2;
    a->addTween(0, Tween{.type = crv::Position,
                         .startTime = 0.0,
                         .duration = 5000.0,
                         .startPos = sf::Vector2f(0, 0),
                         .endPos = sf::Vector2f(70, 30)});
    EXPECT_EQ(a->getCurrentSprite()->getPosition(), sf::Vector2f(70, 30));
    EXPECT_TRUE(a->tweens.empty());
}

// In game mode each addTween gets the next line after the start line, so both tweens stay. Both
// are applied in order, and the later one overwrites the position. At 500 ms this gives (0, 50),
// not (50, 0) and not a sum of the two.
TEST(Tween, GameModeKeysAccumulateAndTheLaterTweenWins) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(0);
    auto a = makeImage(engine);
    a->addTween(0, Tween{.type = crv::Position,
                         .startTime = 0.0,
                         .duration = 1000.0,
                         .startPos = sf::Vector2f(0, 0),
                         .endPos = sf::Vector2f(100, 0)});
    a->addTween(0, Tween{.type = crv::Position,
                         .startTime = 0.0,
                         .duration = 1000.0,
                         .startPos = sf::Vector2f(0, 0),
                         .endPos = sf::Vector2f(0, 100)});
    ASSERT_EQ(a->tweens.size(), 2u);
    EXPECT_EQ(a->tweens.firstLine(), 1) << "gameStartLine + 1";
    EXPECT_EQ(a->tweens.lastLine(), 2);
    EXPECT_EQ(a->lastTween()->endPos, sf::Vector2f(0, 100));
    clock.set(500);
    a->Update();
    EXPECT_EQ(a->getCurrentSprite()->getPosition(), sf::Vector2f(0, 50));
}

TEST(Tween, TheEditorDropsTweensStartedAfterItsLine) {
    EngineSession engine(scenekit::options(false));
    PinnedClock clock(0);
    auto a = makeImage(engine);
    scenekit::atLine(engine, 20);
    a->addTween(20, Tween{.type = crv::Position,
                          .startTime = 0.0,
                          .duration = 1000.0,
                          .startPos = sf::Vector2f(0, 0),
                          .endPos = sf::Vector2f(100, 0)});
    scenekit::atLine(engine, 21);
    a->addTween(
        21,
        Tween{.type = crv::Scale, .startTime = 0.0, .duration = 1000.0, .startValue = 100, .endValue = 200});
    ASSERT_EQ(a->tweens.size(), 2u);
    scenekit::atLine(engine, 19);
    a->Update();
    EXPECT_TRUE(a->tweens.empty());
    EXPECT_NE(engine.log().find("[NEntity::execTweens] editorline:19 < tweenExecLine:20. name: a"),
              std::string::npos);
    EXPECT_EQ(engine.log().find("tweenExecLine:21"), std::string::npos) << "one line for the walk";
}

// In editor mode a tween added on a line that already has one replaces it, whatever its type.
TEST(Tween, ASecondTweenOnTheSameEditorLineReplacesTheFirst) {
    EngineSession engine(scenekit::options(false));
    PinnedClock clock(0);
    auto a = makeImage(engine);
    scenekit::atLine(engine, 5);
    a->addTween(
        5,
        Tween{.type = crv::Scale, .startTime = 0.0, .duration = 1000.0, .startValue = 100, .endValue = 200});
    a->addTween(
        5,
        Tween{.type = crv::Rotation, .startTime = 0.0, .duration = 1000.0, .startValue = 0, .endValue = 90});
    ASSERT_EQ(a->tweens.size(), 1u);
    EXPECT_EQ(a->lastTween()->type, crv::Rotation);
}

// A negative or NaN duration makes execTween return false and apply nothing. A null entity makes
// it return true, so the caller drops the tween.
TEST(Tween, OddRecordsAreHarmless) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(100);
    auto a = makeImage(engine);
    Tween negative{.type = crv::Position,
                   .startTime = 0.0,
                   .duration = -5.0,
                   .startPos = sf::Vector2f(0, 0),
                   .endPos = sf::Vector2f(9, 9)};
    EXPECT_FALSE(Tween::execTween(a.get(), negative, 1));
    EXPECT_EQ(a->getCurrentSprite()->getPosition(), sf::Vector2f(0, 0)) << "a negative duration is inert";
    Tween nan{.type = crv::Position,
              .startTime = 0.0,
              .duration = std::nan(""),
              .startPos = sf::Vector2f(0, 0),
              .endPos = sf::Vector2f(9, 9)};
    EXPECT_FALSE(Tween::execTween(a.get(), nan, 1));
    EXPECT_TRUE(Tween::execTween(nullptr, negative, 1)) << "a tween without entity is dropped";

    Tween odd{.type = 7, .startTime = 0.0, .duration = 10.0, .startValue = 0, .endValue = 0};
    // The clock is pinned at 100 ms, past the 10 ms duration. So the unknown type 7 still reports
    // that it has finished, after logging a warning that it is not handled.
    EXPECT_TRUE(Tween::execTween(a.get(), odd, 1)) << "an unknown type still finishes on time";
    EXPECT_NE(engine.log().find("[Tween::applyTween] WARNING. TweenType:7 is not handled"),
              std::string::npos);

    // An image without texture: nothing to move, the step still completes.
    auto blank = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"blank", 1);
    Tween move{.type = crv::Position,
               .startTime = 0.0,
               .duration = 10.0,
               .startPos = sf::Vector2f(0, 0),
               .endPos = sf::Vector2f(9, 9)};
    // The blank image has no texture. execTween still returns true because its time is up.
    EXPECT_TRUE(Tween::execTween(blank.get(), move, 1));
}

// The clock is 32-bit. Elapsed time is computed across the wrap: 0x100 - 0xFFFFFF00 mod 2^32 = 512
// ms. That is half of 1024, where the eased x is 50.
TEST(Tween, ElapsedTimeSurvivesAWrapOfTheClock) {
    EngineSession engine(scenekit::options(true));
    PinnedClock clock(0x100);
    auto a = makeImage(engine);
    Tween move{.type = crv::Position,
               .startTime = 4294967040.0 /* 0xFFFFFF00 */,
               .duration = 1024.0,
               .startPos = sf::Vector2f(0, 0),
               .endPos = sf::Vector2f(100, 0)};
    EXPECT_FALSE(Tween::execTween(a.get(), move, 1));
    EXPECT_FLOAT_EQ(a->getCurrentSprite()->getPosition().x, 50.f) << "512 ms after the start";
}

TEST(Tween, TheCameraCentresOnTheViewAndStateTransformableMakesANewState) {
    EngineSession engine(scenekit::options(false));
    auto& camera = *crv::Services::Entities()->pCamera;
    scenekit::atLine(engine, 3);
    sf::Transformable* state = crv::stateTransformable(&camera);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(camera.m_SpriteStates.size(), 2u) << "the initial state and one for line 3";
    EXPECT_EQ(crv::currentTransformable(&camera), state);
    const auto drawables = crv::centerTransformables(&camera);
    ASSERT_EQ(drawables.size(), 1u);
    EXPECT_EQ(state->getOrigin(), sf::Vector2f(100, 50)) << "half of the 200 x 100 view";
    EXPECT_EQ(state->getPosition(), sf::Vector2f(100, 50));
}

// setOriginKeepPlace moves the position by the change in origin. Here the change is (10, 10) - (2,
// 3) = (8, 7), so the position goes from (5, 5) to (13, 12).
TEST(Tween, SetOriginKeepPlaceShiftsThePosition) {
    sf::Transformable t;
    t.setPosition(5, 5);
    t.setOrigin(2, 3);
    crv::setOriginKeepPlace(&t, sf::Vector2f(10, 10));
    EXPECT_EQ(t.getOrigin(), sf::Vector2f(10, 10));
    EXPECT_EQ(t.getPosition(), sf::Vector2f(13, 12));
    // No assertion follows. The test only requires that a null pointer returns without crashing.
    crv::setOriginKeepPlace(nullptr, sf::Vector2f(1, 1));
}

} // namespace
