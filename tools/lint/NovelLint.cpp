/*
 * Lints a novel by reading its scripts as the engine would and checking what each line names. run
 * queues the main script, then every .txt file found under the scripts folder, checks Config.xml,
 * and drains the queue so each script is checked once; needScript appends the scripts that lines
 * reach to the same queue. Each line goes through checkLine, which classifies it with
 * ReadLineForm; command lines are matched with FindCommand and their arguments checked by
 * needFile, needScript, needBookmark and needNumbers. load caches every script with its lines and
 * bookmarks in m_scripts. Variable reads are collected in m_reads and compared with m_setVariables
 * only after every script, and findings() sorts and dedupes what report collected.
 */
#include "lint/NovelLint.hpp"

#include "base/Paths.hpp"
#include "base/Utf.hpp"
#include "registry/Services.hpp"
#include "registry/SysVars.hpp"
#include "resources/PhysFsStream.hpp"
#include "script/CmdDispatch.hpp"
#include "script/LineForm.hpp"
#include "script/NovelCommands.hpp"

#include <physfs.h>

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <functional>
#include <tuple>

namespace crv::lint {

namespace {

bool startsWith(const std::wstring& text, const std::wstring& prefix) {
    // rfind starting at position 0 can only match at index 0, so this is a prefix test that never
    // scans the rest of the string.
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::wstring& text, const std::wstring& suffix) {
    // The size test comes first so the offset passed to compare cannot wrap when the suffix is
    // longer than the text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isQuote(wchar_t c) {
    return c == L'\'' || c == L'"';
}

std::wstring slashes(std::wstring path) {
    return NormalisedPath(std::move(path));
}

std::wstring quoted(const std::wstring& text) {
    return L"'" + text + L"'";
}

// A count of -1 means no bound; for example min 2 and max 4 give "2 to 4 tokens", min 1 and max 1
// give "1 token", min 3 and max -1 give "3 or more tokens".
std::wstring countRule(const NovelCommand& command) {
    if (command.minTokens == -1)
        return L"any number of tokens";
    if (command.maxTokens == -1)
        return std::to_wstring(command.minTokens) + L" or more tokens";
    if (command.maxTokens == command.minTokens)
        return std::to_wstring(command.minTokens) + (command.minTokens == 1 ? L" token" : L" tokens");
    return std::to_wstring(command.minTokens) + L" to " + std::to_wstring(command.maxTokens) + L" tokens";
}

// Variables the engine itself sets: the message-box text and the answer of each message kind.
bool setByEngine(const std::wstring& name) {
    return name == L"msg_str" || startsWith(name, L"Msg_");
}

} // namespace

// Only a reference is kept, so the NovelCommands must outlive this lint.
NovelLint::NovelLint(const NovelCommands& vocabulary) : m_vocabulary(vocabulary) {}

// ---------------------------------------------------------------------------------------------
// Scripts

const NovelLint::sScript& NovelLint::load(const std::wstring& name) {
    // Each script is read and split once; later calls return the cached entry, including one that
    // could not be read.
    auto found = m_scripts.find(name);
    if (found != m_scripts.end())
        return found->second;
    // The entry is created before reading, so a failed read stays cached with readable false and
    // is not retried.
    sScript& script = m_scripts[name];
    const std::wstring path = slashes(m_dirs.scripts.dir + name);
    std::wstring text;
    // Text given with setText takes the place of the file even when the file exists.
    if (auto unsaved = m_unsaved.find(name); unsaved != m_unsaved.end())
        text = unsaved->second;
    else if (!PHYSFS_exists(toNarrow(path).c_str()) || !PhysFsStream::ReadTxtFile(path, text))
        return script;
    script.readable = true;
    if (!text.empty() && text.front() == L'\uFEFF')
        text.erase(0, 1);
    // Lines are split at line feeds only, as the parser splits them.
    std::size_t start = 0;
    // For "a\nb\n" this yields "a" and "b": the loop stops once start reaches the end, so a final
    // line feed adds no empty line. A carriage return stays on its line and is stripped later by
    // checkLine. Empty text gives no lines.
    while (start < text.size()) {
        const std::size_t end = text.find(L'\n', start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        script.lines.push_back(std::move(line));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    // A bookmark is found by scanning every line for the bookmark word, a leading '~' dropped.
    const std::wstring bookmarkWord = m_vocabulary.wordOf(L"bookmark");
    // Lines are stored from index 0, so bookmark lines are recorded as i + 1; a line such as
    // "<bookmark word> start x y" records two declared variables, the words after the name.
    for (std::size_t i = 0; i < script.lines.size(); ++i) {
        Tokens words = NHelper::splitWords(script.lines[i]);
        if (words.size() < 2)
            continue;
        if (startsWith(words[0], L"~"))
            words[0].erase(0, 1);
        // An empty bookmark word matches nothing, and emplace never overwrites a name that is
        // already recorded.
        if (!bookmarkWord.empty() && words[0] == bookmarkWord)
            script.bookmarks.emplace(
                words[1],
                sScript::sBookmark{static_cast<int>(i + 1), words.size() - 2}); // the first one is found
    }
    return script;
}

void NovelLint::run(const std::wstring& mainScript) {
    // The main script is queued first so it is checked first; when the scan below finds it again,
    // m_checked skips the second entry.
    m_queue.push_back(mainScript);
    // Every script under Scripts/ is checked too, reached or not.
    const std::string dir = toNarrow(m_dirs.scripts.dir);
    // A std::function lets the lambda call itself for each subfolder.
    std::function<void(const std::string&)> collect = [&](const std::string& folder) {
        char** names = PHYSFS_enumerateFiles(folder.c_str());
        if (!names)
            return;
        // The names are copied before PHYSFS_freeList releases them, and sorted so the queue order
        // does not depend on PhysFS. Order matters because an image recorded by a CreatesImage
        // argument only satisfies lines checked after it.
        std::vector<std::string> sorted;
        for (char** name = names; *name; ++name)
            sorted.emplace_back(*name);
        PHYSFS_freeList(names);
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& name : sorted) {
            const std::string path = folder + "/" + name;
            PHYSFS_Stat stat{};
            if (PHYSFS_stat(path.c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY)
                collect(path);
            else if (endsWith(toWide(name), L".txt"))
                m_queue.push_back(toWide(path.substr(dir.size())));
        }
    };
    // The scripts folder name is taken to end in a separator: dropping it gives the folder to
    // enumerate, and path.substr(dir.size()) then strips that folder and its slash, so with
    // "Scripts/" the file "Scripts/ch1/a.txt" is queued as "ch1/a.txt".
    collect(dir.substr(0, dir.size() - 1));

    // Config.xml is checked before the queue is drained, so the message-box script it names is
    // queued by needScript and checked in the same loop.
    checkSettings();
    while (!m_queue.empty()) {
        const std::wstring name = m_queue.front();
        // The queue is taken from the front, first in first out; insert(...).second is true only
        // the first time, so a script queued by many lines is checked once.
        m_queue.erase(m_queue.begin());
        if (m_checked.insert(name).second)
            checkScript(name);
    }
    // Reads are matched against sets only after every script, so a variable set in a script
    // checked later still counts as set.
    checkComparedVariables();
    for (const sRead& read : m_reads)
        if (!m_setVariables.count(read.name))
            report({read.script, read.line}, Severity::Warning,
                   L"variable " + quoted(read.name) + L" is read here but no line sets it");
}

std::vector<sFinding> NovelLint::findings() const {
    // stable_sort keeps the report order among findings on one line; unique then merges equal
    // findings only when they end up next to each other, and severity is not compared.
    std::vector<sFinding> sorted = m_findings;
    std::stable_sort(sorted.begin(), sorted.end(), [](const sFinding& a, const sFinding& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const sFinding& a, const sFinding& b) {
                                 return a.file == b.file && a.line == b.line && a.message == b.message;
                             }),
                 sorted.end());
    return sorted;
}

void NovelLint::checkScript(const std::wstring& name) {
    const sScript& script = load(name);
    // A reached script that cannot be read is never queued by needScript, so a finding here
    // concerns the main script or a file found by the folder scan.
    if (!script.readable) {
        // The main script is missing or not UTF-8: said at line 1 of its own name.
        report({name, 1}, Severity::Error,
               L"script " + quoted(name) + L" cannot be read (missing or not UTF-8)");
        return;
    }
    // The passage state starts false in each script and is carried from line to line through
    // checkLine.
    bool inPassage = false;
    for (std::size_t i = 0; i < script.lines.size(); ++i)
        checkLine(name, static_cast<int>(i + 1), script.lines[i], inPassage);
}

// The message-box script and the wait icon are named by Config.xml, read from the novel's folder.
void NovelLint::checkSettings() {
    pugi::xml_document doc;
    std::ifstream in("Config.xml", std::ios::binary);
    // The whole file is kept as text so a node's line can be found by counting line feeds before
    // its offset.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stream tests false when the file could not be opened; a parse failure also ends the
    // check without findings.
    if (!in || !doc.load_string(text.c_str()))
        return; // the engine says so itself, and runs on its defaults
    const pugi::xml_node root = doc.document_element();
    auto lineOf = [&](const pugi::xml_node& node) {
        const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(node.offset_debug(), 0));
        return 1 +
               static_cast<int>(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
    };
    // A missing element yields an empty node whose attribute value is an empty string, so an
    // absent setting is skipped below.
    const pugi::xml_node settings = root.child("Settings");
    const std::wstring msgbox = toWide(settings.attribute("MsgboxScript").value());
    if (!msgbox.empty())
        needScript({L"", lineOf(settings), L"Config.xml"}, msgbox, L"");
    const pugi::xml_node game = root.child("GameSettings");
    const std::wstring icon = toWide(game.attribute("sysWaitInputIcon").value());
    if (!icon.empty())
        needFile({L"", lineOf(game), L"Config.xml"}, m_dirs.images.dir, icon, L"wait icon");
}

// ---------------------------------------------------------------------------------------------
// Lines

void NovelLint::checkLine(const std::wstring& script, int line, const std::wstring& raw, bool& inPassage) {
    // Blank lines are dropped before anything else, including the indentation check.
    Tokens words = NHelper::splitWords(raw);
    if (words.empty())
        return;
    std::wstring text = raw;
    // Only one trailing carriage return is removed, so the lines of a file saved with CR LF line
    // ends read like the others.
    if (!text.empty() && text.back() == L'\r')
        text.pop_back();
    const sPlace at{script, line};
    checkIndentation(at, text, words);
    // False here and true in checkStoredLine, which reads lines that run later in trigger mode.
    const sLineForm form = ReadLineForm(text, words, inPassage, false);
    // The flag is cleared before the switch, so the line that leaves a passage is checked as
    // whatever it is itself.
    if (form.leavesPassage)
        inPassage = false;
    switch (form.kind) {
    case sLineForm::Empty:
    case sLineForm::Comment:
        return;
    case sLineForm::Text:
        checkWords(at, form.tokens);
        // writtenAsText is true when the first word opens with a quote or -" and false for a line
        // continuing a passage.
        checkPassageLine(at, text, words,
                         !words.empty() &&
                             (startsWith(words.front(), L"\"") || startsWith(words.front(), L"-\"")));
        return;
    case sLineForm::Command:
        break;
    }
    // The words before quotes are joined: a reference must open and close within one word.
    Tokens written = NHelper::splitWords(form.line);
    // A leading '~' is dropped as load drops it, so the first word compares with the vocabulary.
    if (!written.empty() && startsWith(written.front(), L"~"))
        written.front().erase(0, 1);
    checkWords(at, written);

    const Tokens& tokens = form.tokens;
    // Only a bookmark line with declared variables has its names checked; a bare bookmark adds
    // nothing.
    if (tokens.front() == m_vocabulary.wordOf(L"bookmark")) {
        if (tokens.size() > 2)
            checkBookmarkNames(at, written);
        return; // found by scanning, never run
    }
    if (tokens.size() == 1 && tokens.front() == L"script_fin")
        return;
    checkCommand(at, tokens);
    // The first line of a passage is a command line: its closing quote is checked here.
    if (const CmdRow* row = FindCommand(m_vocabulary, tokens); row && row->result == CmdResult::OpensPassage)
        checkPassageLine(at, text, words, true);
    // A text line (new or continued) opens a passage: the following lines are text until a '~'.
    if (const CmdRow* row = FindCommand(m_vocabulary, tokens))
        if (row->result == CmdResult::OpensPassage)
            inPassage = true;
}

// The tokens from index from on are joined with single spaces and read again as one line; with
// tokens a b c d and from 2 the stored line is "c d". An empty tail is skipped.
void NovelLint::checkStoredLine(const sPlace& at, const Tokens& tokens, std::size_t from) {
    if (from >= tokens.size())
        return;
    std::wstring line;
    for (std::size_t i = from; i < tokens.size(); ++i)
        line += (i == from ? L"" : L" ") + tokens[i];
    const sLineForm form = ReadLineForm(line, NHelper::splitWords(line), false, true);
    // Only a stored line that reads as a command is checked; text or a comment stored this way is
    // ignored.
    if (form.kind == sLineForm::Command)
        checkCommand(at, form.tokens);
}

void NovelLint::checkCommand(const sPlace& at, const Tokens& tokens) {
    const CmdRow* row = FindCommand(m_vocabulary, tokens);
    // Text to the end of the line (a text line, a button caption) opens with a double quote.
    std::size_t textFrom = tokens.size();
    if (row)
        for (const CmdArg& arg : row->args)
            if (arg.kind == ArgKind::Text)
                textFrom = arg.at;
    // An opened quote that never closes swallows the rest of the line into one token.
    for (std::size_t i = 0; i < textFrom; ++i) {
        const std::wstring& token = tokens[i];
        // A lone quote character is skipped by the size test; a token such as 'abc, opened but not
        // closed, is warned about.
        if (token.size() > 1 && isQuote(token.front()) && !isQuote(token.back()))
            report(at, Severity::Warning,
                   L"quote is not closed: " + token +
                       L" (a quoted value runs to the first word that ends with a quote: close it there, or "
                       L"drop "
                       L"the opening quote)");
    }

    // With no row matched, a non-prefix command whose word equals the first token means a wrong
    // token count rather than an unknown command.
    if (!row) {
        const std::wstring& word = tokens.front();
        for (const CmdRow& known : CommandTable()) {
            const NovelCommand& command = m_vocabulary.command(known.word);
            if (!command.prefix && !command.word.empty() && command.word == word) {
                report(at, Severity::Error,
                       quoted(word) + L" takes " + countRule(command) + L", this line has " +
                           std::to_wstring(tokens.size()));
                return;
            }
        }
        std::wstring message = L"unknown command " + quoted(word);
        // A non-empty and different result means the first word is a name that Commands.xml
        // replaces with another word.
        const std::wstring renamed = m_vocabulary.wordOf(word);
        if (!renamed.empty() && renamed != word)
            message += L" (Commands.xml names it " + quoted(renamed) + L")";
        report(at, Severity::Error, message);
        return;
    }
    checkArguments(at, *row, tokens);
}

// ---------------------------------------------------------------------------------------------
// Arguments

void NovelLint::checkArguments(const sPlace& at, const CmdRow& row, const Tokens& t) {
    const SysVars& dirs = m_dirs;
    const std::wstring noCamera = m_vocabulary.getString(L"CmdOptions_noCamera");
    const std::wstring none = m_vocabulary.getString(L"CmdOptions_none");
    const std::size_t n = t.size();
    auto image = [&](std::size_t i) {
        if (i < n && t[i] != none)
            needFile(at, dirs.images.dir, t[i], L"image");
    };
    auto file = [&](std::size_t i, const std::wstring& dir, const wchar_t* what) {
        if (i < n)
            needFile(at, dir, t[i], what);
    };
    // Arguments are handled in row order, so a CreatesImage argument only records its image when
    // every Numbers argument before it was sound.
    bool numbersSound = true; // every number so far is a whole number that fits
    auto numbers = [&](std::size_t first, std::size_t count) {
        const bool sound = needNumbers(at, t, first, count, true);
        numbersSound = numbersSound && sound;
        return sound;
    };

    for (const CmdArg& arg : row.args) {
        const std::size_t i = arg.at;
        switch (arg.kind) {
        case ArgKind::None:
            // None ends the arguments of the row; later entries are not looked at.
            return;
        case ArgKind::Text:
            break;
        case ArgKind::Image:
            for (std::size_t k = 0; k < arg.count; ++k)
                image(i + k);
            break;
        case ArgKind::Font:
            file(i, dirs.fonts.dir, L"font");
            break;
        case ArgKind::Numbers:
            // A count of 0 takes every remaining token: with 6 tokens and i = 2 that is 4 numbers,
            // and with i past the end it is none.
            numbers(i, arg.count == 0 ? (n > i ? n - i : 0) : arg.count);
            break;
        case ArgKind::Music:
            file(i, dirs.bgm.dir, L"music");
            break;
        case ArgKind::Sound:
            file(i, dirs.sfx.dir, L"sound");
            break;
        case ArgKind::Voice:
            file(i, dirs.voices.dir, L"voice");
            break;
        case ArgKind::RepeatWord: {
            // Music and sound effects take one optional word after the file: the repeat word, nothing else.
            const std::wstring repeat = m_vocabulary.getString(L"CmdOptions_repeat");
            if (i < n && t[i] != repeat)
                report(at, Severity::Error,
                       quoted(t[i]) + L" is not the repeat word " + quoted(repeat) + L"; nothing plays");
            break;
        }
        case ArgKind::CreatesImage:
            // The created image is recorded as a .png path in the images folder, so needFile
            // accepts it on lines checked afterwards.
            if (i < n && numbersSound)
                m_createdImages.insert(slashes(dirs.images.dir + t[i] + L".png"));
            break;
        case ArgKind::StoredLine:
            checkStoredLine(at, t, i);
            break;
        case ArgKind::TriggerKey:
            // The unknown-key message lists every keyboard name and then every mouse key name.
            if (i < n && !dirs.keyNames.count(t[i]) && !dirs.mouseKeyNames.count(t[i])) {
                std::wstring names;
                for (const auto* table : {&dirs.keyNames, &dirs.mouseKeyNames})
                    for (const auto& entry : *table)
                        names += (names.empty() ? L"" : L", ") + entry.first;
                report(at, Severity::Error, L"unknown trigger key " + quoted(t[i]) + L" (" + names + L")");
            }
            break;
        case ArgKind::WaitValue:
            // Only a last token that already reads as a number is checked, so the 32-bit range
            // test is all that can fail here.
            if (n == i + 1 && t[i] != m_vocabulary.getString(L"CmdOptions_buttonSelect") &&
                t[i] != m_vocabulary.getString(L"CmdOptions_msgboxSelect") && NHelper::isNumber(t[i], true))
                numbers(i, 1);
            break;
        case ArgKind::Background:
            // The image is t[1] when the line has 2 tokens, or 3 with the no-camera word last;
            // otherwise it is t[2].
            image(n == 2 || (n == 3 && t[2] == noCamera) ? 1 : 2);
            break;
        case ArgKind::ButtonLine:
            checkButton(at, t);
            break;
        case ArgKind::TimerLine:
            // The timer value at t[2] must be an unsigned whole number; its stored line starts at
            // index 3, or 4 when t[3] is the repeat word.
            if (needNumbers(at, t, 2, 1, false))
                checkStoredLine(at, t, n > 3 && t[3] == m_vocabulary.getString(L"CmdOptions_repeat") ? 4 : 3);
            break;
        case ArgKind::ScriptCall:
            // t[1] names the script, t[2] the bookmark and the rest are values: 6 tokens hand 3
            // values to the bookmark's variables.
            needScript(at, slashes(t[1]), n >= 3 ? t[2] : L"", n > 3 ? n - 3 : 0);
            break;
        case ArgKind::JumpTarget:
            // A target without ".txt" is read as a bookmark in the script that holds the line.
            if (t[1].find(L".txt") == std::wstring::npos)
                needBookmark(at, at.script, t[1]);
            else
                needScript(at, t[1], n == 3 ? t[2] : L"");
            break;
        case ArgKind::Condition:
            checkCondition(at, t);
            break;
        case ArgKind::Assignment:
            checkAssignment(at, t);
            break;
        }
    }
}

// The images run from t[2] to the first numeric token, which starts x, y and layer; in the tokens
// button name a b 10 20 1, x is 4, the images are a and b, and the action would start at 7. Only
// the first three images, t[2] to t[4], are looked up.
void NovelLint::checkButton(const sPlace& at, const Tokens& t) {
    const std::wstring noCamera = m_vocabulary.getString(L"CmdOptions_noCamera");
    const std::wstring none = m_vocabulary.getString(L"CmdOptions_none");
    const std::size_t n = t.size();
    std::size_t x = 2;
    while (x < n && !NHelper::isNumber(t[x], true))
        ++x;
    if (x >= n || x + 2 >= n) {
        report(at, Severity::Error, L"button " + quoted(t[1]) + L" has no x, y and layer");
        return;
    }
    if (x > 5)
        report(at, Severity::Error, L"button " + quoted(t[1]) + L" names more than three images");
    for (std::size_t i = 2; i < x && i <= 4; ++i)
        if (t[i] != none)
            needFile(at, m_dirs.images.dir, t[i], L"image");
    needNumbers(at, t, x, 3, true);
    std::size_t action = x + 3;
    // An optional no-camera word may sit between the layer and the action.
    if (action < n && t[action] == noCamera)
        ++action;
    // Any word but the built-in kinds stores the rest of the line, run when the button is clicked.
    static const std::set<std::wstring> kinds = {L"saveslot", L"loadslot", L"savedelete", L"screen",
                                                 L"msgvar"};
    if (action < n && t[action] != none && !kinds.count(t[action]))
        checkStoredLine(at, t, action);
}

// The operands are t[1] and t[3] around the condition t[2]; targets are script and bookmark pairs
// at 4 and 7, with "here" meaning a bookmark in this script.
void NovelLint::checkCondition(const sPlace& at, const Tokens& t) {
    const std::size_t n = t.size();
    // A quoted operand is text, not a variable (checkConditionOperands says what that does).
    if (!isQuote(t[1].front()))
        readsVariable(at, t[1]);
    if (!NHelper::isNumber(t[3], true) && !isQuote(t[3].front()))
        readsVariable(at, t[3]);
    checkConditionOperands(at, t);
    static const std::set<std::wstring> conditions = {L"==", L"!=", L">=", L">", L"<=", L"<"};
    if (!conditions.count(t[2]))
        report(at, Severity::Error, L"unknown condition " + quoted(t[2]) + L" (== != >= > <= <)");
    for (std::size_t target : {std::size_t{4}, std::size_t{7}}) {
        // A target whose bookmark token is missing is skipped; the count warning below covers the
        // line.
        if (target + 1 >= n)
            continue;
        if (t[target] == L"here")
            needBookmark(at, at.script, t[target + 1]);
        else
            needScript(at, t[target], t[target + 1]);
    }
    if (n != 6 && n != 9)
        report(at, Severity::Warning, L"'if' reads 6 or 9 tokens, this line has " + std::to_wstring(n));
}

// Reads t[1] operator t[3]; an unknown operator returns before the variable is marked as set.
void NovelLint::checkAssignment(const sPlace& at, const Tokens& t) {
    const std::wstring& op = t[2];
    static const std::set<std::wstring> operators = {L"=", L"+=", L"-=", L"*=", L"/="};
    if (!operators.count(op)) {
        report(at, Severity::Error, L"unknown operator " + quoted(op) + L" (= += -= *= /=)");
        return;
    }
    checkAssignmentWords(at, t);
    if (op != L"=")
        readsVariable(at, t[1]);
    // A quoted value counts as text only with '='; with any other operator a non-number is
    // recorded as a read of a variable of that name.
    if (!(op == L"=" && startsWith(t[3], L"'")) && !NHelper::isNumber(t[3], true))
        readsVariable(at, t[3]);
    else if (NHelper::isNumber(t[3], true))
        needNumbers(at, t, 3, 1, true);
    // The variable counts as set whatever its value, so a read of it anywhere is accepted.
    m_setVariables.insert(t[1]);
}

// References are expanded word by word: each {{ must close within its word, and the name it
// reads must be set somewhere.
void NovelLint::checkWords(const sPlace& at, const Tokens& words) {
    // In "a{{x}}b{{y}}" x and then y are read; "{{x" or "}}{{" are unbalanced. An empty name or
    // one starting with '_' records no read.
    for (const std::wstring& word : words) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t open = word.find(L"{{", from);
            const std::size_t close = word.find(L"}}", from);
            if (open == std::wstring::npos && close == std::wstring::npos)
                break;
            if (open == std::wstring::npos || close == std::wstring::npos || close < open) {
                report(at, Severity::Warning, L"unbalanced {{ }} in " + quoted(word));
                break;
            }
            const std::wstring name = word.substr(open + 2, close - open - 2);
            if (!name.empty() && name.front() != L'_')
                readsVariable(at, name);
            from = close + 2;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

void NovelLint::needFile(const sPlace& at, const std::wstring& dir, const std::wstring& name,
                         const wchar_t* what) {
    // A name built from a reference is known only while playing, so it is not looked up.
    if (name.find(L"{{") != std::wstring::npos)
        return; // known only while playing
    const std::wstring path = slashes(dir + name);
    // Images created by an earlier line count before PhysFS is asked.
    if (m_createdImages.count(path) || PHYSFS_exists(toNarrow(path).c_str()))
        return;
    report(at, Severity::Error,
           std::wstring(what) + L" " + quoted(path) + L" not found (neither loose nor in an archive)");
}

void NovelLint::needScript(const sPlace& at, const std::wstring& name, const std::wstring& bookmark,
                           std::size_t values) {
    if (name.find(L"{{") != std::wstring::npos)
        return;
    // A script that cannot be read is reported at the calling line and is not queued.
    if (!load(name).readable) {
        report(at, Severity::Error, L"script " + quoted(slashes(m_dirs.scripts.dir + name)) + L" not found");
        return;
    }
    // The script is queued even when already checked; run skips repeats through m_checked.
    m_queue.push_back(name);
    if (bookmark.empty())
        return;
    needBookmark(at, name, bookmark);
    // Values for fewer variables than the bookmark declares are refused: the variables stay empty.
    const auto found = load(name).bookmarks.find(bookmark);
    // Fewer values than declared variables is an error; no values, or more values than variables,
    // pass. A bookmark declaring 3 variables and given 2 values is reported.
    if (values > 0 && found != load(name).bookmarks.end() && values < found->second.variables)
        report(at, Severity::Error,
               L"bookmark " + quoted(bookmark) + L" declares " + std::to_wstring(found->second.variables) +
                   L" variables, this line gives " + std::to_wstring(values) + L" values");
}

void NovelLint::needBookmark(const sPlace& at, const std::wstring& script, const std::wstring& bookmark) {
    if (bookmark.find(L"{{") != std::wstring::npos)
        return;
    const sScript& target = load(script);
    // A script that cannot be read yields no bookmark finding here.
    if (target.readable && !target.bookmarks.count(bookmark))
        report(at, Severity::Error,
               L"bookmark " + quoted(bookmark) + L" does not exist in " + quoted(script));
}

bool NovelLint::needNumbers(const sPlace& at, const Tokens& tokens, std::size_t first, std::size_t count,
                            bool allowSign) {
    bool all = true;
    // Missing tokens past the end are not reported, and any token holding a reference is skipped.
    for (std::size_t i = first; i < first + count && i < tokens.size(); ++i) {
        const std::wstring& token = tokens[i];
        if (token.find(L"{{") != std::wstring::npos)
            continue;
        int value = 0;
        if (!NHelper::isNumber(token, allowSign)) {
            report(at, Severity::Error, quoted(token) + L" is not a whole number; the line does nothing");
            all = false;
        } else if (!token.empty() && !NHelper::toInt32(token, value)) {
            report(at, Severity::Error, L"number " + quoted(token) + L" does not fit in 32 bits");
            all = false;
        }
    }
    return all;
}

void NovelLint::readsVariable(const sPlace& at, const std::wstring& name) {
    // Empty names and variables the engine sets itself are not recorded.
    if (!name.empty() && !setByEngine(name))
        m_reads.push_back({at.script, at.line, name});
}

void NovelLint::report(const sPlace& at, Severity severity, std::wstring message) {
    // A place without a file is reported under the scripts folder path of its script; Config.xml
    // places keep their own file name.
    m_findings.push_back({at.file.empty() ? slashes(m_dirs.scripts.dir + at.script) : at.file, at.line,
                          severity, std::move(message)});
}

} // namespace crv::lint
