#pragma once
// Small helpers of the script syntax: word splitting and the number check of numeric tokens.

#include "base/CmdCall.hpp"

#include <string>
#include <vector>

namespace crv {

namespace NHelper {

/** Splits a line into words at white space (space, tab, CR, LF, VT, FF); never yields empty words. */
Tokens splitWords(const std::wstring& line);

/** Tokens first to the last, joined with single spaces (empty when first is past the end). */
std::wstring joinFrom(const Tokens& tokens, std::size_t first);

/** Whether c is white space for the script syntax. */
inline bool isSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

/** True when every token is a decimal number (an empty token passes; with allowSign one leading
    + or - is allowed on tokens longer than one character). On the first failing token it logs
    "WARNING. TOKEN NOT A NUMBER" at most once per main-script line and returns false. */
bool isNumber(const Tokens& tokens, bool allowSign);
/** The same check for one token. */
bool isNumber(const std::wstring& token, bool allowSign);
/** The same check without the log line: for scans that look for the first number among words. */
bool looksLikeNumber(const std::wstring& token, bool allowSign);

/** Converts a decimal text (optional sign) to a 32-bit integer; false, without touching out, when
    the text is not a number or lies outside the 32-bit range. Never throws. */
bool toInt32(const std::wstring& text, int& out);
/** The same for a 64-bit integer. */
bool toInt64(const std::wstring& text, long long& out);

/** The number at the start of text as the C library's wcstod reads it in the "C" locale (decimal
    point, exponent, hexadecimal, inf and nan; 0 when there is none), whatever locale the host has
    set: hosts call setlocale, and a decimal comma must not change what a script or a slot means. */
double toDouble(const std::wstring& text);
/** The same for narrow text (attributes of XML files). */
double toDouble(const char* text);

/** value as printf's "%g" writes it in the "C" locale: six significant digits, a decimal point. */
std::string formatGeneral(double value);

/** Forgets the line of the last number warning (a new session starts quiet). */
void resetNumberWarning();

} // namespace NHelper
} // namespace crv
