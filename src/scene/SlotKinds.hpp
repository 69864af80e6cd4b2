#pragma once
// How save slots keep each kind of entity. An entity writes what rebuilding it needs itself
// (NEntity::writeSlot); the subsystem that owns a kind lists, beside its commands, how the kind is
// kept and the function that rebuilds it from its slot element. The slot code joins the lists
// (persistence/SaveSlot.hpp) and knows no kind by name.

#include <cstdint>
#include <span>
#include <string>

namespace pugi {
class xml_node;
} // namespace pugi

namespace crv {

struct sSprite;

/** How a slot keeps the entities of a kind. */
enum class SlotPolicy : std::uint8_t {
    Rebuilt, ///< written with what it takes to rebuild them, rebuilt by the creating command on load
    Skipped, ///< written without it (logged) and not rebuilt: sounds and trackbars come back with the script
    Apart,   ///< never in the entity list: the camera (kept on its own), the backlog, the wait icon
};

/** Rebuilds an entity from its slot element by running the command that creates it. layer is the
    layer it was on; cameraOption is the noCamera word when it stood outside the camera, else empty.
    Its position, colour and look are restored afterwards from the same element. */
using SlotRebuild = void (*)(pugi::xml_node node, int layer, const std::wstring& cameraOption);

/** One kind's row: its number, how slots keep it, and (for Rebuilt) its rebuild. */
struct SlotKind {
    std::uint8_t nType;
    SlotPolicy policy;
    SlotRebuild rebuild;
};

/** The kinds scene/ owns: images, backgrounds, the camera, the wait icon (CmdHandlerMain.cpp). */
std::span<const SlotKind> SceneSlotKinds();

/** The file an image state shows, relative to the images folder as a command names it; empty
    without a texture. */
std::wstring SlotImageFile(const sSprite& sprite);

} // namespace crv
