// Writes the demo novel's sounds, synthesised from sine tones, as small Ogg Vorbis files:
//   corvel_make_sounds NOVEL_FOLDER
// BGM/theme.ogg (an eight-second chord loop), SFX/chime.ogg (a bell) and Voices/aoi_hello.ogg (a
// hummed three-syllable line).
#include <SFML/Audio/SoundBuffer.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The sample rate in samples per second. Every buffer is mono at this rate.
constexpr unsigned kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Equal temperament relative to A4: note(0) = 440 Hz, note(12) = 880 Hz, and note(-9) is about
// 261.6 Hz.
double note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Clamps each sample to [-1, 1] and scales it to 16 bits; 0.5 becomes lround(16383.5) = 16384.
// Missing folders are created first. SFML picks the file format from the path's extension.
bool save(const std::filesystem::path& path, const std::vector<double>& signal) {
    std::vector<sf::Int16> samples(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        samples[i] = static_cast<sf::Int16>(std::lround(32767.0 * std::clamp(signal[i], -1.0, 1.0)));
    std::filesystem::create_directories(path.parent_path());
    sf::SoundBuffer buffer;
    if (!buffer.loadFromSamples(samples.data(), samples.size(), 1, kRate) ||
        !buffer.saveToFile(path.string())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

// Four chords of two seconds, each note fading in and out so the loop joins without a click.
std::vector<double> theme() {
    const std::vector<std::vector<int>> chords = {
        {-9, -5, -2, 3}, {-12, -9, -5, 0}, {-16, -12, -9, -4}, {-14, -10, -7, -2}};
    // Each chord is 44100 samples long, so four chords give 176400 samples, or 8 seconds.
    const std::size_t chordLength = 2 * kRate;
    std::vector<double> out(chords.size() * chordLength);
    for (std::size_t c = 0; c < chords.size(); ++c) {
        for (std::size_t i = 0; i < chordLength; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The envelope is zero at both ends of each chord, so every chord boundary, and the
            // loop point, falls on silence.
            const double envelope = std::sin(kPi * static_cast<double>(i) / chordLength);
            double v = 0.0;
            for (int semitone : chords[c])
                v += std::sin(2 * kPi * note(semitone) * t) + 0.25 * std::sin(4 * kPi * note(semitone) * t);
            out[c * chordLength + i] = 0.12 * envelope * v;
        }
    }
    return out;
}

std::vector<double> chime() {
    // 13230 samples, which is 0.6 seconds.
    std::vector<double> out(kRate * 6 / 10);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // exp(-6t) decays to about 0.027 by 0.6 s. The two partials are about 1046.5 Hz and 1568
        // Hz, and the peak is at most 0.75.
        out[i] = 0.5 * std::exp(-6.0 * t) *
                 (std::sin(2 * kPi * note(15) * t) + 0.5 * std::sin(2 * kPi * note(22) * t));
    }
    return out;
}

// Three syllables of a buzzy tone whose pitch rises like a greeting.
std::vector<double> voice() {
    // 30870 samples, or 1.4 s. Syllables last 0.4 s, so s reaches 3 at 1.2 s and the last 0.2 s is
    // silent through the envelope.
    std::vector<double> out(kRate * 14 / 10);
    const double syllable = 0.4;
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int s = static_cast<int>(t / syllable);
        const double inSyllable = std::fmod(t, syllable) / syllable;
        // Each syllable starts 12% higher than the one before and glides 5% within itself. For
        // example, s=0 runs 220 to 231 Hz and s=2 starts at 272.8 Hz.
        const double pitch = 220.0 * (1.0 + 0.12 * s + 0.05 * inSyllable);
        // The phase is accumulated instead of computing pitch*t, so the changing pitch never makes
        // the waveform jump.
        phase += 2 * kPi * pitch / kRate;
        const double envelope = s < 3 ? std::sin(kPi * inSyllable) : 0.0;
        double v = 0.0;
        // Six harmonics at 1/h strength give the buzzy, sawtooth-like tone.
        for (int h = 1; h <= 6; ++h)
            v += std::sin(h * phase) / h;
        out[i] = 0.3 * envelope * v;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s NOVEL_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path novel(argv[1]);
    // The && stops at the first file that fails, and the files after it are not written.
    const bool ok = save(novel / "BGM/theme.ogg", theme()) && save(novel / "SFX/chime.ogg", chime()) &&
                    save(novel / "Voices/aoi_hello.ogg", voice());
    return ok ? 0 : 1;
}
