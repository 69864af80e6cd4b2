#pragma once
// Checks a novel's scripts before release with the engine's own vocabulary and line rules: every
// line is read as the tokenizer reads it and matched as the dispatcher matches it, and what the
// matched command names (images, fonts, sounds, scripts, bookmarks, numbers, variables) is
// looked up as the engine would look it up.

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
    std::wstring script; ///< script name relative to Scripts/
    int line = 0;        ///< 1-based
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
        and every other .txt file under Scripts/. */
    void run(const std::wstring& mainScript);

    /** Findings in script and line order. */
    std::vector<sFinding> findings() const;

private:
    struct sScript {
        bool readable = false;
        std::vector<std::wstring> lines;
        std::map<std::wstring, int> bookmarks; // name -> line
    };
    struct sRead {
        std::wstring script;
        int line;
        std::wstring name;
    };
    struct sPlace {
        std::wstring script;
        int line;
    };

    const sScript& load(const std::wstring& name);
    void checkScript(const std::wstring& name);
    void checkLine(const std::wstring& script, int line, const std::wstring& text, bool& inPassage);
    /** A line stored by a button, trigger, timer or message box: run later in trigger mode. */
    void checkStoredLine(const sPlace& at, const Tokens& tokens, std::size_t from);
    void checkCommand(const sPlace& at, const Tokens& tokens);
    void checkArguments(const sPlace& at, int slot, const Tokens& tokens);
    void checkWords(const sPlace& at, const Tokens& words);

    void needFile(const sPlace& at, const std::wstring& dir, const std::wstring& name, const wchar_t* what);
    void needScript(const sPlace& at, const std::wstring& name, const std::wstring& bookmark);
    void needBookmark(const sPlace& at, const std::wstring& script, const std::wstring& bookmark);
    bool needNumbers(const sPlace& at, const Tokens& tokens, std::size_t first, std::size_t count,
                     bool allowSign);
    void readsVariable(const sPlace& at, const std::wstring& name);
    void report(const sPlace& at, Severity severity, std::wstring message);

    const NovelCommands& m_vocabulary;
    const SysVars m_dirs; // the data folders as the engine names them
    std::map<std::wstring, sScript> m_scripts;
    std::vector<std::wstring> m_queue;
    std::set<std::wstring> m_checked;
    std::set<std::wstring> m_setVariables;
    std::set<std::wstring> m_createdImages;
    std::vector<sRead> m_reads;
    std::vector<sFinding> m_findings;
};

} // namespace lint
} // namespace crv
