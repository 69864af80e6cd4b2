#pragma once
// Variable references in shown text: "{{ name }}" shows the value of the variable name.

#include <functional>
#include <optional>
#include <string>

namespace crv {

/** Looks a variable up by name; nothing when it does not exist. */
using VariableLookup = std::function<std::optional<std::wstring>(const std::wstring& name)>;

/**
 * Replaces every "{{" ... "}}" in text by the value of the variable named between the braces (white
 * space removed); a missing variable shows as the name followed by "_VALUE_DOES_NOT_EXIST". The
 * search goes on after the inserted value, so a value is never expanded again (a value that holds
 * its own reference cannot grow without end). An unmatched "{{" ends the expansion.
 */
std::wstring expandVariableReferences(const std::wstring& text, const VariableLookup& lookup);

} // namespace crv
