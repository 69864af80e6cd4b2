// The sound commands and the music's per-line state, on OpenAL's null device: what is playing, at
// what volume, and what a bad line leaves behind.
#include "audio/AudioTestKit.hpp"
#include "support/OwnProcess.hpp"

#include "audio/Audio.hpp"
#include "scene/Entities.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using crvtest::EngineSession;
using crvtest::runLine;

// Builds options for a scratch novel folder holding Config.xml with the given volumes (all 100 by
// default), two 300 ms music tones, a 50 ms effect and a 50 ms voice. It also holds two files that
// begin with an Ogg or FLAC marker but carry no stream, so those cases fail at decoding rather
// than at opening. gameMode false gives an editor session.
crvtest::EngineOptions audioNovel(bool gameMode, std::string config = audiokit::config(100, 100, 100, 100)) {
    return crvtest::scriptOptions(L"", gameMode, [config](crvtest::ScratchDir& dir) {
        dir.write("Config.xml", config);
        audiokit::writeTone("BGM/theme.flac", 300, 0.5);
        audiokit::writeTone("BGM/other.flac", 300, 0.5);
        audiokit::writeTone("SFX/ping.flac", 50, 0.5);
        audiokit::writeTone("Voices/hello.flac", 50, 0.5);
        dir.write("BGM/broken.ogg", "OggS but not really a stream");
        dir.write("Voices/broken.flac", "fLaC and nothing after it");
    });
}

// The entity registered as sysBGM, or null when there is none or it is not an NMusic, since
// dynamic_cast yields null then.
crv::NMusic* music() {
    return dynamic_cast<crv::NMusic*>(crv::getEntityWithName(L"sysBGM", false).get());
}

TEST(AudioCommands, TheEditorLineDecidesWhatMusicPlays) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    EngineSession engine(audioNovel(false));
    scenekit::atLine(engine, 5);
    runLine(L"bgm theme.flac");
    ASSERT_NE(music(), nullptr);
    // Update applies the current line's state to the stream, so each status check comes after it.
    music()->Update();
    EXPECT_EQ(music()->m_pMusic->getStatus(), sf::SoundSource::Playing);
    scenekit::atLine(engine, 8);
    runLine(L"bgm other.flac");
    music()->Update();
    EXPECT_EQ(*music()->getCurActiveState().fileName, L"other.flac");

    // Back to line 6: the line-5 music again, reloaded from the start.
    scenekit::atLine(engine, 6);
    music()->Update();
    EXPECT_EQ(*music()->getCurActiveState().fileName, L"theme.flac");
    EXPECT_EQ(music()->m_pMusic->getStatus(), sf::SoundSource::Playing);
    // The log line shows that the theme was opened again from the start, not resumed where it
    // stopped.
    EXPECT_NE(engine.log().find("reloaded music file:theme.flac"), std::string::npos);

    // Above the bgm line the state is the default one: nothing plays.
    scenekit::atLine(engine, 3);
    music()->Update();
    EXPECT_FALSE(music()->getCurActiveState().playing);
    EXPECT_EQ(music()->m_pMusic->getStatus(), sf::SoundSource::Stopped);
}

TEST(AudioCommands, MusicVolumeFollowsTheSettingsUnlessTheScriptFixesIt) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    // Master 20 and bgm 50 give the music 20 × 50 / 100 = 10.
    EngineSession engine(audioNovel(true, audiokit::config(20, 50, 100, 100)));
    runLine(L"bgm theme.flac repeat");
    ASSERT_NE(music(), nullptr);
    EXPECT_TRUE(music()->m_pMusic->getLoop());
    music()->Update();
    EXPECT_EQ(music()->getVolume(), 10) << "master 20 x bgm 50";
    // A percentage fixes the volume as written, 50 here, and is not scaled by the master volume.
    runLine(L"volume bgm 50%");
    music()->Update();
    EXPECT_EQ(music()->getVolume(), 50) << "a fixed volume is not scaled by the master volume";
    // A negative value is clamped to 0 and a warning is logged.
    runLine(L"volume bgm -30%");
    music()->Update();
    EXPECT_EQ(music()->getVolume(), 0);
    EXPECT_NE(engine.log().find("WARNING. (ExecuteVolume) volume:-30 is below 0, using 0"),
              std::string::npos);
    // A number past the integer range changes nothing, so the 0 left by the previous line stays.
    runLine(L"volume bgm 99999999999%");
    music()->Update();
    EXPECT_EQ(music()->getVolume(), 0) << "a value past the integer range does nothing";
}

