/*
 * Builds the command vocabulary from the dispatch table, then lets Commands.xml rename commands
 * and supply option words, type words and message texts. Each NovelCommand holds a word and a
 * count rule; matches tests tokens against them, and its check functor runs matches over the
 * current parser's line tokens. NovelCommands keeps every command twice: by built-in word, for
 * renaming and lookups, and in table order, so that row(i) answers for row i of CommandTable. The
 * strings map keeps the first entry under each key, and the built-in English strings are loaded
 * only when the file cannot be read.
 */
#include "script/NovelCommands.hpp"

#include "base/Log.hpp"
#include "base/Utf.hpp"
#include "registry/Services.hpp"
#include "script/CmdDispatch.hpp"
#include "script/Parser.hpp"

#include <pugixml.hpp>

namespace crv {

// ---------------------------------------------------------------------------------------------
// NovelCommand

NovelCommand::NovelCommand(std::wstring w, int minCount, int maxCount, bool isPrefix)
    : minTokens(minCount), maxTokens(maxCount == 0 ? minCount : maxCount), word(std::move(w)),
      prefix(isPrefix) {
    // Both lambdas capture this, so check stays bound to the object it was built in.
    if (prefix)
        check = [this] { return checkPrefix(); };
    else
        check = [this] { return checkWord(); };
}

bool NovelCommand::matches(const std::vector<std::wstring>& tokens) const {
    // An emptied word (a Commands.xml entry without a name) retires the command.
    if (tokens.empty() || word.empty())
        return false;
    const std::wstring& first = tokens.front();
    // A prefix command compares only the first word.size() characters: word "#" matches "#intro"
    // and a lone "#", but not "x#".
    if (prefix ? first.compare(0, word.size(), word) != 0 : first != word)
        return false;
    const int count = static_cast<int>(tokens.size());
    // With minTokens 2 and maxTokens -1, one token fails and five pass; with 2 and 3, four tokens
    // fail; minTokens -1 accepts any count.
    return (count >= minTokens && (maxTokens >= count || maxTokens == -1)) || minTokens == -1;
}

namespace {
const std::vector<std::wstring>* currentTokens() {
    // Null when there is no parser stack or it is empty, so check answers false before any script
    // runs.
    if (!Services::pNParser || Services::pNParser->m_parserDeque.empty())
        return nullptr;
    return &Services::pNParser->getCurParser()->getCurLineTokens();
}
} // namespace

bool NovelCommand::checkWord() const {
    const auto* tokens = currentTokens();
    return tokens && matches(*tokens);
}

bool NovelCommand::checkPrefix() const {
    // Same as checkWord: the prefix rule is applied inside matches from the prefix field.
    const auto* tokens = currentTokens();
    return tokens && matches(*tokens);
}

// ---------------------------------------------------------------------------------------------
// The built-in vocabulary

namespace {
void insertFirst(std::map<std::wstring, std::wstring>& map, std::wstring key, std::wstring value) {
    map.emplace(std::move(key), std::move(value)); // emplace keeps an existing key: the first entry wins
}
} // namespace

const std::map<std::wstring, std::wstring>& NovelCommands::defaultStrings() {
    static const std::map<std::wstring, std::wstring> defaults = {
        {L"Msg_saveOverwrite", L"Overwrite this save?"},
        {L"Msg_saveDelete", L"Delete this save?"},
        {L"Msg_loadConfirm", L"Load this save? Progress since the last save will be lost."},
        {L"Msg_endGame", L"Quit the game?"},
        {L"Types_all", L"all"},
        {L"Types_bg", L"bg"},
        {L"Types_cg", L"cg"},
        {L"Types_textbox", L"textbox"},
        {L"Types_sysButton", L"sysButton"},
        {L"Types_bgm", L"bgm"},
        {L"Types_sfx", L"sfx"},
        {L"Types_voice", L"voice"},
        {L"Types_backlog", L"backlog"},
        {L"Types_camera", L"camera"},
        {L"CmdOptions_noCamera", L"noCamera"},
        {L"CmdOptions_repeat", L"repeat"},
        {L"CmdOptions_buttonSelect", L"buttonSelect"},
        {L"CmdOptions_msgboxSelect", L"msgboxSelect"},
        {L"CmdOptions_vertical", L"vertical"},
        {L"CmdOptions_none", L"none"},
    };
    return defaults;
}

NovelCommands::NovelCommands() {
    // Every row gets a command, handler-less ones included, so m_rows stays index-aligned with
    // CommandTable.
    for (const CmdRow& row : CommandTable()) {
        auto command = std::make_shared<NovelCommand>(row.word, row.minTokens, row.maxTokens, row.prefix);
        commands.emplace(row.word, command);
        m_rows.push_back(std::move(command));
    }
    // The defaults are used only when load fails, and load fails before storing anything. A
    // readable file that lacks a key leaves getString empty for it, which option lookups treat as
    // having no option word.
    if (!load("Commands.xml")) {
        for (const auto& [key, value] : defaultStrings())
            insertFirst(strings, key, value);
    }
}

NovelCommands::~NovelCommands() {
    commands.clear();
    m_rows.clear();
    OutputDebugStringN(L"[~NovelCommands] DESTRUCTION COMPLETE\n");
}

bool NovelCommands::load(const char* path) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(path);
    if (!result) {
        // The vocabulary is built before the first novel state, when the log takes messages as they
        // stand: build the text here.
        LogText(L"WARNING. (NovelCommands) Commands.xml could not be read: " + toWide(result.description()) +
                L". using the built-in English vocabulary \n");
        return false;
    }
    const pugi::xml_node root = doc.child("ScriptStrings");
    if (!root) {
        OutputDebugStringN(L"WARNING. (NovelCommands) Commands.xml has no ScriptStrings element. using the "
                           L"built-in English vocabulary \n");
        return false;
    }
    // Display texts are stored under their name attribute with the jap attribute as value; entries
    // without a name are skipped, and a missing jap gives an empty text.
    for (const pugi::xml_node entry : root.child("DisplayStrings").children())
        if (const pugi::xml_attribute name = entry.attribute("name"))
            insertFirst(strings, toWide(name.value()), toWide(entry.attribute("jap").value()));

