/*
 * Implements clickable image buttons with an optional caption and a knob-on-a-track slider bound
 * to a config setting. Each button or trackbar keeps a history of states per script line; outside
 * play, newState drops the states from that line on before copying the current one. A button shows
 * one of three images (untouched, touched, clicked); a save or load button shows its slot's
 * screenshot instead while the slot holds data. Clicks mostly push jobs onto Services::jobs
 * holding weak pointers, so an action runs later and only if the button still exists. Save, load
 * and delete first ask through a message box; the answer button writes "1" or "0" into the
 * variable named after that box, which confirmed() checks on the next attempt.
 */
#include "ui/Button.hpp"

#include "base/AtomicFile.hpp"
#include "base/FrameRecorder.hpp"
#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/Config.hpp"
#include "resources/SlotFormat.hpp"
#include "ui/UiSeam.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <cassert>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

namespace crv {

namespace {

// Falls back to "Images/" when no system variables are registered.
std::wstring buttonImagesDir() {
    const auto* vars = Services::SysVars();
    return vars ? vars->images.dir : L"Images/";
}

// Used as an existence check: the file counts as present only if it opens for binary reading.
bool canOpen(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(toNarrow(path)), std::ios::binary);
    return file.good();
}

// A slot without an image holds an empty texture recorded as "none": showing it shows nothing,
// while the button keeps its place under the pointer.
std::shared_ptr<Texture> noImage() {
    auto texture = std::make_shared<Texture>();
    texture->name = L"none";
    return texture;
}

// A null pointer and a zero-width texture (as made by noImage) both count as no image.
bool isNoImage(const std::shared_ptr<Texture>& texture) {
    return !texture || texture->texture.getSize().x == 0;
}

// Keeps the RGB of colour and replaces only its alpha.
sf::Color buttonColour(sf::Color colour, sf::Uint8 alpha) {
    colour.a = alpha;
    return colour;
}

// The job holds a weak pointer, so a queued click does not keep the button alive; if the button is
// gone when the job runs, nothing happens.
void queue(const std::weak_ptr<NButton>& button, void (NButton::*action)()) {
    Services::jobs.push([button, action] {
        if (auto self = button.lock())
            ((*self).*action)();
    });
}

// The render window's back buffer (the frame just drawn, not yet presented), or nothing.
std::optional<sf::Image> captureWindow() {
    if (!Services::pRenderWindow)
        return std::nullopt;
    sf::RenderWindow& window = *Services::pRenderWindow;
    const sf::Vector2u size = window.getSize();
    sf::Texture texture;
    if (!texture.create(size.x, size.y))
        return std::nullopt;
    // Copies the window's current contents into the texture; copyToImage then reads them back into
    // memory.
    texture.update(window);
    return texture.copyToImage();
}

void settle(const std::wstring& base) {
    uiseam::settleSlot(base);
}

} // namespace

// Callers append ".png" or ".xml". Example: slot 3 with no system variables gives
// "SaveData/saveslot3".
std::wstring SaveSlotBase(int slot) {
    const auto* vars = Services::SysVars();
    return (vars ? vars->saveDir : std::wstring(L"SaveData/")) + L"saveslot" + std::to_wstring(slot);
}

// ---------------------------------------------------------------------------------------------
// NButton

NButton::NButton(std::uint8_t kind, std::wstring buttonName, int layerNumber, bool system)
    : NEntity(kind, std::move(buttonName), layerNumber), isSystem(system),
      srcScriptName(seam::currentScriptName()) {
    // The history starts with one default state, so get() has something to return before any line
    // changes the button.
    m_states.set(sButton(), false);
}

int NButton::getCreatedLine() {
    return m_states.firstLine();
}

sSprite* NButton::getCurrentSprite() {
    return &m_states.get();
}

// The erase comes first, so the copy is the state as it stood before line.
sSprite* NButton::newState(int line) {
    if (!seam::playing())
        m_states.eraseFrom(line);
    sButton copy = m_states.get();
    return &m_states.set(std::move(copy), false);
}

// The caption keeps its own fill RGB and takes only the new alpha. Example: colour (255,0,0,128)
// with a white caption gives white at alpha 128.
void NButton::setColor(const sf::Color& colour) {
    sButton& current = state();
    current.setColor(colour);
    if (current.caption)
        current.caption->setColor(
            buttonColour(current.caption->getCurrentTextState().getFillColor(), colour.a));
}

