/*
 * Carries out the script commands that create and style text boxes, show text lines and open the
 * backlog, and lists them in a command table and a save-slot table. Property commands reach the
 * box named by the current-textbox setting through currentBoxState, which asks that box for a new
 * text state at the main parser's line, so each change belongs to that line. ShowTextLine strips a
 * text line's prefix and escapes, sends the text to the current box and, with variables expanded,
 * to the backlog, and may then make the script wait. Free texts and save loading both go through
 * InitTextarea with fifteen string arguments.
 */
#include "text/TextCommands.hpp"

#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/Limits.hpp"
#include "resources/ResourcePool.hpp"
#include "resources/SlotFormat.hpp"
#include "scene/Entities.hpp"
#include "scene/SlotKinds.hpp"
#include "base/NHelper.hpp"
#include "motion/TweenCommands.hpp"
#include "text/Backlog.hpp"
#include "text/TextLayout.hpp"
#include "text/TextSeam.hpp"
#include "text/Textbox.hpp"

#include <algorithm>
#include <cassert>
#include <cwchar>

namespace crv {

namespace {

/** Every listed token is an integer (optional sign) that fits 32 bits; the values go to out. */
bool integers(const Tokens& tokens, std::initializer_list<std::size_t> indices, std::vector<int>& out) {
    // Each requested index becomes one token, and an index past the end becomes an empty token, so
    // the numeric check decides it. out keeps index order: indices {2, 3} put token 2 in out[0].
    Tokens checked;
    for (std::size_t i : indices)
        checked.push_back(i < tokens.size() ? tokens[i] : std::wstring());
    // The signed-number check runs on every token before any conversion, and out is cleared only
    // after it passes.
    if (!NHelper::isNumber(checked, true))
        return false;
    out.clear();
    for (const std::wstring& token : checked) {
        int value = 0;
        // A token can look numeric and still be out of 32-bit range. The whole call then fails,
        // and out holds only the values converted before it.
        if (!NHelper::toInt32(token, value)) {
            OutputDebugStringN(L"WARNING. TOKEN NOT A 32-BIT NUMBER:'%s' \n", token.c_str());
            return false;
        }
        out.push_back(value);
    }
    return true;
}

sf::Uint8 channel(int value) {
    // Colour channels are clamped, not wrapped: 300 becomes 255 and -5 becomes 0.
    return static_cast<sf::Uint8>(std::clamp(value, 0, 255));
}

bool loadFont(sTextbox& state, const std::wstring& file) {
    std::shared_ptr<Font> font;
    // The font path is the settings' font directory followed by the file name. On failure the
    // state keeps the font it had.
    if (!FontPool().get(font, Services::SysVars()->fonts.dir + file))
        return false;
    state.setPooledFont(std::move(font));
    return true;
}

/** The current box's new state for the main parser's line, or null (logged). */
sTextbox* pushAndGetSTextWithName(const std::wstring& name) {
    const std::shared_ptr<NTextbox> box = getTextboxWithName(name);
    if (!box) {
        OutputDebugStringN(L"\nERROR. [pushAndGetSTextWithName] Textbox does not exist. name:%s \n",
                           name.c_str());
        return nullptr;
    }
    // Returns the address of the state the box hands back. Callers change it right away, before
    // any later call on the box.
    return &box->newTextState(seam::mainLine());
}

sTextbox* currentBoxState() {
    // An empty or non-textbox current name makes this log and return null, so every property
    // command then does nothing.
    return pushAndGetSTextWithName(Services::SysVars()->currentTextbox.get());
}

} // namespace

std::shared_ptr<NTextbox> getTextboxWithName(const std::wstring& name) {
    std::shared_ptr<NEntity> entity = getEntityWithName(name, true);
    // An entity of another type is treated as missing, with the main and current line numbers in
    // the warning.
    if (!entity || entity->getType() != NTYPE_TEXTBOX) {
        OutputDebugStringN(
            L"WARNING. (mainline:%i,curline:%i) entity:'%s' does not exist or not a textbox  \n",
            seam::mainLine(), seam::currentLine(), name.c_str());
        return nullptr;
    }
    return std::static_pointer_cast<NTextbox>(entity);
}

// ---------------------------------------------------------------------------------------------
// Creating boxes

void ExecuteTextarea(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    std::vector<int> n;
    // Tokens 2–6 and 8 must be 32-bit integers, token 7 is the font file, and token 9 is the
    // optional option word. Fewer than nine tokens or a bad number ends the command with no
    // change.
    if (tokens.size() < 9 || !integers(tokens, {2, 3, 4, 5, 6, 8}, n))
        return;
    const std::wstring& name = tokens[1];
    const int x = n[0], y = n[1], layer = n[2], width = n[3], height = n[4], size = n[5];
    const int line = seam::mainLine();
    // Only a tenth token equal to the noCamera option word takes the box out of the camera. Any
    // other tenth word keeps it in.
    const bool inCamera = !(tokens.size() == 10 && tokens[9] == seam::word(L"CmdOptions_noCamera"));

    std::shared_ptr<NEntity> entity = getEntityWithName(name, true);
    std::shared_ptr<NTextbox> box;
    // A new box is positioned through its current state and inserted at the given layer before the
    // font loads, so a failed font still leaves it in the scene.
    if (!entity) {
        box = std::make_shared<NTextbox>(NTYPE_TEXTBOX, name, width, height, layer);
        box->setInCamera(inCamera);
        box->getCurrentTextState().setPosition(static_cast<float>(x), static_cast<float>(y));
        InsNovelEntity(box, layer, name);
    } else if (entity->getType() != NTYPE_TEXTBOX) {
        OutputDebugStringN(L"\nERROR. (ExecuteTextarea) name:'%s' is already used by a non textbox  \n",
                           name.c_str());
        return;
    } else {
        OutputDebugStringN(L"[ExecuteTextarea] textarea:%s already exists. reusing \n", name.c_str());
        box = std::static_pointer_cast<NTextbox>(entity);
        // An existing box gets a new state for this line, and its layer token is ignored. Alpha
        // goes back to 255, the origin to zero and tweens are cleared, so a fade or move that was
        // running cannot undo the new position or visibility.
        sTextbox& state = box->newTextState(line);
        sf::Color colour = state.getFillColor();
        colour.a = 255;
        state.setFillColor(colour);
        state.visible = true;
        box->setInCamera(inCamera);
        state.setOrigin(0.f, 0.f);
        state.setPosition(static_cast<float>(x), static_cast<float>(y));
        state.width = width;
        state.height = height;
        box->clearTweens();
        box->setHidden(false);
    }
    sTextbox& state = box->getCurrentTextState();
    // A failed font load returns before the size is set, so the state keeps whatever size it had.
    if (!loadFont(state, tokens[7])) {
        OutputDebugStringN(L"\nERROR: failed to load font:'%s' \n", tokens[7].c_str());
        return;
    }
    state.setCharacterSize(BoundedFontSize(size, tokens[0] + L" " + tokens[1]));
}

void InitTextarea(const Tokens& tokens, bool inCamera) {
    // Takes exactly fifteen tokens, in the order documented for InitTextarea. Token 12 (the
    // colour) is not read here.
    if (tokens.size() != 15) {
        OutputDebugStringN(L"\nERROR. (InitTextarea) INVALID NUMBER ARGS. input_arg_no:%i \n",
                           static_cast<int>(tokens.size()));
        return;
    }
    std::vector<int> n;
    // Indices 2–6, 8 and 9 give x, y, layer, width, height, size and speed, in that order.
    if (!integers(tokens, {2, 3, 4, 5, 6, 8, 9}, n))
        return;
    const std::wstring& name = tokens[1];
    const int x = n[0], y = n[1], layer = n[2], width = n[3], height = n[4], size = n[5], speed = n[6];
    std::shared_ptr<NEntity> entity = getEntityWithName(name, true);
    std::shared_ptr<NTextbox> box;
    // created decides whether the box is inserted at the end. An existing box keeps its layer and
    // gets a fresh state for the main parser's line.
    const bool created = !entity;
    if (created) {
        box = std::make_shared<NTextbox>(NTYPE_TEXTBOX, name, width, height, layer);
    } else if (entity->getType() != NTYPE_TEXTBOX) {
        OutputDebugStringN(L"\nERROR. (InitTextarea) name:%s is already used by a non-textbox \n",
                           name.c_str());
        return;
    } else {
        box = std::static_pointer_cast<NTextbox>(entity);
        sTextbox& state = box->newTextState(seam::mainLine());
        sf::Color colour = state.getFillColor();
        colour.a = 255;
        state.setFillColor(colour);
        state.visible = true;
        box->setHidden(false);
    }
    sTextbox& state = box->getCurrentTextState();
    if (!loadFont(state, tokens[7])) {
        OutputDebugStringN(L"failed to load font \n");
        return;
    }
    state.setPosition(static_cast<float>(x), static_cast<float>(y));
    state.setCharacterSize(BoundedFontSize(size, tokens[0] + L" " + tokens[1]));
    state.textSpeed = speed;
    // Bold and italic; a style that is not a number is regular.
    int style = 0;
    NHelper::toInt32(tokens[10], style);
    // The mask keeps only the bold and italic bits. Style 7 keeps both and drops the underline bit
    // (SFML's values are 1, 2 and 4).
    state.setStyle(static_cast<sf::Uint32>(style) & (sf::Text::Bold | sf::Text::Italic));
    int shadow = 0;
    // A shadow token that does not convert gives 0. The shadow colour is reset to opaque black on
    // every call.
    state.textShadow = NHelper::toInt32(tokens[11], shadow) ? shadow : 0;
    state.shadowColour = sf::Color(0, 0, 0, 255);
    // Only the exact word "true" makes the text vertical.
    state.textVertical = tokens[13] == L"true";
    box->setInCamera(inCamera);
    if (state.textVertical)
        layoutVertical(state, tokens[14], true, -1); // columns need their glyphs
    else
        state.setString(tokens[14]);
    // The new box is inserted only after it is configured. A font failure above returns before
    // this point, so that box is never inserted.
    if (created)
        InsNovelEntity(box, layer, name);
}

void ExecuteUseTextbox(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    // A missing name token becomes empty and falls into the warning branch.
    const std::wstring name = tokens.size() > 1 ? tokens[1] : std::wstring();
    std::shared_ptr<NEntity> entity = getEntityWithName(name, true);
    auto& current = Services::SysVars()->currentTextbox;
    if (entity && entity->getType() == NTYPE_TEXTBOX) {
        OutputDebugStringN(L"[ExecuteUseTextbox] assigning textbox:%s \n", name.c_str());
        // Only the setting changes. The box's own state is untouched until a property command or
        // text line uses it.
        current.set(name, false);
    } else {
        OutputDebugStringN(L"WARNING. (ExecuteUseTextbox) entity:'%s' does not exist or not a textbox  \n",
                           name.c_str());
        // Clearing the current name makes later property commands and text lines log and do
        // nothing until the next useTextbox.
        current.set(L"", false);
    }
}

// ---------------------------------------------------------------------------------------------
// Properties

void ExecuteTextFont(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    sTextbox* state = currentBoxState();
    if (!state)
        return;
    // tokens.at throws when the token is missing, unlike the index checks in the numeric commands.
    if (!loadFont(*state, tokens.at(1)))
        OutputDebugStringN(L"\nERROR: failed to load font:'%s' \n", tokens[1].c_str());
}

void ExecuteTextSize(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    sTextbox* state = currentBoxState();
    std::vector<int> n;
    if (state && integers(tokens, {1}, n))
        state->setCharacterSize(BoundedFontSize(n[0], tokens[0]));
}

void ExecuteTextColour(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    sTextbox* state = currentBoxState();
    std::vector<int> n;
    if (state && integers(tokens, {1, 2, 3}, n))
        state->setFillColor(sf::Color(channel(n[0]), channel(n[1]), channel(n[2]), 255));
}

void ExecuteTextSpeed(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    sTextbox* state = currentBoxState();
    std::vector<int> n;
    if (state && integers(tokens, {1}, n))
        state->textSpeed = n[0];
}

namespace {
// textBold and textItalic each switch one bit of the current box's style and keep the others.
void switchStyleBit(const CmdCall& call, sf::Uint32 bit) {
    sTextbox* state = currentBoxState();
    if (!state)
        return;
    // Reads the current style first so switching bold keeps italic and any other bits. "true" sets
    // the bit; any other word clears it.
    const sf::Uint32 style = state->getStyle();
    state->setStyle(call.tokens.at(1) == L"true" ? (style | bit) : (style & ~bit));
}
} // namespace

void ExecuteTextBold(CmdCall& call) {
    switchStyleBit(call, sf::Text::Bold);
}

void ExecuteTextItalic(CmdCall& call) {
    switchStyleBit(call, sf::Text::Italic);
}

void ExecuteTextShadow(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    sTextbox* state = currentBoxState();
    if (!state)
        return;
    std::vector<int> n;
    // Five tokens give the textShadow value followed by r g b. Two tokens give the value alone,
    // with black as the colour. Any other count returns, but only after currentBoxState has
    // already run.
    if (tokens.size() == 5) {
        if (!integers(tokens, {1, 2, 3, 4}, n))
            return;
        state->shadowColour = sf::Color(channel(n[1]), channel(n[2]), channel(n[3]), 255);
    } else if (tokens.size() == 2) {
        if (!integers(tokens, {1}, n))
            return;
        state->shadowColour = sf::Color(0, 0, 0, 255);
    } else {
        return;
    }
    // n[0] is the first numeric token in both forms.
    state->textShadow = n[0];
}

void ExecuteTextboxSkin(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    sTextbox* state = currentBoxState();
    std::vector<int> n;
    if (state && integers(tokens, {2, 3}, n))
        state->loadTextboxSkin(tokens[1], n[0], n[1]);
}

void ExecuteTextWaitIcon(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (sTextbox* state = currentBoxState())
        state->loadTextWaitIconFromFile(tokens.at(1));
}

void ExecuteTextWordWrap(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (sTextbox* state = currentBoxState())
        state->wordWrap = tokens.at(1) == L"true";
}

void ExecuteTextDir(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (sTextbox* state = currentBoxState())
        state->textVertical = tokens.at(1) == seam::word(L"CmdOptions_vertical");
}

void ExecuteTextAutoWait(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    const std::wstring word = tokens.size() > 1 ? tokens[1] : std::wstring();
    // Only the exact word "on" turns auto-wait on. A missing word turns it off.
    Services::SysVars()->textAutoWait.set(word == L"on", false);
    OutputDebugStringN(L"[ExecuteTextAutoWait] textAutoWait = %s \n", word.c_str());
}

void ExecuteTextProgress(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    std::vector<int> n;
    // The command is ignored unless the script is playing.
    if (!seam::playing() || !integers(tokens, {1}, n))
        return;
    // Acts as a toggle: the same mode again sets 0, and a different mode replaces it. With mode 1
    // active, textProgress 2 gives 2 and textProgress 1 gives 0.
    vars->textProgressMode = vars->textProgressMode == n[0] ? 0 : n[0];
}

// ---------------------------------------------------------------------------------------------
// Text lines

namespace {
void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // Searching resumes after the inserted text, so a replacement is never scanned again. With an
    // empty replacement it resumes at the same place, which removes matches that follow each
    // other.
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

void ShowTextLine(const std::wstring& line, bool newLine) {
    // Drops the prefix: one character for a new line's quote, two for a continued line's hyphen
    // and quote. Lines shorter than that become empty.
    std::wstring text = line.substr(std::min<std::size_t>(line.size(), newLine ? 1 : 2));
    const int lineNo = seam::mainLine();
    // Each leading full stop becomes a line feed, so "..Hi" becomes two line feeds followed by
    // "Hi".
    const std::size_t dots = std::min(text.find_first_not_of(L'.'), text.size());
    text = std::wstring(dots, L'\n') + text.substr(dots);
    // The wait markers are noted here, before they are stripped below.
    const bool hasC = text.find(L"\\c") != std::wstring::npos;
    const bool hasW = text.find(L"\\w") != std::wstring::npos;
    // Order matters here. A doubled backslash before n first becomes a backslash and a line feed,
    // and the last replacement turns that pair back into a literal backslash-n. So the script's
    // escaped form shows as the two characters.
    replaceAll(text, L"\\n", L"\n");
    replaceAll(text, L"\\c", L"");
    replaceAll(text, L"\\w", L"");
    replaceAll(text, L"\r", L"");
    replaceAll(text, L"\\\n", L"\\n");

    Entities& registry = *Services::Entities();
    // Debug builds stop when there is no backlog. Otherwise the backlog push below is skipped.
    assert(registry.pBacklog != nullptr && "crv::Services::Entities()->pBacklog != nullptr");
    const std::wstring name = Services::SysVars()->currentTextbox.get();
    std::shared_ptr<NEntity> entity = getEntityWithName(name, true);
    if (!entity || entity->getType() != NTYPE_TEXTBOX) {
        OutputDebugStringN(L"\nERROR. (ExecuteLine) entity:'%s' does not exist or not a textbox  \n",
                           name.c_str());
        return;
    }
    // The box gets the raw text and the backlog gets it with variables expanded. Both use the main
    // parser's line.
    std::static_pointer_cast<NTextbox>(entity)->pushNewText(text, lineNo, newLine);
    if (registry.pBacklog)
        registry.pBacklog->pushNewLine(expandTextVariables(text), lineNo, newLine);

    auto* vars = Services::SysVars();
    // Waits while playing when the line has \w, or when auto-wait is on and the line lacks \c. \c
    // only cancels the automatic wait, never an explicit \w.
    if (seam::playing() && (hasW || (vars->textAutoWait.get() && !hasC)))
        textseam::waitForReader();
}

void ExecuteNewLine(CmdCall& call) {
    ShowTextLine(std::wstring(call.line), true);
}

void ExecuteContinuedLine(CmdCall& call) {
    ShowTextLine(std::wstring(call.line), false);
}

void ExecuteTildeLine(CmdCall& call) {
    const std::wstring line(call.line);
    // A tilde line is shown, with the tilde removed, only when a quote or a hyphen and quote
    // follows the tilde. Any other tilde line does nothing.
    if (line.size() >= 2 && line[1] == L'"')
        ShowTextLine(line.substr(1), true);
    else if (line.size() >= 3 && line.compare(1, 2, L"-\"") == 0)
        ShowTextLine(line.substr(1), false);
}

// ---------------------------------------------------------------------------------------------
// Free texts

std::vector<std::wstring> BuildTextArguments(const Tokens& tokens, bool& inCamera) {
    // The text starts at token 7, or at token 8 when token 7 is the non-empty noCamera word.
    std::size_t start = 7;
    inCamera = true;
    const std::wstring noCamera = seam::word(L"CmdOptions_noCamera");
    if (tokens.size() > 7 && !noCamera.empty() && tokens[7] == noCamera) {
        start = 8;
        inCamera = false;
    }
    std::wstring text;
    if (start < tokens.size()) {
        // Only the first text token loses a leading quote, and also its last character when it
        // ends in a quote. Later tokens are joined with single spaces as they are.
        text = tokens[start];
        const bool closingQuote = !text.empty() && text.back() == L'\'';
        if (!text.empty() && text.front() == L'\'')
            text.erase(0, 1);
        if (closingQuote && !text.empty())
            text.pop_back();
        for (std::size_t i = start + 1; i < tokens.size(); ++i)
            text += L" " + tokens[i];
    }
    auto at = [&](std::size_t i) { return i < tokens.size() ? tokens[i] : std::wstring(); };
    // Positions map as name 1, x 2, y 3, layer 4, font 5 and size 6. Width and height are 0, speed
    // 0, style 1 (sf::Text::Bold), shadow 1, colour 1, and the text is horizontal.
    return {L"text", at(1), at(2), at(3), at(4), L"0",     L"0", at(5),
            at(6),   L"0",  L"1",  L"1",  L"1",  L"false", text};
}

void ExecuteText(CmdCall& call) {
    bool inCamera = true;
    const std::vector<std::wstring> arguments = BuildTextArguments(call.tokens, inCamera);
    // InitTextarea does the token checks, so a bad x, y, layer or size is logged there and creates
    // nothing.
    InitTextarea(arguments, inCamera);
}

// ---------------------------------------------------------------------------------------------
// Fading in the backlog

// The backlog lives here, above the tweens: fading it in opens it.
void ExecuteFadeinOrBacklog(CmdCall& call) {
    const auto* vars = Services::SysVars();
    if (vars && call.tokens.size() >= 2) {
        // The backlog's keyword comes from the settings. A missing or empty keyword never matches,
        // so fadein then always fades.
        const auto word = vars->typeKeywords.find(NTYPE_BACKLOG);
        if (word != vars->typeKeywords.end() && !word->second.empty() && call.tokens[1] == word->second) {
            ExecuteDisplayBacklog();
            // Marks the call with result -1 and skips ExecuteFadein.
            call.result = -1;
            return;
        }
    }
    ExecuteFadein(call);
}

// ---------------------------------------------------------------------------------------------
// Save slots

namespace {

// With name as the current text box, runs the skin command, then gives the current box back.
void rebuildSkin(const std::wstring& name, pugi::xml_node node) {
    auto& current = Services::SysVars()->currentTextbox;
    // ExecuteTextboxSkin works on the current box, so the saved box is made current for the call
    // and the previous name is restored afterward.
    const std::wstring before = current.get();
    current.set(name, false);
    // Saved positions are floats. They are converted to integer text because the skin command
    // accepts only integer tokens.
    Tokens tokens{L"textboxSkin", slot::text(node, "skinFilename"),
                  slot::integerText(slot::toFloat(node, "skin_xPos")),
                  slot::integerText(slot::toFloat(node, "skin_yPos"))};
    CmdCall call{tokens};
    ExecuteTextboxSkin(call);
    current.set(before, false);
}

void rebuildTextbox(pugi::xml_node node, int layerNumber, const std::wstring&) {
    const std::wstring name = slot::text(node, "name");
    const std::wstring layer = std::to_wstring(layerNumber);
    const std::wstring colour = slot::text(node, "textColour");
    // The saved attributes are laid out in the fifteen-token order. The layer comes from the
    // slot's layer number, and the box is always placed in the camera.
    InitTextarea({L"textbox", name, slot::integerText(slot::toFloat(node, "xPos")),
                  slot::integerText(slot::toFloat(node, "yPos")), layer, slot::text(node, "width"),
                  slot::text(node, "height"), slot::text(node, "fontName"), slot::text(node, "fontSize"),
                  slot::text(node, "textSpeed"), slot::text(node, "textStyle"),
                  slot::text(node, "textShadow"), colour, slot::text(node, "textVertical"),
                  slot::text(node, "text")},
                 true);
    // The skin is rebuilt only when the slot stored a skin file name.
    if (node.attribute("skinFilename"))
        rebuildSkin(name, node);
    // The text colour, written as "r g b"; slots of older versions have none (their r g b a
    // attributes carry it).
    int r = 0, g = 0, b = 0;
    wchar_t rest = 0;
    // Passes only exactly three integers followed by nothing but spaces. A fourth non-space
    // character makes swscanf return 4, and a missing or malformed colour returns fewer than 3.
    if (std::swscanf(colour.c_str(), L"%d %d %d %lc", &r, &g, &b, &rest) == 3) {
        // The box is looked up again after InitTextarea, which may not have created it.
        if (auto box = std::dynamic_pointer_cast<NTextbox>(getEntityWithName(name, false))) {
            const auto channel = [](int v) { return static_cast<sf::Uint8>(std::clamp(v, 0, 255)); };
            box->getCurrentTextState().setFillColor(sf::Color(channel(r), channel(g), channel(b), 255));
        }
    }
}

// Text boxes are rebuilt from their slot nodes. The backlog is kept apart, with no rebuild
// function.
constexpr SlotKind kTextSlotKinds[] = {
    {NTYPE_TEXTBOX, SlotPolicy::Rebuilt, rebuildTextbox},
    {NTYPE_BACKLOG, SlotPolicy::Apart, nullptr},
};

} // namespace

std::span<const SlotKind> TextSlotKinds() {
    return kTextSlotKinds;
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace {

using A = ArgKind;
using R = CmdResult;

// clang-format off
constexpr CmdRow kTextCommands[] = {
    {.word = L"\"", .minTokens = -1, .maxTokens = -1, .handler = ExecuteNewLine, .result = R::OpensPassage,
     .args = {{A::Text}}, .prefix = true},
    {.word = L"-\"", .minTokens = -1, .maxTokens = -1, .handler = ExecuteContinuedLine,
     .result = R::OpensPassage, .args = {{A::Text}}, .prefix = true},
    {.word = L"~", .minTokens = -1, .maxTokens = -1, .handler = ExecuteTildeLine, .args = {{A::Text}},
     .prefix = true},
    {.word = L"textbox", .minTokens = 9, .maxTokens = 10, .handler = ExecuteTextarea,
     .args = {{A::Numbers, 2, 5}, {A::Font, 7}, {A::Numbers, 8}}},
    {.word = L"useTextbox", .minTokens = 2, .maxTokens = 0, .handler = ExecuteUseTextbox},
    {.word = L"textFont", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextFont, .args = {{A::Font, 1}}},
    {.word = L"textSize", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextSize, .args = {{A::Numbers, 1}}},
    {.word = L"textColour", .minTokens = 4, .maxTokens = 0, .handler = ExecuteTextColour,
     .args = {{A::Numbers, 1, 3}}},
    {.word = L"textSpeed", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextSpeed,
     .args = {{A::Numbers, 1}}},
    {.word = L"textBold", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextBold},
    {.word = L"textItalic", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextItalic},
    {.word = L"textShadow", .minTokens = 2, .maxTokens = 5, .handler = ExecuteTextShadow},
    {.word = L"textWordWrap", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextWordWrap},
    {.word = L"textDir", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextDir},
    {.word = L"textAutoWait", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextAutoWait},
    {.word = L"textboxSkin", .minTokens = 4, .maxTokens = 0, .handler = ExecuteTextboxSkin,
     .args = {{A::Image, 1}, {A::Numbers, 2, 2}}},
    {.word = L"textWaitIcon", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextWaitIcon,
     .args = {{A::Image, 1}}},
    {.word = L"textProgress", .minTokens = 2, .maxTokens = 0, .handler = ExecuteTextProgress,
     .args = {{A::Numbers, 1}}},
    {.word = L"text", .minTokens = 8, .maxTokens = -1, .handler = ExecuteText,
     .args = {{A::Numbers, 2, 3}, {A::Font, 5}, {A::Numbers, 6}}},
    {.word = L"backlogConfig", .minTokens = 2, .maxTokens = 0, .handler = ExecuteBacklogConfig},
    {.word = L"backlogReset", .minTokens = 1, .maxTokens = 0, .handler = ExecuteBacklogReset},
    {.word = L"fadein", .minTokens = 2, .maxTokens = -1, .handler = ExecuteFadeinOrBacklog,
     .result = R::Duration},
};
// clang-format on

} // namespace

CmdRows TextCommands() {
    return kTextCommands;
}

} // namespace crv
