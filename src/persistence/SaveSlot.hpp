#pragma once
// Save slots: one XML file per slot that captures a play-through (the parser stack, every entity
// with what it takes to rebuild it, the camera, the text-box and trigger bindings, the variables).
// Saving and deleting are in Services_System.cpp, loading in SaveLoad.cpp; buttons reach them
// through the ui seam (ui/UiSeam.hpp).
//
// The file has four top-level elements, in this order and without a common root: Parsers,
// Entities, SysEntities, SysVars. Numbers are written as decimal integers or with "%g" (six
// significant digits), booleans as "true" and "false", indentation is one tab per level.

#include "resources/SlotFormat.hpp"
#include "scene/SlotKinds.hpp"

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

namespace slot {

/** The hook above (empty when none is set). */
std::function<bool()>& commitHook();

} // namespace slot

} // namespace crv
