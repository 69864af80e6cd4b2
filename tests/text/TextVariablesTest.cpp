// Variable references in shown text.
#include "text/TextVariables.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(TextVariables, ReferencesExpandByTable) {
    const std::map<std::wstring, std::wstring> variables{
        {L"hero", L"Alice"}, {L"x", L"1"}, {L"empty", L""}, {L"self", L"[{{self}}]"}, {L"open", L"{{"}};
    // Unknown names give nullopt, which the expansion shows as the name with the suffix
    // _VALUE_DOES_NOT_EXIST.
    const crv::VariableLookup lookup = [&](const std::wstring& name) -> std::optional<std::wstring> {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::wstring>(it->second);
    };
    // The cases show that spaces inside the braces are dropped ("he ro" finds hero), an expanded
    // value is not expanded again (self, open), an empty value leaves nothing, and an unclosed
    // "{{" or a lone "}}" stays as it is.
    const struct {
        std::wstring text, expected;
    } cases[] = {
        {L"Hi {{ hero }}!", L"Hi Alice!"},
        {L"{{he ro}}", L"Alice"},
        {L"{{villain}}", L"villain_VALUE_DOES_NOT_EXIST"},
        {L"{{x}}{{x}}{{hero}}", L"11Alice"},
        {L"{{empty}}{{x}}", L"1"},
        {L"{{self}} once", L"[{{self}}] once"},
        {L"{{open}}hero}}", L"{{hero}}"},
        {L"a {{ unmatched", L"a {{ unmatched"},
        {L"{{x}} then {{ unmatched", L"1 then {{ unmatched"},
        {L"no braces }}", L"no braces }}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crv::expandVariableReferences(c.text, lookup), c.expected)
            << std::string(c.text.begin(), c.text.end());
}

} // namespace
