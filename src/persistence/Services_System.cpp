// Save slots: the slot's path, writing a slot, deleting one, and the number formats both halves share.
// Loading is in SaveLoad.cpp.

#include "persistence/SaveSlot.hpp"

#include "audio/Audio.hpp"
#include "base/AtomicFile.hpp"
#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "base/Paths.hpp"
#include "base/Utf.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entity.hpp"
#include "text/Textbox.hpp"
#include "ui/Button.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace crv {

// ---------------------------------------------------------------------------------------------
// Shared helpers

namespace slot {

std::function<bool()>& commitHook() {
    static std::function<bool()> hook;
    return hook;
}

void setText(pugi::xml_node node, const char* name, const std::wstring& value) {
    node.append_attribute(name).set_value(toNarrow(value).c_str());
}

void setInt(pugi::xml_node node, const char* name, long long value) {
    node.append_attribute(name).set_value(std::to_string(value).c_str());
}

void setFloat(pugi::xml_node node, const char* name, double value) {
    // Six significant digits, as slots have always been written (the XML library's own formatting
    // now keeps more, which older readers would not mind, but a slot should read the same anywhere).
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    node.append_attribute(name).set_value(buffer);
}

void setBool(pugi::xml_node node, const char* name, bool value) {
    node.append_attribute(name).set_value(value ? "true" : "false");
}

std::wstring text(pugi::xml_node node, const char* name) {
    return toWide(node.attribute(name).as_string());
}

bool toInt(pugi::xml_node node, const char* name, int& out) {
    return NHelper::toInt32(text(node, name), out);
}

float toFloat(pugi::xml_node node, const char* name) {
    const double value = node.attribute(name).as_double(0.0);
    // A slot is input like any other: a value no position can take reads as 0.
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return 0.f;
    return static_cast<float>(value);
}

bool toBool(pugi::xml_node node, const char* name) {
    return std::string(node.attribute(name).as_string()) == "true";
}

std::wstring relativeTo(const std::wstring& path, const std::wstring& dir) {
    const std::wstring prefix = NormalisedPath(dir);
    const std::wstring slashed = NormalisedPath(path);
    if (!prefix.empty() && slashed.compare(0, prefix.size(), prefix) == 0)
        return slashed.substr(prefix.size());
    return slashed;
}

} // namespace slot

void SetSaveCommitHook(std::function<bool()> hook) {
    slot::commitHook() = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

using namespace slot;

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
    setBool(node, "centerOrigin", origin.x != 0.f || origin.y != 0.f);
    setFloat(node, "xPos", transform.getPosition().x);
    setFloat(node, "yPos", transform.getPosition().y);
    setFloat(node, "rotation", transform.getRotation());
    setFloat(node, "scale", transform.getScale().x);
}

void writeColour(pugi::xml_node node, const sf::Color& colour) {
    setInt(node, "r", colour.r);
    setInt(node, "g", colour.g);
    setInt(node, "b", colour.b);
    setInt(node, "a", colour.a);
}

// The file an image state shows, as the command named it (relative to the images folder).
std::wstring imageFile(const sSprite& sprite) {
    if (!sprite.m_pTexture)
        return {};
    return relativeTo(sprite.m_pTexture->path, Services::SysVars()->images.dir);
}

bool writeTextbox(pugi::xml_node node, NEntity& entity) {
    auto* box = dynamic_cast<NTextbox*>(&entity);
    if (!box)
        return false;
    sTextbox& state = box->getCurrentTextState();
    setInt(node, "width", state.width);
    setInt(node, "height", state.height);
    setText(node, "fontName",
            state.font ? relativeTo(state.font->path, Services::SysVars()->fonts.dir) : std::wstring());
    setInt(node, "fontSize", state.getCharacterSize());
    setInt(node, "textSpeed", state.textSpeed);
    setInt(node, "textStyle", state.getStyle());
    setInt(node, "textShadow", state.textShadow);
    setInt(node, "textShadow:r", state.shadowColour.r);
    setInt(node, "textShadow:g", state.shadowColour.g);
    setInt(node, "textShadow:b", state.shadowColour.b);
    setBool(node, "textVertical", state.textVertical);
    // The colour the text is drawn in ("r g b", as the textColour command takes it); a fade is the a
    // attribute's.
    const sf::Color colour = state.getFillColor();
    setText(node, "textColour",
            std::to_wstring(colour.r) + L" " + std::to_wstring(colour.g) + L" " + std::to_wstring(colour.b));
    setText(node, "text", state.getString().toWideString());
    if (state.skin && state.skin->m_pTexture) {
        setText(node, "skinFilename", imageFile(*state.skin));
        setFloat(node, "skin_xPos", state.skin->getPosition().x);
        setFloat(node, "skin_yPos", state.skin->getPosition().y);
    }
    if (state.waitIcon && state.waitIcon->m_pTexture) {
        const std::wstring icon = imageFile(*state.waitIcon);
        if (!icon.empty())
            setText(node, "waitIconFilename", icon);
    }
    return true;
}

