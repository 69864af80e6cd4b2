// Save slots: the slot's path, writing a slot, deleting one, and the number formats both halves share.
// Loading is in SaveLoad.cpp.

#include "persistence/SaveSlot.hpp"

#include "audio/AudioCommands.hpp"
#include "base/AtomicFile.hpp"
#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "base/Paths.hpp"
#include "base/Utf.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entity.hpp"
#include "scene/Tween.hpp"
#include "text/TextCommands.hpp"
#include "ui/ButtonCommands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace crv {

// ---------------------------------------------------------------------------------------------
// Shared helpers

namespace slot {

// A function-local static, so the hook exists on first use from either this file or SlotPair.cpp;
// it stays empty until SetSaveCommitHook assigns it, and both saveSaveData and SaveSlotWithPicture
// consult it.
std::function<bool()>& commitHook() {
    static std::function<bool()> hook;
    return hook;
}

} // namespace slot

// ---------------------------------------------------------------------------------------------
// The kinds

const std::vector<SlotKind>& SlotKinds() {
    // Built once, on the first call, by joining the lists in the order scene, text, ui, audio.
    // Nothing changes the vector afterwards, so the pointers FindSlotKind hands out stay valid.
    static const std::vector<SlotKind> kinds = [] {
        std::vector<SlotKind> joined;
        for (const std::span<const SlotKind> list :
             {SceneSlotKinds(), TextSlotKinds(), UiSlotKinds(), AudioSlotKinds()})
            joined.insert(joined.end(), list.begin(), list.end());
        return joined;
    }();
    return kinds;
}

// A linear search that returns the first match in the joined order, so if two lists share an nType
// the earlier list's row wins. Null makes rebuildEntity log and skip the entity.
const SlotKind* FindSlotKind(int nType) {
    for (const SlotKind& kind : SlotKinds())
        if (kind.nType == nType)
            return &kind;
    return nullptr;
}

