// Every kind of entity has a save policy, listed beside its commands by the subsystem that owns it.
// A kind without one would build and pass everything else and be lost from every save slot; a kind
// that stands on the scene but forgets its place or its colour would come back from a slot moved or
// as transparent black, so each rebuilt kind goes through a slot here.

#include "audio/AudioTestKit.hpp"
#include "persistence/SaveSlot.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "script/ScriptTestKit.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>

namespace {

using crv::SlotPolicy;

struct KindCase {
    std::uint8_t kind;
    const char* what;
    SlotPolicy policy;
    // Rebuilt kinds: a line that makes one, the name it gets, and whether it stands on the scene
    // (has a place and a colour a slot must keep).
    const wchar_t* make = nullptr;
    const wchar_t* name = nullptr;
    bool onScene = false;
};

// Kinds 0 and 1 ("none" and "all") are words of the commands, not kinds an entity has.
const KindCase kKinds[] = {
    {crv::NTYPE_CG, "image", SlotPolicy::Rebuilt, L"cg pic pic.png 10 20 3", L"pic", true},
    {crv::NTYPE_BG, "background", SlotPolicy::Rebuilt, L"bg back back.png", L"back", true},
    {crv::NTYPE_TEXTBOX, "text box", SlotPolicy::Rebuilt, L"textbox box 10 180 9 300 50 sans.ttf 16", L"box",
     true},
    {crv::NTYPE_BUTTON, "button", SlotPolicy::Rebuilt, L"button btn pic.png 40 60 4 var pressed = 1", L"btn",
     true},
    {crv::NTYPE_SFX, "sound effect", SlotPolicy::Skipped},
    {crv::NTYPE_VOICE, "voice", SlotPolicy::Skipped},
    {crv::NTYPE_SYSBUTTON, "system button", SlotPolicy::Rebuilt, L"sysButton sys pic.png 70 60 4 saveslot 1",
     L"sys", true},
    {crv::NTYPE_TRACKBAR, "trackbar", SlotPolicy::Skipped},
    {crv::NTYPE_CAMERA, "camera", SlotPolicy::Apart},
    {crv::NTYPE_BACKLOG, "backlog", SlotPolicy::Apart},
    // The music's "colour" is its volume, which follows the settings: a slot keeps its file.
    {crv::NTYPE_BGM, "music", SlotPolicy::Rebuilt, L"bgm theme.wav repeat", L"sysBGM", false},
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

// Each rebuilt kind is made by its command, placed and coloured (red, green and blue differ from what
// its command gives it), saved, cleared away and loaded: it comes back of its kind, in its place and
// colour.
TEST(SlotKinds, EachRebuiltKindKeepsItsPlaceAndColourThroughASlot) {
    crvtest::EngineOptions options = crvtest::scriptOptions(L"", true, [](crvtest::ScratchDir& dir) {
        dir.write("Scripts/main.txt", "wait\nwait\n"); // a slot names the script it was saved in
        std::filesystem::create_directories(dir.path() / "Fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir.path() / "Fonts/sans.ttf");
        std::filesystem::create_directories(dir.path() / "BGM");
        audiokit::writeTone((dir.path() / "BGM/theme.wav").string(), 200, 0.5);
    });
    options.width = 320;
    options.height = 240;
    crvtest::EngineSession engine(options);
    for (const char* file : {"Images/pic.png", "Images/back.png"})
        engine.writeImage(file, 16, 16, [](unsigned, unsigned) { return sf::Color::White; });

    // Opaque: a button's picture state sets its alpha (a picture shows at 255) whenever the pointer
    // is looked at, a load included. How transparent images come back is SaveSlotTest's.
    const sf::Color colour(10, 200, 30, 255);
    const sf::Vector2f place(33.f, 44.f);
    std::vector<const KindCase*> rebuilt;
    for (const KindCase& c : kKinds) {
        if (c.policy != SlotPolicy::Rebuilt)
            continue;
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make && c.name) << "a rebuilt kind needs a line that makes one in this table";
        rebuilt.push_back(&c);
        crvtest::runLine(c.make);
        const std::shared_ptr<crv::NEntity> made = crv::getEntityWithName(c.name, false);
        ASSERT_TRUE(made) << crv::toNarrow(c.make);
        ASSERT_EQ(made->getType(), c.kind);
        ASSERT_EQ(made->currentTransformable() != nullptr, c.onScene)
            << "a kind on the scene answers currentTransformable, or a slot keeps neither place nor colour";
        if (!c.onScene)
            continue;
        made->clearTweens(); // the fade-in a new entity starts with would overwrite the colour
        made->currentTransformable()->setPosition(place);
        made->setColor(colour);
        ASSERT_EQ(made->getColor(), colour) << "getColor gives back what setColor set";
    }
    ASSERT_TRUE(crv::saveSaveData(crv::saveSlotPath(1)));
    crvtest::runLine(L"clear");
    for (const KindCase* c : rebuilt)
        ASSERT_FALSE(crv::getEntityWithName(c->name, false)) << c->what << " was cleared away";
    ASSERT_TRUE(crv::loadSaveData(crv::saveSlotPath(1)));

    for (const KindCase* c : rebuilt) {
        SCOPED_TRACE(c->what);
        const std::shared_ptr<crv::NEntity> loaded = crv::getEntityWithName(c->name, false);
        ASSERT_TRUE(loaded) << "rebuilt from the slot";
        EXPECT_EQ(loaded->getType(), c->kind);
        if (!c->onScene)
            continue;
        ASSERT_TRUE(loaded->currentTransformable());
        EXPECT_EQ(loaded->currentTransformable()->getPosition(), place);
        EXPECT_EQ(loaded->getColor(), colour);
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
