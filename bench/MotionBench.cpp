// The cost of animation and sound: a frame with 500 tweens running, starting a music stream, and an
// engine step while music streams on SFML's audio thread.
#include "audio/Audio.hpp"
#include "audio/AudioCommands.hpp"
#include "engine/Window.hpp"
#include "motion/TweenCommands.hpp"
#include "registry/Services.hpp"
#include "scene/CmdHandlerMain.hpp"
#include "scene/Entities.hpp"
#include "support/EngineSession.hpp"
#include "support/RunCommand.hpp"

#include <SFML/Audio/SoundBuffer.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace {

constexpr int kTweens = 500;

crvtest::EngineOptions playing() {
    crvtest::EngineOptions options;
    options.gameMode = true;
    options.width = 640;
    options.height = 480;
    return options;
}

// A stage of 500 images, each with a tween of its own that outlasts the run: moves, turns, zooms
// and fades in turn.
void animateStage(crvtest::EngineSession& engine) {
    engine.writeImage("Images/dot.png", 32, 32, [](unsigned, unsigned) { return sf::Color(200, 120, 40); });
    const wchar_t* const kinds[] = {L"move", L"rotate", L"zoom", L"alpha"};
    for (int i = 0; i < kTweens; ++i) {
        const std::wstring name = L"d" + std::to_wstring(i);
        crv::Tokens cg{L"cg", name, L"dot.png", std::to_wstring(i % 600), std::to_wstring(i % 440), L"1"};
        crvtest::runCommand(crv::ExecuteCG, cg);
        const std::wstring kind = kinds[i % 4];
        crv::Tokens line{kind, name};
        if (kind == L"move") {
            line.insert(line.end(), {L"+300", L"+200", L"100000000"});
            crvtest::runCommand(crv::ExecuteMove, line);
            continue;
        }
        line.push_back(kind == L"rotate" ? L"360" : kind == L"zoom" ? L"300%" : L"10");
        line.push_back(L"100000000");
        if (kind == L"rotate")
            crvtest::runCommand(crv::ExecuteRotate, line);
        else if (kind == L"zoom")
            crvtest::runCommand(crv::ExecuteZoom, line);
        else
            crvtest::runCommand(crv::ExecuteAlpha, line);
    }
}

// One engine step and the draw pass with 500 tweens stepping.
void BM_UpdateAndDraw500Tweens(benchmark::State& state) {
    crvtest::EngineSession engine(playing());
    animateStage(engine);
    crv::UpdateEngine(false, false);
    std::size_t running = 0;
    for (auto& [layer, list] : crv::Services::Entities()->entityLayers)
        for (auto& entity : list)
            running += entity->tweens.size();
    for (auto _ : state) {
        crv::UpdateEngine(false, false);
        crv::DrawPass();
    }
    state.counters["tweens"] = static_cast<double>(running);
}
BENCHMARK(BM_UpdateAndDraw500Tweens)->Unit(benchmark::kMicrosecond);

// Eight seconds of a chord as Ogg Vorbis, BGM/<name>.
void writeMusic(const std::string& name) {
    constexpr unsigned rate = 44100;
    std::vector<sf::Int16> samples(rate * 8);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[i] = static_cast<sf::Int16>(
            6000.0 * (std::sin(2 * M_PI * 261.6 * t) + std::sin(2 * M_PI * 329.6 * t)));
    }
    std::filesystem::create_directories("BGM");
    sf::SoundBuffer buffer;
    buffer.loadFromSamples(samples.data(), samples.size(), 1, rate);
    buffer.saveToFile("BGM/" + name);
}

// From the bgm line to the first update that starts the stream: opening and decoding the header,
// then SFML's first buffers.
void BM_MusicStart(benchmark::State& state) {
    crvtest::EngineSession engine(playing());
    writeMusic("a.ogg");
    writeMusic("b.ogg");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        crvtest::runCommand(crv::ExecuteMusic, {L"bgm", flip ? L"a.ogg" : L"b.ogg"});
        crv::UpdateEngine(false, false);
    }
}
BENCHMARK(BM_MusicStart)->Unit(benchmark::kMillisecond);

// Until the device has played the first sample: the time a listener waits after the bgm line.
void BM_MusicTimeToFirstSample(benchmark::State& state) {
    crvtest::EngineSession engine(playing());
    writeMusic("a.ogg");
    writeMusic("b.ogg");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const auto start = std::chrono::steady_clock::now();
        crvtest::runCommand(crv::ExecuteMusic, {L"bgm", flip ? L"a.ogg" : L"b.ogg"});
        crv::UpdateEngine(false, false);
        auto* music = dynamic_cast<crv::NMusic*>(crv::getEntityWithName(L"sysBGM", false).get());
        while (music && music->m_pMusic->getPlayingOffset() == sf::Time::Zero)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_MusicTimeToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond);

// One engine step on a stage of 100 images, without (0) and with (1) music streaming.
void BM_UpdateWhileMusicPlays(benchmark::State& state) {
    crvtest::EngineSession engine(playing());
    engine.writeImage("Images/dot.png", 32, 32, [](unsigned, unsigned) { return sf::Color::White; });
    for (int i = 0; i < 100; ++i) {
        crv::Tokens cg{L"cg", L"d" + std::to_wstring(i), L"dot.png", L"0", L"0", L"1"};
        crvtest::runCommand(crv::ExecuteCG, cg);
    }
    if (state.range(0) == 1) {
        writeMusic("a.ogg");
        crvtest::runCommand(crv::ExecuteMusic, {L"bgm", L"a.ogg", L"repeat"});
    }
    crv::UpdateEngine(false, false);
    for (auto _ : state)
        crv::UpdateEngine(false, false);
}
BENCHMARK(BM_UpdateWhileMusicPlays)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
