#include "script/LineForm.hpp"

#include "script/CmdDispatch.hpp"

#include <string_view>

namespace crv {

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The "//" rule outside text passages: true when the line is a comment line as a whole;
// otherwise a "//" from position 2 on cuts the line (and a leading '~' goes with it).
bool cutComment(std::wstring& line, Tokens& tokens) {
    const std::size_t mark = line.find(L"//");
    if (mark != std::wstring::npos && mark >= 2) {
        line.erase(mark);
        if (!line.empty() && line.front() == L'~')
            line.erase(0, 1);
        tokens = NHelper::splitWords(line);
    }
    return line.size() >= 2 && (startsWith(line, L"//") || startsWith(line, L"~//"));
}

// A line of text as written: a double quote (new text) or -" (continued text), and in trigger mode
// the same behind the tilde, which stays on stored lines.
bool writtenAsText(const Tokens& words, bool trigger) {
    if (words.empty())
        return false;
    std::wstring_view first = words.front();
    if (trigger && !first.empty() && first.front() == L'~')
        first.remove_prefix(1);
    return first.starts_with(L"\"") || first.starts_with(L"-\"");
}

} // namespace

sLineForm ReadLineForm(std::wstring line, Tokens words, bool inPassage, bool trigger) {
    sLineForm form;
    if (words.empty())
        return form;
    if (!trigger) {
        if (!line.empty() && line.front() == L'~') {
            form.leavesPassage = true;
            inPassage = false;
            if (!words.front().empty())
                words.front().erase(0, 1);
            if (words.front().empty()) // a lone tilde in front of the command
                words.erase(words.begin());
        }
        if (inPassage) {
            // Inside a text passage every line is text.
            const std::wstring first = words.empty() ? std::wstring() : words.front();
            form.tokens = std::move(words);
            if (startsWith(first, L"\"")) {
                form.kind = sLineForm::Text;
                form.newText = true;
                form.line = std::move(line);
            } else if (startsWith(first, L"-\"")) {
                form.kind = sLineForm::Text;
                form.line = std::move(line);
            } else if (line.size() >= 2) {
                form.kind = sLineForm::Text;
                form.line = L"-\"" + line;
            }
            return form;
        }
    }
    if (!inPassage && cutComment(line, words)) {
        form.kind = sLineForm::Comment;
        form.line = std::move(line);
        return form;
    }
    // A text line is told by its words as written: a reference at its start ("{{hero}}: ...) would
    // otherwise be replaced by its value, quote and all, and the line read as an unknown command.
    // Its text is expanded when it is shown.
    form.tokens = JoinQuotedTokens(words, !writtenAsText(words, trigger));
    form.line = std::move(line);
    if (!form.tokens.empty() && !form.tokens.front().empty() && form.tokens.front().front() == L'.') {
        form.sync = true;
        form.tokens.front().erase(0, 1);
        if (form.tokens.front().empty())
            form.tokens.erase(form.tokens.begin());
    }
    form.kind = form.tokens.empty() ? sLineForm::Empty : sLineForm::Command;
    return form;
}

} // namespace crv
