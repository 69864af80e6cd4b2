// The layer command read from script text: the image moves to the end of its new layer's list, and
// the editor puts it back where it was when the cursor goes above the line.
#include "script/ScriptTestKit.hpp"

#include "engine.h"
#include "scene/CmdHandlerLayer.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool onLayer(int layer, const std::wstring& name) {
    auto& layers = crv::Services::Entities()->entityLayers;
    auto it = layers.find(layer);
    if (it == layers.end())
        return false;
    for (const auto& entity : it->second)
        if (entity->getName() == name)
            return true;
    return false;
}

// The layer lists in drawing order, as "1:a,b 3:c".
std::string layerLists() {
    std::string out;
    for (const auto& [layer, list] : crv::Services::Entities()->entityLayers) {
        out += (out.empty() ? "" : " ") + std::to_string(layer) + ":";
        bool first = true;
        for (const auto& entity : list) {
            out += (first ? "" : ",") + crv::toNarrow(entity->getName());
            first = false;
        }
    }
    return out;
}

struct CursorAt {
    int line;
    std::string lists; // expected after the editor shows the scene at line
};

struct OrderCase {
    const char* name;
    const wchar_t* script;
    std::vector<CursorAt> cursor; // the editor's cursor, line after line
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class LayerOrder : public ::testing::TestWithParam<OrderCase> {};

// A line that puts an image at the end of a list (shown again, moved, even to the layer it is on)
// is forgotten when the cursor goes above it: the image is drawn where it was before that line.
TEST_P(LayerOrder, TheCursorAboveALineDrawsWhatTheLinesBeforeItDrew) {
    const OrderCase& c = GetParam();
    crvtest::EngineSession engine(crvtest::scriptOptions(L"", false));
    engine.writeImage("Images/a.png", 10, 10, [](unsigned, unsigned) { return sf::Color::Red; });
    bool opened = false; // the text is handed over once, then only the cursor moves
    for (const CursorAt& at : c.cursor) {
        setNovelScriptText(c.script, L"main.txt", at.line, !opened);
        opened = true;
        EXPECT_EQ(layerLists(), at.lists) << c.name << ", cursor at line " << at.line;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, LayerOrder,
    ::testing::Values(
        OrderCase{"moved to another layer", L"cg a a.png 0 0 1\ncg b a.png 0 0 1\nlayer a 3\n// end\n",
                  {{3, "1:b 3:a"}, {2, "1:a,b"}, {4, "1:b 3:a"}}},
        OrderCase{"shown again on its layer", L"cg a a.png 0 0 1\ncg b a.png 0 0 1\ncg a a.png 5 5 1\n// end\n",
                  {{3, "1:b,a"}, {2, "1:a,b"}, {3, "1:b,a"}}},
        OrderCase{"moved to the layer it is on", L"cg a a.png 0 0 1\ncg b a.png 0 0 1\nlayer a 1\n// end\n",
                  {{4, "1:b,a"}, {2, "1:a,b"}}},
        OrderCase{"moved away and back", L"cg a a.png 0 0 1\ncg b a.png 0 0 1\nlayer a 3\nlayer a 1\n// end\n",
                  {{4, "1:b,a"}, {3, "1:b 3:a"}, {1, "1:a"}, {4, "1:b,a"}}},
        OrderCase{"made above the line, shown again below it",
                  L"cg a a.png 0 0 2\ncg b a.png 0 0 2\ncg c a.png 0 0 2\ncg a a.png 0 0 2\ncg b a.png 0 0 1\n",
                  {{5, "1:b 2:c,a"}, {4, "2:b,c,a"}, {3, "2:a,b,c"}}}));
// clang-format on

TEST(LayerCommand, AnImageNotInTheListItsHistoryNamesStillMovesOnce) {
    crvtest::EngineSession engine(crvtest::readLater(crvtest::scriptOptions(L"cg a a.png 0 0 1\n", true)));
    engine.writeImage("Images/a.png", 10, 10, [](unsigned, unsigned) { return sf::Color::Red; });
    engine.mainParser().ReadScript(1);
    ASSERT_TRUE(onLayer(1, L"a"));
    const auto image = crv::getEntityWithName(L"a", false);
    image->setLayer(7); // its history names a layer whose list does not hold it
    crv::MoveToLayer({L"layer", L"a", L"4"});
    EXPECT_TRUE(onLayer(4, L"a"));
    EXPECT_FALSE(onLayer(1, L"a")) << "drawn once, on the layer its history names";
    EXPECT_EQ(image->getLayer(), 4);
}

} // namespace
