/*
 * An NTextbox keeps a history of text states; each push copies the current state into a new one,
 * lays the new text out into it and resets the flow counters. Draw either shows the whole text or
 * lets letters flow in over time, both through the working copy m_flowCopy, which takes the
 * state's look and shows the variable-expanded text or its revealed prefix. Shadows are four
 * offset copies in the shadow colour under the text, the wait icon blinks after finished text, and
 * save slots write and read the current state's settings.
 */
#include "text/Textbox.hpp"

#include "base/Clock.hpp"
#include "base/FrameRecorder.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/SlotFormat.hpp"
#include "scene/Entities.hpp"
#include "scene/SlotKinds.hpp"
#include "text/TextLayout.hpp"
#include "text/TextSeam.hpp"
#include "text/TextVariables.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace crv {

namespace {

// Returns colour with only its alpha replaced; the skin, the shadow and the wait icon take the
// text's fill alpha through it, so they fade with the text.
sf::Color withAlpha(sf::Color colour, sf::Uint8 alpha) {
    colour.a = alpha;
    return colour;
}

// Adds offset to the camera states' transform, so the shadow outlines shift a drawing without
// touching the drawable's own position.
sf::RenderStates statesFor(bool inCamera, sf::Vector2f offset) {
    sf::RenderStates states = cameraStates(inCamera);
    states.transform.translate(offset);
    return states;
}

// The four outline offsets, drawn in this order.
const sf::Vector2f kOutline[] = {{2.f, 0.f}, {-2.f, 0.f}, {0.f, 2.f}, {0.f, -2.f}};

} // namespace

// ---------------------------------------------------------------------------------------------
// sTextbox

void sTextbox::takeLook(const sTextbox& state, const sf::String& text) {
    // A state without a font leaves the copy's current font in place.
    if (const sf::Font* f = state.getFont())
        setFont(*f);
    setCharacterSize(state.getCharacterSize());
    setStyle(state.getStyle());
    setLetterSpacing(state.getLetterSpacing());
    setLineSpacing(state.getLineSpacing());
    setFillColor(state.getFillColor());
    setOutlineColor(state.getOutlineColor());
    setOutlineThickness(state.getOutlineThickness());
    setOrigin(state.getOrigin());
    setPosition(state.getPosition());
    setRotation(state.getRotation());
    setScale(state.getScale());
    // Only a changed string is set, because a new string makes sf::Text rebuild its glyph
    // geometry, which for a copy redrawn each frame would otherwise happen every frame.
    if (getString() != text)
        setString(text);
    visible = state.visible;
    width = state.width;
    height = state.height;
    textSpeed = state.textSpeed;
    shadowColour = state.shadowColour;
    textShadow = state.textShadow;
    wordWrap = state.wordWrap;
    textVertical = state.textVertical;
    vertX = state.vertX;
    vertY = state.vertY;
}

bool sTextbox::loadTextWaitIconFromFile(const std::wstring& file) {
    // A fresh sprite replaces the shared pointer before loading, so earlier states that shared the
    // old icon keep it, and a failed load leaves this state with an empty sprite rather than the
    // previous icon.
    waitIcon = std::make_shared<sSprite>();
    if (!waitIcon->loadTexture(file)) {
        OutputDebugStringN(L"\nERROR. [loadTextWaitIconFromFile] texture does not exist:%s \n", file.c_str());
        return false;
    }
    return true;
}

bool sTextbox::loadTextboxSkin(const std::wstring& file, int x, int y) {
    skin = std::make_shared<sSprite>();
    if (!skin->loadTexture(file)) {
        OutputDebugStringN(L"\nERROR. NText. texture does not exist:%s \n", file.c_str());
        return false;
    }
    skin->setPosition(static_cast<float>(x), static_cast<float>(y));
    return true;
}

// ---------------------------------------------------------------------------------------------
// NTextbox