// A failed load returns false at once, leaving the images already replaced earlier in the loop in
// place.
bool NButton::loadImages(const std::wstring& untouched, const std::wstring& touched,
                         const std::wstring& clicked) {
    sButton& current = state();
    if (!current.imageFiles[0].empty())
        OutputDebugStringN(L"\nWARNING: (Button:loadImages) replacing original image textures. btn-name:%s\n",
                           name.c_str());
    const std::wstring* names[3] = {&untouched, &touched, &clicked};
    for (std::size_t i = 0; i < 3; ++i) {
        if (*names[i] != L"none") {
            std::shared_ptr<Texture> texture;
            if (!TexturePool().get(texture, buttonImagesDir() + *names[i]))
                return false;
            current.images[i] = texture;
        } else {
            current.images[i] = noImage();
        }
        current.imageFiles[i] = *names[i];
    }
    // Finds the index of the first image that is not "none"; it stays 3 when all are "none".
    // Example: {"none","b","c"} gives 1, so the hit size comes from the touched image.
    std::size_t shown = 3;
    for (std::size_t i = 0; i < 3 && shown == 3; ++i)
        if (current.imageFiles[i] != L"none")
            shown = i;
    if (shown == 3) {
        OutputDebugStringN(
            L"\nERROR: (NButton::loadImages) BUTTON IMAGES CANNOT ALL BE 'none' (btn name:%s) \n",
            name.c_str());
        return false;
    }
    m_displayImage = current.images[shown];
    const sf::Vector2u size = m_displayImage->texture.getSize();
    displayWidth = static_cast<int>(size.x);
    displayHeight = static_cast<int>(size.y);
    // SFML flushes after creating a texture; the context must be the window's for the draw.
    ActivateRenderWindow();

    // A slot with saved data shows its screenshot rather than the untouched image.
    if (slotHasData) {
        showSlot(true);
        return true;
    }
    current.setTexture(m_displayImage->texture, false);
    current.setTextureRect(sf::IntRect(0, 0, displayWidth, displayHeight));
    current.m_pTexture = m_displayImage;
    // With no untouched image, the sprite keeps the display texture for its size but is drawn at
    // alpha 0: invisible, yet still under the pointer.
    if (current.imageFiles[0] == L"none") {
        current.setColor(buttonColour(current.getColor(), 0));
    } else {
        current.setTexture(current.images[0]->texture, false);
        current.m_pTexture = current.images[0];
    }
    return true;
}

// n indexes the images in loadImages order: 0 untouched, 1 touched, 2 clicked. Callers keep n
// within 0..2. The alpha and caption fade are set even when the image pointer is null.
void NButton::showImage(int n) {
    sButton& current = state();
    m_displayImage = current.images[static_cast<std::size_t>(n)];
    const sf::Uint8 alpha = current.imageFiles[static_cast<std::size_t>(n)] == L"none" ? 0 : 255;
    current.setColor(buttonColour(current.getColor(), alpha));
    if (current.caption) {
        sTextbox& text = current.caption->getCurrentTextState();
        text.setFillColor(buttonColour(text.getFillColor(), alpha));
    }
    if (!m_displayImage) {
        OutputDebugStringN(L"ERROR. m_displayImage == NULLPTR \n");
        return;
    }
    current.setTexture(m_displayImage->texture, false);
    current.m_pTexture = m_displayImage;
}

// A slot showing its screenshot ignores hover and press, except on delete buttons. A progress
// button shows its touched image for as long as textProgressMode equals textProgressValue.
void NButton::setImageState(int n) {
    if (slotHasData && triggerType != TRIGGER_DELETE)
        return;
    const auto* vars = Services::SysVars();
    if (triggerType == TRIGGER_PROGRESS && vars && vars->textProgressMode == textProgressValue)
        n = 1;
    if (n < 0 || n > 2)
        return;
    showImage(n);
    if (n == 1 && state().exec_line_touch)
        execLine(true);
    // Held down (2) the pointer is still on the button: the touch line waits for it to leave.
    if (n == 0)
        alreadyTouched = false;
}

