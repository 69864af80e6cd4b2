#pragma once
// Save slots: one XML file per slot that captures a play-through (the parser stack, every entity
// with what it takes to rebuild it, the camera, the text-box and trigger bindings, the variables).
// Saving and deleting are in Services_System.cpp, loading in SaveLoad.cpp; buttons reach them
// through the ui seam (ui/UiSeam.hpp).
//
// The file has four top-level elements, in this order and without a common root: Parsers,
// Entities, SysEntities, SysVars; a slot saved with its picture has a fifth, Picture, whose stamp
// attribute names the picture that belongs to it. Numbers are written as decimal integers or with "%g" (six
// significant digits), booleans as "true" and "false", indentation is one tab per level.

#include "resources/SlotFormat.hpp"
#include "scene/SlotKinds.hpp"

#include <SFML/Graphics/Image.hpp>
#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

namespace crv {

class NEntity;

/** Test hook: called after the slot's temporary file is complete and before it replaces the slot; a
    false result abandons the write there, as a crash at that moment would. Empty to clear. */
void SetSaveCommitHook(std::function<bool()> hook);

// A slot's path is its path without extension, narrow (UTF-8) and relative to the current
// directory, e.g. saveSlotPath(3) = "SaveData/saveslot3".

/** The path of slot n without extension: the save directory + "saveslot" + n. */
std::string saveSlotPath(int slot);
/** Writes the play-through to path + ".xml" through a temporary file renamed over it, creating the
    folder if needed; a failed or abandoned write leaves the previous slot whole. False (logged) when
    an entity cannot be saved or the file cannot be written. */
bool saveSaveData(const std::string& path);
/** Restores the play-through from path + ".xml": parsers, entities, camera, text-box and trigger
    bindings, variables. A slot that is missing, malformed, has no parsers or names a script that
    cannot be read changes nothing (logged) and gives false. */
bool loadSaveData(const std::string& path);
/** Removes path + ".png" and path + ".xml"; true when both were removed. A missing file counts as a
    failed removal (logged); the other is removed all the same. */
bool deleteSaveData(const std::string& path);

/** Every kind's row, joined from the lists of the subsystems that own the kinds. */
const std::vector<SlotKind>& SlotKinds();
/** The row of kind nType, or null when no subsystem lists it. */
const SlotKind* FindSlotKind(int nType);

/** Where a save with its picture has got to, for the test hook below. */
enum class SaveStage {
    PictureWritten, ///< the picture's temporary is written and checked
    BothWritten,    ///< the data's too; nothing is replaced yet
    DataReplaced,   ///< the data replaced the old; the picture has not yet
};

/** Test hook: called at each stage of SaveSlotWithPicture; a false result abandons the save there,
    as a crash at that moment would. Empty to clear. */
void SetSaveStageHook(std::function<bool(SaveStage)> hook);

/**
 * Saves the play-through and its picture as the slot whose path without extension is base, so that
 * the two always belong together: both are written to temporaries and checked (every byte landed,
 * the picture reads back) before either replaces the old pair; the data records a stamp of its
 * picture and replaces the old data first, then the picture follows. An interruption before the
 * data is replaced leaves the old pair; one after it leaves the new data with the new picture
 * waiting in its temporary, which SettleSlot puts in place. A failed save changes nothing and logs
 * why. False when the slot was not saved.
 */
bool SaveSlotWithPicture(const std::string& base, const sf::Image& picture);

/** Makes slot base whole again after an interrupted save (see above): a picture waiting for data
    that names it goes in place, any other leftover temporary goes. Run before a slot is shown or loaded. */
void SettleSlot(const std::string& base);

namespace slot {

/** The hook above (empty when none is set). */
std::function<bool()>& commitHook();

/** The slot file's bytes for the play-through as it stands, with pictureStamp (when not empty) as
    the stamp of the picture saved with it. False (logged) when an entity cannot be saved. */
bool buildSlot(std::string& bytes, const std::string& pictureStamp);

} // namespace slot

} // namespace crv