NTextbox::NTextbox(std::uint8_t kind, std::wstring boxName, std::int32_t width, std::int32_t height,
                   int layerNumber)
    : NEntity(kind, std::move(boxName), layerNumber) {
    // The box starts with one blank state holding the given size, so the non-empty assertions of
    // getCurrentTextState and getCreatedLine hold from construction.
    sTextbox& state = m_TextStates.set(sTextbox(), false);
    state.width = width;
    state.height = height;
}

void NTextbox::Update() {
    m_TextStates.trim();
    NEntity::Update();
}

int NTextbox::getCreatedLine() {
    assert(m_TextStates.empty() == false && "m_TextStates.empty( ) == false");
    return m_TextStates.firstLine();
}

// Text boxes make a text state instead of a sprite state, so the sprite returned is always null.
sSprite* NTextbox::newState(int line) {
    newTextState(line);
    return nullptr;
}

sf::Color NTextbox::getColor() {
    return getCurrentTextState().getFillColor();
}

void NTextbox::setColor(const sf::Color& colour) {
    getCurrentTextState().setFillColor(colour);
}

// Only the current state's string is cleared; earlier states in the history keep their text.
void NTextbox::fadedOut() {
    getCurrentTextState().setString(L"");
}

// With a skin, the tween's reference size is the skin's texture rectangle and text and skin move
// together; without one it is the text's local bounds, truncated to whole pixels.
std::vector<sf::Transformable*> NTextbox::tweenDrawables(sf::Vector2i& reference) {
    sTextbox& state = getCurrentTextState();
    if (state.skin) {
        reference = {state.skin->getTextureRect().width, state.skin->getTextureRect().height};
        return {&state, state.skin.get()};
    }
    const sf::FloatRect bounds = state.getLocalBounds();
    reference = {static_cast<int>(bounds.width), static_cast<int>(bounds.height)};
    return {&state};
}

sf::Transformable* NTextbox::stateTransformable(int line) {
    sTextbox& state = newTextState(line);
    // After newTextState the skin is shared with the state it was copied from; a sprite copy of
    // its own lets a tween move this line's skin without moving the earlier one's.
    if (state.skin)
        state.skin = std::make_shared<sSprite>(*state.skin);
    return &state;
}

sTextbox& NTextbox::getCurrentTextState() {
    assert(m_TextStates.empty() == false && "m_TextStates.empty( ) == false");
    return m_TextStates.get();
}

sTextbox& NTextbox::newTextState(int line) {
    // When nothing plays and the script type is 1, states from line on are dropped first, so the
    // copy below is taken from whatever state precedes line.
    if (!seam::playing() && seam::currentScriptType() == 1)
        m_TextStates.eraseFrom(line);
    // The new state starts as a full copy of the current one, columns included, and the layout
    // then appends to or replaces that copy's text.
    sTextbox copy = m_TextStates.get();
    return m_TextStates.set(std::move(copy), false);
}

