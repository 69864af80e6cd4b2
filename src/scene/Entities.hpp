#pragma once
// Operations on the entity registry of the current novel state (registry/NovelState.hpp).

#include "registry/NovelState.hpp"

#include <memory>
#include <string>

namespace crv {

/** Registers entity: its name (if any) in the name references, the entity at the end of its
    layer's list, its layer history, and in the editor the list of the main parser's current line.
    A name that is taken is logged and nothing is registered (false). */
bool InsNovelEntity(const std::shared_ptr<NEntity>& entity, int layer, const std::wstring& name);
/** Appends entity to layer's list (drawn above what is there) and records its layer and when it was
    put there: an editor rewind puts the lists back in that order (RemoveEntitiesFromLine). */
void PutOnLayer(const std::shared_ptr<NEntity>& entity, int layer);
/** The entity registered under name, or null; a found one is logged when log is set. */
std::shared_ptr<NEntity> getEntityWithName(const std::wstring& name, bool log = true);
/** The first entity of a kind in drawing order (logged), or null. */
std::shared_ptr<NEntity> getEntityWithNType(int nType);
/** Every entity of a kind in drawing order. Kind 1 means all; kind 8 also yields trackbars; the
    backlog's text box is never returned for kinds 1 and 4. With fromThisScriptOnly, buttons and
    system buttons are limited to those the current parser's script created. */
EntityList getEntitiesWithNType(int nType, bool fromThisScriptOnly = false);

/** Removes every entity of the current state (camera, backlog and wait icon stay), stops their
    playback and empties the texture and font pools. Nothing without a novel state. */
void RemoveEntities();
/** Editor rewind: removes what the script created at line or later, puts every other entity back
    on its layer in the order the lines before line placed them, forgets the text-box and clear
    colour values from line on, and lets work queued for those lines run. */
void RemoveEntitiesFromLine(int line);

} // namespace crv
