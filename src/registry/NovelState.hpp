#pragma once
// Everything a play-through changes: the system variables and the entity registry. Entities are
// held through shared pointers of forward-declared classes, so this record needs no entity code.

#include "registry/SysVars.hpp"

#include <list>
#include <map>
#include <memory>
#include <string>

namespace crv {

class NEntity;
class NSprite;
class NCamera;
class NBacklog;

using EntityList = std::list<std::shared_ptr<NEntity>>;

/** The registry of a novel state's entities: by layer, by creating line and by name. */
struct Entities {
    std::map<int, EntityList> entityLayers; ///< drawing order: ascending layer, then insertion
    std::map<int, EntityList> entityLines;  ///< editor only: entities by creating line
    std::map<std::wstring, std::shared_ptr<NEntity>> m_nameReferences; ///< unique names
    std::shared_ptr<NSprite> pWaitIcon;                                ///< wait-for-input icon (kind 13)
    std::shared_ptr<NCamera> pCamera;                                  ///< the camera; not layered
    std::shared_ptr<NBacklog> pBacklog;                                ///< the backlog; not layered
    EntityList buttons; ///< buttons, system buttons, trackbars in order
};

struct NovelState {
    crv::SysVars sysVars;
    crv::Entities entities;
    /** The script line a user-defined message box runs when its answer is yes (set by the dialog
        command, taken by the answer). */
    std::wstring pendingUserDialog;
};

} // namespace crv