// A screen button whose screenMode is the current window mode shows its touched image at full
// alpha; if that image is "none", the texture is left as it was.
void NButton::Draw(int line) {
    sButton& current = m_states.get();
    if (triggerType == TRIGGER_SCREEN) {
        const auto* vars = Services::SysVars();
        if (vars && vars->windowMode == screenMode) {
            const bool none = current.imageFiles[1] == L"none";
            m_displayImage = none ? nullptr : current.images[1];
            if (m_displayImage) {
                current.setTexture(m_displayImage->texture, false);
                current.m_pTexture = m_displayImage;
            }
            current.setColor(buttonColour(current.getColor(), 255));
        }
    }
    // A state showing no image ("none") draws nothing; its caption still shows.
    if (!isNoImage(current.m_pTexture))
        drawEntitySprite(current, isInCamera());
    if (current.caption) {
        // The caption follows the button's camera setting before it is drawn.
        if (current.caption->isInCamera() != isInCamera())
            current.caption->setInCamera(isInCamera());
        current.caption->drawWhole();
    }
    (void)line;
}

// Returns false for trigger types with no click action, so the click counts as unhandled.
bool NButton::onLeftClick() {
    OutputDebugStringN(L"[Button] L.CLICK! (name:%s) \n", name.c_str());
    const std::weak_ptr<NButton> self = weak_from_this();
    switch (triggerType) {
    case TRIGGER_SAVE:
        queue(self, &NButton::TRIGGER_SAVESLOT);
        return true;
    case TRIGGER_LOAD: {
        const auto* vars = Services::SysVars();
        // Only a load started from the message box script holds the box; TRIGGER_LOADSLOT takes
        // over the release function.
        if (vars && seam::currentScriptName() == vars->msgboxScript) {
            OutputDebugStringN(L"TRIGGERING execLoad from MsgboxScript: PREVENT AUTO SCRIPT CONT \n");
            m_releaseMessageBox = uiseam::waitForMessageBox();
        }
        queue(self, &NButton::TRIGGER_LOADSLOT);
        return true;
    }
    case TRIGGER_DELETE:
        queue(self, &NButton::triggerSaveDelete);
        return true;
    case TRIGGER_SCREEN:
        queue(self, &NButton::triggerScreen);
        return true;
    case TRIGGER_MSGVAR:
        queue(self, &NButton::execMessageBoxVar);
        return true;
    case TRIGGER_PROGRESS:
    case TRIGGER_LINE:
        execLine(false);
        return true;
    default:
        return false;
    }
}

// A right-click on a filled save slot starts a delete, which still asks for confirmation first.
bool NButton::onRightClick() {
    OutputDebugStringN(L"[Button] R.CLICK! (name:%s) \n", name.c_str());
    if (triggerType == TRIGGER_SAVE && slotHasData) {
        triggerSaveDelete();
        return true;
    }
    return false;
}

// slotHasData is reset first, so a delete button, or a slot missing either file, ends up empty. It
// becomes true only when the png loads into the pool.
void NButton::setSlot(int n) {
    slotNumber = n;
    const std::wstring base = SaveSlotBase(n);
    slotHasData = false;
    settle(base);
    if (triggerType == TRIGGER_DELETE || !canOpen(base + L".png") || !canOpen(base + L".xml"))
        return;
    // The old screenshot is released before the get, so the pool does not return a picture from
    // before the slot was rewritten.
    TexturePool().rel(m_saveslot_screenshot, true);
    slotHasData = TexturePool().get(m_saveslot_screenshot, base + L".png");
}

// A delete button forwards to the save or load button of its slot. The screenshot is scaled to the
// display size: a 1280x720 shot on a 320x180 button gives a scale of 0.25 by 0.25. A missing or
// zero-size shot leaves the look unchanged.
void NButton::showSlot(bool hasShot) {
    if (triggerType == TRIGGER_DELETE) {
        if (auto target = findSlotButton(slotNumber))
            target->showSlot(hasShot);
        return;
    }
    sButton& current = state();
    if (hasShot) {
        if (!m_saveslot_screenshot)
            return;
        const sf::Vector2u size = m_saveslot_screenshot->texture.getSize();
        if (size.x == 0 || size.y == 0)
            return;
        current.setTexture(m_saveslot_screenshot->texture, true);
        current.m_pTexture = m_saveslot_screenshot;
        current.setScale(static_cast<float>(displayWidth) / static_cast<float>(size.x),
                         static_cast<float>(displayHeight) / static_cast<float>(size.y));
        current.setColor(buttonColour(current.getColor(), 255));
    } else if (m_displayImage) {
        current.setTexture(m_displayImage->texture, false);
        current.m_pTexture = m_displayImage;
        current.setTextureRect(sf::IntRect(0, 0, displayWidth, displayHeight));
        current.setScale(1.f, 1.f);
    }
}