void SetSaveCommitHook(std::function<bool()> hook) {
    slot::commitHook() = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

using namespace slot;

// Writes the parsers in the order seam::parsers() gives them. The loader restores that stack from
// these records, so each attribute name here must match what readParsers reads.
void writeParsers(pugi::xml_node parsers, const SysVars& vars) {
    for (const seam::ParserRecord& record : seam::parsers()) {
        // A message box is a question of the moment, not part of the play-through.
        if (!vars.msgboxScript.empty() && record.scriptname == vars.msgboxScript)
            continue;
        pugi::xml_node parser = parsers.append_child("parser");
        setText(parser, "scriptname", record.scriptname);
        setInt(parser, "readlineno", record.readlineno);
        setInt(parser, "script_type", record.scriptType);
        setInt(parser, "parser_state", record.state);
        setBool(parser, "parsing_scenario", record.parsingScenario);
        OutputDebugStringN(
            L"(Services::saveSaveData) PUSHED PARSER. scriptname:%s, readlineno:%i, parser_state:%i \n",
            record.scriptname.c_str(), record.readlineno, static_cast<int>(record.state));
    }
}

void writeTransform(pugi::xml_node node, const sf::Transformable& transform) {
    const sf::Vector2f origin = transform.getOrigin();
    // Only whether the origin is non-zero is kept. On load, centerTransformables re-centres the
    // origin, and position, rotation and scale are then applied about that centre.
    setBool(node, "centerOrigin", origin.x != 0.f || origin.y != 0.f);
    setFloat(node, "xPos", transform.getPosition().x);
    setFloat(node, "yPos", transform.getPosition().y);
    setFloat(node, "rotation", transform.getRotation());
    // Only the horizontal factor is written. A scale of (2, 1.5) is saved as 2; on load, a rebuilt
    // x scale of 2 keeps the rebuilt 1.5, and any other value gives (2, 2).
    setFloat(node, "scale", transform.getScale().x);
}

// Each component is written as an integer from 0 to 255, which toByte reads back on load.
void writeColour(pugi::xml_node node, const sf::Color& colour) {
    setInt(node, "r", colour.r);
    setInt(node, "g", colour.g);
    setInt(node, "b", colour.b);
    setInt(node, "a", colour.a);
}

// The fade still running on entity (the newest), or null. A slot keeps no tweens: an entity is
// written as its fade will leave it.
const Tween* runningFade(NEntity& entity) {
    const Tween* fade = nullptr;
    // Keeps overwriting the pointer, so the last Alpha entry in iteration order is the one
    // returned.
    for (const auto& [line, tween] : entity.tweens.entries())
        if (tween.type == Alpha)
            fade = &tween;
    return fade;
}

// Whether the entity is leaving the scene: hidden by a finished fade-out, or fading out to be hidden.
bool leaving(NEntity& entity) {
    const Tween* fade = runningFade(entity);
    // A hidden entity, or one whose newest fade hides it at alpha 0, is left out of the slot
    // entirely, so it does not reappear on load.
    return entity.isHidden() || (fade && fade->hideAtEnd && fade->endValue == 0);
}

// One entity element; false when the entity lacks what rebuilding it needs (the save is abandoned).
bool writeEntity(pugi::xml_node layer, NEntity& entity) {
    pugi::xml_node node = layer.append_child("entity");
    setInt(node, "nType", entity.getType());
    setText(node, "name", entity.getName());
    setBool(node, "incamera", entity.isInCamera());
    if (const sf::Transformable* transform = entity.currentTransformable()) {
        writeTransform(node, *transform);
        sf::Color colour = entity.getColor();
        // Saves the alpha the fade will end at rather than the alpha shown now. A fade from 40 to
        // 255 is saved as 255, and an end value of 300 is clamped to 255; r, g and b stay as they
        // are now.
        if (const Tween* fade = runningFade(entity))
            colour.a = static_cast<sf::Uint8>(std::clamp(fade->endValue, 0, 255));
        writeColour(node, colour);
    }
    // The kind-specific data comes from the entity itself. This runs even when there is no
    // transformable, and its false abandons the whole save.
    return entity.writeSlot(node);
}

bool writeEntities(pugi::xml_node entities) {
    // Empty layers produce no element. The layer number is written as text, and the loader parses
    // it with toInt, skipping any layer whose number does not parse.
    for (auto& [number, list] : Services::Entities()->entityLayers) {
        if (list.empty())
            continue;
        pugi::xml_node layer = entities.append_child("layer");
        setText(layer, "number", std::to_wstring(number));
        for (const auto& entity : list) {
            // What the message box showed goes with it.
            if (entity->creatorScriptType == SCRIPT_MSGBOX || leaving(*entity)) {
                OutputDebugStringN(L"SKIPPING ENTITIY SAVE. name:%s \n", entity->getName().c_str());
                continue;
            }
            // The first entity that cannot be saved stops the walk. buildSlot then returns before
            // producing any bytes, so no file is touched.
            if (!writeEntity(layer, *entity)) {
                OutputDebugStringN(
                    L"ERROR. (Services::saveSaveData) entity:'%s' (ntype:%i) has no image or text "
                    L"to save. the slot is not written \n",
                    entity->getName().c_str(), static_cast<int>(entity->getType()));
                return false;
            }
        }
    }
    return true;
}

void writeSysEntities(pugi::xml_node sysEntities) {
    pugi::xml_node camera = sysEntities.append_child("Camera");
    const auto& pCamera = Services::Entities()->pCamera;
    // The Camera element is always written. Without a camera it carries no transform attributes.
    if (const sf::Transformable* transform = pCamera ? pCamera->currentTransformable() : nullptr)
        writeTransform(camera, *transform);
}

void writeTriggers(pugi::xml_node parent, const char* element, Triggers& triggers) {
    for (const auto& [key, history] : triggers) {
        // Only the trigger currently in force for each key is saved; keys with none are skipped.
        // The loader sets each trigger back without recording history.
        const Trigger* inForce = triggerInForce(triggers, key);
        if (!inForce)
            continue;
        const Trigger& trigger = *inForce;
        pugi::xml_node node = parent.append_child(element);
        setInt(node, "key", key);
        setInt(node, "triggerLine", trigger.triggerLine);
        setText(node, "trigger_function", trigger.trigger_function);
    }
}

// Stores the current value of each binding. restoreSysVars finds these elements by name, so the
// names here and there must stay the same.
void writeSysVars(pugi::xml_node sysVars, SysVars& vars) {
    pugi::xml_node related = sysVars.append_child("EntityRelated");
    setText(related, "curBacklogUseTextareaName", vars.backlogTextbox.get());
    setText(related, "curUseTextareaName", vars.currentTextbox.get());
    setBool(related, "textAutoWait", vars.textAutoWait.get());
    pugi::xml_node triggers = sysVars.append_child("InputTriggers");
    writeTriggers(triggers.append_child("KeyTriggers"), "KeyTrigger", vars.keyTriggers);
    writeTriggers(triggers.append_child("MouseTriggers"), "MouseTrigger", vars.mouseTriggers);
    pugi::xml_node variables = sysVars.append_child("Variables");
    for (const auto& [name, value] : vars.variables) {
        pugi::xml_node var = variables.append_child("var");
        setText(var, "var_name", name);
        setText(var, "var_val", value);
    }
}

} // namespace

