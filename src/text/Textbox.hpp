#pragma once
// The text box: the message window, free text and the backlog's text area. It keeps one text state
// per script line that changed it, lays pushed text out, and draws it whole or letter by letter.

#include "base/Clock.hpp"
#include "base/LineHistory.hpp"
#include "scene/Entity.hpp"
#include "text/TextState.hpp"

#include <cstdint>
#include <string>

namespace crv {

class NTextbox : public NEntity {
public:
    /** A box of kind with one blank state of width x height (0 switches the limit off). */
    NTextbox(std::uint8_t kind, std::wstring name, std::int32_t width, std::int32_t height, int layer);

    void Update() override;
    void Draw(int line) override;
    /** Size, font, speed, style, shadow, colour, text, skin and wait icon; false never (a box always
        has what rebuilding it needs). */
    bool writeSlot(pugi::xml_node node) override;
    /** The shadow colour and width and the wait icon. */
    void readSlotLook(pugi::xml_node node) override;
    int getCreatedLine() override;
    /** Records a new text state for line; gives no sprite (text states are reached through
        getCurrentTextState). */
    sSprite* newState(int line) override;

    /** The text colour (a fade of the box fades its text, and its skin with it). */
    sf::Color getColor() override;
    void setColor(const sf::Color& colour) override;
    /** A fade-out that hides the box at its end also empties its text. */
    void fadedOut() override;
    /** The text and its skin, turned and zoomed about the centre of the skin (of the text without
        one). */
    std::vector<sf::Transformable*> tweenDrawables(sf::Vector2i& reference) override;
    sf::Transformable* currentTransformable() override { return &getCurrentTextState(); }
    /** The text of a new state for line; its skin becomes its own copy, so tweening it leaves the
        states of earlier lines as they were. */
    sf::Transformable* stateTransformable(int line) override;

    /** The current state (editor: as of the main parser's line). */
    sTextbox& getCurrentTextState();
    /** Records a copy of the current state for line (in the editor, main script: the states from
        line on are dropped first) and returns it. */
    sTextbox& newTextState(int line);
    /** Appends text in a new state for line (replaces the text with newLine) and starts its flow.
        The letters already shown stay shown. False when the state has no font (nothing added). */
    bool pushNewText(const std::wstring& text, int line, bool newLine);
    /** Shows or hides the current state, skin included. */
    void setVisible(bool flag) { getCurrentTextState().visible = flag; }

    /** Draws the current state whole, without flow (button captions); nothing while hidden. */
    void drawWhole();
    /** Whether the current flow still reveals letters. */
    bool isFlowing() const { return m_flowing; }
    /** Milliseconds since the current flow was first drawn; until it is, since its text was pushed
        (a box that is never drawn still lets the reader cut its flow short). */
    double flowMilliseconds() const;
    /** Milliseconds until the flow shows its next letter (0 while its first frame is still to be
        drawn), or -1 when no text flows. */
    long long millisecondsToNextLetter() const;
    /** Ends the flow: the next frame shows the whole text (a click while text flows). */
    void finishFlow() { m_flowing = false; }
    /** Letters shown before the current flow began. */
    std::int32_t shownBefore() const { return m_shownBefore; }
    /** Letters the last drawn frame showed. */
    std::int32_t lettersShown() const { return m_lettersShown; }
    /** Texts pushed so far: tells one line's wait from the next one's, even with the same words. */
    std::uint64_t pushCount() const { return m_pushes; }

    LineHistory<sTextbox> m_TextStates;

private:
    void drawStatic(sTextbox& state);
    void drawFlow(sTextbox& state);
    void drawWaitIcon(sTextbox& state, const std::wstring& expanded);
    /** Draws copy (text set from state) with the shadow outline when its textShadow is 1. */
    void drawWithShadow(sTextbox& state, sTextbox& copy, int limit);

    bool m_flowTimerRequest = false;
    bool m_flowStarted = false;
    std::int32_t m_shownBefore = 0;
    std::int32_t m_flowed = 0;
    std::int32_t m_flowSpeed = 0; // milliseconds per letter of the last drawn flow frame
    SteadyClock::time_point m_flowStart{};
    SteadyClock::time_point m_pushed{};
    bool m_flowing = false;
    std::int32_t m_lettersShown = 0;
    std::uint64_t m_pushes = 0;
    bool m_waitIconMissingLogged = false;
    sTextbox m_flowCopy;
    sTextbox m_shadowCopy;
};

/** Expands "{{ name }}" references in text with the script variables (game mode only; the editor
    shows the text as written). With a vertical box, its columns are expanded and laid out again
    first. */
std::wstring expandTextVariables(const std::wstring& text, NTextbox* box = nullptr);

/** Draws a text state into the render target (through the camera when inCamera), with its green
    bounding box when that display is on; a vertical state draws its glyphs, at most limit + 1 of
    them unless limit is -1. offset moves the drawing (shadow outlines). */
void drawEntityText(sTextbox& state, bool inCamera, int limit, sf::Vector2f offset = {});
/** The glyph drawing of a vertical state (see drawEntityText). */
void drawVerticalText(sTextbox& state, bool inCamera, int limit, sf::Vector2f offset = {});

/** The text box registered under name, or null (logged) when there is none or it is another kind. */
std::shared_ptr<NTextbox> getTextboxWithName(const std::wstring& name);

} // namespace crv
