// The mistakes writers make most, each said at its line with how to fix it: a command swallowed by a
// text passage (the ~ forgotten), a text line's closing quote, indentation, a bookmark's value names
// without their underscore, `if` on text, `var` with words it drops.

#include "lint/NovelLint.hpp"

#include "script/CmdDispatch.hpp"
#include "script/NovelCommands.hpp"

#include <algorithm>

namespace crv::lint {

namespace {

// Wraps the text in single quotes for a message, with no escaping, so a value that holds quotes
// keeps them: quotedWord(L"a'b") gives 'a'b'.
std::wstring quotedWord(const std::wstring& text) {
    return L"'" + text + L"'";
}

// Only the first character is checked, so an empty token is not quoted and a token such as 'abc
// with no closing quote still counts as quoted.
bool isQuoted(const std::wstring& token) {
    return !token.empty() && (token.front() == L'\'' || token.front() == L'"');
}

} // namespace

// Runs only when the raw line starts with a space or a tab and has at least one word; otherwise it
// returns at once. For example, raw "  ~bg day" has first word "~bg" and gets the ~ warning, while
// "  -\"Hi" gets the text-line warning.
void NovelLint::checkIndentation(const sPlace& at, const std::wstring& raw, const Tokens& words) {
    if (raw.empty() || (raw.front() != L' ' && raw.front() != L'\t') || words.empty())
        return;
    const std::wstring& first = words.front();
    if (first.front() == L'~')
        report(at, Severity::Warning,
               L"this ~ is indented, so it does not end the text passage (the line is shown as text): start "
               L"the line with the ~");
    else if (first.front() == L'"' || first.rfind(L"-\"", 0) == 0)
        report(at, Severity::Warning,
               L"an indented text line: the spaces before the quote are not part of the line's form; start "
               L"the line with its quote");
}

// Does two separate checks. The command check runs only when writtenAsText is false and the first
// word lacks a ~. The closing-quote check runs for every line.
void NovelLint::checkPassageLine(const sPlace& at, const std::wstring& text, const Tokens& words,
                                 bool writtenAsText) {
    // A command inside a text passage is shown as text: the ~ before it was forgotten.
    if (!writtenAsText && !words.empty() && words.front().front() != L'~') {
        // The words are joined by JoinQuotedTokens before the lookup, so FindCommand is given the
        // tokens in the form it takes them.
        Tokens tokens = JoinQuotedTokens(words, true);
        // A leading dot is dropped before the lookup, so ".bg" is looked up as "bg". A lone "." is
        // left as it is because the size must exceed one.
        if (!tokens.empty() && tokens.front().size() > 1 && tokens.front().front() == L'.')
            tokens.front().erase(0, 1);
        if (FindCommand(m_vocabulary, tokens))
            report(at, Severity::Warning,
                   L"this line is shown as text, not run: after a text line every line is text until one "
                   L"that starts with ~. Write ~" +
                       words.front() + L" if it is a command");
    }
    // "Hello" shows its closing quote: a text line has only its opening one.
    std::wstring line = text;
    // Trailing spaces and tabs are trimmed first, so "\"Hello\"  " still ends with its quote and
    // is caught.
    while (!line.empty() && (line.back() == L' ' || line.back() == L'\t'))
        line.pop_back();
    const auto quotes = std::count(line.begin(), line.end(), L'"');
    const bool opens = line.rfind(L"\"", 0) == 0 || line.rfind(L"-\"", 0) == 0;
    // Only a line with exactly two quotes, the first one opening it, is reported. "\"Hello\"" has
    // 2 quotes, a size of 7 and a closing quote, so it warns. "\"\"" is skipped by the size test.
    // "\"He said \"hi\"\"" has 4 quotes and passes silently.
    if (opens && quotes == 2 && line.size() > 2 && line.back() == L'"')
        report(at, Severity::Warning,
               L"the closing \" is shown as part of the text: a text line runs to the end of its line and "
               L"needs only its opening quote");
}

// Index 1 is the bookmark's name and each word from index 2 on is a value name. Each value name
// without a leading _ gets its own warning. With fewer than three words the loop does not run.
void NovelLint::checkBookmarkNames(const sPlace& at, const Tokens& words) {
    for (std::size_t i = 2; i < words.size(); ++i)
        if (words[i].front() != L'_')
            report(at, Severity::Warning,
                   L"bookmark " + quotedWord(words[1]) + L" names its value " + quotedWord(words[i]) +
                       L" without the leading underscore, so {{" + words[i] +
                       L"}} does not read it: write _" + words[i] + L" and {{_" + words[i] + L"}}");
}

// Checks the operands at indexes 1 and 3, as in "if route == 1". A quoted operand is an error at
// once. An operand that is not a number is kept in m_compared, because whether that variable holds
// text is known only after every var line has been read.
void NovelLint::checkConditionOperands(const sPlace& at, const Tokens& t) {
    for (const std::size_t i : {std::size_t{1}, std::size_t{3}}) {
        if (i >= t.size())
            continue;
        if (isQuoted(t[i]))
            report(
                at, Severity::Error,
                L"'if' compares whole numbers, and " + t[i] +
                    L" is text: the condition is false (true for !=). Keep a number instead (var route = 1, "
                    L"if route == 1 ...)");
        else if (!NHelper::isNumber(t[i], true))
            m_compared.push_back({at, t[i]});
    }
}

// Warns when there are more than four tokens, yet still records t[3]. With fewer than four tokens
// nothing is recorded.
void NovelLint::checkAssignmentWords(const sPlace& at, const Tokens& t) {
    if (t.size() > 4)
        report(at, Severity::Warning,
               L"'var' reads 'var NAME OP VALUE'; the words after " + quotedWord(t[3]) +
                   L" are ignored. To add, write var " + t[1] +
                   L" += 1 (also -=, *=, /=); a text with spaces "
                   L"goes in quotes: var " +
                   t[1] + L" = 'two words'");
    if (t.size() < 4)
        return;
    // What the variable holds: text in quotes, or a number (a variable's value counts as a number).
    const std::wstring& value = t[3];
    // A value counts as text only for plain =, with quotes and content that is not a number. So
    // var n = '3' and var n += 'x' both land in m_numberValues, while var n = 'Aoi' lands in
    // m_textValues. A later assignment replaces the earlier value for the same name in its map.
    const bool text = t[2] == L"=" && isQuoted(value) && value.size() >= 2 &&
                      !NHelper::isNumber(value.substr(1, value.size() - 2), true);
    (text ? m_textValues : m_numberValues)[t[1]] = value;
}

// Must run after all assignments are recorded. It warns only for a name found in m_textValues and
// never in m_numberValues, and quotes the last text stored. A compared name that is never assigned
// is not reported.
void NovelLint::checkComparedVariables() {
    for (const sCompared& c : m_compared) {
        const auto text = m_textValues.find(c.name);
        if (text != m_textValues.end() && !m_numberValues.count(c.name))
            report(c.at, Severity::Warning,
                   L"'if' compares whole numbers, and variable " + quotedWord(c.name) +
                       L" only ever holds text (" + text->second +
                       L"): the condition is false (true for !=). Store a number in it instead");
    }
}

} // namespace crv::lint
