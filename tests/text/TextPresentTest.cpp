// Text reaches the screen only when it visibly changes: a letter that flows in presents a frame, a
// text at rest presents none, and the blinking wait icon costs two frames a second.
#include "text/TextKitEngine.hpp"

#include "base/FrameRecorder.hpp"

#include <gtest/gtest.h>

namespace {

using crvtest::EngineSession;
using textkit::lines;

// The number of frames presented so far; the tests compare it before and after each draw pass or
// engine step.
std::uint64_t textPresented() {
    return crv::Frame().presentedFrames();
}

// The text colour is pure yellow and the shadow is off, so these loose bounds catch the letters
// and their antialiased edges and nothing else.
bool yellowText(sf::Color c) {
    return c.r > 200 && c.g > 200 && c.b < 60;
}

int yellowPixels(EngineSession& engine) {
    return textkit::count(engine.frame(), {0, 0, 320, 240}, yellowText);
}

TEST(TextPresent, EachFlowingLetterPresentsAFrameAndTextAtRestNone) {
    EngineSession engine(textkit::textOptions(true));
    // The clock starts at 1000 ms; at textSpeed 50 the test moves it 50 ms per letter, so each
    // step brings in exactly one more letter.
    textkit::Clock clock(1000);
    lines({L"textbox msg 10 10 1 300 200 sans.ttf 20", L"useTextbox msg", L"textSpeed 50",
           L"textColour 255 255 0", L"textShadow 0", L"\"abcdefghij"});
    crv::DrawPass();
    std::uint64_t before = textPresented();
    int shownPixels = yellowPixels(engine);
    for (int letter = 1; letter <= 10; ++letter) {
        clock.set(1000 + 50 * letter);
        crv::DrawPass();
        EXPECT_EQ(textPresented(), before + 1) << "letter " << letter;
        const int now = yellowPixels(engine);
        EXPECT_GT(now, shownPixels) << "letter " << letter << " is on screen";
        shownPixels = now;
        before = textPresented();
        crv::DrawPass();
        EXPECT_EQ(textPresented(), before) << "no new letter, no new frame (letter " << letter << ")";
    }
    // All ten letters are in by 1500 ms, so at 5000 ms the text is at rest and the five passes
    // present nothing.
    clock.set(5000);
    for (int i = 0; i < 5; ++i)
        crv::DrawPass();
    EXPECT_EQ(textPresented(), before) << "the whole text at rest";
}

// The engine is stepped every 5 ms of pinned clocks for ten seconds, as a host calling at 200 Hz.
TEST(TextPresent, TheBlinkingWaitIconPresentsTwoFramesASecond) {
    EngineSession engine(textkit::textOptions(true));
    engine.writeImage("Images/icon.png", 12, 12, [](unsigned, unsigned) { return sf::Color::Red; });
    ASSERT_TRUE(crv::Services::Entities()->pWaitIcon->loadTexture(L"icon.png"));
    std::uint32_t ms = 1000;
    textkit::Clock clock(ms);
    // The steady clock is pinned at the present and then moved 5 ms per step, along with the
    // millisecond clock.
    crv::pinSteadyClock(crv::SteadyClock::now());
    lines({L"textbox msg 10 10 1 300 200 sans.ttf 20", L"useTextbox msg", L"textSpeed 0", L"textShadow 0",
           L"\"Click when you are ready"});
    const auto red = [](sf::Color c) { return c == sf::Color::Red; };
    const auto step = [&] {
        ms += 5;
        clock.set(ms);
        crv::advanceSteadyClock(std::chrono::milliseconds(5));
        crv::UpdateEngine(true, true);
    };
    // Twenty steps are 100 ms: with textSpeed 0 the text is complete and the 12 by 12 red icon
    // (144 pixels) shows.
    for (int i = 0; i < 20; ++i) // the text is up, the icon shown
        step();
    ASSERT_GT(textkit::count(engine.frame(), {0, 0, 320, 240}, red), 100);

    const std::uint64_t before = textPresented();
    bool iconSeen = true;
    int alternations = 0;
    // 2000 steps of 5 ms are ten seconds; only the steps that present a frame are looked at, and
    // each of them must show or hide the icon.
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t last = textPresented();
        step();
        if (textPresented() == last)
            continue;
        const bool icon = textkit::count(engine.frame(), {0, 0, 320, 240}, red) > 100;
        if (icon != iconSeen)
            ++alternations;
        iconSeen = icon;
    }
    const std::uint64_t frames = textPresented() - before;
    // Two blinks a second for ten seconds makes about 20 frames; one frame either way allows for
    // where the blinks fall against the start and end of the run.
    EXPECT_GE(frames, 19u) << "every blink reaches the screen";
    EXPECT_LE(frames, 21u) << "and nothing else does";
    EXPECT_EQ(static_cast<std::uint64_t>(alternations), frames) << "each frame shows or hides the icon";
}

} // namespace