void writeMusic(pugi::xml_node node, NEntity& entity) {
    auto* music = dynamic_cast<NMusic*>(&entity);
    const BgmState* state = music ? &music->getCurActiveState() : nullptr;
    setText(node, "playFilename", state && state->fileName ? *state->fileName : std::wstring());
    setBool(node, "repeat", state && state->repeat);
}

void writeButton(pugi::xml_node node, NEntity& entity) {
    auto* button = dynamic_cast<NButton*>(&entity);
    if (!button)
        return;
    sButton& state = button->state();
    setText(node, "srcScriptName", button->srcScriptName);
    setInt(node, "triggerType", button->triggerType);
    const char* const images[] = {"untouched_img", "touched_img", "clicked_img"};
    for (std::size_t i = 0; i < 3; ++i)
        setText(node, images[i], state.imageFiles[i].empty() ? std::wstring(L"none") : state.imageFiles[i]);
    // A delete, screen or answer button keeps its action too: the button's own field under its own
    // name, which a reader that does not know it passes over (the button is then rebuilt without one).
    if (button->triggerType == TRIGGER_SAVE || button->triggerType == TRIGGER_LOAD ||
        button->triggerType == TRIGGER_DELETE)
        setInt(node, "slotNumber", button->slotNumber);
    if (button->triggerType == TRIGGER_SCREEN)
        setInt(node, "screenMode", button->screenMode);
    if (button->triggerType == TRIGGER_MSGVAR)
        setBool(node, "msgvarYes", button->msgvarYes);
    if (button->triggerType == TRIGGER_PROGRESS || button->triggerType == TRIGGER_LINE) {
        setText(node, "exec_line", state.exec_line ? *state.exec_line : std::wstring());
        if (state.exec_line_touch)
            setText(node, "exec_line_touch", *state.exec_line_touch);
    }
    if (state.caption) {
        setText(node, "btnText", state.captionText);
        setText(node, "btnTextFont", state.captionFont);
        setInt(node, "btnTextFontSize", state.captionSize);
    }
}

// One entity element; false when the entity lacks what rebuilding it needs (the save is abandoned).
bool writeEntity(pugi::xml_node layer, NEntity& entity) {
    pugi::xml_node node = layer.append_child("entity");
    setInt(node, "nType", entity.getType());
    setText(node, "name", entity.getName());
    setBool(node, "incamera", entity.incamera);
    if (const sf::Transformable* transform = entity.currentTransformable()) {
        writeTransform(node, *transform);
        writeColour(node, entity.getColor());
    }
    switch (entity.getType()) {
    case NTYPE_CG:
    case NTYPE_BG: {
        const sSprite* sprite = entity.getCurrentSprite();
        if (!sprite)
            return false;
        setText(node, "imageFileName", imageFile(*sprite));
        return true;
    }
    case NTYPE_TEXTBOX:
        return writeTextbox(node, entity);
    case NTYPE_BUTTON:
    case NTYPE_SYSBUTTON:
        writeButton(node, entity);
        return true;
    case NTYPE_BGM:
        writeMusic(node, entity);
        return true;
    default:
        OutputDebugStringN(L"\nERROR: SKIPPED ENTITIY THAT NEEDS SAVING. name:%s \n",
                           entity.getName().c_str());
        return true;
    }
}

bool writeEntities(pugi::xml_node entities) {
    for (auto& [number, list] : Services::Entities()->entityLayers) {
        if (list.empty())
            continue;
        pugi::xml_node layer = entities.append_child("layer");
        setText(layer, "number", std::to_wstring(number));
        for (const auto& entity : list) {
            // What the message box showed goes with it.
            if (entity->creatorScriptType == SCRIPT_MSGBOX) {
                OutputDebugStringN(L"SKIPPING ENTITIY SAVE. name:%s \n", entity->getName().c_str());
                continue;
            }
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
    if (const sf::Transformable* transform = pCamera ? pCamera->currentTransformable() : nullptr)
        writeTransform(camera, *transform);
}

void writeTriggers(pugi::xml_node parent, const char* element, const std::map<int, Trigger>& triggers) {
    for (const auto& [key, trigger] : triggers) {
        pugi::xml_node node = parent.append_child(element);
        setInt(node, "key", key);
        setInt(node, "triggerLine", trigger.triggerLine);
        setText(node, "trigger_function", trigger.trigger_function);
    }
}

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

std::string saveSlotPath(int slot) {
    const auto* vars = Services::SysVars();
    return toNarrow((vars ? vars->saveDir : std::wstring(L"SaveData/")) + L"saveslot" +
                    std::to_wstring(slot));
}

bool saveSaveData(const std::string& path) {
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

    std::ostringstream bytes;
    doc.save(bytes, "\t", pugi::format_default, pugi::encoding_utf8);
    const std::filesystem::path target(path + ".xml");
    std::error_code ignored;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ignored);
    std::string error;
    if (!WriteFileAtomically(target, bytes.str(), error, slot::commitHook())) {
        OutputDebugStringN(L"ERROR. (Services::saveSaveData) %s. the slot keeps its previous save \n",
                           toWide(error).c_str());
        return false;
    }
    OutputDebugStringN(L"SAVE COMPLETE \n\n");
    return true;
}

bool deleteSaveData(const std::string& path) {
    bool removed = true;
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