bool NTextbox::pushNewText(const std::wstring& text, int line, bool newLine) {
    sTextbox& state = newTextState(line);
    // Length of the text already there, counted after variable expansion as drawFlow counts it,
    // and taken before the layout adds the new text.
    const auto before =
        static_cast<std::int32_t>(expandTextVariables(state.getString().toWideString()).size());
    bool laidOut;
    if (state.textVertical)
        laidOut = layoutVertical(state, text, newLine, -1);
    else if (state.wordWrap)
        laidOut = layoutWordWrap(state, text, newLine);
    else
        laidOut = layoutCharWrap(state, text, newLine);

    // Example of the flowing case: with 30 letters before, 10 shown before the last push and 12
    // flowed since, 22 stay shown and the new flow reveals from letter 22 on, including the old
    // text's last 8.
    if (newLine) {
        m_shownBefore = 0;
        OutputDebugStringN(L"[NTextbox::pushNewText] PUSH NEW LINE. name:%s \n", name.c_str());
    } else if (!m_flowing) {
        m_shownBefore = before;
    } else {
        // A continuation never hides letters the reader has already seen.
        m_shownBefore = std::min(before, m_shownBefore + m_flowed);
    }
    // The flow restarts: the first drawFlow after this push starts its timer, and until then
    // flowMilliseconds counts from m_pushed.
    m_flowed = 0;
    m_flowing = true;
    m_flowTimerRequest = true;
    m_flowStarted = false;
    m_pushed = SteadyClock::now();
    ++m_pushes;
    return laidOut;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void NTextbox::Draw(int) {
    sTextbox& state = getCurrentTextState();
    if (!state.visible)
        return;
    // The skin is drawn even when there are no system variables; only the text below needs them.
    if (state.skin) {
        // Text fades carry the skin with them.
        state.skin->setColor(withAlpha(state.skin->getColor(), state.getFillColor().a));
        drawEntitySprite(*state.skin, isInCamera());
    }
    const auto* vars = Services::SysVars();
    if (!vars)
        return;
    // While lines run no text is drawn, except into a save's screenshot: a question answered just
    // before it (saving over a slot) leaves its script running until the save is done.
    if (textseam::readerRunning() && vars->renderMode != 2)
        return;
    // Drawing is instant when neither tween display nor play is on, or when the text progress mode
    // is 2.
    const bool instant = (!vars->tweenAnimationDisplay && !seam::playing()) || vars->textProgressMode == 2;
    const std::int32_t s = state.textSpeed;
    // Reaching the second test with instant false already means tween display or play is on, so
    // the error branch is taken only for a speed below -1, such as -5.
    if ((s == -1 && vars->sysTextSpeed == 0) || s == 0 || !m_flowing || instant)
        drawStatic(state);
    else if ((s == -1 || s > 0) && (vars->tweenAnimationDisplay || seam::playing()))
        drawFlow(state);
    else
        DebugOutput(L"\nERROR: INVALID MS_PER_LETTER \n");
}

// Draws the whole text regardless of flow; drawStatic also clears m_flowing, so calling this ends
// a running flow.
void NTextbox::drawWhole() {
    sTextbox& state = getCurrentTextState();
    if (state.visible)
        drawStatic(state);
}

// state supplies the shadow colour and the fade alpha, copy is what gets drawn; limit matters only
// to vertical text, where it caps the glyphs drawn.
void NTextbox::drawWithShadow(sTextbox& state, sTextbox& copy, int limit) {
    if (copy.textShadow != 1) {
        drawEntityText(copy, isInCamera(), -1);
        return;
    }
    if (copy.textVertical) {
        // The glyph drawing makes its own outline.
        drawEntityText(copy, isInCamera(), limit);
        return;
    }
    const sf::Color shadow = withAlpha(state.shadowColour, state.getFillColor().a);
    // The shadow is the text's letters in another colour: laid out once, copied, and recoloured in
    // place (the look taken after the copy is equal, so it lays nothing out again).
    copy.getLocalBounds();
    // Assigning the sf::Text base copies the laid-out geometry but leaves m_shadowCopy's box
    // fields as they were, which takeLook then fills from copy.
    static_cast<sf::Text&>(m_shadowCopy) = copy;
    m_shadowCopy.takeLook(copy, copy.getString());
    m_shadowCopy.setFillColor(shadow);
    // Each shadow offset is followed by the text itself, so the text is drawn four times and
    // always ends on top of every shadow.
    for (const sf::Vector2f& offset : kOutline) {
        drawEntityText(m_shadowCopy, isInCamera(), -1, offset);
        drawEntityText(copy, isInCamera(), -1);
    }
}

// Static drawing marks the flow finished and counts every expanded letter as shown.
void NTextbox::drawStatic(sTextbox& state) {
    m_flowing = false;
    const std::wstring expanded = expandTextVariables(state.getString().toWideString(), this);
    m_flowCopy.takeLook(state, expanded);
    m_lettersShown = static_cast<std::int32_t>(expanded.size());
    if (state.textVertical)
        m_flowCopy.vert_lines.clear();
    // Vertical glyphs are drawn from the state itself; the copy carries only its look.
    sTextbox& drawn = state.textVertical ? state : m_flowCopy;
    drawWithShadow(state, drawn, -1);

    // The wait icon needs all of these: some text, no timed-line wait, this box being the current
    // text box, play on, and no tween running on the box.
    auto* vars = Services::SysVars();
    if (!expanded.empty() && !textseam::readerInSyncWait() && vars && name == vars->currentTextbox.get() &&
        seam::playing() && tweens.empty())
        drawWaitIcon(state, expanded);
}

void NTextbox::drawFlow(sTextbox& state) {
    // The timer starts at the first flowing draw after a push, not at the push, so letters are
    // counted from when drawing began.
    if (m_flowTimerRequest) {
        OutputDebugStringN(L"[NTextbox::DrawFlowText] FLOW TIMER RESET \n");
        m_flowStart = SteadyClock::now();
        m_flowTimerRequest = false;
        m_flowStarted = true;
    }
    const std::wstring expanded = expandTextVariables(state.getString().toWideString(), this);
    const auto* vars = Services::SysVars();
    // vars is not checked here, because Draw returns before reaching drawFlow when there are no
    // system variables.
    const auto t = static_cast<float>(flowMilliseconds());
    std::int32_t speed = state.textSpeed;
    // A speed of -1 takes the system auto speed in text progress mode 1 and the system text speed
    // otherwise.
    if (speed == -1)
        speed = vars->textProgressMode == 1 ? vars->sysAutoSpeed : vars->sysTextSpeed;
    m_flowSpeed = speed;
    const long long length = static_cast<long long>(expanded.size());
    // A speed of 0 (auto mode with no auto speed) shows the whole text at once.
    const long long letters = speed > 0 ? static_cast<long long>(t / static_cast<float>(speed)) : length;
    // Worked example: 250 ms at 40 ms per letter gives 6 letters; with 10 shown before and 20 in
    // all, 16 are shown, and the flow finishes once t reaches 400 ms (10 letters).
    m_flowed = static_cast<std::int32_t>(std::min<long long>(letters, length));
    const long long shown = std::min<long long>(length, static_cast<long long>(m_flowed) + m_shownBefore);
    if (length <= static_cast<long long>(m_flowed) + m_shownBefore) {
        m_flowing = false;
        OutputDebugStringN(L"TEXT FLOW FINISHED. passedTime:%fms \n", static_cast<double>(t));
    }
    // Horizontal text shows the revealed prefix through the copy; vertical text is drawn from the
    // state and cut by the glyph limit instead.
    m_flowCopy.takeLook(state, expanded.substr(0, static_cast<std::size_t>(shown)));
    m_lettersShown = static_cast<std::int32_t>(shown);
    sTextbox& drawn = state.textVertical ? state : m_flowCopy;
    // While flowing, vertical glyphs are capped at m_shownBefore + m_flowed; once the flow has
    // finished, -1 draws all of them.
    if (drawn.textShadow == 1)
        drawWithShadow(state, drawn, m_flowing ? m_shownBefore + m_flowed : -1);
    else
        drawEntityText(drawn, isInCamera(), -1);
}

double NTextbox::flowMilliseconds() const {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() -
                                                     (m_flowStarted ? m_flowStart : m_pushed))
        .count();
}

