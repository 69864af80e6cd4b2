/*
 * A table-driven test of crv::LineHistory<int>. Each HistoryCase sets game mode and the game start
 * line in an engine session, then runs its steps: each step except EraseFrom first moves the main
 * parser's read line, then sets, appends, reads or erases. At the end the history's keys and
 * firstLine are compared with the case. The cases show two behaviours. In editor mode entries are
 * keyed by the current line and a trimming get drops later lines. In game mode keys follow
 * gameStartLine, reads ignore the line, and nothing is trimmed.
 */
#include "base/LineHistory.hpp"

#include "support/EngineSession.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One operation on a history of ints, at a main-script line, in a mode.
struct HistoryStep {
    // Set and Append differ only in the flag passed to set. Get and GetNoTrim differ only in the
    // trim flag passed to get.
    enum Kind { Set, Append, Get, GetNoTrim, EraseFrom } kind;
    int line;  // main parser line while the step runs (or the argument of EraseFrom)
    int value; // value to set, or value expected from a get
};

// gameStartLine only matters in game mode. keysAfter lists keys in the order entries() yields
// them; every case gives them ascending.
struct HistoryCase {
    const char* name;
    bool gameMode;
    int gameStartLine;
    std::vector<HistoryStep> steps;
    std::vector<int> keysAfter; // keys of the history after the last step
};

// GoogleTest calls this to print a parameter in failure output, so a failing case shows its name
// instead of raw bytes.
void PrintTo(const HistoryCase& c, std::ostream* os) {
    *os << c.name;
}

class LineHistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(LineHistoryTest, FollowsTheEditorAndGameRules) {
    const HistoryCase& c = GetParam();
    crvtest::EngineSession engine;
    engine.vars().gameMode = c.gameMode;
    engine.vars().gameStartLine = c.gameStartLine;
    // -7 differs from every value the cases store (1, 2, 3, 5), so a get that falls back to the
    // default is recognisable.
    crv::LineHistory<int> history(-7);
    for (const HistoryStep& step : c.steps) {
        // For EraseFrom the line field is the erase argument, so the parser stays at the line the
        // previous step set.
        if (step.kind != HistoryStep::EraseFrom)
            engine.mainParser().setReadLineNo(step.line);
        // One step kind per row, as a table.
        // clang-format off
        switch (step.kind) {
        case HistoryStep::Set:
            history.set(step.value, false);
            break;
        case HistoryStep::Append:
            history.set(step.value, true);
            break;
        case HistoryStep::Get:
            EXPECT_EQ(history.get(true), step.value) << c.name << " at line " << step.line;
            break;
        case HistoryStep::GetNoTrim:
            EXPECT_EQ(history.get(false), step.value) << c.name;
            break;
        case HistoryStep::EraseFrom:
            history.eraseFrom(step.line);
            break;
        }
        // clang-format on
    }
    std::vector<int> keys;
    for (const auto& [key, value] : history.entries())
        keys.push_back(key);
    EXPECT_EQ(keys, c.keysAfter) << c.name;
    // firstLine must report -1 for an empty history and otherwise the first key entries() yields.
    EXPECT_EQ(history.firstLine(), keys.empty() ? -1 : keys.front()) << c.name;
}

using S = HistoryStep;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, LineHistoryTest,
    ::testing::Values(
        HistoryCase{"empty history reads its default", false, 0, {{S::Get, 5, -7}}, {}},
        HistoryCase{"editor records at the current line and replaces that line's entry",
             false,
             0,
             {{S::Set, 10, 1}, {S::Set, 10, 2}, {S::Set, 12, 3}, {S::Get, 12, 3}},
             {10, 12}},
        HistoryCase{"editor: moving back forgets later lines on a trimming get",
             false,
             0,
             {{S::Set, 10, 1}, {S::Set, 12, 2}, {S::Get, 11, 1}, {S::Get, 12, 1}},
             {10}},
        HistoryCase{"editor: a non-trimming get keeps later lines",
             false,
             0,
             {{S::Set, 10, 1}, {S::Set, 12, 2}, {S::GetNoTrim, 11, 2}},
             {10, 12}},
        HistoryCase{"editor: before the first entry the default comes back",
             false,
             0,
             {{S::Set, 10, 1}, {S::Get, 9, -7}},
             {}},
        HistoryCase{"editor: append behaves like set",
             false,
             0,
             {{S::Append, 4, 1}, {S::Append, 4, 2}, {S::Get, 4, 2}},
             {4}},
        HistoryCase{"game: plain sets overwrite the single entry after the start line",
             true,
             20,
             {{S::Set, 30, 1}, {S::Set, 45, 2}, {S::Get, 3, 2}},
             {21}},
        HistoryCase{"game: appends take consecutive keys after the last",
             true,
             20,
             {{S::Append, 30, 1}, {S::Append, 31, 2}, {S::Append, 99, 3}, {S::Get, 1, 3}},
             {21, 22, 23}},
        HistoryCase{"game: a trimming get never trims", true, 0, {{S::Set, 50, 1}, {S::Get, 0, 1}}, {1}},
        HistoryCase{"eraseFrom removes the line itself and later ones in any mode",
             true,
             0,
             {{S::Append, 0, 1}, {S::Append, 0, 2}, {S::Append, 0, 3}, {S::EraseFrom, 2, 0}, {S::Get, 0, 1}},
             {1}},
        HistoryCase{"editor: eraseFrom then set at the same line",
             false,
             0,
             {{S::Set, 3, 1}, {S::Set, 8, 2}, {S::EraseFrom, 8, 0}, {S::Set, 8, 5}, {S::Get, 8, 5}},
             {3, 8}}),
    [](const auto& param) { return "case" + std::to_string(param.index); });
// clang-format on

} // namespace
