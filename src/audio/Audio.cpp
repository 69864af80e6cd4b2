#include "audio/Audio.hpp"

#include "base/Paths.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/FailedFiles.hpp"
#include "resources/Limits.hpp"
#include "resources/PhysFsStream.hpp"
#include "resources/SlotFormat.hpp"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/System/FileInputStream.hpp>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace crv {

namespace {

// How music is opened, settled by the first successful load for the rest of the process: once
// only the stream worked, plain files are never tried again.
enum class LoadMethod { Undecided, File, Stream };
LoadMethod g_loadMethod = LoadMethod::Undecided;

// The disk path of a file the novel names, when such a plain file exists; checked first so a file
// that is only in an archive is not reported by SFML as a failed open.
std::optional<std::string> plainFile(const std::wstring& path) {
    std::optional<std::string> disk = NovelDiskPath(path);
    std::error_code error;
    if (disk && !std::filesystem::is_regular_file(*disk, error))
        return std::nullopt;
    return disk;
}

std::wstring musicPath(const std::wstring& name) {
    const auto* vars = Services::SysVars();
    return (vars ? vars->bgm.dir : std::wstring(L"BGM/")) + name;
}

std::int32_t masterVolume() {
    const auto* vars = Services::SysVars();
    return vars ? vars->sysMasterVolume : 100;
}

// SFML hands the volume to OpenAL as a gain, which must not be negative.
float audible(float volume) {
    return volume > 0.f ? volume : 0.f;
}

// The device check speaks to OpenAL directly; it is already loaded with SFML's audio module.
using AlcContextFn = void* (*)();
using AlcOpenFn = void* (*)(const char*);
using AlcCloseFn = char (*)(void*);

bool probeAudioDevice() {
    // By name rather than the global scope: a host may have loaded the engine privately.
    void* library = ::dlopen("libopenal.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return true; // cannot tell: leave it to SFML
    const auto current = reinterpret_cast<AlcContextFn>(::dlsym(library, "alcGetCurrentContext"));
    const auto open = reinterpret_cast<AlcOpenFn>(::dlsym(library, "alcOpenDevice"));
    const auto close = reinterpret_cast<AlcCloseFn>(::dlsym(library, "alcCloseDevice"));
    // The handle only adds to the count SFML's audio module already holds.
    ::dlclose(library);
    if (!current || !open || !close)
        return true;
    // A live context means SFML already holds a device; a second one could disturb it.
    if (current())
        return true;
    void* device = open(nullptr);
    if (!device)
        return false;
    close(device);
    return true;
}

// Logs why path could not be opened and remembers it for the rest of the read pass.
void openFailed(const std::wstring& path, std::wstring logLine) {
    OutputDebugStringN(L"%s", logLine.c_str());
    failedfiles::remember(path, std::move(logLine));
}

} // namespace

bool AudioDeviceAvailable() {
    static const bool available = [] {
        const bool found = probeAudioDevice();
        if (!found)
            OutputDebugStringN(L"WARNING. no audio device could be opened: sound is off for this session \n");
        return found;
    }();
    return available;
}

float SystemVolume(std::int32_t channel) {
    return audible(static_cast<float>(masterVolume()) * static_cast<float>(channel) / 100.f);
}

// ---------------------------------------------------------------------------------------------
// NMusic

NMusic::NMusic(std::wstring musicName, int layerNumber)
    : NEntity(NTYPE_BGM, std::move(musicName), layerNumber) {
    if (AudioDeviceAvailable())
        m_pMusic = std::make_shared<sf::Music>();
    m_BgmMap.set(BgmState(), false);
}

NMusic::~NMusic() {
    // The streaming thread must end before the stream it reads goes.
    if (m_pMusic)
        m_pMusic->stop();
    m_pMusic.reset();
}

BgmState& NMusic::getCurActiveState() {
    if (m_BgmMap.empty())
        OutputDebugStringN(L"WARNING. (NMusic::getCurActiveState) m_BgmMap.empty() \n");
    return m_BgmMap.get();
}

BgmState& NMusic::newBgmState(int line) {
    if (!seam::playing()) {
        m_BgmMap.trim();
        if (line <= m_BgmMap.lastLine() && m_pMusic)
            m_pMusic->stop();
        m_BgmMap.eraseFrom(line);
    }
    BgmState copy = m_BgmMap.get();
    return m_BgmMap.set(std::move(copy), false);
}

sSprite* NMusic::newState(int line) {
    newBgmState(line);
    return nullptr;
}

bool NMusic::mayOpen(const std::wstring& file) {
    if (!AudioDeviceAvailable())
        return true; // a silent session names any music without opening it
    const std::wstring path = musicPath(file);
    if (const std::wstring* failed = failedfiles::find(path)) {
        OutputDebugStringN(L"%s", failed->c_str());
        return false;
    }
    // Found neither on disk nor in the virtual file system: said as the failed open says it, without
    // making a player (the first player of a session opens the audio device, the last one closes it).
    if (g_loadMethod != LoadMethod::Stream && plainFile(path))
        return true;
    if (PhysFsStream().open(path))
        return true;
    openFailed(path, L"\n[NMusic::loadBgmStreamFromFile] ERROR. PhysFsStream::open FAILED. filepath:" + path +
                         L". err-msg:" + PhysFsLastError() + L" \n");
    return false;
}

bool NMusic::loadBgmStreamFromFile(const std::wstring& file) {
    BgmState& cur = getCurActiveState();
    if (cur.fileName && *cur.fileName == file) {
        if (!cur.playing && m_pMusic)
            m_pMusic->play();
        return true;
    }
    if (!m_pMusic) {
        // Silent session: the state still names the music, so saves and the editor see it.
        cur.stream.reset();
        cur.fileName = std::make_shared<std::wstring>(file);
        return true;
    }
    m_pMusic->stop();
    const std::wstring path = musicPath(file);
    if (const std::wstring* failed = failedfiles::find(path)) {
        OutputDebugStringN(L"%s", failed->c_str());
        return false;
    }
    auto stream = std::make_shared<PhysFsStream>();

    bool opened = false;
    if (g_loadMethod != LoadMethod::Stream) {
        if (const auto disk = plainFile(path))
            opened = m_pMusic->openFromFile(*disk);
    }
    if (!opened) {
        if (!stream->open(path)) {
            openFailed(path,
                       L"\n[NMusic::loadBgmStreamFromFile] ERROR. PhysFsStream::open FAILED. filepath:" +
                           path + L". err-msg:" + PhysFsLastError() + L" \n");
            return false;
        }
        if (!m_pMusic->openFromStream(*stream)) {
            openFailed(path, L"\n[NMusic::loadBgmStreamFromFile] ERROR. openFromStream FAILED. filepath:" +
                                 path + L" \n");
            return false;
        }
        m_pOpenStream = stream;
        if (g_loadMethod == LoadMethod::Undecided) {
            OutputDebugStringN(L"\n[NMusic::loadBgmStreamFromFile] LOAD METHOD SET: LOAD_FROM_STREAM \n\n");
            g_loadMethod = LoadMethod::Stream;
        }
    } else {
        m_pOpenStream.reset();
        if (g_loadMethod == LoadMethod::Undecided) {
            OutputDebugStringN(L"\n[NMusic::loadBgmStreamFromFile] LOAD METHOD SET: LOAD_FROM_FILE \n\n");
            g_loadMethod = LoadMethod::File;
        }
    }
    cur.stream = stream;
    cur.fileName = std::make_shared<std::wstring>(file);
    return true;
}

void NMusic::reloadMusic() {
    if (!m_pMusic)
        return;
    BgmState& cur = getCurActiveState();
    const std::wstring file = cur.fileName ? *cur.fileName : std::wstring();
    if (cur.stream && cur.stream->isOpen()) {
        // Opening stops the streaming thread first, then reads the header from the start.
        if (m_pMusic->openFromStream(*cur.stream)) {
            m_pOpenStream = cur.stream;
            OutputDebugStringN(L"reloaded music stream:%s \n", file.c_str());
        } else {
            OutputDebugStringN(L"ERROR. failed to reload music stream:%s \n", file.c_str());
        }
        return;
    }
    const auto disk = plainFile(musicPath(file));
    if (disk && m_pMusic->openFromFile(*disk)) {
        m_pOpenStream.reset();
        OutputDebugStringN(L"reloaded music file:%s \n", file.c_str());
    } else {
        OutputDebugStringN(L"ERROR. failed to reload music file:%s \n", file.c_str());
    }
}

void NMusic::Update() {
    if (!seam::playing()) {
        // As last used: a move back since then may have taken the piece that plays away.
        const auto& entries = m_BgmMap.entriesBeforeRewinds();
        const std::wstring previous =
            entries.empty() || !entries.rbegin()->second.fileName ? L"" : *entries.rbegin()->second.fileName;
        m_BgmMap.trim();
        const BgmState& cur = m_BgmMap.get();
        if (cur.fileName && !previous.empty() && *cur.fileName != previous && cur.stream)
            reloadMusic();
    }
    if (!m_pMusic) {
        // Silent session: nothing to drive.
    } else if (m_BgmMap.empty()) {
        OutputDebugStringN(L"[NMusic::Update] ERROR! m_pMusic == nullptr || m_BgmMap.size() < 1");
        // No state for this line (the editor is above the line that made the music): silence.
        if (m_pMusic)
            m_pMusic->stop();
    } else {
        BgmState& s = getCurActiveState();
        if (s.playing && m_pMusic->getStatus() != sf::SoundSource::Playing) {
            // A piece that has ended while its line says it plays starts again from the top.
            reloadMusic();
            m_pMusic->play();
        } else if (!s.playing || !s.stream) {
            m_pMusic->stop();
        }
        if (s.fileName && s.playing) {
            const auto* vars = Services::SysVars();
            if (!seam::playing() && vars && !vars->playMusicDuringEdit && s.volume == -1)
                m_pMusic->setVolume(0.f);
            else if (s.volume == -1)
                m_pMusic->setVolume(SystemVolume(vars ? vars->sysBgmVolume : 100));
            else
                m_pMusic->setVolume(audible(static_cast<float>(s.volume)));
        }
    }
    NEntity::Update();
}

void NMusic::setVolume(float value, bool raw) {
    if (!m_pMusic)
        return;
    const float volume = raw ? value : value * static_cast<float>(masterVolume()) / 100.f;
    m_pMusic->setVolume(audible(volume));
}

int NMusic::getVolume() {
    // Rounded: the volume comes back from OpenAL as a gain x 100, often a hair under what was set,
    // and a fade that reads it back would otherwise lose a step each time.
    return m_pMusic ? static_cast<int>(std::lround(m_pMusic->getVolume())) : -1;
}

sf::Color NMusic::getColor() {
    const int v = getVolume();
    const auto* vars = Services::SysVars();
    if (v == 0 && vars && vars->sysBgmVolume == 0)
        return sf::Color(0, 0, 0, 255);
    if (v == 0) {
        OutputDebugStringN(L"getColour: bgm volume == 0 \n");
        return sf::Color(0, 0, 0, 0);
    }
    return sf::Color(0, 0, 0, static_cast<std::uint8_t>(v));
}

void NMusic::setColor(const sf::Color& colour) {
    setVolume(colour.a, false);
    if (colour.a == 0) {
        if (m_pMusic)
            m_pMusic->stop();
        getCurActiveState().playing = false;
    }
}

void NMusic::stopPlayback() {
    if (m_pMusic)
        m_pMusic->stop();
}

// ---------------------------------------------------------------------------------------------
// NSound and NVoice

NSound::NSound(std::wstring soundName) : NEntity(NTYPE_SFX, std::move(soundName), -1) {
    if (AudioDeviceAvailable()) {
        buffer = std::make_shared<sf::SoundBuffer>();
        sound = std::make_shared<sf::Sound>();
    }
}

NSound::~NSound() {
    // The player lets go of the buffer before the buffer goes.
    sound.reset();
}

namespace {

// A sound is decoded whole into memory, as long as its header says it is: a small file may declare
// hours. The length is held against the file's size (a PCM file holds at least a byte per sample, a
// compressed one at most kMaxSoundSamplesPerByte) and against a bound of its own. The stream is left
// at its start.
bool soundLengthAllowed(sf::InputStream& stream, const std::wstring& path) {
    const sf::Int64 size = stream.getSize();
    char magic[4]{};
    const bool pcm =
        stream.seek(0) == 0 && stream.read(magic, 4) == 4 && std::equal(magic, magic + 4, "RIFF");
    stream.seek(0);
    std::uint64_t samples = 0;
    {
        sf::InputSoundFile file;
        if (size <= 0 || !file.openFromStream(stream)) {
            stream.seek(0);
            return true; // the decoder says what is wrong with it
        }
        samples = file.getSampleCount();
    }
    stream.seek(0);
    const std::uint64_t perByte = pcm ? 1 : limits::kMaxSoundSamplesPerByte;
    const std::uint64_t bound =
        std::min(limits::kMaxSoundSamples, static_cast<std::uint64_t>(size) * perByte);
    if (samples <= bound)
        return true;
    OutputDebugStringN(
        L"ERROR. (loadSoundFromFile) %s: declares %llu samples in %lld bytes, over the limit of "
        L"%llu (%llu samples per byte, at most %llu); not loaded \n",
        path.c_str(), static_cast<unsigned long long>(samples), static_cast<long long>(size),
        static_cast<unsigned long long>(bound), static_cast<unsigned long long>(perByte),
        static_cast<unsigned long long>(limits::kMaxSoundSamples));
    return false;
}

} // namespace

bool NSound::mayOpen(const std::wstring& path) {
    if (!AudioDeviceAvailable())
        return true; // a silent session plays nothing and opens nothing
    if (const std::wstring* failed = failedfiles::find(path)) {
        OutputDebugStringN(L"%s", failed->c_str());
        return false;
    }
    if (plainFile(path) || PhysFsStream().open(NormalisedPath(path)))
        return true;
    openFailed(path, L"[loadSoundFromFile] PHYSFS_openRead FAILED. filepath:" + path + L". err-msg:" +
                         PhysFsLastError() + L" \n");
    return false;
}

bool NSound::loadSoundFromFile(const std::wstring& path, bool repeat) {
    if (!sound) {
        // Silent session: a one-shot sound ends at once, a repeating one stays like a playing one.
        silentRepeat = repeat;
        return true;
    }
    sound->stop();
    sound->resetBuffer();
    buffer = std::make_shared<sf::SoundBuffer>();
    const auto disk = plainFile(path);
    if (disk) {
        sf::FileInputStream file;
        if (file.open(*disk) && !soundLengthAllowed(file, path)) {
            sound->stop();
            return false;
        }
    }
    if (!disk || !buffer->loadFromFile(*disk)) {
        const std::wstring vfsPath = NormalisedPath(path);
        auto opened = std::make_shared<PhysFsStream>();
        if (!opened->open(vfsPath)) {
            openFailed(path, L"[loadSoundFromFile] PHYSFS_openRead FAILED. filepath:" + path + L". err-msg:" +
                                 PhysFsLastError() + L" \n");
            sound->stop();
            return false;
        }
        stream = opened;
        if (!soundLengthAllowed(*stream, path)) {
            sound->stop();
            return false;
        }
        if (!buffer->loadFromStream(*stream)) {
            openFailed(path, L"[loadSoundFromFile] loadFromStream FAILED. filepath:" + path + L" \n");
            sound->stop();
            return false;
        }
    }
    sound->setBuffer(*buffer);
    sound->setVolume(0.f);
    sound->setLoop(repeat);
    sound->play();
    return true;
}

void NSound::setVolume(float value) {
    if (sound)
        sound->setVolume(audible(value));
}

std::int32_t NSound::channelVolume() const {
    const auto* vars = Services::SysVars();
    return vars ? vars->sysSfxVolume : 100;
}

std::int32_t NVoice::channelVolume() const {
    const auto* vars = Services::SysVars();
    return vars ? vars->sysVoiceVolume : 100;
}

void NSound::Update() {
    if (sound) {
        if (sound->getStatus() == sf::SoundSource::Playing) {
            if (volumeOverride == -1)
                sound->setVolume(SystemVolume(channelVolume()));
        } else {
            setHidden(true);
        }
    } else if (!silentRepeat) {
        setHidden(true);
    }
    NEntity::Update();
}

sf::Color NSound::getColor() {
    if (!sound)
        return sf::Color(0, 0, 0, 0);
    return sf::Color(0, 0, 0, static_cast<std::uint8_t>(std::lround(sound->getVolume())));
}

void NSound::setColor(const sf::Color& colour) {
    setVolume(colour.a);
    if (colour.a == 0 && sound)
        sound->stop();
}

void NSound::stopPlayback() {
    if (sound)
        sound->stop();
}

// ---------------------------------------------------------------------------------------------
// Save slots

bool NMusic::writeSlot(pugi::xml_node node) {
    using namespace slot;
    const BgmState* state = &getCurActiveState();
    setText(node, "playFilename", state && state->fileName ? *state->fileName : std::wstring());
    setBool(node, "repeat", state && state->repeat);
    return true;
}

} // namespace crv
