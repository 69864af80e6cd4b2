// Every kind of entity has a save policy, listed beside its commands by the subsystem that owns it.
// A kind without one would build and pass everything else and be lost from every save slot.

#include "persistence/SaveSlot.hpp"
#include "scene/Entity.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace {

using crv::SlotPolicy;

struct KindCase {
    std::uint8_t kind;
    const char* what;
    SlotPolicy policy;
};

// Kinds 0 and 1 ("none" and "all") are words of the commands, not kinds an entity has.
const KindCase kKinds[] = {
    {crv::NTYPE_CG, "image", SlotPolicy::Rebuilt},
    {crv::NTYPE_BG, "background", SlotPolicy::Rebuilt},
    {crv::NTYPE_TEXTBOX, "text box", SlotPolicy::Rebuilt},
    {crv::NTYPE_BUTTON, "button", SlotPolicy::Rebuilt},
    {crv::NTYPE_SFX, "sound effect", SlotPolicy::Skipped},
    {crv::NTYPE_VOICE, "voice", SlotPolicy::Skipped},
    {crv::NTYPE_SYSBUTTON, "system button", SlotPolicy::Rebuilt},
    {crv::NTYPE_TRACKBAR, "trackbar", SlotPolicy::Skipped},
    {crv::NTYPE_CAMERA, "camera", SlotPolicy::Apart},
    {crv::NTYPE_BACKLOG, "backlog", SlotPolicy::Apart},
    {crv::NTYPE_BGM, "music", SlotPolicy::Rebuilt},
    {crv::NTYPE_WAITICON, "wait icon", SlotPolicy::Apart},
};

TEST(SlotKinds, EveryKindHasASavePolicy) {
    for (int kind = crv::NTYPE_CG; kind < crv::NTYPE_COUNT; ++kind)
        EXPECT_NE(crv::FindSlotKind(kind), nullptr)
            << "kind " << kind << " has no save policy: list it beside its commands (scene/SlotKinds.hpp)";
    EXPECT_EQ(std::size(kKinds), static_cast<std::size_t>(crv::NTYPE_COUNT - crv::NTYPE_CG))
        << "a kind is missing from this table";
}

TEST(SlotKinds, EachKindKeepsItsPolicyAndRebuildsWhenItIsRebuilt) {
    for (const KindCase& c : kKinds) {
        const crv::SlotKind* row = crv::FindSlotKind(c.kind);
        ASSERT_NE(row, nullptr) << c.what;
        EXPECT_EQ(row->policy, c.policy) << c.what;
        EXPECT_EQ(row->rebuild != nullptr, c.policy == SlotPolicy::Rebuilt) << c.what;
    }
}

TEST(SlotKinds, NoKindIsListedTwice) {
    std::map<int, int> rows;
    for (const crv::SlotKind& kind : crv::SlotKinds())
        ++rows[kind.nType];
    for (const auto& [kind, count] : rows)
        EXPECT_EQ(count, 1) << "kind " << kind;
}

} // namespace
