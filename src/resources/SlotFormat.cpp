#include "resources/SlotFormat.hpp"

#include "base/NHelper.hpp"
#include "base/Paths.hpp"
#include "base/Utf.hpp"

#include <algorithm>
#include <cmath>

namespace crv::slot {

void setText(pugi::xml_node node, const char* name, const std::wstring& value) {
    node.append_attribute(name).set_value(toNarrow(value).c_str());
}

void setInt(pugi::xml_node node, const char* name, long long value) {
    node.append_attribute(name).set_value(std::to_string(value).c_str());
}

void setFloat(pugi::xml_node node, const char* name, double value) {
    // Six significant digits, as slots have always been written (the XML library's own formatting
    // now keeps more, which older readers would not mind, but a slot should read the same anywhere),
    // with a decimal point whatever locale the host has set.
    node.append_attribute(name).set_value(NHelper::formatGeneral(value).c_str());
}

void setBool(pugi::xml_node node, const char* name, bool value) {
    node.append_attribute(name).set_value(value ? "true" : "false");
}

std::wstring text(pugi::xml_node node, const char* name) {
    return toWide(node.attribute(name).as_string());
}

bool toInt(pugi::xml_node node, const char* name, int& out) {
    return NHelper::toInt32(text(node, name), out);
}

float toFloat(pugi::xml_node node, const char* name) {
    // Not the XML library's as_double: it reads with strtod, which takes "0.5" for 0 in a host that
    // has set a decimal-comma locale.
    const double value = NHelper::toDouble(node.attribute(name).as_string());
    // A slot is input like any other: a value no position can take reads as 0.
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return 0.f;
    return static_cast<float>(value);
}

bool toBool(pugi::xml_node node, const char* name) {
    return std::string(node.attribute(name).as_string()) == "true";
}

std::wstring relativeTo(const std::wstring& path, const std::wstring& dir) {
    const std::wstring prefix = NormalisedPath(dir);
    const std::wstring slashed = NormalisedPath(path);
    if (!prefix.empty() && slashed.compare(0, prefix.size(), prefix) == 0)
        return slashed.substr(prefix.size());
    return slashed;
}

std::uint8_t toByte(pugi::xml_node node, const char* name) {
    int value = 0;
    toInt(node, name, value);
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::wstring integerText(float value) {
    return std::to_wstring(std::lround(value));
}

} // namespace crv::slot
