#pragma once
// Checks a novel's scripts before release with the engine's own vocabulary and line rules: every
// line is read as the tokenizer reads it and matched as the dispatcher matches it, and what the
// matched command names (images, fonts, sounds, scripts, bookmarks, numbers, variables) is
// looked up as the engine would look it up.

#include "base/CmdCall.hpp"
#include "base/NHelper.hpp"
#include "registry/SysVars.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace crv {

class NovelCommands;

namespace lint {

enum class Severity { Warning, Error };

/** One finding, reported as FILE:LINE: error|warning: message. */
struct sFinding {
    std::wstring file; ///< relative to the novel's folder ("Scripts/main.txt", "Config.xml")
    int line = 0;      ///< 1-based
    Severity severity = Severity::Error;
    std::wstring message;
};

/**
 * Lints the scripts of the novel whose data is mounted in PhysFS (the novel's folder and its
 * archives, as the engine mounts them) with vocabulary read from the novel's Commands.xml.
 */
class NovelLint {
public:
    explicit NovelLint(const NovelCommands& vocabulary);

    /** Checks mainScript, every script reached from it by script, jump, if, buttons and triggers,
        every other .txt file under Scripts/, and the message-box script and wait icon Config.xml
        names. */
    void run(const std::wstring& mainScript);

    /** Reads the script name (relative to Scripts/) from text instead of the file: an editor's
        unsaved text. Call before run. */
    void setText(const std::wstring& name, const std::wstring& text) { m_unsaved[name] = text; }

    /** Findings in file and line order. */
    std::vector<sFinding> findings() const;

private:
    struct sScript {
        bool readable = false;
        std::vector<std::wstring> lines;
        struct sBookmark {
            int line;
            std::size_t variables; // declared after the name
        };
        std::map<std::wstring, sBookmark> bookmarks;
    };
    struct sRead {
        std::wstring script;
        int line;
        std::wstring name;
    };
    struct sPlace {
        std::wstring script; // the script a line belongs to (relative to Scripts/)
        int line;
        std::wstring file = {}; // set for places outside the scripts
    };

    const sScript& load(const std::wstring& name);
    void checkScript(const std::wstring& name);
    void checkSettings();
    void checkLine(const std::wstring& script, int line, const std::wstring& text, bool& inPassage);
    /** A line stored by a button, trigger, timer or message box: run later in trigger mode. */
    void checkStoredLine(const sPlace& at, const Tokens& tokens, std::size_t from);
    void checkCommand(const sPlace& at, const Tokens& tokens);
    /** What the matched row's arguments name (base/CmdCall.hpp's ArgKind). */
    void checkArguments(const sPlace& at, const CmdRow& row, const Tokens& tokens);
    void checkButton(const sPlace& at, const Tokens& tokens);
    void checkCondition(const sPlace& at, const Tokens& tokens);
    void checkAssignment(const sPlace& at, const Tokens& tokens);
    void checkWords(const sPlace& at, const Tokens& words);

    // Writers' mistakes (WriterRules.cpp).
    void checkIndentation(const sPlace& at, const std::wstring& raw, const Tokens& words);
    /** A text line; writtenAsText when it starts with its quote (else a line inside a passage). */
    void checkPassageLine(const sPlace& at, const std::wstring& text, const Tokens& words,
                          bool writtenAsText);
    void checkBookmarkNames(const sPlace& at, const Tokens& words);
    void checkConditionOperands(const sPlace& at, const Tokens& tokens);
    void checkAssignmentWords(const sPlace& at, const Tokens& tokens);
    /** After every script: variables an if compares that only ever hold text. */
    void checkComparedVariables();

    void needFile(const sPlace& at, const std::wstring& dir, const std::wstring& name, const wchar_t* what);
    /** values: how many values the line hands to the bookmark's variables (0: none). */
    void needScript(const sPlace& at, const std::wstring& name, const std::wstring& bookmark,
                    std::size_t values = 0);
    void needBookmark(const sPlace& at, const std::wstring& script, const std::wstring& bookmark);
    bool needNumbers(const sPlace& at, const Tokens& tokens, std::size_t first, std::size_t count,
                     bool allowSign);
    void readsVariable(const sPlace& at, const std::wstring& name);
    void report(const sPlace& at, Severity severity, std::wstring message);

    const NovelCommands& m_vocabulary;
    const SysVars m_dirs; // the data folders as the engine names them
    std::map<std::wstring, sScript> m_scripts;
    std::map<std::wstring, std::wstring> m_unsaved;
    std::vector<std::wstring> m_queue;
    std::set<std::wstring> m_checked;
    std::set<std::wstring> m_setVariables;
    std::set<std::wstring> m_createdImages;
    std::vector<sRead> m_reads;
    struct sCompared {
        sPlace at;
        std::wstring name;
    };
    std::vector<sCompared> m_compared;
    std::map<std::wstring, std::wstring> m_textValues, m_numberValues; // a value each variable is set to
    std::vector<sFinding> m_findings;
};

} // namespace lint
} // namespace crv
