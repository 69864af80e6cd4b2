#pragma once
// What the pointer asks of the entities in the registry's button list (buttons, system buttons and
// trackbars). The input handling walks that list every update (hover) and on every click; an entity
// kind that wants to react derives from this interface besides NEntity. The defaults do nothing,
// so a kind only overrides what it has.

#include <cstdint>

namespace crv {

class PointerTarget {
public:
    virtual ~PointerTarget() = default;

    /** Which image a button shows: 0 pointer away, 1 pointer over, 2 pressed. */
    virtual void setImageState(int /*state*/) {}
    /** A left click on the entity (or a confirmed slot action); true when it reacted. */
    virtual bool onLeftClick() { return false; }
    /** A right click on the entity (or a confirmed slot deletion); true when it reacted. */
    virtual bool onRightClick() { return false; }
    /** What a click does: 1 save slot, 2 load slot, 3 delete slot, 4 screen mode, 5 message-box
        answer, 6 text progress, 7 script line, 0 nothing. */
    virtual std::uint8_t clickTriggerType() const { return 0; }
    /** Whether a system button created it (system buttons never release a button-selection wait). */
    virtual bool isSystemButton() const { return false; }
    /** Trackbars: follows the pointer while it drags the knob. */
    virtual void dragTo() {}
};

} // namespace crv