// Returns -1 when no flow runs, 0 when the next draw should come at once, and otherwise the whole
// milliseconds until letter m_flowed + 1 is due.
long long NTextbox::millisecondsToNextLetter() const {
    if (!m_flowing)
        return -1;
    if (!m_flowStarted || m_flowTimerRequest || m_flowSpeed <= 0)
        return 0;
    // Example: 6 letters flowed at 40 ms each with 250 ms passed gives 7 × 40 − 250 = 30 ms.
    const double due = static_cast<double>(m_flowed + 1) * m_flowSpeed - flowMilliseconds();
    return due <= 0 ? 0 : static_cast<long long>(std::ceil(due));
}

namespace {
// The wait icon blinks process-wide: visible for 500 ms, hidden for 500 ms, and shown afresh
// whenever the text it follows changes.
struct Blink {
    bool started = false;
    bool visible = true;
    std::uint32_t since = 0;
    std::wstring text;
};
// Shared by every text box, so only one blink phase exists however many boxes show an icon.
Blink g_blink;
} // namespace

void NTextbox::drawWaitIcon(sTextbox& state, const std::wstring& expanded) {
    sSprite* icon = state.waitIcon.get();
    if (!icon) {
        const auto& system = Services::Entities()->pWaitIcon;
        icon = system ? system->getCurrentSprite() : nullptr;
    }
    if (!icon || !icon->m_pTexture) {
        // Drawn on every frame: a novel without an icon is told once, not 60 times a second.
        if (!m_waitIconMissingLogged)
            OutputDebugStringN(
                L"\nERROR. [DrawWaitingForUserInputIcon] user input icon pSprite == nullptr\n");
        m_waitIconMissingLogged = true;
        return;
    }
    // Reset once an icon is found, so a later loss of the icon is logged again.
    m_waitIconMissingLogged = false;
    if (state.textVertical) {
        // Vertical text puts the icon half a line spacing left of where the next glyph goes, at
        // that glyph's height.
        const float ls = state.getFont() ? state.getFont()->getLineSpacing(state.getCharacterSize()) : 0.f;
        icon->setPosition(static_cast<float>(state.vertX) - ls / 2.f, static_cast<float>(state.vertY));
    } else {
        // Horizontal text puts the icon just past the last line's right edge, with its bottom on
        // the bottom of the whole text; for "ab\ncd" the line measured is "cd".
        const sf::Text look = state.lookWith(L"");
        const std::size_t lastFeed = expanded.rfind(L'\n');
        TextExtent lastLine(look);
        lastLine.feed(lastFeed == std::wstring::npos ? expanded : expanded.substr(lastFeed + 1));
        TextExtent whole(look);
        whole.feed(expanded);
        const sf::FloatRect line = lastLine.globalBounds();
        const sf::FloatRect all = whole.globalBounds();
        icon->setPosition(line.left + line.width, all.top + all.height - icon->getGlobalBounds().height);
    }
    icon->setColor(withAlpha(icon->getColor(), state.getFillColor().a));

    // Unsigned subtraction keeps now − since correct across the wrap of the 32-bit millisecond
    // counter.
    const std::uint32_t now = timeGetTime();
    if (!g_blink.started) {
        g_blink.started = true;
        g_blink.since = now;
    }
    // At most one toggle per draw, so a long pause between frames toggles only once.
    if (now - g_blink.since >= 500) {
        g_blink.visible = !g_blink.visible;
        g_blink.since = now;
    }
    // Any change of the shown text, such as one more flowed letter, makes the icon visible without
    // restarting the 500 ms period.
    if (expanded != g_blink.text) {
        g_blink.visible = true;
        g_blink.text = expanded;
    }
    if (g_blink.visible)
        drawEntitySprite(*icon, isInCamera());
}

