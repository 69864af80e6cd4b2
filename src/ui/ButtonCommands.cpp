/*
 * Implements the commands that create and configure buttons and trackbars, rebuilds buttons from
 * save slots, and lists the command rows for these commands. MakeButton takes the first
 * number-like token as x, creates the button or adds a new state to the existing one, and applies
 * the type word through setButtonType. It then sets the position and binds the images, and adds a
 * new button to the button list and the scene only after every step succeeds. btnText and
 * onBtnTouch find the button by name in the button list and store their data on a new state for
 * the main parser's line. Slot rebuilding builds a button line from saved attributes and runs
 * MakeButton, then btnText and onBtnTouch, with tokens of its own.
 */
#include "ui/ButtonCommands.hpp"

#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/Limits.hpp"
#include "resources/ResourcePool.hpp"
#include "resources/SlotFormat.hpp"
#include "scene/Entities.hpp"
#include "ui/UiSeam.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>

namespace crv {

namespace {

float toFloat(const std::wstring& token) {
    return static_cast<float>(NHelper::toDouble(token));
}

// A slot, screen or mode argument: present and a number that fits 32 bits.
bool numberAt(const Tokens& tokens, std::size_t i, int& out) {
    // Fails when the index is past the end, for example i = 3 on the three tokens `button b
    // saveslot`, so a slot, screen or mode word without its number is rejected.
    return i < tokens.size() && NHelper::isNumber(tokens[i], true) && NHelper::toInt32(tokens[i], out);
}

// The fallback images used when no btnBasicRes line has set a value, or when SysVars is
// unavailable: all three are "none".
ButtonBasicResources basicResources() {
    auto* vars = Services::SysVars();
    if (!vars || vars->buttonBasicResources.empty())
        return {L"none", L"none", L"none"};
    return vars->buttonBasicResources.get();
}

// The basic name unless it is "none", else the line's first image.
const std::wstring& orFirst(const std::wstring& basic, const std::wstring& first) {
    // Returns a reference to one of its arguments, so callers copy the result into their own
    // string at once.
    return basic == L"none" ? first : basic;
}

} // namespace

// Clears slotHasData before any check, so even a type word that fails leaves the button showing
// its images again. A missing token at i or the none option counts as a valid "no action".
bool setButtonType(NButton& button, const Tokens& tokens, std::size_t i) {
    // A button re-configured away from a slot must show its images again.
    button.slotHasData = false;
    if (i >= tokens.size() || tokens[i] == seam::word(L"CmdOptions_none")) {
        button.triggerType = TRIGGER_NONE;
        return true;
    }
    const std::wstring& word = tokens[i];
    int n = 0;
    // The three slot words share one path: for example `loadslot 3` sets TRIGGER_LOAD and then
    // setSlot(3), which reads that slot's files.
    const std::uint8_t slotType = word == L"saveslot"     ? TRIGGER_SAVE
                                  : word == L"loadslot"   ? TRIGGER_LOAD
                                  : word == L"savedelete" ? TRIGGER_DELETE
                                                          : TRIGGER_NONE;
    if (slotType != TRIGGER_NONE) {
        if (!numberAt(tokens, i + 1, n))
            return false;
        button.triggerType = slotType;
        button.setSlot(n);
        return true;
    }
    if (word == L"screen") {
        if (!numberAt(tokens, i + 1, n))
            return false;
        button.triggerType = TRIGGER_SCREEN;
        button.screenMode = static_cast<std::uint8_t>(n);
        return true;
    }
    if (word == L"msgvar") {
        if (i + 1 >= tokens.size())
            return false;
        // Every word other than "yes", including a misspelt one, stores a "no" answer.
        button.msgvarYes = tokens[i + 1] == L"yes";
        button.triggerType = TRIGGER_MSGVAR;
        return true;
    }
    // An unknown word is kept as a script line: the tokens from i to the end are stored on the
    // current state as the click line. rebuildButton later splits that line back into tokens for
    // types 6 and 7.
    OutputDebugStringN(L"btn-type:%s is not a button default type. will use parser. (curline:%i) \n",
                       word.c_str(), seam::currentLine());
    button.triggerType = TRIGGER_LINE;
    button.state().exec_line = std::make_shared<std::wstring>(NHelper::joinFrom(tokens, i));
    const std::wstring progressWord = uiseam::commandWord(L"textProgress");
    // commandWord returns the built-in word when no hook is installed. The empty check keeps a
    // hook that returns nothing from matching anything.
    if (!progressWord.empty() && word == progressWord) {
        if (!numberAt(tokens, i + 1, n))
            return false;
        button.triggerType = TRIGGER_PROGRESS;
        button.textProgressValue = n;
    }
    return true;
}

// Token layout: [0] the command word (not checked), [1] the name, then zero to three images, then
// x, y and layer. For `button b a.png 10 20 3`, xPosIdx is 3.
void MakeButton(const Tokens& tokens, bool system, const std::wstring& srcScriptName) {
    auto* vars = Services::SysVars();
    if (!vars)
        return;
    std::size_t xPosIdx = 0;
    // The images before the position are words: looking for the first number logs nothing.
    while (xPosIdx < tokens.size() && !NHelper::looksLikeNumber(tokens[xPosIdx], true))
        ++xPosIdx;
    // An index below 2 means token 0 or the name itself is a number, so the line has no name to
    // use.
    if (xPosIdx >= tokens.size() || xPosIdx < 2)
        return;
    if (tokens.size() < xPosIdx + 3 || !NHelper::isNumber(tokens[xPosIdx + 1], true) ||
        !NHelper::isNumber(tokens[xPosIdx + 2], true))
        return;
    int layer = 0;
    if (!NHelper::toInt32(tokens[xPosIdx + 2], layer))
        return;
    const std::uint8_t kind = system ? NTYPE_SYSBUTTON : NTYPE_BUTTON;
    const int line = seam::mainLine();
    const std::wstring& name = tokens[1];

    std::shared_ptr<NButton> button;
    const std::shared_ptr<NEntity> existing = getEntityWithName(name, true);
    const bool isNew = !existing;
    // A name taken by an entity of another kind is refused. A button of that name gets a new state
    // first, so the alpha, tween and visibility changes apply to that new state and not to earlier
    // lines.
    if (existing) {
        if (existing->getType() != NTYPE_BUTTON && existing->getType() != NTYPE_SYSBUTTON) {
            OutputDebugStringN(
                L"\nERROR. (ExecuteButton) entity:'%s' is already assigned to an entity not a (sys)button \n",
                existing->getName().c_str());
            return;
        }
        button = std::static_pointer_cast<NButton>(existing);
        const sf::Color colour = button->getColor();
        button->newState(line);
        button->setColor(sf::Color(colour.r, colour.g, colour.b, 255));
        button->clearTweens();
        button->setHidden(false);
    } else {
        button = std::make_shared<NButton>(kind, name, layer, system);
    }

    // The noCamera option may sit between the layer and the type word and moves the type word one
    // token on. In `button b a.png 1 2 3 noCamera saveslot 1`, actionIdx becomes 7.
    std::size_t actionIdx = xPosIdx + 3;
    const std::wstring noCamera = seam::word(L"CmdOptions_noCamera");
    if (tokens.size() > xPosIdx + 3 && !noCamera.empty() && tokens[xPosIdx + 3] == noCamera) {
        button->setInCamera(false);
        actionIdx = xPosIdx + 4;
    }
    if (!srcScriptName.empty())
        button->srcScriptName = srcScriptName;
    // After this point every failed exit records one more state for the line. A button created by
    // this call is then never added to the button list or the scene.
    if (!setButtonType(*button, tokens, actionIdx)) {
        button->newState(line);
        return;
    }
    button->getCurrentSprite()->setPosition(toFloat(tokens[xPosIdx]), toFloat(tokens[xPosIdx + 1]));

    // Six or more tokens before x means more than three images. This is checked only after the
    // type and the position have been applied.
    if (xPosIdx >= 6) {
        OutputDebugStringN(L"\nERROR. (ExecuteButton) xPosIdx:%i invalid \n", static_cast<int>(xPosIdx));
        button->newState(line);
        return;
    }
    const ButtonBasicResources basic = basicResources();
    std::wstring untouched = basic.untouched;
    std::wstring touched = basic.touched;
    std::wstring clicked = basic.clicked;
    // With one image token, touched and clicked come from btnBasicRes unless those are "none". For
    // example, with basic images none/hover.png/none and the line `button b a.png 1 2 3`, the
    // result is a.png, hover.png, a.png. With no image tokens, all three come from btnBasicRes.
    if (xPosIdx >= 3) {
        untouched = tokens[2];
        touched = xPosIdx >= 4 ? tokens[3] : orFirst(basic.touched, tokens[2]);
        clicked = xPosIdx >= 5 ? tokens[4] : orFirst(basic.clicked, tokens[2]);
    }
    if (!button->loadImages(untouched, touched, clicked)) {
        OutputDebugStringN(L"ERROR. (ExecuteButton) loadImages FAILED. \n");
        button->newState(line);
        return;
    }
    // Names that start with '^' and have at least one more character are left out of save
    // screenshots. A lone "^" is still shown.
    button->setShowInSaveScreenshot(!(name.size() >= 2 && name.front() == L'^'));
    // An existing button is already listed, so only a button created by this call is added.
    if (isNew) {
        Services::Entities()->buttons.push_back(button);
        InsNovelEntity(button, layer, name);
    }
}

void ExecuteButton(CmdCall& call) {
    MakeButton(call.tokens, false, L"");
}

void ExecuteSysButton(CmdCall& call) {
    MakeButton(call.tokens, true, L"");
}

// Returns the first match. The kind check skips trackbars, which share the button list. Without
// SysVars the same "does not exist" error is logged.
std::shared_ptr<NButton> getButtonWithName(const std::wstring& name) {
    if (Services::SysVars()) {
        for (const auto& entity : Services::Entities()->buttons) {
            const auto type = entity->getType();
            if (entity->getName() == name && (type == NTYPE_BUTTON || type == NTYPE_SYSBUTTON))
                return std::static_pointer_cast<NButton>(entity);
        }
    }
    OutputDebugStringN(L"\nERROR. (getButtonWithName) button:'%s' does not exist \n", name.c_str());
    return nullptr;
}

// Tokens: [1] the button name, [2] a font file relative to the fonts directory, [3] a non-negative
// size, [4] and later the text, which must start with a quote. Every early return leaves the
// button's states unchanged.
void ExecuteBtnText(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    if (!vars || tokens.size() < 5 || !NHelper::isNumber(tokens[3], true))
        return;
    int size = 0;
    if (!NHelper::toInt32(tokens[3], size) || size < 0)
        return;
    const std::shared_ptr<NButton> button = getButtonWithName(tokens[1]);
    if (!button)
        return;
    const int line = seam::mainLine();
    auto caption = std::make_shared<NTextbox>(NTYPE_TEXTBOX, button->getName() + L"_text", -1, -1, -1);
    sTextbox& s = caption->newTextState(line);
    std::shared_ptr<Font> font;
    if (!FontPool().get(font, vars->fonts.dir + tokens[2])) {
        OutputDebugStringN(L"\nERROR: failed to load font:'%s' \n", tokens[2].c_str());
        return;
    }
    s.setPooledFont(std::move(font));
    s.setCharacterSize(BoundedFontSize(size, tokens[0] + L" " + tokens[1]));
    s.setStyle(sf::Text::Bold);
    s.textShadow = 1;
    s.shadowColour = sf::Color(0, 0, 0, 255);
    s.skin = nullptr;
    s.textSpeed = 0;
    s.textVertical = false;
    // The opening quote is dropped and later tokens are joined with single spaces: the tokens
    // `"Start` and `game` give "Start game".
    if (tokens[4].empty() || tokens[4].front() != L'"')
        return;
    std::wstring text = tokens[4].substr(1);
    for (std::size_t i = 5; i < tokens.size(); ++i)
        text += L" " + tokens[i];
    s.setString(text);

    // Centred on the button's image: the glyphs' own offset is taken out, floor keeps whole pixels.
    const sf::FloatRect tb = s.getLocalBounds();
    const sf::FloatRect sb = button->getCurrentSprite()->getGlobalBounds();
    // For a button image with left 100 and width 200, and text bounds with left 2 and width 80, x
    // = floor(60 + 100 − 2) = 158.
    s.setPosition(std::floor((sb.width - tb.width) * 0.5f + sb.left - tb.left),
                  std::floor((sb.height - tb.height) * 0.5f + sb.top - tb.top));
    const sf::FloatRect global = s.getGlobalBounds();
    s.width = static_cast<std::int32_t>(global.width);
    s.height = static_cast<std::int32_t>(global.height);

    // After newState, state() is the new record. The font, size and raw text are stored next to
    // the caption so a save slot can run btnText again.
    button->newState(line);
    sButton& state = button->state();
    state.caption = caption;
    state.captionFont = tokens[2];
    state.captionSize = size;
    state.captionText = text;
}

void ExecuteButtonBasicRes(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    if (!vars || tokens.size() < 4)
        return;
    // The history is cut at the main parser's line before the new triple is set, so running the
    // same line again replaces its value instead of adding another.
    vars->buttonBasicResources.eraseFrom(seam::mainLine());
    vars->buttonBasicResources.set({tokens[1], tokens[2], tokens[3]}, false);
    OutputDebugStringN(L"[ExecuteButtonBasicRes] updated. untouched-img:%s touched-img:%s, clicked-img:%s \n",
                       tokens[1].c_str(), tokens[2].c_str(), tokens[3].c_str());
}

void ExecuteOnBtnTouch(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (tokens.size() < 3)
        return;
    const std::shared_ptr<NButton> button = getButtonWithName(tokens[1]);
    if (!button)
        return;
    button->newState(seam::mainLine());
    // The touch line is every token from index 2, joined into one line.
    button->state().exec_line_touch = std::make_shared<std::wstring>(NHelper::joinFrom(tokens, 2));
}

void ExecuteBtnAliveRegion(CmdCall&) {
    auto* vars = Services::SysVars();
    // The current script name is appended on each call while playing, so one script can appear
    // more than once.
    if (vars && seam::playing())
        vars->aliveRegionScripts.push_back(seam::currentScriptName());
}

// Tokens: [2..5] x, y, layer and track length, all 32-bit numbers; [6] the setting name; [7] the
// knob image.
void ExecuteTrackbar(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (!Services::SysVars() || tokens.size() < 8)
        return;
    int x = 0;
    int y = 0;
    int layer = 0;
    int length = 0;
    if (!NHelper::isNumber(Tokens(tokens.begin() + 2, tokens.begin() + 6), true) ||
        !NHelper::toInt32(tokens[2], x) || !NHelper::toInt32(tokens[3], y) ||
        !NHelper::toInt32(tokens[4], layer) || !NHelper::toInt32(tokens[5], length))
        return;
    // A second trackbar of a used name would sit in the button list, where the pointer finds it,
    // while the registry refuses it: refused here before anything is listed.
    if (getEntityWithName(tokens[1], false)) {
        OutputDebugStringN(L"\nERROR. (ExecuteTrackbar) name:'%s' is already used by another entity \n",
                           tokens[1].c_str());
        return;
    }
    auto trackbar = std::make_shared<NTrackbar>(tokens[1], layer);
    sSprite* knob = trackbar->newState(seam::mainLine());
    knob->loadTexture(tokens[7]);
    knob->setPosition(static_cast<float>(x), static_cast<float>(y));
    trackbar->trackLeft = x;
    // The sum is computed in 64 bits and clamped: x = 2147483000 with length 1000 gives INT_MAX
    // instead of overflowing.
    trackbar->trackRight = static_cast<std::int32_t>(
        std::clamp<long long>(static_cast<long long>(x) + length, INT_MIN, INT_MAX));
    trackbar->trackVarName = tokens[6];
    Services::Entities()->buttons.push_back(trackbar);
    InsNovelEntity(trackbar, layer, tokens[1]);
}

// ---------------------------------------------------------------------------------------------
// Save slots

namespace {

// The button line that made the button, rebuilt from the slot: name, the three images, position,
// layer, then the action.
template <bool System>
void rebuildButton(pugi::xml_node node, int layerNumber, const std::wstring& cameraOption) {
    // System chooses the button kind. The layer and the camera option come from the caller, not
    // from the button's own attributes.
    const std::wstring name = slot::text(node, "name");
    const std::wstring layer = std::to_wstring(layerNumber);
    Tokens tokens{L"button",
                  name,
                  slot::text(node, "untouched_img"),
                  slot::text(node, "touched_img"),
                  slot::text(node, "clicked_img"),
                  slot::integerText(slot::toFloat(node, "xPos")),
                  slot::integerText(slot::toFloat(node, "yPos")),
                  layer};
    int trigger = 0;
    slot::toInt(node, "triggerType", trigger);
    if (trigger == TRIGGER_LOAD || trigger == TRIGGER_SAVE) {
        tokens.push_back(trigger == TRIGGER_LOAD ? L"loadslot" : L"saveslot");
        tokens.push_back(slot::text(node, "slotNumber"));
    } else if (trigger == TRIGGER_PROGRESS || trigger == TRIGGER_LINE) {
        // The saved line is split into tokens and placed where the type word goes. setButtonType
        // then reads its first word and stores the rest of the line again as the click line.
        for (std::wstring& word : NHelper::splitWords(slot::text(node, "exec_line")))
            tokens.push_back(std::move(word));
    } else {
        if (!cameraOption.empty())
            tokens.push_back(cameraOption);
        // Slots of earlier versions name no action for these: such a button comes back without one.
        int number = 0;
        if (trigger == TRIGGER_DELETE && slot::toInt(node, "slotNumber", number)) {
            tokens.insert(tokens.end(), {L"savedelete", std::to_wstring(number)});
        } else if (trigger == TRIGGER_SCREEN && slot::toInt(node, "screenMode", number)) {
            tokens.insert(tokens.end(), {L"screen", std::to_wstring(number)});
        } else if (trigger == TRIGGER_MSGVAR && node.attribute("msgvarYes")) {
            tokens.insert(tokens.end(), {L"msgvar", slot::toBool(node, "msgvarYes") ? L"yes" : L"no"});
        }
    }
    // Passing the saved creating script keeps the rebuilt button linked to its original script,
    // not to the script that loads the slot.
    MakeButton(tokens, System, slot::text(node, "srcScriptName"));
    // These run after MakeButton because both find the button by name. The caption text is passed
    // as one token with an opening quote added, since btnText requires that quote.
    if (node.attribute("btnText")) {
        Tokens text{L"buttonText", name, slot::text(node, "btnTextFont"), slot::text(node, "btnTextFontSize"),
                    L"\"" + slot::text(node, "btnText")};
        CmdCall call{text};
        ExecuteBtnText(call);
    }
    if (node.attribute("exec_line_touch")) {
        // The whole touch line is a single token here, and ExecuteOnBtnTouch joins everything from
        // token 2.
        Tokens touch{L"", name, slot::text(node, "exec_line_touch")};
        CmdCall call{touch};
        ExecuteOnBtnTouch(call);
    }
}

// Both button kinds are rebuilt through the same template with the matching system flag. Trackbars
// are not restored from a slot.
constexpr SlotKind kUiSlotKinds[] = {
    {NTYPE_BUTTON, SlotPolicy::Rebuilt, rebuildButton<false>},
    {NTYPE_SYSBUTTON, SlotPolicy::Rebuilt, rebuildButton<true>},
    {NTYPE_TRACKBAR, SlotPolicy::Skipped, nullptr},
};

} // namespace

std::span<const SlotKind> UiSlotKinds() {
    return kUiSlotKinds;
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace {

using A = ArgKind;

// Five tokens is the shortest button line: the command word, the name, x, y and layer, with no
// images.
constexpr CmdRow kButtonRow = {
    .word = L"button", .minTokens = 5, .maxTokens = -1, .handler = ExecuteButton, .args = {{A::ButtonLine}}};

// clang-format off
constexpr CmdRow kUiCommands[] = {
    kButtonRow,
    RowLike(kButtonRow, L"sysButton", ExecuteSysButton),
    {.word = L"btnText", .minTokens = 5, .maxTokens = -1, .handler = ExecuteBtnText,
     .args = {{A::Font, 2}, {A::Numbers, 3}, {A::Text, 4}}},
    {.word = L"btnBasicRes", .minTokens = 4, .maxTokens = -1, .handler = ExecuteButtonBasicRes,
     .args = {{A::Image, 1, 3}}},
    {.word = L"onBtnTouch", .minTokens = 3, .maxTokens = -1, .handler = ExecuteOnBtnTouch,
     .args = {{A::StoredLine, 2}}},
    {.word = L"btnAliveRegion", .minTokens = 1, .maxTokens = 0, .handler = ExecuteBtnAliveRegion},
    {.word = L"trackbar", .minTokens = 8, .maxTokens = -1, .handler = ExecuteTrackbar,
     .args = {{A::Numbers, 2, 4}, {A::Image, 7}}},
};
// clang-format on

} // namespace

CmdRows UiCommands() {
    return kUiCommands;
}

} // namespace crv