TEST(AudioCommands, WithoutMusicDuringEditTheEditorPlaysSilentlyUnlessAVolumeIsSet) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    EngineSession engine(audioNovel(false));
    // With music off during editing, the stream still plays but at volume 0 until a volume line
    // sets a level.
    engine.vars().playMusicDuringEdit = false;
    scenekit::atLine(engine, 2);
    runLine(L"bgm theme.flac");
    music()->Update();
    EXPECT_EQ(music()->m_pMusic->getStatus(), sf::SoundSource::Playing);
    EXPECT_EQ(music()->getVolume(), 0);
    scenekit::atLine(engine, 3);
    runLine(L"volume bgm 40%");
    music()->Update();
    EXPECT_EQ(music()->getVolume(), 40);
}

// The two tones are moved into pack/BGM and zipped into BGM.crvdat by the system zip tool, so once
// the archive is mounted the music exists only inside it.
TEST(AudioCommands, MusicOnlyInAnArchiveIsStreamedAndTheMethodIsSettledOnce) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    EngineSession engine(audioNovel(true));
    std::filesystem::create_directories("pack/BGM");
    std::filesystem::rename("BGM/theme.flac", "pack/BGM/theme.flac");
    std::filesystem::rename("BGM/other.flac", "pack/BGM/other.flac");
    ASSERT_EQ(std::system("cd pack && zip -q -r ../BGM.crvdat BGM"), 0);
    ASSERT_TRUE(crv::Services::AddPathToPhysfs("BGM.crvdat"));
    runLine(L"bgm theme.flac");
    ASSERT_NE(music(), nullptr);
    music()->Update();
    EXPECT_EQ(music()->m_pMusic->getStatus(), sf::SoundSource::Playing);
    runLine(L"bgm other.flac");
    music()->Update();
    EXPECT_EQ(music()->m_pMusic->getStatus(), sf::SoundSource::Playing);
    const std::string log = engine.log();
    // Exactly one "stream" log line across two bgm lines means the second line reused the method
    // settled by the first.
    EXPECT_EQ(crvtest::countOf(log, "LOAD METHOD SET: LOAD_FROM_STREAM"), 1);
    EXPECT_EQ(log.find("LOAD_FROM_FILE"), std::string::npos);
}

TEST(AudioCommands, BadLinesAreLoggedAndLeaveTheSceneAlone) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    // Each case runs one line. logged holds the text that must appear in the log, or null when
    // only the scene check applies.
    struct Case {
        const wchar_t* line;
        const char* logged; // null: nothing needs to be logged
    };
    const Case cases[] = {
        {L"bgm missing.ogg",
         "[NMusic::loadBgmStreamFromFile] ERROR. PhysFsStream::open FAILED. filepath:BGM/missing.ogg"},
        {L"bgm broken.ogg",
         "[NMusic::loadBgmStreamFromFile] ERROR. openFromStream FAILED. filepath:BGM/broken.ogg"},
        {L"bgm theme.flac forever", "ERROR. (ExecuteMusic) INVALID PARAMETER:'forever'"},
        {L"soundEffect s missing.ogg",
         "[loadSoundFromFile] PHYSFS_openRead FAILED. filepath:SFX/missing.ogg"},
        {L"soundEffect s ping.flac twice", "ERROR. (ExecuteMusic) INVALID PARAMETER:'twice'"},
        {L"voice broken.flac", "[loadSoundFromFile] loadFromStream FAILED. filepath:Voices/broken.flac"},
        {L"voice ../../etc/passwd", "[loadSoundFromFile] PHYSFS_openRead FAILED"},
        {L"volume bgm loud", nullptr},
        {L"volume nobody 50%", nullptr},
    };
    EngineSession engine(audioNovel(true));
    // A 10×10 red picture shown by cg makes layered() start at 1, and every bad line must leave
    // that count unchanged.
    scenekit::solid(engine, "a.png", 10, 10, sf::Color::Red);
    runLine(L"cg a a.png 0 0 1");
    for (const Case& c : cases) {
        runLine(c.line);
        if (c.logged) {
            EXPECT_NE(engine.log().find(c.logged), std::string::npos) << c.logged;
        }
        EXPECT_EQ(scenekit::layered(), 1u)
            << "nothing but the image is registered after " << crv::toNarrow(c.line);
    }
}

TEST(AudioCommands, SoundsPlayOnlyInGameModeAndAVoiceMayBeHeardAgain) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    {
        EngineSession engine(audioNovel(false));
        runLine(L"soundEffect s ping.flac");
        runLine(L"voice hello.flac");
        EXPECT_EQ(scenekit::layered(), 0u) << "the editor plays no effects or voices";
    }
    EngineSession engine(audioNovel(true));
    runLine(L"voice hello.flac");
    auto* voice = dynamic_cast<crv::NSound*>(crv::getEntityWithName(L"hello.flac", false).get());
    ASSERT_NE(voice, nullptr);
    // Stopping the sound makes the next frame treat it as finished and remove it, which frees the
    // name for the same voice to be registered again.
    voice->getSound()->stop(); // as if it had finished
    scenekit::pacedFrame();
    EXPECT_EQ(crv::getEntityWithName(L"hello.flac", false), nullptr);
    runLine(L"voice hello.flac");
    EXPECT_NE(crv::getEntityWithName(L"hello.flac", false), nullptr) << "the same voice plays again";
}