// The touch line runs once per hover: alreadyTouched is cleared only when setImageState(0) is
// called. The words and text are copied into the job, so later state changes do not alter a queued
// run.
void NButton::execLine(bool onTouch) {
    if (onTouch && alreadyTouched)
        return;
    const auto& line = onTouch ? state().exec_line_touch : state().exec_line;
    if (!line)
        return;
    const std::wstring text = *line;
    std::vector<std::wstring> words = NHelper::splitWords(text);
    if (onTouch)
        alreadyTouched = true;
    Services::jobs.push([onTouch, words, text] {
        OutputDebugStringN(L"NButton::TRIGGER_PARSE_EXEC %s \n", onTouch ? L"(onTouch)" : L"(onClick)");
        uiseam::runLine(words, text);
    });
}

// True only when the open box is this kind and its answer variable is "1".
bool NButton::confirmed(const wchar_t* kind) const {
    auto* vars = Services::SysVars();
    return vars && vars->currentMsgbox == kind && vars->variables[kind] == L"1";
}

// Stores the box's message, taken from seam::word, and the asking button's name before opening the
// box.
void NButton::ask(const wchar_t* kind) {
    auto* vars = Services::SysVars();
    if (!vars)
        return;
    vars->variables[L"msg_str"] = seam::word(kind);
    vars->variables[L"msg_triggerBtnName"] = name;
    uiseam::askMessageBox(kind);
}

void NButton::TRIGGER_SAVESLOT() {
    auto* vars = Services::SysVars();
    if (!vars)
        return;
    // Overwriting a filled slot needs a confirmed answer; without one, the click only asks and
    // returns.
    if (slotHasData && !confirmed(L"Msg_saveOverwrite")) {
        ask(L"Msg_saveOverwrite");
        return;
    }
    OutputDebugStringN(L"[Button] TRIGGER_SAVESLOT \n");
    const std::wstring base = SaveSlotBase(slotNumber);
    // The scene without the entities kept out of screenshots, drawn and read back before it is shown.
    vars->renderMode = 2;
    uiseam::drawFrame();
    const std::optional<sf::Image> shot = captureWindow();
    vars->renderMode = 1;
    uiseam::drawFrame();
    vars->renderMode = 0;

    // The slot's data and picture are saved together; only a slot saved whole shows its new picture,
    // a failed save leaves the button (and the files) as they were.
    bool saved = false;
    if (!shot)
        OutputDebugStringN(L"\nERROR: (NButton::TRIGGER_SAVESLOT) the window cannot be captured. slot:%i not "
                           L"saved \n",
                           slotNumber);
    else
        saved = uiseam::saveSlot(base, *shot);
    // If reloading the png fails, slotHasData and the shown picture stay as they were.
    if (saved) {
        TexturePool().rel(m_saveslot_screenshot, true);
        if (TexturePool().get(m_saveslot_screenshot, base + L".png")) {
            slotHasData = true;
            showSlot(true);
        }
    }
    // Clearing the box name means the next overwrite has to be confirmed again, since confirmed()
    // compares against it.
    if ((vars = Services::SysVars()))
        vars->currentMsgbox.clear();
}