    for (const pugi::xml_node entry : root.child("Commands").children()) {
        const pugi::xml_attribute cmd = entry.attribute("cmd");
        if (!cmd)
            continue;
        // Only entries whose cmd is a built-in word rename anything. The change goes to the shared
        // NovelCommand, so row(i) sees it too, and a later entry for the same cmd overrides an
        // earlier one.
        auto it = commands.find(toWide(cmd.value()));
        if (it == commands.end())
            continue;
        std::wstring word = toWide(entry.attribute("name").value());
        // A word never holds a space: the rest of the entry is a note for the translator.
        const std::size_t space = word.find(L' ');
        // A name such as "warte (pause)" leaves the word "warte".
        if (space != std::wstring::npos)
            word.erase(space);
        it->second->word = std::move(word);
    }

    const pugi::xml_node keywords = root.child("Keywords");
    // The prefixes put type and option words in the same map as message texts under keys that
    // cannot clash, e.g. the type "bg" becomes "Types_bg".
    for (const pugi::xml_node entry : keywords.child("Types").children())
        if (const pugi::xml_attribute name = entry.attribute("name"))
            insertFirst(strings, L"Types_" + toWide(name.value()), toWide(entry.attribute("jap").value()));
    for (const pugi::xml_node entry : keywords.child("CmdOptions").children())
        if (const pugi::xml_attribute name = entry.attribute("name"))
            insertFirst(strings, L"CmdOptions_" + toWide(name.value()),
                        toWide(entry.attribute("jap").value()));
    return true;
}

std::wstring NovelCommands::getString(const std::wstring& key) const {
    auto it = strings.find(key);
    return it == strings.end() ? std::wstring() : it->second;
}

std::wstring NovelCommands::wordOf(const std::wstring& builtIn) const {
    // Empty for an unknown built-in word and for a command that Commands.xml renamed to nothing.
    auto it = commands.find(builtIn);
    return it == commands.end() ? std::wstring() : it->second->word;
}

} // namespace crv
