/*
 * Keeps the named values a script reads and writes. ExpandVariables rewrites {{name}} references
 * in a token, and getVariableValue and operandValue turn a variable or literal into a 32-bit int.
 * The var and if handlers use these to assign, compute and branch. Variables live in the SysVars
 * map. A name starting with '*' is also global: each var assignment to one rewrites global0.xml in
 * the save directory, and LoadGlobalVariables reads that file back into the map. The if handler
 * jumps through the current parser, and VariableCommands hands both handlers to the command table
 * as rows.
 */
#include "script/Variables.hpp"

#include "base/AtomicFile.hpp"
#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "script/Parser.hpp"

#include <pugixml.hpp>

#include <climits>
#include <filesystem>

namespace crv {

namespace {

// A global name is a '*' followed by at least one character, so a lone '*' is an ordinary variable
// and is never saved.
bool isGlobalName(const std::wstring& name) {
    return name.size() >= 2 && name.front() == L'*';
}

// The value of a right-hand token: a literal number or the numeric value of a named variable.
bool operandValue(const std::vector<std::wstring>& tokens, const std::wstring& token, int& out,
                  const wchar_t* routine) {
    // isNumber accepts digit strings of any length, so toInt32 decides whether the literal fits;
    // when it refuses, the failure is logged as beyond 32 bits and the caller gives up instead of
    // using a wrapped value.
    if (NHelper::isNumber(token, true)) {
        if (NHelper::toInt32(token, out))
            return true;
        OutputDebugStringN(L"[%s] ERROR: number:'%s' IS BEYOND 32 BITS \n", routine, token.c_str());
        return false;
    }
    // Any other token is taken as a variable name, and its stored text must itself convert to an
    // int.
    return getVariableValue(tokens, token, out);
}

// The longest expansion chain we follow in one token; a self-referencing script variable
// would otherwise grow the token forever.
constexpr int kMaxReferences = 256;
} // namespace

// ---------------------------------------------------------------------------------------------
// global0.xml

void LoadGlobalVariables() {
    // Without the system variables there is no map to load into, so nothing is read.
    auto* vars = Services::SysVars();
    if (!vars)
        return;
    const std::string path = toNarrow(vars->saveDir + L"global0.xml");
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(path.c_str());
    // A missing file is passed over silently; any other parse failure is logged, and the map stays
    // as it was because nothing has been read yet.
    if (!result) {
        if (result.status != pugi::status_file_not_found)
            OutputDebugStringN(L"WARNING. (LoadGlobalVariables) global0.xml could not be read: %s \n",
                               toWide(result.description()).c_str());
        return;
    }
    // Each child of GlobalVars gives a var_name and var_val pair, and overwrites a variable of the
    // same name already in the map; a missing attribute reads as an empty string.
    for (const pugi::xml_node node : doc.child("GlobalVars").children())
        vars->variables[toWide(node.attribute("var_name").as_string())] =
            toWide(node.attribute("var_val").as_string());
}

bool SaveGlobalVariables() {
    const auto* vars = Services::SysVars();
    if (!vars)
        return false;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("GlobalVars");
    // Only '*' names are written, so the file holds the globals alone, whatever else the map
    // contains.
    for (const auto& [name, value] : vars->variables) {
        if (!isGlobalName(name))
            continue;
        pugi::xml_node entry = root.append_child("var");
        entry.append_attribute("var_name") = toNarrow(name).c_str();
        entry.append_attribute("var_val") = toNarrow(value).c_str();
    }
    std::error_code error;
    const std::filesystem::path dir(toNarrow(vars->saveDir));
    // A failure to create the directory is swallowed into error; it surfaces as a failed write
    // below.
    std::filesystem::create_directories(dir, error);
    const std::filesystem::path target = dir / "global0.xml";
    // A crash while writing must not cost the player the globals already saved.
    std::string reason;
    // WriteFileAtomically gives the lambda a temporary path to fill; save_file's result tells it
    // whether the tab-indented document was written.
    const auto fill = [&](const std::filesystem::path& temporary) {
        return doc.save_file(temporary.c_str(), "\t");
    };
    // The reason reported by the atomic write is logged, and the function returns false;
    // ExecuteVar does not look at the result.
    if (!WriteFileAtomically(target, fill, reason)) {
        OutputDebugStringN(L"ERROR. (SaveGlobalVariables) cannot write:%s err:%s \n",
                           toWide(target.string()).c_str(), toWide(reason).c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// References and values

std::wstring ExpandVariables(const std::wstring& token) {
    if (token.empty())
        return token;
    const auto* vars = Services::SysVars();
    // Script variables need the current parser, so with no parser stack or an empty one, '_' names
    // are never looked up.
    Parser* parser = (Services::pNParser && !Services::pNParser->m_parserDeque.empty())
                         ? Services::pNParser->getCurParser().get()
                         : nullptr;
    std::wstring work = token;
    std::size_t open = work.find(L"{{");
    std::size_t close = work.find(L"}}");
    // Counts handled references, so that a substituted value that itself contains {{...}} cannot
    // keep the loop going past kMaxReferences.
    int references = 0;
    while (open != std::wstring::npos && close != std::wstring::npos) {
        // A '}}' that comes before the '{{' or overlaps it is no reference, and the search simply
        // moves on from both positions.
        if (close >= open + 2) {
            if (++references > kMaxReferences) {
                OutputDebugStringN(L"WARNING. (ExpandVariables) too many references in token:'%s' \n",
                                   token.c_str());
                break;
            }
            // For 'a{{_x}}b', open is 1 and close is 5, so name is the 2 characters from 3, '_x'.
            const std::wstring name = work.substr(open + 2, close - open - 2);
            // The first script variable with that name replaces just the reference, braces
            // included: 'a{{_x}}b' with _x set to 5 becomes 'a5b'.
            if (!name.empty() && name.front() == L'_' && parser) {
                for (const auto& [varName, value] : parser->getScriptVars()) {
                    if (varName == name) {
                        work.replace(open, close + 2 - open, value);
                        break;
                    }
                }
            }
            // A name found in the SysVars map replaces the entire working text, not only the
            // reference: 'a{{n}}b' with n set to 3 becomes '3'.
            if (vars) {
                auto it = vars->variables.find(name);
                if (it != vars->variables.end())
                    work = it->second;
            }
        }
        // The next pair is searched from one past each previous position, in the text as it stands
        // after any replacement.
        open = work.find(L"{{", open + 1);
        close = work.find(L"}}", close + 1);
    }
    return work;
}

bool getVariableValue(const std::vector<std::wstring>&, const std::wstring& name, int& out) {
    const auto* vars = Services::SysVars();
    // A missing system-variable object and an unknown name take the same path: the name is logged
    // and false is returned.
    if (!vars || vars->variables.find(name) == vars->variables.end()) {
        OutputDebugStringN(L"[getVariableValue] ERROR: value:'%s' DOES NOT EXIST \n", name.c_str());
        return false;
    }
    const auto it = vars->variables.find(name);
    // Text that toInt32 cannot convert is logged together with the stored text, and the lookup
    // fails.
    if (!NHelper::toInt32(it->second, out)) {
        OutputDebugStringN(L"[getVariableValue] ERROR: value:'%s' IS NOT A 32-BIT NUMBER:'%s' \n",
                           name.c_str(), it->second.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// var and if

namespace CmdHandlers {

// The new value is computed first and written to the map only at the end, so every failed step
// leaves the variable as it was. Assigning to a '*' name also rewrites the globals file.
void ExecuteVar(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    // Outside game mode, or with fewer than the four tokens var, name, op and value, nothing
    // happens.
    if (!seam::playing() || tokens.size() < 4)
        return;
    auto* vars = Services::SysVars();
    const std::wstring& name = tokens[1];
    const std::wstring& op = tokens[2];
    const std::wstring& rhs = tokens[3];
    std::wstring value;
    if (op == L"=") {
        if (!rhs.empty() && rhs.front() == L'\'') {
            std::wstring text;
            // The quoted text is rebuilt from token 3 on, each token preceded by a space. For
            // example, the tokens 'hello and world' give " 'hello world'" (14 characters), whose
            // substring from 2 of length 11 is hello world.
            for (std::size_t i = 3; i < tokens.size(); ++i)
                text += L" " + tokens[i];
            // Drop the space and the opening quote in front and the closing quote behind.
            value = text.size() >= 3 ? text.substr(2, text.size() - 3) : std::wstring();
        } else if (NHelper::isNumber(rhs, true)) {
            // Stored as written, an empty value and digits beyond 32 bits included; only arithmetic
            // and comparisons need the number, and they report what they cannot convert.
            value = rhs;
        } else {
            // Otherwise the right side names a variable; its value is stored as its int turned
            // back into text, and an unknown or non-numeric one aborts the assignment.
            int number = 0;
            if (!getVariableValue(tokens, rhs, number))
                return;
            value = std::to_wstring(number);
        }
    } else if (op == L"+=" || op == L"-=" || op == L"*=" || op == L"/=") {
        // Compound operators need both the right operand and the variable's current value as ints,
        // and either failing leaves the variable untouched.
        int right = 0;
        int left = 0;
        if (!operandValue(tokens, rhs, right, L"CmdHandlers::ExecuteVar") ||
            !getVariableValue(tokens, name, left))
            return;
        // The arithmetic runs in long long so that overflow can be caught afterwards: 2147483647
        // += 1 gives 2147483648, which is above INT_MAX and is rejected.
        long long result = 0;
        switch (op[0]) {
        case L'+':
            result = static_cast<long long>(left) + right;
            break;
        case L'-':
            result = static_cast<long long>(left) - right;
            break;
        case L'*':
            result = static_cast<long long>(left) * right;
            break;
        // Only '/' can reach here, since the operator check above admitted just the four
        // operators.
        default:
            if (right == 0) {
                OutputDebugStringN(L"[CmdHandlers::ExecuteVar] ERROR: DIVISION BY ZERO. '%s' unchanged \n",
                                   name.c_str());
                return;
            }
            // Division truncates toward zero, so -7 /= 2 gives -3; INT_MIN /= -1 yields 2147483648
            // in long long and is rejected below.
            result = static_cast<long long>(left) / right;
        }
        if (result > INT_MAX || result < INT_MIN) {
            OutputDebugStringN(L"[CmdHandlers::ExecuteVar] ERROR: RESULT BEYOND 32 BITS. '%s' unchanged \n",
                               name.c_str());
            return;
        }
        value = std::to_wstring(result);
    } else {
        OutputDebugStringN(L"[CmdHandlers::ExecuteVar] ERROR: calculation:'%s' DOES NOT EXIST \n",
                           op.c_str());
        return;
    }
    // operator[] creates the variable when = assigns to a name not yet in the map.
    vars->variables[name] = value;
    if (isGlobalName(name))
        SaveGlobalVariables();
}

// Targets named 'here' jump to a bookmark of the current script; any other target goes to
// GoToScript with the bookmark.
void ExecuteVarIf(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    // Six tokens is the minimum: if, left, op, right, then-target and then-bookmark.
    if (!seam::playing() || tokens.size() < 6)
        return;
    const std::wstring& op = tokens[2];
    int left = 0;
    int right = 0;
    const bool haveLeft = getVariableValue(tokens, tokens[1], left);
    const bool haveRight = operandValue(tokens, tokens[3], right, L"CmdHandlers::ExecuteVarIf");
    bool condition = false;
    if (haveLeft && haveRight) {
        if (op == L"==")
            condition = left == right;
        else if (op == L"!=")
            condition = left != right;
        else if (op == L">=")
            condition = left >= right;
        else if (op == L">")
            condition = left > right;
        else if (op == L"<=")
            condition = left <= right;
        else if (op == L"<")
            condition = left < right;
        else {
            OutputDebugStringN(L"[CmdHandlers::ExecuteVarIf] ERROR: condition:'%s' DOES NOT EXIST \n",
                               op.c_str());
            return;
        }
    } else {
        // If either side cannot be read, the condition is true only for '!=', so a missing
        // variable counts as different from anything.
        condition = op == L"!=";
    }

    std::shared_ptr<Parser> parser = Services::CurParser();
    auto jumpTo = [&](const std::wstring& target, const std::wstring& bookmark) {
        if (target == L"here")
            parser->GotoBookmark(bookmark);
        else
            parser->GoToScript(target, bookmark);
    };
    if (condition) {
        jumpTo(tokens[4], tokens[5]);
    } else if (tokens.size() >= 9) {
        jumpTo(tokens[7], tokens[8]);
    } else {
        // Without a complete else part reading goes on after the if line. Inside a read pass the
        // pass itself does that: a nested pass for every false if would add a level of stack per
        // round of a loop that tests one, until the stack overflows (and such a pass never yields).
        // A stored line (trigger) needs a pass of its own.
        if (!parser->isReading())
            parser->ReadScript(-1);
        OutputDebugStringN(L"[CmdHandlers::ExecuteVarIf] condition false: continue cur script. \n");
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace {

using A = ArgKind;

// clang-format off
constexpr CmdRow kVariableCommands[] = {
    {.word = L"var", .minTokens = 4, .maxTokens = -1, .handler = ExecuteVar, .args = {{A::Assignment}}},
    {.word = L"if", .minTokens = 6, .maxTokens = 9, .handler = ExecuteVarIf, .args = {{A::Condition}}},
};
// clang-format on

} // namespace

// Returns both rows of the static table; their token bounds (at least 4 for var, 6 to 9 for if)
// match the counts the handlers check.
CmdRows VariableCommands() {
    return kVariableCommands;
}

} // namespace CmdHandlers
} // namespace crv