void NButton::TRIGGER_LOADSLOT() {
    OutputDebugStringN(L"[Button] TRIGGER_LOADSLOT \n");
    // The message box held for the load: unless a load replaces it with everything else, it goes on
    // (takes its answer buttons away and ends) as after any answer.
    struct Release {
        // The destructor runs on every return path below, including the early returns for missing
        // files or a pending question. std::exchange empties the member, so the release runs at
        // most once.
        std::function<void()> release;
        ~Release() {
            if (release)
                release();
        }
    } heldBox{std::exchange(m_releaseMessageBox, {})};
    const std::wstring base = SaveSlotBase(slotNumber);
    settle(base);
    if (!canOpen(base + L".png") || !canOpen(base + L".xml"))
        return;
    // Every load asks first; only the answer "1" to Msg_loadConfirm gets past this check.
    if (!confirmed(L"Msg_loadConfirm")) {
        ask(L"Msg_loadConfirm");
        return;
    }
    // The load replaces the novel state this button belongs to; the job holds the button meanwhile.
    uiseam::loadSlot(base);
    if (auto* vars = Services::SysVars())
        vars->currentMsgbox.clear();
}

// A delete button acts on the save or load button of its slot and stops when that slot is empty. A
// save button reached by right-click acts on itself. Even the question is queued as a job.
void NButton::triggerSaveDelete() {
    std::shared_ptr<NButton> target;
    if (triggerType == TRIGGER_DELETE) {
        target = findSlotButton(slotNumber);
        if (!target || !target->slotHasData)
            return;
    }
    const std::weak_ptr<NButton> self = weak_from_this();
    if (!confirmed(L"Msg_saveDelete")) {
        Services::jobs.push([self] {
            if (auto button = self.lock())
                button->ask(L"Msg_saveDelete");
        });
        return;
    }
    Services::jobs.push([self] {
        auto button = self.lock();
        if (!button)
            return;
        const int slot = button->slotNumber;
        const std::wstring base = SaveSlotBase(slot);
        // For a delete button, the slot button is looked up again inside the job, because the
        // button list may change between queueing and running.
        auto saveButton = button->triggerType == TRIGGER_DELETE ? findSlotButton(slot) : button;
        // The pool must not hand out the deleted picture again.
        if (saveButton)
            TexturePool().rel(saveButton->m_saveslot_screenshot, true);
        if (uiseam::deleteSlot(base)) {
            OutputDebugStringN(L"saveslot %i DELETE COMPLETE \n", slot);
            // On success the clicked button, and for a delete button its slot button too, are
            // marked empty. If the slot button has vanished, the job returns before showSlot and
            // before the box name is cleared.
            button->slotHasData = false;
            if (button->triggerType == TRIGGER_DELETE) {
                if (!saveButton)
                    return;
                saveButton->slotHasData = false;
            }
        } else {
            OutputDebugStringN(L"\nERROR: saveslot %i DELETE ERROR \n", slot);
        }
        // Runs after a failed delete too, showing the images while slotHasData keeps its old
        // value.
        button->showSlot(false);
        if (auto* vars = Services::SysVars())
            vars->currentMsgbox.clear();
    });
}

void NButton::triggerScreen() {
    const auto* vars = Services::SysVars();
    // Acts only in the application, and only when the mode would actually change.
    if (!vars || screenMode == vars->windowMode || !vars->isApplication)
        return;
    uiseam::setWindowMode(screenMode);
}

void NButton::execMessageBoxVar() {
    OutputDebugStringN(L"MESSAGE VAR selection (NButton::execMessageBoxVar) \n");
    auto* vars = Services::SysVars();
    // An answer with no question open would create a variable named by nothing.
    if (!vars || vars->currentMsgbox.empty())
        return;
    // This is the value that confirmed() later reads for the open box.
    vars->variables[vars->currentMsgbox] = msgvarYes ? L"1" : L"0";
}

