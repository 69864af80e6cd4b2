#pragma once
// Sound for the audio tests: synthesised test files, and a capture of what OpenAL really played,
// written by OpenAL Soft's wave backend as the mixer runs (in real time).

#include "registry/Services.hpp"
#include "scene/SceneTestKit.hpp"
#include "script/ScriptTestKit.hpp"

#include <SFML/Audio/SoundBuffer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace audiokit {

constexpr unsigned kRate = 44100;

/** A mono sine of freq Hz and peak amplitude (0-1) for toneMs, then silenceMs of silence, written
    losslessly (FLAC) to path relative to the current folder. */
inline void writeTone(const std::string& path, int toneMs, double amplitude, int silenceMs = 0,
                      double freq = 441.0) {
    std::vector<sf::Int16> samples(static_cast<std::size_t>(kRate) *
                                   static_cast<std::size_t>(toneMs + silenceMs) / 1000);
    const std::size_t toneEnd = static_cast<std::size_t>(kRate) * static_cast<std::size_t>(toneMs) / 1000;
    for (std::size_t i = 0; i < toneEnd; ++i)
        samples[i] = static_cast<sf::Int16>(32767.0 * amplitude * std::sin(2.0 * M_PI * freq * i / kRate));
    sf::SoundBuffer buffer;
    ASSERT_TRUE(buffer.loadFromSamples(samples.data(), samples.size(), 1, kRate));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(buffer.saveToFile(path));
}

/**
 * Routes OpenAL's output into a WAV file. Must be created before anything in the process touches
 * audio: OpenAL reads its configuration once.
 */
class WaveCapture {
public:
    WaveCapture() {
        char pattern[] = "/tmp/corvel-wave-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        m_wave = m_dir / "out.wav";
        std::ofstream(m_dir / "alsoft.conf") << "drivers=wave\n[wave]\nfile=" << m_wave.string() << "\n";
        ::setenv("ALSOFT_CONF", (m_dir / "alsoft.conf").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
        // SFML closes the device whenever its last audio object goes, and a reopened wave device
        // starts a new file: one object held for the whole test keeps a single recording.
        m_holdDevice.emplace();
    }
    ~WaveCapture() {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    WaveCapture(const WaveCapture&) = delete;
    WaveCapture& operator=(const WaveCapture&) = delete;

    /** Left-channel samples written so far (the device writes 32-bit float stereo). */
    std::vector<float> samples() const {
        std::ifstream in(m_wave, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t data = bytes.find("data");
        std::vector<float> left;
        if (data == std::string::npos)
            return left;
        for (std::size_t at = data + 8; at + 8 <= bytes.size(); at += 8) {
            float value = 0.f;
            std::memcpy(&value, bytes.data() + at, sizeof value);
            left.push_back(value);
        }
        return left;
    }

    /** Samples written so far, from the file's size: reading the whole recording on every poll
        would slow the update loop down more and more in a sanitizer build. */
    std::size_t frames() const {
        if (!m_dataStart) {
            std::ifstream in(m_wave, std::ios::binary);
            std::string head(256, '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            head.resize(static_cast<std::size_t>(in.gcount()));
            const std::size_t data = head.find("data");
            if (data == std::string::npos)
                return 0;
            m_dataStart = data + 8;
        }
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(m_wave, error);
        return error || size < *m_dataStart ? 0 : static_cast<std::size_t>(size - *m_dataStart) / 8;
    }

    /** Runs engine updates until ms more of output have been written after `from` frames. The wait
        is bounded by a count of polls, not by the clock: on a loaded machine the device may write
        in bursts, and only a device that writes nothing at all fails. */
    void runFor(std::size_t from, int ms) const {
        const std::size_t want = from + static_cast<std::size_t>(kRate) * static_cast<std::size_t>(ms) / 1000;
        for (int poll = 0; poll < 12000 && frames() < want; ++poll) {
            crv::UpdateEngine(true, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(frames(), want) << "the audio device stopped writing";
    }

    /** Peak amplitude of each 10 ms window from `from` on. */
    std::vector<float> envelope(std::size_t from) const {
        const std::vector<float> all = samples();
        std::vector<float> peaks;
        constexpr std::size_t window = kRate / 100;
        for (std::size_t at = from; at + window <= all.size(); at += window) {
            float peak = 0.f;
            for (std::size_t i = at; i < at + window; ++i)
                peak = std::max(peak, std::fabs(all[i]));
            peaks.push_back(peak);
        }
        return peaks;
    }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_wave;
    std::optional<sf::SoundBuffer> m_holdDevice;
    mutable std::optional<std::size_t> m_dataStart;
};

/** The loudest window of an envelope. */
inline float loudest(const std::vector<float>& envelope) {
    return envelope.empty() ? 0.f : *std::max_element(envelope.begin(), envelope.end());
}

/** Windows louder than threshold. */
inline int audibleWindows(const std::vector<float>& envelope, float threshold = 0.01f) {
    return static_cast<int>(
        std::count_if(envelope.begin(), envelope.end(), [&](float p) { return p > threshold; }));
}

/** Config.xml with the given volumes. */
inline std::string config(int master, int bgm, int sfx, int voice) {
    return "<?xml version=\"1.0\"?>\n<Ferncastle><Settings MsgboxScript=\"msgbox.txt\" />"
           "<GameSettings sysMasterVolume=\"" +
           std::to_string(master) + "\" sysBgmVolume=\"" + std::to_string(bgm) + "\" sysSfxVolume=\"" +
           std::to_string(sfx) + "\" sysVoiceVolume=\"" + std::to_string(voice) + "\" /></Ferncastle>\n";
}

} // namespace audiokit