TEST(AudioCommands, AFadeOfTheMusicWorksThroughItsVolume) {
    CRVTEST_IN_OWN_PROCESS(); // OpenAL keeps one device per process
    EngineSession engine(audioNovel(true, audiokit::config(50, 80, 100, 100)));
    // The clock is pinned at 1000 ms so that the tween's start time matches the current time.
    scenekit::PinnedClock clock(1000);
    runLine(L"bgm theme.flac repeat");
    music()->Update();
    // Master 50 and bgm 80 give 50 × 80 / 100 = 40, which is also the alpha.
    EXPECT_EQ(music()->getColor().a, 40) << "alpha is the music's volume";
    // Alpha runs from 80 to 0 over 1000 ms. At 1500 ms it is 40, and 40 × 50 / 100 = 20; after
    // 2000 ms hideAtEnd stops and hides the music.
    music()->addTween(0, crv::Tween{.type = crv::Alpha,
                                    .startTime = 1000.0,
                                    .duration = 1000.0,
                                    .startValue = 80,
                                    .endValue = 0,
                                    .hideAtEnd = true});
    clock.set(1500);
    music()->Update();
    EXPECT_EQ(music()->getVolume(), 20) << "alpha 40 at half time, scaled by the master volume";
    clock.set(2001);
    music()->Update();
    EXPECT_EQ(music()->m_pMusic->getStatus(), sf::SoundSource::Stopped);
    EXPECT_FALSE(music()->getCurActiveState().playing);
    EXPECT_TRUE(music()->isHidden());
}

// The part of a silent run the child process checks; returns what went wrong, empty when nothing.
std::string silentNovel() {
    // Runs inside the child process. The 30 paced frames give the 50 ms one-shot effect time to
    // end while the repeating one stays.
    EngineSession engine(audioNovel(true));
    runLine(L"bgm theme.flac repeat");
    runLine(L"soundEffect ping ping.flac");
    runLine(L"soundEffect hum ping.flac repeat");
    for (int i = 0; i < 30; ++i)
        scenekit::pacedFrame();
    if (!music() || !music()->getCurActiveState().playing || !music()->getCurActiveState().fileName ||
        *music()->getCurActiveState().fileName != L"theme.flac")
        return "the music's state is not kept";
    if (crv::getEntityWithName(L"ping", false))
        return "a one-shot effect stays in the scene";
    if (!crv::getEntityWithName(L"hum", false))
        return "a repeating effect left the scene";
    runLine(L"bgm other.flac");
    scenekit::pacedFrame();
    if (*music()->getCurActiveState().fileName != L"other.flac")
        return "new music is not recorded";
    const std::string log = engine.log();
    // The missing device must be reported once for the whole run, not once per sound.
    if (crvtest::countOf(log, "no audio device could be opened") != 1)
        return "the missing device is not logged exactly once:\n" + log;
    return {};
}

// Run in a fresh process (the audio library reads its driver list once): with no device the
// novel plays on silently, says so once in the log, and the error output stays small.
TEST(AudioSilent, WithoutAnAudioDeviceTheNovelRunsQuietly) {
    // The threadsafe style starts the child as a fresh run of the test binary, so the driver list
    // set next is what OpenAL reads when it first loads there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("ALSOFT_DRIVERS", "nonexistent", 1);
    // The child points stderr's descriptor at a temporary file while the novel runs, then restores
    // it and counts newlines. A fault or more than 400 lines exits with 1; otherwise it prints
    // "silent run ok" and exits with 0, which is what EXPECT_EXIT matches.
    EXPECT_EXIT(
        {
            std::fflush(stderr);
            const int realErr = ::dup(2);
            FILE* captured = std::tmpfile();
            ::dup2(::fileno(captured), 2);
            const std::string fault = silentNovel();
            std::fflush(stderr);
            ::dup2(realErr, 2);
            std::rewind(captured);
            int lines = 0;
            for (int c = std::fgetc(captured); c != EOF; c = std::fgetc(captured))
                lines += c == '\n';
            // Writing the test's sound files through SFML without a device costs a few errors
            // each; a retrying stream used to write hundreds of thousands.
            if (!fault.empty() || lines > 400) {
                std::fprintf(stderr, "%s (%d lines on stderr)\n", fault.c_str(), lines);
                // _Exit ends the child at once without destructors or atexit handlers, so only the
                // exit code and the text already written reach the parent.
                std::_Exit(1);
            }
            std::fprintf(stderr, "silent run ok\n");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "silent run ok");
}

} // namespace
