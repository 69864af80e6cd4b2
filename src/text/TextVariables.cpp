/*
 * Expands variable references in a copy of the text by finding and replacing one pair of braces at
 * a time.
 */
#include "text/TextVariables.hpp"

#include <algorithm>
#include <cwctype>

namespace crv {

std::wstring expandVariableReferences(const std::wstring& text, const VariableLookup& lookup) {
    std::wstring result = text;
    std::size_t open = result.find(L"{{");
    while (open != std::wstring::npos) {
        const std::size_t close = result.find(L"}}", open + 2);
        if (close == std::wstring::npos)
            break;
        std::wstring name = result.substr(open + 2, close - open - 2);
        std::erase_if(name, [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; });
        const std::optional<std::wstring> value = lookup ? lookup(name) : std::nullopt;
        const std::wstring shown = value ? *value : name + L"_VALUE_DOES_NOT_EXIST";
        result.replace(open, close + 2 - open, shown);
        // Example: "a{{x}}b" with x = "{{x}}" stays "a{{x}}b", and the next search starts at 6,
        // past the inserted value.
        open = result.find(L"{{", open + shown.size());
    }
    return result;
}

} // namespace crv