// Returns the first save or load button with slot n. Delete buttons are never matched, so a delete
// button cannot find itself.
std::shared_ptr<NButton> findSlotButton(int n) {
    if (!Services::SysVars())
        return nullptr;
    for (const auto& entity : Services::Entities()->buttons) {
        const auto type = entity->getType();
        if (type != NTYPE_BUTTON && type != NTYPE_SYSBUTTON)
            continue;
        auto button = std::static_pointer_cast<NButton>(entity);
        if ((button->triggerType == TRIGGER_SAVE || button->triggerType == TRIGGER_LOAD) &&
            button->slotNumber == n)
            return button;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// NTrackbar

NTrackbar::NTrackbar(std::wstring trackbarName, int layerNumber)
    : NEntity(NTYPE_TRACKBAR, std::move(trackbarName), layerNumber) {}

int NTrackbar::getCreatedLine() {
    return m_states.firstLine();
}

// Unlike a button, a trackbar starts with no state, so callers check for null.
sSprite* NTrackbar::getCurrentSprite() {
    return m_states.empty() ? nullptr : &m_states.get();
}

sSprite* NTrackbar::newState(int line) {
    if (!seam::playing())
        m_states.eraseFrom(line);
    sSprite copy = m_states.get();
    return &m_states.set(std::move(copy), false);
}

void NTrackbar::setColor(const sf::Color& colour) {
    if (sSprite* knob = getCurrentSprite())
        knob->setColor(colour);
}

int NTrackbar::rangeMaximum() const {
    return ConfigSettingMaximum(trackVarName);
}

// With a maximum of 0, the knob sits at trackLeft. Otherwise value/maximum maps between trackLeft
// and trackRight: with track 100–300, value 5 and maximum 10, x = 200. If the setting cannot be
// read, the knob stays where it is.
void NTrackbar::Update() {
    sSprite* knob = getCurrentSprite();
    const int maximum = rangeMaximum();
    std::int32_t value = 0;
    if (knob && maximum == 0) {
        knob->setPosition(static_cast<float>(trackLeft), knob->getPosition().y);
    } else if (knob && ReadConfigSetting(trackVarName, value)) {
        float ratio = static_cast<float>(value) / static_cast<float>(maximum);
        if (ratio < 0.f || ratio > 1.f) {
            // Logged once per stored value, not on every frame.
            if (value != m_loggedValue)
                OutputDebugStringN(L"\nERROR: (NTrackbar:setTrackVarName) scaleVal:%f INVALID \n",
                                   static_cast<double>(ratio));
            m_loggedValue = value;
            // An out-of-range ratio is clamped to the nearer end of the track.
            ratio = ratio < 0.f ? 0.f : 1.f;
        }
        const float x = static_cast<float>(trackLeft) + static_cast<float>(trackRight - trackLeft) * ratio;
        knob->setPosition(x, knob->getPosition().y);
    }
    NEntity::Update();
}

// Draws only when the knob has a texture, straight into Frame() whatever the camera setting.
void NTrackbar::Draw(int) {
    sSprite* knob = getCurrentSprite();
    if (knob && knob->m_pTexture)
        Frame().draw(*knob);
}

void NTrackbar::dragTo() {
    sSprite* knob = getCurrentSprite();
    const int maximum = rangeMaximum();
    const std::optional<sf::Vector2f> pointer = uiseam::pointer();
    if (!knob || maximum == 0 || !pointer)
        return;
    // Places the knob's left edge so that its centre sits under the pointer. Example: pointer at
    // 250 with a 40-wide knob gives x = 230; on track 100–300 that writes a ratio of 0.65.
    const int x = static_cast<int>(pointer->x) - knob->getTextureRect().width / 2;
    // A position off the track is ignored rather than clamped; an equal left and right would
    // divide by zero.
    if (x < trackLeft || x > trackRight || trackRight == trackLeft)
        return;
    const double ratio = static_cast<double>(x - trackLeft) / static_cast<double>(trackRight - trackLeft);
    // The knob moves only if the setting was stored.
    if (WriteConfigSetting(trackVarName, ratio))
        knob->setPosition(static_cast<float>(x), knob->getPosition().y);
}

// ---------------------------------------------------------------------------------------------
// Save slots

void NButton::readSlotLook(pugi::xml_node) {
    // After a slot is read back, save and load buttons show their screenshot or their images
    // according to slotHasData.
    if (triggerType == TRIGGER_SAVE || triggerType == TRIGGER_LOAD)
        showSlot(slotHasData);
}

bool NButton::writeSlot(pugi::xml_node node) {
    using namespace slot;
    NButton* button = this;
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
        // The click line is always written, as empty text when absent; the touch line only when it
        // is set.
        setText(node, "exec_line", state.exec_line ? *state.exec_line : std::wstring());
        if (state.exec_line_touch)
            setText(node, "exec_line_touch", *state.exec_line_touch);
    }
    // The caption's text, font and size are written only when the button has a caption.
    if (state.caption) {
        setText(node, "btnText", state.captionText);
        setText(node, "btnTextFont", state.captionFont);
        setInt(node, "btnTextFontSize", state.captionSize);
    }
    return true;
}

} // namespace crv
