// Loading a save slot: the slot is read and checked whole first (file, parsers, their scripts), so a
// slot that cannot be loaded leaves the play-through as it was. Then the scene is rebuilt by running
// the commands that create each entity, as the script did, and the saved transform and colour are
// applied on top.

#include "persistence/SaveSlot.hpp"

#include "audio/AudioCommands.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "base/Paths.hpp"
#include "base/Utf.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/PhysFsStream.hpp"
#include "scene/CmdHandlerMain.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "scene/Tween.hpp"
#include "text/Backlog.hpp"
#include "text/TextCommands.hpp"
#include "text/TextSeam.hpp"
#include "text/Textbox.hpp"
#include "base/NHelper.hpp"
#include "ui/ButtonCommands.hpp"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <vector>

namespace crv {

namespace {

using namespace slot;

// Parser states a slot may hold (PARSE_STOP .. WAIT_MSGBOXSEL).
constexpr int kLastParserState = 6;
// Parsers a stack may hold (the script engine refuses calls beyond this).
constexpr std::size_t kMaxSlotParsers = 64;

void refuse(const std::string& path, const std::wstring& why) {
    OutputDebugStringN(L"ERROR. (Services::loadSaveData) slot:%s %s. the play-through goes on unchanged \n",
                       toWide(path).c_str(), why.c_str());
}

// The parsers of the slot, each with its script's text; false (logged) when the slot cannot give a
// whole parser stack.
bool readParsers(const std::string& path, pugi::xml_node parsers, std::vector<seam::ParserRecord>& records) {
    const SysVars& vars = *Services::SysVars();
    for (pugi::xml_node node : parsers.children("parser")) {
        seam::ParserRecord record;
        record.scriptname = text(node, "scriptname");
        int type = 0;
        int state = 0;
        if (!toInt(node, "readlineno", record.readlineno) || !toInt(node, "script_type", type) ||
            !toInt(node, "parser_state", state) || record.readlineno < 0 || type < 0 || type > 255 ||
            state < 0 || state > kLastParserState) {
            refuse(path, L"has a parser with a position, type or state that is not one (script:" +
                             record.scriptname + L")");
            return false;
        }
        record.scriptType = static_cast<std::uint8_t>(type);
        record.state = static_cast<std::int8_t>(state);
        record.parsingScenario = toBool(node, "parsing_scenario");
        if (!PhysFsStream::ReadTxtFile(NormalisedPath(vars.scripts.dir + record.scriptname), record.text)) {
            refuse(path, L"names a script that cannot be read:" + record.scriptname);
            return false;
        }
        // A script shortened since the save cannot put its reader where the slot says.
        const auto lines = std::count(record.text.begin(), record.text.end(), L'\n') +
                           (!record.text.empty() && record.text.back() != L'\n' ? 1 : 0);
        if (record.readlineno > lines) {
            refuse(path, L"is past the end of script:" + record.scriptname);
            return false;
        }
        records.push_back(std::move(record));
        if (records.size() > kMaxSlotParsers) {
            refuse(path, L"has more parsers than a novel can call");
            return false;
        }
    }
    if (records.empty()) {
        refuse(path, L"has no parsers");
        return false;
    }
    return true;
}

// Runs the command that creates the entity the element describes.
void rebuildEntity(pugi::xml_node node, int layer) {
    int type = 0;
    toInt(node, "nType", type);
    const std::wstring cameraOption =
        toBool(node, "incamera") ? std::wstring() : seam::word(L"CmdOptions_noCamera");
    const SlotKind* kind = FindSlotKind(type);
    if (!kind || !kind->rebuild) {
        OutputDebugStringN(L"ERROR: (Services::loadSaveData) ntype:%i not loaded \n", type);
        return;
    }
    kind->rebuild(node, layer, cameraOption);
}

// Origin, position, rotation and scale as saved. A scale equal to the rebuilt horizontal one keeps
// the rebuilt vertical one: a background stretched to the view is stretched unevenly, and the slot
// keeps only one factor.
void applyTransform(Tweenable& entity, pugi::xml_node node) {
    if (toBool(node, "centerOrigin"))
        centerTransformables(&entity);
    sf::Transformable* transform = entity.currentTransformable();
    if (!transform)
        return;
    transform->setPosition(toFloat(node, "xPos"), toFloat(node, "yPos"));
    transform->setRotation(toFloat(node, "rotation"));
    const float scale = toFloat(node, "scale");
    if (scale != transform->getScale().x)
        transform->setScale(scale, scale);
}

void restoreLook(pugi::xml_node node) {
    const std::shared_ptr<NEntity> entity = getEntityWithName(text(node, "name"), false);
    if (!entity || !entity->currentTransformable())
        return;
    // The fade-in a new image starts with would run after the saved colour and make it opaque.
    entity->clearTweens();
    applyTransform(*entity, node);
    entity->setInCamera(toBool(node, "incamera"));
    entity->setColor(sf::Color(toByte(node, "r"), toByte(node, "g"), toByte(node, "b"), toByte(node, "a")));
    entity->readSlotLook(node);
}

void rebuildEntities(pugi::xml_node entities) {
    for (pugi::xml_node layerNode : entities.children("layer")) {
        int layer = 0;
        if (!toInt(layerNode, "number", layer)) {
            OutputDebugStringN(
                L"ERROR. (Services::loadSaveData) layer:'%s' is not a number. its entities are not "
                L"loaded \n",
                text(layerNode, "number").c_str());
            continue;
        }
        for (pugi::xml_node node : layerNode.children("entity")) {
            rebuildEntity(node, layer);
            restoreLook(node);
        }
    }
}

void restoreCamera(pugi::xml_node sysEntities) {
    const pugi::xml_node node = sysEntities.child("Camera");
    const auto& camera = Services::Entities()->pCamera;
    if (!camera || !node)
        return;
    // A camera move of the play-through left behind would carry the restored camera away.
    camera->clearTweens();
    applyTransform(*camera, node);
}

void readTriggers(pugi::xml_node parent, const char* element, Triggers& triggers) {
    triggers.clear();
    for (pugi::xml_node node : parent.children(element)) {
        int key = 0;
        Trigger trigger;
        if (!toInt(node, "key", key))
            continue;
        toInt(node, "triggerLine", trigger.triggerLine);
        trigger.trigger_function = text(node, "trigger_function");
        triggers[key].set(trigger, false);
    }
}

void restoreSysVars(pugi::xml_node sysVars) {
    SysVars& vars = *Services::SysVars();
    const pugi::xml_node related = sysVars.child("EntityRelated");
    const std::wstring backlogBox = text(related, "curBacklogUseTextareaName");
    if (auto box = std::dynamic_pointer_cast<NTextbox>(getEntityWithName(backlogBox, false))) {
        if (const auto& backlog = Services::Entities()->pBacklog)
            backlog->setTextbox(box);
        vars.backlogTextbox.set(backlogBox, false);
    } else {
        OutputDebugStringN(L"\nERROR. (LOAD) curBacklogUseTextareaName DOES NOT EXIST \n");
    }
    vars.currentTextbox.set(text(related, "curUseTextareaName"), false);
    vars.textAutoWait.set(toBool(related, "textAutoWait"), false);

    const pugi::xml_node triggers = sysVars.child("InputTriggers");
    readTriggers(triggers.child("KeyTriggers"), "KeyTrigger", vars.keyTriggers);
    readTriggers(triggers.child("MouseTriggers"), "MouseTrigger", vars.mouseTriggers);
    for (pugi::xml_node var : sysVars.child("Variables").children("var"))
        vars.variables[text(var, "var_name")] = text(var, "var_val");
}

} // namespace

bool loadSaveData(const std::string& path) {
    if (!Services::SysVars() || Services::m_NovelStates.empty())
        return false;
    OutputDebugStringN(L"\nLOAD STARTED \n");
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file((path + ".xml").c_str());
    if (!parsed) {
        refuse(path, L"cannot be read (" + toWide(parsed.description()) + L")");
        return false;
    }
    std::vector<seam::ParserRecord> records;
    if (!readParsers(path, doc.child("Parsers"), records))
        return false;
    if (!seam::hasScript()) {
        refuse(path, L"has no script engine to read it");
        return false;
    }

    RemoveEntities();
    seam::restoreParsers(records);
    // A question open before the load belongs to the play-through that is gone (its message-box
    // script with it); answering it would act on the loaded one.
    Services::SysVars()->currentMsgbox.clear();
    // So do its timers: one started after the save would act on the loaded play-through.
    Services::SysVars()->timers.clear();
    rebuildEntities(doc.child("Entities"));
    restoreCamera(doc.child("SysEntities"));
    restoreSysVars(doc.child("SysVars"));

    OutputDebugStringN(L"LOAD COMPLETE \n\n");
    textseam::continueReading();
    seam::settle();
    seam::settle();
    return true;
}

} // namespace crv
