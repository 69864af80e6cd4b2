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

// A position as the integer the creating commands take (they check their numbers); the exact value
// is applied afterwards with the transform.
std::wstring integerText(float value) {
    return std::to_wstring(std::lround(value));
}

// With name as the current text box, runs the skin command, then gives the current box back.
void rebuildSkin(const std::wstring& name, pugi::xml_node node) {
    auto& current = Services::SysVars()->currentTextbox;
    const std::wstring before = current.get();
    current.set(name, false);
    Tokens tokens{L"textboxSkin", text(node, "skinFilename"), integerText(toFloat(node, "skin_xPos")),
                  integerText(toFloat(node, "skin_yPos"))};
    ExecuteTextboxSkin(tokens);
    current.set(before, false);
}

void rebuildTextbox(const std::wstring& name, const std::wstring& layer, pugi::xml_node node) {
    const std::wstring colour = text(node, "textColour");
    InitTextarea({L"textbox", name, integerText(toFloat(node, "xPos")), integerText(toFloat(node, "yPos")),
                  layer, text(node, "width"), text(node, "height"), text(node, "fontName"),
                  text(node, "fontSize"), text(node, "textSpeed"), text(node, "textStyle"),
                  text(node, "textShadow"), colour, text(node, "textVertical"), text(node, "text")},
                 true);
    if (node.attribute("skinFilename"))
        rebuildSkin(name, node);
    // The text colour, written as "r g b"; slots of older versions have none (their r g b a
    // attributes carry it).
    int r = 0, g = 0, b = 0;
    wchar_t rest = 0;
    if (std::swscanf(colour.c_str(), L"%d %d %d %lc", &r, &g, &b, &rest) == 3) {
        if (auto box = std::dynamic_pointer_cast<NTextbox>(getEntityWithName(name, false))) {
            const auto channel = [](int v) { return static_cast<sf::Uint8>(std::clamp(v, 0, 255)); };
            box->getCurrentTextState().setFillColor(sf::Color(channel(r), channel(g), channel(b), 255));
        }
    }
}

// The button line that made the button, rebuilt from the slot: name, the three images, position,
// layer, then the action.
void rebuildButton(const std::wstring& name, const std::wstring& layer, bool system, pugi::xml_node node,
                   const std::wstring& cameraOption) {
    Tokens tokens{L"button",
                  name,
                  text(node, "untouched_img"),
                  text(node, "touched_img"),
                  text(node, "clicked_img"),
                  integerText(toFloat(node, "xPos")),
                  integerText(toFloat(node, "yPos")),
                  layer};
    int trigger = 0;
    toInt(node, "triggerType", trigger);
    if (trigger == TRIGGER_LOAD || trigger == TRIGGER_SAVE) {
        tokens.push_back(trigger == TRIGGER_LOAD ? L"loadslot" : L"saveslot");
        tokens.push_back(text(node, "slotNumber"));
    } else if (trigger == TRIGGER_PROGRESS || trigger == TRIGGER_LINE) {
        for (std::wstring& word : NHelper::splitWords(text(node, "exec_line")))
            tokens.push_back(std::move(word));
    } else {
        if (!cameraOption.empty())
            tokens.push_back(cameraOption);
        // Slots of earlier versions name no action for these: such a button comes back without one.
        int number = 0;
        if (trigger == TRIGGER_DELETE && toInt(node, "slotNumber", number)) {
            tokens.insert(tokens.end(), {L"savedelete", std::to_wstring(number)});
        } else if (trigger == TRIGGER_SCREEN && toInt(node, "screenMode", number)) {
            tokens.insert(tokens.end(), {L"screen", std::to_wstring(number)});
        } else if (trigger == TRIGGER_MSGVAR && node.attribute("msgvarYes")) {
            tokens.insert(tokens.end(), {L"msgvar", toBool(node, "msgvarYes") ? L"yes" : L"no"});
        }
    }
    ExecuteButton(tokens, system, text(node, "srcScriptName"));
    if (node.attribute("btnText"))
        ExecuteBtnText({L"buttonText", name, text(node, "btnTextFont"), text(node, "btnTextFontSize"),
                        L"\"" + text(node, "btnText")});
    if (node.attribute("exec_line_touch"))
        ExecuteOnBtnTouch({L"", name, text(node, "exec_line_touch")});
}

// Runs the command that creates the entity the element describes.
void rebuildEntity(pugi::xml_node node, int layer) {
    int type = 0;
    toInt(node, "nType", type);
    const std::wstring name = text(node, "name");
    const std::wstring cameraOption =
        toBool(node, "incamera") ? std::wstring() : seam::word(L"CmdOptions_noCamera");
    switch (type) {
    case NTYPE_CG:
    case NTYPE_BG:
        HandleCG_InsRm(static_cast<std::uint8_t>(type), name, text(node, "imageFileName"),
                       toFloat(node, "xPos"), toFloat(node, "yPos"), layer, cameraOption);
        return;
    case NTYPE_TEXTBOX:
        rebuildTextbox(name, std::to_wstring(layer), node);
        return;
    case NTYPE_BUTTON:
    case NTYPE_SYSBUTTON:
        rebuildButton(name, std::to_wstring(layer), type == NTYPE_SYSBUTTON, node, cameraOption);
        return;
    case NTYPE_BGM: {
        const std::wstring repeatWord = seam::word(L"CmdOptions_repeat");
        Tokens tokens{L"bgm", text(node, "playFilename")};
        if (toBool(node, "repeat"))
            tokens.push_back(repeatWord);
        ExecuteMusic(tokens, repeatWord);
        return;
    }
    default:
        OutputDebugStringN(L"ERROR: (Services::loadSaveData) ntype:%i not loaded \n", type);
        return;
    }
}

sf::Uint8 channel(pugi::xml_node node, const char* name) {
    int value = 0;
    toInt(node, name, value);
    return static_cast<sf::Uint8>(std::clamp(value, 0, 255));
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
    applyTransform(*entity, node);
    entity->setInCamera(toBool(node, "incamera"));
    entity->setColor(
        sf::Color(channel(node, "r"), channel(node, "g"), channel(node, "b"), channel(node, "a")));
    auto* box = dynamic_cast<NTextbox*>(entity.get());
    if (!box)
        return;
    sTextbox& state = box->getCurrentTextState();
    state.shadowColour = sf::Color(channel(node, "textShadow:r"), channel(node, "textShadow:g"),
                                   channel(node, "textShadow:b"), 255);
    int shadow = 0;
    if (toInt(node, "textShadow", shadow))
        state.textShadow = shadow;
    if (node.attribute("waitIconFilename"))
        state.loadTextWaitIconFromFile(text(node, "waitIconFilename"));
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

void readTriggers(pugi::xml_node parent, const char* element, std::map<int, Trigger>& triggers) {
    triggers.clear();
    for (pugi::xml_node node : parent.children(element)) {
        int key = 0;
        Trigger trigger;
        if (!toInt(node, "key", key))
            continue;
        toInt(node, "triggerLine", trigger.triggerLine);
        trigger.trigger_function = text(node, "trigger_function");
        triggers[key] = trigger;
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
