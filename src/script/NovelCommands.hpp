#pragma once
// The command vocabulary: command words with their token-count rules, option words, type words
// and message texts.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace crv {

/** One script command: the word that selects it and the number of tokens its line must have. */
class NovelCommand {
public:
    /** maxTokens 0 means "exactly minTokens"; -1 means no bound (minTokens -1: any count). A prefix
        command matches every first token that begins with its word. */
    NovelCommand(std::wstring word, int minTokens, int maxTokens, bool prefix);

    /** Whether tokens form a line of this command (word and count rule). */
    bool matches(const std::vector<std::wstring>& tokens) const;
    /** Exact matcher over the current parser's tokens. */
    bool checkWord() const;
    /** Prefix matcher over the current parser's tokens. */
    bool checkPrefix() const;

    int minTokens;
    int maxTokens;
    std::wstring word;
    bool prefix;
    /** Bound to checkWord or checkPrefix: reads the current parser's curlineTokens. */
    std::function<bool()> check;
};

class NovelCommands {
public:
    /** Builds every command with its built-in word, then reads Commands.xml from the current
        directory. A missing or malformed file is logged and the built-in English words are used. */
    NovelCommands();
    ~NovelCommands();
    NovelCommands(const NovelCommands&) = delete;
    NovelCommands& operator=(const NovelCommands&) = delete;

    /** The word or text stored under key ("Types_bg", "Msg_endGame", ...); empty when missing. */
    std::wstring getString(const std::wstring& key) const;
    /** The command of row index of the dispatch table (CommandTable()); index must be valid. */
    const NovelCommand& row(std::size_t index) const { return *m_rows.at(index); }
    /** The command whose built-in word is builtIn; it must exist. */
    NovelCommand& command(const std::wstring& builtIn) { return *commands.at(builtIn); }
    const NovelCommand& command(const std::wstring& builtIn) const { return *commands.at(builtIn); }
    /** The current word of the command whose built-in word is builtIn, or empty. */
    std::wstring wordOf(const std::wstring& builtIn) const;

    /** The built-in English words and texts used when Commands.xml cannot be read. */
    static const std::map<std::wstring, std::wstring>& defaultStrings();

    std::map<std::wstring, std::wstring> strings;
    std::map<std::wstring, std::shared_ptr<NovelCommand>> commands;

private:
    /** Reads Commands.xml; false when it is missing or malformed. */
    bool load(const char* path);

    std::vector<std::shared_ptr<NovelCommand>> m_rows; ///< in the order of CommandTable()
};

} // namespace crv
