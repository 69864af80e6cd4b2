/*
 * Token helpers of the script syntax: word splitting and joining, decimal-digit checks, and number
 * conversion and printing that ignore the host's locale. isNumber and resetNumberWarning share the
 * two globals below, so repeated failures on one main-script line log a single warning until the
 * line changes or a reset.
 */
#include "base/NHelper.hpp"

#include "base/Log.hpp"
#include "base/NovelSeam.hpp"

#include "base/CLocale.hpp"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cwchar>

namespace crv::NHelper {

namespace {
// Main-script line of the last "not a number" warning; one warning per line is enough.
int g_lastWarningLine = -1;
// Set by the first warning, so that one is logged whatever line number the seam reports.
bool g_warned = false;

// An empty remainder passes, which is why an empty token counts as a number.
bool digitsOnly(const std::wstring& token, std::size_t from) {
    for (std::size_t i = from; i < token.size(); ++i)
        if (token[i] < L'0' || token[i] > L'9')
            return false;
    return true;
}
} // namespace

std::wstring joinFrom(const Tokens& tokens, std::size_t first) {
    std::wstring text;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        if (i > first)
            text += L' ';
        text += tokens[i];
    }
    return text;
}

Tokens splitWords(const std::wstring& line) {
    Tokens words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    // Each pass skips white space, then takes one word; trailing space leaves start equal to i, so
    // no empty word is added.
    while (i < n) {
        while (i < n && isSpace(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < n && !isSpace(line[i]))
            ++i;
        if (i > start)
            words.emplace_back(line, start, i - start);
    }
    return words;
}

bool looksLikeNumber(const std::wstring& token, bool allowSign) {
    std::size_t from = 0;
    // The size check means a lone "+" or "-" is not taken as a sign; it is tested as a digit and
    // fails.
    if (allowSign && token.size() > 1 && (token[0] == L'+' || token[0] == L'-'))
        from = 1;
    return digitsOnly(token, from);
}

bool isNumber(const std::wstring& token, bool allowSign) {
    if (looksLikeNumber(token, allowSign))
        return true;
    const int line = seam::mainLine();
    if (!g_warned || g_lastWarningLine != line) {
        OutputDebugStringN(L"WARNING. TOKEN NOT A NUMBER \n");
        g_warned = true;
        g_lastWarningLine = line;
    }
    return false;
}

bool isNumber(const Tokens& tokens, bool allowSign) {
    // Returns at the first failing token, so one call logs at most one warning.
    for (const auto& token : tokens)
        if (!isNumber(token, allowSign))
            return false;
    return true;
}

bool toInt64(const std::wstring& text, long long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == L'+' || text[0] == L'-')) {
        negative = text[0] == L'-';
        i = 1;
    }
    if (i >= text.size())
        return false;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    long long value = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9')
            return false;
        const int digit = c - L'0';
        // Truncating division makes this bound exact, keeping value * 10 - digit at or above
        // LLONG_MIN. "-9223372036854775808" ends at LLONG_MIN and is kept; the same digits without
        // "-" end there too and are refused below.
        if (value < (LLONG_MIN + digit) / 10)
            return false;
        value = value * 10 - digit;
    }
    if (!negative && value == LLONG_MIN)
        return false;
    out = negative ? value : -value;
    return true;
}

bool toInt32(const std::wstring& text, int& out) {
    long long value = 0;
    if (!toInt64(text, value) || value > INT_MAX || value < INT_MIN)
        return false;
    out = static_cast<int>(value);
    return true;
}

double toDouble(const std::wstring& text) {
    const locale_t c = cLocale();
    return c ? wcstod_l(text.c_str(), nullptr, c) : std::wcstod(text.c_str(), nullptr);
}

double toDouble(const char* text) {
    if (!text)
        return 0.0;
    const locale_t c = cLocale();
    return c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

std::string formatGeneral(double value) {
    // to_chars with a precision writes exactly what printf writes in the "C" locale.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

void resetNumberWarning() {
    g_warned = false;
    g_lastWarningLine = -1;
}

} // namespace crv::NHelper