// Falls back to "SaveData/" when there are no system variables, giving "SaveData/saveslot3" for
// slot 3. The wide path is narrowed to UTF-8.
std::string saveSlotPath(int slot) {
    const auto* vars = Services::SysVars();
    return toNarrow((vars ? vars->saveDir : std::wstring(L"SaveData/")) + L"saveslot" +
                    std::to_wstring(slot));
}

// Appends the top-level elements in the order the slot format fixes: Parsers, Entities,
// SysEntities, SysVars, then the optional Picture. bytes is assigned only on success.
bool slot::buildSlot(std::string& bytes, const std::string& pictureStamp) {
    crv::SysVars* vars = Services::SysVars();
    if (!vars || Services::m_NovelStates.empty())
        return false;
    OutputDebugStringN(L"\nSAVE STARTED \n");
    pugi::xml_document doc;
    writeParsers(doc.append_child("Parsers"), *vars);
    if (!writeEntities(doc.append_child("Entities")))
        return false;
    writeSysEntities(doc.append_child("SysEntities"));
    writeSysVars(doc.append_child("SysVars"), *vars);
    // An empty stamp is a save without a picture; SaveSlotWithPicture passes the stamp of its
    // picture's temporary file.
    if (!pictureStamp.empty())
        doc.append_child("Picture").append_attribute("stamp").set_value(pictureStamp.c_str());
    std::ostringstream out;
    // One tab per level and UTF-8 output, as the slot format describes.
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    bytes = out.str();
    return true;
}

bool saveSaveData(const std::string& path) {
    std::string bytes;
    // Passes no stamp, so the slot written here has no Picture element.
    if (!slot::buildSlot(bytes, {}))
        return false;
    const std::filesystem::path target(path + ".xml");
    std::error_code ignored;
    // Errors from creating the folder are ignored here; a folder that cannot be made shows up as
    // the atomic write's error instead.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ignored);
    std::string error;
    // The commit hook runs after the temporary file is complete and before the rename, so a false
    // from it leaves the previous slot intact.
    if (!WriteFileAtomically(target, bytes, error, slot::commitHook())) {
        OutputDebugStringN(L"ERROR. (Services::saveSaveData) %s. the slot keeps its previous save \n",
                           toWide(error).c_str());
        return false;
    }
    OutputDebugStringN(L"SAVE COMPLETE \n\n");
    return true;
}

bool deleteSaveData(const std::string& path) {
    // When a symbolic link lies on the slot's path, nothing is removed, not even the file that
    // could be reached.
    if (const std::string linked = LinkedFolderOnTheWay(path); !linked.empty()) {
        OutputDebugStringN(
            L"ERROR. (Services::deleteSaveData) %s is a symbolic link: nothing is deleted through "
            L"it \n",
            toWide(linked).c_str());
        return false;
    }
    bool removed = true;
    // Both removals are always attempted. When the file is missing, remove returns false without
    // setting an error code, hence the "no such file" text in the log.
    for (const char* extension : {".png", ".xml"}) {
        std::error_code error;
        if (!std::filesystem::remove(path + extension, error)) {
            OutputDebugStringN(L"WARNING. (Services::deleteSaveData) cannot remove %s: %s \n",
                               toWide(path + extension).c_str(),
                               toWide(error ? error.message() : std::string("no such file")).c_str());
            removed = false;
        }
    }
    return removed;
}

} // namespace crv
