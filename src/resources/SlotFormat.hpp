#pragma once
// The number formats of save slots: attributes written and read back the same way by every kind of
// entity that writes itself (scene/SlotKinds.hpp) and by the slot files (persistence/SaveSlot.hpp).
// Numbers are written as decimal integers or with "%g" (six significant digits), booleans as "true"
// and "false".

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace crv::slot {

// Writing attributes in the slot's number formats.
void setText(pugi::xml_node node, const char* name, const std::wstring& value);
void setInt(pugi::xml_node node, const char* name, long long value);
void setFloat(pugi::xml_node node, const char* name, double value);
void setBool(pugi::xml_node node, const char* name, bool value);

// Reading them back; a missing attribute reads as empty, 0 or false.
std::wstring text(pugi::xml_node node, const char* name);
/** The attribute as a 32-bit integer; false when it is missing or not one. */
bool toInt(pugi::xml_node node, const char* name, int& out);
/** The attribute as a finite float (0 when missing or not a number). */
float toFloat(pugi::xml_node node, const char* name);
/** The attribute as an integer clamped to 0..255 (0 when missing or not one): a colour channel. */
std::uint8_t toByte(pugi::xml_node node, const char* name);
/** "true" reads as true, anything else as false. */
bool toBool(pugi::xml_node node, const char* name);
/** A position as the integer the creating commands take (they check their numbers); a rebuild
    applies the exact value afterwards with the transform. */
std::wstring integerText(float value);

/** path without dir in front, when it starts with it ("Images/a/b.png" in "Images/" is "a/b.png"). */
std::wstring relativeTo(const std::wstring& path, const std::wstring& dir);

} // namespace crv::slot
