/*
 * Carries out the audio script commands and restores music from save slots. ExecuteMusic finds or
 * creates the single music entity, records a new line state, opens the file and then fills in the
 * state's repeat and playing flags. The sound effect and voice commands create or reuse a sound
 * entity and insert it into the scene only when it is new and its file loaded. ExecuteVolume
 * parses a percentage and sends it either to the music's new line state or to a named playing
 * sound. The command rows and slot kinds at the end hand these handlers to the vocabulary and the
 * save-slot code.
 */
#include "audio/AudioCommands.hpp"

#include "audio/Audio.hpp"
#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "registry/Services.hpp"
#include "resources/SlotFormat.hpp"
#include "scene/Entities.hpp"

namespace crv {

namespace {

std::shared_ptr<NMusic> currentMusic() {
    // Null when no music entity exists yet or the entity of that type is not an NMusic.
    return std::dynamic_pointer_cast<NMusic>(getEntityWithNType(NTYPE_BGM));
}

// The repeat option after the file, at index; false with the error line for any other word.
bool repeatOption(const Tokens& tokens, std::size_t index, const std::wstring& repeatWord, bool& repeat) {
    // No option token means no repeat. The vocabulary's token limits leave at most one token after
    // the file.
    repeat = false;
    if (tokens.size() != index + 1)
        return true;
    // For example, "bgm theme.ogg repeat" has three tokens and index 2, so tokens[2] must equal
    // the option word. Any other word logs an error and the caller does nothing.
    if (tokens[index] != repeatWord) {
        OutputDebugStringN(L"\nERROR. (ExecuteMusic) INVALID PARAMETER:'%s' \n", tokens[index].c_str());
        return false;
    }
    repeat = true;
    return true;
}

} // namespace

void ExecuteMusic(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    bool repeat = false;
    if (tokens.size() < 2 || !vars || !repeatOption(tokens, 2, seam::word(L"CmdOptions_repeat"), repeat))
        return;
    const int line = seam::mainLine();
    std::shared_ptr<NMusic> music = currentMusic();
    const bool created = !music;
    if (created)
        music = std::make_shared<NMusic>(L"sysBGM", 0);
    // A running fade would win over the volume set below, so it is cleared first.
    music->clearTweens();
    // The state is recorded before the load, so the playing and repeat flags set below land in
    // this line's state.
    music->newBgmState(line);
    if (!music->loadBgmStreamFromFile(tokens[1]))
        return;
    // The load can succeed without a player, for example in a silent session, so the loop flag is
    // guarded.
    if (music->m_pMusic)
        music->m_pMusic->setLoop(repeat);
    music->getCurActiveState().repeat = repeat;
    // Raw, so the music plays at exactly the system music volume.
    music->setVolume(static_cast<float>(vars->sysBgmVolume), true);
    music->getCurActiveState().playing = true;
    music->setHidden(false);
    // A reused entity is already registered as "sysBGM", so only a new one is inserted.
    if (created)
        InsNovelEntity(music, 0, L"sysBGM");
}

void ExecuteSoundEffect(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    if (tokens.size() < 3 || !vars || !seam::playing())
        return;
    std::shared_ptr<NEntity> existing = getEntityWithName(tokens[1], true);
    // The name belongs to some other kind of entity, so it is left alone.
    if (existing && existing->getType() != NTYPE_SFX)
        return;
    bool repeat = false;
    if (!repeatOption(tokens, 3, seam::word(L"CmdOptions_repeat"), repeat))
        return;
    auto sound = std::dynamic_pointer_cast<NSound>(existing);
    const bool created = !sound;
    if (created)
        sound = std::make_shared<NSound>(tokens[1]);
    // A reused sound is reloaded with the new file. Only a new one whose load succeeded is
    // inserted, so a failed file leaves nothing in the scene.
    if (sound->loadSoundFromFile(vars->sfx.dir + tokens[2], repeat) && created)
        InsNovelEntity(sound, 0, tokens[1]);
}

void ExecuteVoice(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    if (tokens.size() < 2 || !vars || !seam::playing())
        return;
    // Named after its file, so that once it has finished and been removed the same voice may play
    // again; while it plays, a second line with the same file is refused by the registry.
    auto voice = std::make_shared<NVoice>(tokens[1]);
    if (voice->loadSoundFromFile(vars->voices.dir + tokens[1], false))
        InsNovelEntity(voice, 0, tokens[1]);
}

void ExecuteVolume(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    if (tokens.size() < 3 || !vars)
        return;
    const std::wstring& value = tokens[2];
    // The value must be digits followed by '%', with at least one character before it. For
    // example, "50%" gives digits "50" and n 50. A bare "%" is rejected.
    if (value.size() < 2 || value.back() != L'%')
        return;
    const std::wstring digits = value.substr(0, value.size() - 1);
    int n = 0;
    if (!NHelper::isNumber(digits, true) || !NHelper::toInt32(digits, n))
        return;
    // For example, "-5%" parses to -5 and is clamped to 0 with a warning.
    if (n < 0) {
        OutputDebugStringN(L"WARNING. (ExecuteVolume) volume:%i is below 0, using 0 \n", n);
        n = 0;
    }
    const auto word = vars->typeKeywords.find(NTYPE_BGM);
    // The music target is chosen only when the type keyword exists, is not empty and equals the
    // target word. With no music yet, the command ends there.
    if (word != vars->typeKeywords.end() && !word->second.empty() && tokens[1] == word->second) {
        if (std::shared_ptr<NMusic> music = currentMusic())
            music->newBgmState(seam::mainLine()).volume = n;
        else
            return;
    }
    // This lookup runs even after the music branch, so a sound whose name is the music keyword
    // also gets the volume. The override stops the sound's update from putting the system volume
    // back.
    auto sound = std::dynamic_pointer_cast<NSound>(getEntityWithName(tokens[1], true));
    if (sound && seam::playing() && sound->getSound()) {
        sound->setVolume(static_cast<float>(n));
        sound->volumeOverride = n;
    }
}

// ---------------------------------------------------------------------------------------------
// Save slots

namespace {

void rebuildMusic(pugi::xml_node node, int, const std::wstring&) {
    const std::wstring repeatWord = seam::word(L"CmdOptions_repeat");
    // The saved file and repeat flag are turned back into a bgm line and replayed through
    // ExecuteMusic, so a restore follows the same path as a script line.
    Tokens tokens{L"bgm", slot::text(node, "playFilename")};
    if (slot::toBool(node, "repeat"))
        tokens.push_back(repeatWord);
    CmdCall call{tokens};
    ExecuteMusic(call);
}

// Only music is rebuilt from a slot. Sound effects and voices are not kept.
constexpr SlotKind kAudioSlotKinds[] = {
    {NTYPE_BGM, SlotPolicy::Rebuilt, rebuildMusic},
    {NTYPE_SFX, SlotPolicy::Skipped, nullptr},
    {NTYPE_VOICE, SlotPolicy::Skipped, nullptr},
};

} // namespace

std::span<const SlotKind> AudioSlotKinds() {
    return kAudioSlotKinds;
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace {

using A = ArgKind;

// clang-format off
constexpr CmdRow kAudioCommands[] = {
    {.word = L"bgm", .minTokens = 2, .maxTokens = 3, .handler = ExecuteMusic,
     .args = {{A::Music, 1}, {A::RepeatWord, 2}}},
    {.word = L"soundEffect", .minTokens = 3, .maxTokens = 4, .handler = ExecuteSoundEffect,
     .args = {{A::Sound, 2}, {A::RepeatWord, 3}}},
    {.word = L"voice", .minTokens = 2, .maxTokens = 0, .handler = ExecuteVoice, .args = {{A::Voice, 1}}},
    {.word = L"volume", .minTokens = 3, .maxTokens = 0, .handler = ExecuteVolume},
};
// clang-format on

} // namespace

CmdRows AudioCommands() {
    return kAudioCommands;
}

} // namespace crv
