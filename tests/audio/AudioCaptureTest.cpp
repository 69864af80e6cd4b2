// What a listener hears: OpenAL's real output captured to a WAV file while novels play sound.
// Each test runs in its own process, so each gets a fresh audio device writing a fresh file.
#include "audio/AudioTestKit.hpp"
#include "support/OwnProcess.hpp"

#include "audio/Audio.hpp"
#include "scene/Entities.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using audiokit::WaveCapture;
using crvtest::EngineSession;
using crvtest::runLine;

// A game-mode session whose folder holds the demo vocabulary, the given volumes and sounds made
// by make().
crvtest::EngineOptions capturePlaying(std::string config, std::function<void()> make) {
    return crvtest::scriptOptions(L"", true, [config, make](crvtest::ScratchDir& dir) {
        dir.write("Config.xml", config);
        make();
    });
}

// Times the envelope (10 ms windows) goes from silence to sound.
int onsets(const std::vector<float>& envelope) {
    int count = 0;
    bool loud = false;
    for (float peak : envelope) {
        const bool now = peak > 0.02f;
        if (now && !loud)
            ++count;
        loud = now;
    }
    return count;
}

TEST(AudioCapture, MusicPlaysAndLoopsWithAndWithoutTheRepeatWord) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL reads where to write its wave once per process
    WaveCapture capture;
    // 100 ms of tone, 100 ms of silence: every restart shows as one onset.
    EngineSession engine(capturePlaying(audiokit::config(100, 100, 100, 100), [] {
        audiokit::writeTone("BGM/beat.flac", 100, 0.5, 100);
        audiokit::writeTone("BGM/other.flac", 100, 0.5, 100, 882.0);
    }));
    for (const wchar_t* line : {L"bgm beat.flac repeat", L"bgm other.flac"}) {
        const std::size_t mark = capture.frames();
        runLine(line);
        capture.runFor(mark, 900);
        const auto envelope = capture.envelope(mark);
        // Four or five starts; a restart by the update may lose a little time on a loaded machine.
        EXPECT_GE(onsets(envelope), 3) << "a 200 ms piece heard over 900 ms starts again: " << line;
        EXPECT_GT(audiokit::loudest(envelope), 0.2f) << line;
    }
}

TEST(AudioCapture, AnEffectPlaysOnceAndLeavesTheScene) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL reads where to write its wave once per process
    WaveCapture capture;
    EngineSession engine(capturePlaying(audiokit::config(100, 100, 100, 100),
                                        [] { audiokit::writeTone("SFX/ping.flac", 100, 0.5); }));
    const std::size_t mark = capture.frames();
    runLine(L"soundEffect ping ping.flac");
    ASSERT_NE(crv::getEntityWithName(L"ping", false), nullptr);
    capture.runFor(mark, 500);
    const auto envelope = capture.envelope(mark);
    EXPECT_EQ(onsets(envelope), 1);
    // 100 ms of tone: at most ten windows and the two it straddles. A sound starts silent and gets
    // its volume at the next update, which a loaded machine may delay by a few windows; its end
    // comes 100 ms after it started, so the last audible window is the tenth or later.
    EXPECT_LE(audiokit::audibleWindows(envelope, 0.02f), 12);
    const auto last =
        std::find_if(envelope.rbegin(), envelope.rend(), [](float peak) { return peak > 0.02f; });
    EXPECT_GE(envelope.rend() - last, 10) << "the effect is heard to its end";
    scenekit::pacedFrame();
    EXPECT_EQ(crv::getEntityWithName(L"ping", false), nullptr) << "a finished effect is hidden and removed";
}

TEST(AudioCapture, VolumesScaleTheAmplitude) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL reads where to write its wave once per process
    WaveCapture capture;
    // Master 50 and effects 50: an effect at a quarter; voices 100: a voice at a half; an effect
    // with "volume name 100%" at full gain, whatever the system volumes say.
    EngineSession engine(capturePlaying(audiokit::config(50, 100, 50, 100), [] {
        audiokit::writeTone("SFX/tone.flac", 150, 0.5);
        audiokit::writeTone("Voices/tone.flac", 150, 0.5);
    }));
    auto peakOf = [&](std::initializer_list<const wchar_t*> lines) {
        const std::size_t mark = capture.frames();
        for (const wchar_t* line : lines)
            runLine(line);
        capture.runFor(mark, 300);
        return audiokit::loudest(capture.envelope(mark));
    };
    const float effect = peakOf({L"soundEffect a tone.flac"});
    const float voice = peakOf({L"voice tone.flac"});
    const float full = peakOf({L"soundEffect b tone.flac", L"volume b 100%"});
    ASSERT_GT(full, 0.1f);
    EXPECT_NEAR(effect / full, 0.25f, 0.03f);
    EXPECT_NEAR(voice / full, 0.5f, 0.04f);
}

TEST(AudioCapture, AFadeLowersTheMusicOverTimeAndEndsIt) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL reads where to write its wave once per process
    WaveCapture capture;
    EngineSession engine(capturePlaying(audiokit::config(100, 100, 100, 100),
                                        [] { audiokit::writeTone("BGM/drone.flac", 2000, 0.5); }));
    runLine(L"bgm drone.flac repeat");
    capture.runFor(capture.frames(), 200);
    ASSERT_NE(crv::getEntityWithName(L"sysBGM", false), nullptr);
    const std::size_t mark = capture.frames();
    runLine(L"fadeout bgm 600");
    capture.runFor(mark, 900);
    const auto envelope = capture.envelope(mark);
    ASSERT_GE(envelope.size(), 80u);
    const float early = envelope[5], middle = envelope[30], late = envelope[50], after = envelope[75];
    EXPECT_GT(early, middle * 1.3f);
    EXPECT_GT(middle, late * 1.3f);
    EXPECT_LT(after, 0.005f) << "faded out music is stopped";
    EXPECT_EQ(crv::getEntityWithName(L"sysBGM", false), nullptr) << "and buried";
}

TEST(AudioCapture, ClearingTheSceneStopsTheMusic) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL reads where to write its wave once per process
    WaveCapture capture;
    EngineSession engine(capturePlaying(audiokit::config(100, 100, 100, 100),
                                        [] { audiokit::writeTone("BGM/drone.flac", 2000, 0.5); }));
    runLine(L"bgm drone.flac repeat");
    std::size_t mark = capture.frames();
    capture.runFor(mark, 200);
    EXPECT_GT(audiokit::loudest(capture.envelope(mark)), 0.2f);
    crv::RemoveEntities();
    // What the mixer had queued before the stop may still come out in the first windows.
    mark = capture.frames() + audiokit::kRate / 10;
    capture.runFor(mark, 300);
    EXPECT_LT(audiokit::loudest(capture.envelope(mark)), 0.005f);
}

} // namespace