void drawEntityText(sTextbox& state, bool inCamera, int limit, sf::Vector2f offset) {
    if (!Services::pRenderWindow)
        return;
    const sf::RenderWindow& target = *Services::pRenderWindow;
    const sf::RenderStates states = statesFor(inCamera, offset);
    const auto* vars = Services::SysVars();
    if (vars && vars->boundingBoxDisplay) {
        // The outline uses the state's height, or with height 0 reaches from the text's position
        // to the view's bottom: a 720-high view and text at y 500 give 220.
        const float h = state.height != 0 ? static_cast<float>(state.height)
                                          : target.getView().getSize().y - state.getPosition().y;
        drawBoundingBox(sf::Vector2f(static_cast<float>(state.width), h), state, sf::Color(0, 255, 0, 255),
                        states);
    }
    if (!state.textVertical)
        Frame().draw(static_cast<const sf::Text&>(state), states);
    else
        drawVerticalText(state, inCamera, limit, offset);
}

void drawVerticalText(sTextbox& state, bool inCamera, int limit, sf::Vector2f offset) {
    FrameRecorder& frame = Frame();
    const sf::Color shadow = withAlpha(state.shadowColour, state.getFillColor().a);
    // counter numbers glyphs across all columns in order; drawing stops once it exceeds limit, so
    // a limit of 5 draws six glyphs.
    int counter = 0;
    for (auto& column : state.vert_lines) {
        for (sf::Text& glyph : column) {
            if (limit != -1 && counter > limit)
                return;
            // Each glyph is drawn in the shadow colour at the four outline offsets, then in its
            // own colour with the state's alpha, and its own colour is restored so fades never
            // build up in the stored glyph.
            if (state.textShadow == 1) {
                const sf::Color own = glyph.getFillColor();
                glyph.setFillColor(shadow);
                for (const sf::Vector2f& outline : kOutline)
                    frame.draw(glyph, statesFor(inCamera, offset + outline));
                glyph.setFillColor(withAlpha(own, state.getFillColor().a));
                frame.draw(glyph, statesFor(inCamera, offset));
                glyph.setFillColor(own);
            } else {
                frame.draw(glyph, statesFor(inCamera, offset));
            }
            ++counter;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Variables

std::wstring expandTextVariables(const std::wstring& text, NTextbox* box) {
    // Outside play the text comes back unexpanded and vertical columns are left untouched.
    if (!seam::playing())
        return text;
    const VariableLookup lookup = [](const std::wstring& name) -> std::optional<std::wstring> {
        // The lookup reads system variables without a null check and runs only when a reference is
        // found.
        auto& variables = Services::SysVars()->variables;
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::wstring>(it->second);
    };
    if (box) {
        sTextbox& state = box->getCurrentTextState();
        // Each vertical column is joined from its glyphs and laid out again only when expansion
        // changed it.
        if (state.textVertical) {
            for (std::size_t n = 0; n < state.vert_lines.size(); ++n) {
                std::wstring column;
                for (const sf::Text& glyph : state.vert_lines[n])
                    column += glyph.getString().toWideString();
                const std::wstring expanded = expandVariableReferences(column, lookup);
                if (expanded != column)
                    layoutVertical(state, expanded, false, static_cast<int>(n));
            }
        }
    }
    return expandVariableReferences(text, lookup);
}

// ---------------------------------------------------------------------------------------------
// Save slots

bool NTextbox::writeSlot(pugi::xml_node node) {
    using namespace slot;
    // Only the current state is written; the earlier states in the history are not saved.
    sTextbox& state = getCurrentTextState();
    setInt(node, "width", state.width);
    setInt(node, "height", state.height);
    // The font is stored relative to the fonts directory, or as an empty string when the state has
    // no font.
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
        setText(node, "skinFilename", SlotImageFile(*state.skin));
        setFloat(node, "skin_xPos", state.skin->getPosition().x);
        setFloat(node, "skin_yPos", state.skin->getPosition().y);
    }
    if (state.waitIcon && state.waitIcon->m_pTexture) {
        // The icon attribute is left out when no slot file name comes back for the icon.
        const std::wstring icon = SlotImageFile(*state.waitIcon);
        if (!icon.empty())
            setText(node, "waitIconFilename", icon);
    }
    return true;
}

void NTextbox::readSlotLook(pugi::xml_node node) {
    using namespace slot;
    sTextbox& state = getCurrentTextState();
    // The shadow colour is always read back opaque; its alpha comes from the text's fill when
    // drawn.
    state.shadowColour = sf::Color(toByte(node, "textShadow:r"), toByte(node, "textShadow:g"),
                                   toByte(node, "textShadow:b"), 255);
    int shadow = 0;
    // When toInt reports failure the state keeps its current shadow setting.
    if (toInt(node, "textShadow", shadow))
        state.textShadow = shadow;
    if (node.attribute("waitIconFilename"))
        state.loadTextWaitIconFromFile(text(node, "waitIconFilename"));
}

} // namespace crv
