#pragma once
// Buttons and trackbars: the entities the player presses and drags. A button shows one of three
// images (untouched, touched, clicked) and, clicked, performs its trigger: a save-slot action,
// a window mode, a message-box answer, a text progress mode or a script line. A trackbar is a knob
// sliding along a track that edits one player setting kept in Config.xml.

#include "base/LineHistory.hpp"
#include "scene/Entity.hpp"
#include "text/Textbox.hpp"
#include "ui/PointerTarget.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace crv {

/** Trigger types of a button: what its click does. */
enum TriggerType : std::uint8_t {
    TRIGGER_NONE = 0,
    TRIGGER_SAVE = 1,
    TRIGGER_LOAD = 2,
    TRIGGER_DELETE = 3,
    TRIGGER_SCREEN = 4,
    TRIGGER_MSGVAR = 5,
    TRIGGER_PROGRESS = 6,
    TRIGGER_LINE = 7,
};

/** One displayed state of a button. Copying it shares the images, the caption and the lines. */
struct sButton : public sSprite {
    /** Untouched, touched, clicked; null where the file name is "none". */
    std::array<std::shared_ptr<Texture>, 3> images;
    /** The file names the images were bound with ("none" for none; empty before any binding). */
    std::array<std::wstring, 3> imageFiles;
    /** The button's text, drawn on top of the image, or null. */
    std::shared_ptr<NTextbox> caption;
    /** The caption's font file and size as the btnText line gave them (save slots rebuild it). */
    std::wstring captionFont;
    std::int32_t captionSize = 0;
    /** The caption's text as written (after the opening quote). */
    std::wstring captionText;
    /** The script line run on a click (trigger types 6 and 7), or null. */
    std::shared_ptr<std::wstring> exec_line;
    /** The script line run when the pointer arrives on the button, or null. */
    std::shared_ptr<std::wstring> exec_line_touch;
};

/** The path of slot n without extension: the save directory + "saveslot" + n. */
std::wstring SaveSlotBase(int slot);

class NButton : public NEntity, public PointerTarget, public std::enable_shared_from_this<NButton> {
public:
    /** Kind 5 (button) or 8 (system button); one new state recorded for the main parser's line. The
        creating script is the current parser's. */
    NButton(std::uint8_t kind, std::wstring name, int layer, bool system);

    void Draw(int line) override;
    /** Source script, action, the three images, the caption and the touch line. */
    bool writeSlot(pugi::xml_node node) override;
    int getCreatedLine() override;
    /** The current state (trimmed to the editor's line), or null when it shows no image. */
    sSprite* getCurrentSprite() override;
    sSprite* newState(int line) override;
    std::wstring getSrcScriptName() override { return srcScriptName; }
    void setColor(const sf::Color& colour) override;

    /** The current state record. */
    sButton& state() { return m_states.get(); }
    const LineHistory<sButton>& states() const { return m_states; }

    /** Binds the three image files of the current state ("none" for none). False (logged) when an
        image cannot be loaded (the slots bound before keep their new images) or all three are
        "none". */
    bool loadImages(const std::wstring& untouched, const std::wstring& touched, const std::wstring& clicked);

    // PointerTarget
    void setImageState(int n) override;
    bool onLeftClick() override;
    bool onRightClick() override;
    std::uint8_t clickTriggerType() const override { return triggerType; }
    bool isSystemButton() const override { return isSystem; }

    /** Slot buttons: sets the slot number and, unless a delete button, whether the slot's picture
        and data exist (then the screenshot is taken from the pool). */
    void setSlot(int n);
    /** Slot buttons: shows the slot's screenshot, scaled to the button's image size, or the image. A
        delete button forwards to its slot's save button. */
    void showSlot(bool hasShot);
    /** Queues the click line (or the touch line, once per arrival of the pointer). */
    void execLine(bool onTouch);

    // Click actions, run as jobs.
    void TRIGGER_SAVESLOT();
    void TRIGGER_LOADSLOT();
    void triggerSaveDelete();
    void triggerScreen();
    void execMessageBoxVar();

    bool isSystem;
    std::wstring srcScriptName;
    bool alreadyTouched = false;
    int displayWidth = -1;
    int displayHeight = -1;
    std::shared_ptr<Texture> m_displayImage;
    std::uint8_t triggerType = TRIGGER_NONE;
    bool slotHasData = false;
    std::int32_t slotNumber = -1;
    std::shared_ptr<Texture> m_saveslot_screenshot;
    std::uint8_t screenMode = 1;
    bool msgvarYes = false;
    std::int32_t textProgressValue = -1;

private:
    /** Whether the player has answered yes to kind for this action. */
    bool confirmed(const wchar_t* kind) const;
    /** Asks kind through the message box, naming this button as the one to call back. */
    void ask(const wchar_t* kind);
    /** Shows image slot n (or hides the button when that slot is "none"). */
    void showImage(int n);

    LineHistory<sButton> m_states;
    /** Lets the message box held for a confirmed load go on (set while that load is queued). */
    std::function<void()> m_releaseMessageBox;
};

/** The first save or load button of the button list for slot n, or null. */
std::shared_ptr<NButton> findSlotButton(int n);

class NTrackbar : public NEntity, public PointerTarget {
public:
    /** Kind 9; no state until newState. */
    NTrackbar(std::wstring name, int layer);

    /** Reads the setting and places the knob along the track, then steps tweens. */
    void Update() override;
    /** The knob, with default render states (never through the camera). */
    void Draw(int line) override;
    int getCreatedLine() override;
    sSprite* getCurrentSprite() override;
    sSprite* newState(int line) override;
    void setColor(const sf::Color& colour) override;

    /** Follows the pointer: sets the setting from the knob's place on the track and writes it to
        Config.xml. Outside the track nothing changes. */
    void dragTo() override;

    /** The largest value of the setting trackVarName names, or 0 when it names none. */
    int rangeMaximum() const;

    std::int32_t trackLeft = 0;
    std::int32_t trackRight = 0;
    std::wstring trackVarName;

    LineHistory<sSprite> m_states;

private:
    std::int32_t m_loggedValue = -1; ///< the out-of-range value last logged
};

} // namespace crv
