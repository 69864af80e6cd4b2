#pragma once
// Background music, sound effects and voices. Each is an entity, so it takes part in the editor's
// per-line history, in fades (its alpha is its volume) and in burial once it has finished.
//
// Threads: sf::Music streams on SFML's own audio thread, which reads the music's PhysFsStream and
// nothing else of ours (it never logs). The stream an sf::Music reads is kept alive by the music
// entity for as long as the sf::Music exists.

#include "scene/Entity.hpp"

#include <SFML/Audio/Music.hpp>
#include <SFML/Audio/Sound.hpp>
#include <SFML/Audio/SoundBuffer.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace crv {

class PhysFsStream;

/** What the music should be doing at one line. */
struct BgmState {
    std::shared_ptr<PhysFsStream> stream;   ///< the archive stream (unopened when a plain file was used)
    std::shared_ptr<std::wstring> fileName; ///< as the bgm line named it, without the music folder
    bool playing = false;
    bool repeat = false;      ///< loops (kept here too, so a save slot has it without an audio device)
    std::int32_t volume = -1; ///< set by the volume command; -1 follows the system volumes
};

/** Whether this process can make sound: checked once, at the first sound or music. Without an
    audio device one line goes to the log and every sound entity stays silent (its states still
    follow the script), instead of the audio library failing loudly on every call. */
bool AudioDeviceAvailable();

/** The system volume product master x channel / 100, never below 0. */
float SystemVolume(std::int32_t channel);

/** The background music (kind 12), registered once as "sysBGM" and reused for the novel state. */
class NMusic : public NEntity {
public:
    NMusic(std::wstring name, int layer);
    ~NMusic() override;

    /** Follows the current state: restarts music that should play (also a piece that has ended),
        stops music that should not, reloads after an editor rewind to other music, sets the volume;
        then steps tweens (a running fade wins over the volume set here). */
    void Update() override;
    void Draw(int) override {}
    /** The file and whether it repeats. */
    bool writeSlot(pugi::xml_node node) override;
    /** Records a new music state for line; sprites have none, so null. */
    sSprite* newState(int line) override;
    sf::Color getColor() override;
    void setColor(const sf::Color& colour) override;
    void stopPlayback() override;

    /** Records a copy of the current state for line and returns it. In the editor a line at or
        before the newest recorded one stops the music and drops the states from line on. */
    BgmState& newBgmState(int line);
    /** The current state (trimmed in the editor); an empty history is logged. */
    BgmState& getCurActiveState();
    /** Opens file from the music folder: a plain file first unless streaming has been settled on,
        then the virtual file system. The same file as the current one is not reopened (it is only
        started again if its state is not playing). False (logged) when nothing could be opened; the
        music is stopped then. */
    bool loadBgmStreamFromFile(const std::wstring& file);
    /** Whether music named file can be tried for a new player: false (logged as a failed open)
        when it exists neither as a plain file nor in the virtual file system, or has failed to open
        earlier in this read pass. Always true in a silent session. */
    static bool mayOpen(const std::wstring& file);
    /** Reopens the current state's file (rewinding it), logged. */
    void reloadMusic();
    /** raw: volume = value; otherwise value x master volume / 100. */
    void setVolume(float value, bool raw);
    /** The volume truncated to an integer, or -1 without music. */
    int getVolume();

    LineHistory<BgmState> m_BgmMap{BgmState()};
    std::shared_ptr<PhysFsStream> m_pOpenStream; ///< what m_pMusic reads; outlives m_pMusic
    std::shared_ptr<sf::Music> m_pMusic;
};

/** A sound effect (kind 6): a decoded buffer and its player. */
class NSound : public NEntity {
public:
    explicit NSound(std::wstring name);
    ~NSound() override;

    /** Keeps the system volume while playing (unless overridden); hides itself once it has stopped
        so the frame loop removes it; then steps tweens. */
    void Update() override;
    void Draw(int) override {}
    sf::Color getColor() override;
    void setColor(const sf::Color& colour) override;
    void stopPlayback() override;

    /** Decodes path (a plain file, else the virtual file system) and starts it at volume 0 (the next
        update sets the real one). False (logged) leaves the sound stopped. */
    bool loadSoundFromFile(const std::wstring& path, bool repeat);
    /** Whether a new sound for path is worth making: false (logged as a failed open) when the file
        exists neither as a plain file nor in the virtual file system, or has failed to open earlier
        in this read pass. Always true in a silent session. */
    static bool mayOpen(const std::wstring& path);
    /** Sets the player's volume as given (negative reads as 0). */
    void setVolume(float value);
    sf::Sound* getSound() { return sound.get(); }

    std::shared_ptr<PhysFsStream> stream;
    std::shared_ptr<sf::SoundBuffer> buffer;
    std::shared_ptr<sf::Sound> sound;
    std::int32_t volumeOverride = -1; ///< set by the volume command; -1 follows the system volumes
    bool silentRepeat = false;        ///< without a device: a repeating sound stays in the scene

protected:
    /** The channel volume of the system settings this kind follows. */
    virtual std::int32_t channelVolume() const;
};

/** A voice: a sound that follows the voice volume. Named after its file. */
class NVoice : public NSound {
public:
    explicit NVoice(std::wstring fileName) : NSound(std::move(fileName)) {}

protected:
    std::int32_t channelVolume() const override;
};

} // namespace crv
