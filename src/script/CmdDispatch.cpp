/*
 * Joins every subsystem's rows once into the dispatch table, and looks rows up either by built-in
 * word or by tokens, through a vocabulary whose rows are indexed like the table.
 */
#include "script/CmdDispatch.hpp"

#include "audio/AudioCommands.hpp"
#include "motion/TweenCommands.hpp"
#include "scene/CmdHandlerMain.hpp"
#include "script/FlowCommands.hpp"
#include "script/NovelCommands.hpp"
#include "script/Variables.hpp"
#include "text/TextCommands.hpp"
#include "ui/ButtonCommands.hpp"

namespace crv {

std::vector<CmdRow>& CommandTable() {
    // The table is filled on the first call only, so every caller, tests included, gets the same
    // vector.
    static std::vector<CmdRow> table = [] {
        std::vector<CmdRow> rows;
        for (CmdRows list : {SceneCommands(), UiCommands(), TextCommands(), MotionCommands(), AudioCommands(),
                             CmdHandlers::FlowCommands(), CmdHandlers::VariableCommands()})
            rows.insert(rows.end(), list.begin(), list.end());
        return rows;
    }();
    return table;
}

CmdRow* FindRow(const std::wstring& builtIn) {
    for (CmdRow& row : CommandTable())
        if (builtIn == row.word)
            return &row;
    return nullptr;
}

const CmdRow* FindCommand(const NovelCommands& vocabulary, const Tokens& tokens) {
    const std::vector<CmdRow>& table = CommandTable();
    // Row i of the vocabulary is matched for row i of the table, and rows without a handler are
    // skipped even when their word matches.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].handler && vocabulary.row(i).matches(tokens))
            return &table[i];
    return nullptr;
}

} // namespace crv
