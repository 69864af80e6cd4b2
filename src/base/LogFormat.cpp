/*
 * Turns a printf-style wide format and its arguments into UTF-8 appended to a string, counting the
 * result in wide characters against a limit. The fast path parses each directive into a Conversion
 * and writes it through std::to_chars or a narrow snprintf. A directive it cannot take yields
 * kUnsupported, and AppendFormatted cuts the output back and hands the whole format, with a fresh
 * copy of the arguments, to vswprintf after WidenFormat. Any other failure leaves the string as it
 * was and returns -1.
 */
#include "base/LogFormat.hpp"

#include "base/CLocale.hpp"
#include "base/Log.hpp"
#include "base/Utf.hpp"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace crv {

namespace {

// Tells AppendFormatted to retry with the C library; kTooLong is final, and formatWithLibrary also
// reports a failed vswprintf as kTooLong.
constexpr int kUnsupported = -2;
constexpr int kTooLong = -1;

enum class Length { None, Char, Short, Long, LongLong, Max, Size, Diff, LongDouble };

// One parsed directive: flags kept as narrow characters, each once, and -1 for a width or
// precision not given.
struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    wchar_t letter = 0; // d, s, f, x, ...
    // Only a bare directive such as %d or %f may take the to_chars paths, which know no padding or
    // precision.
    bool plain() const { return flags.empty() && width < 0 && precision < 0; }
};

// Parses the flags, width, precision and length after a '%' (reading '*' arguments from args);
// p is left after the conversion character.
bool parseConversion(const wchar_t*& p, Conversion& conv, va_list* args) {
    for (; *p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0'; ++p)
        if (conv.flags.find(static_cast<char>(*p)) == std::string::npos)
            conv.flags.push_back(static_cast<char>(*p));
    // Digits are clamped at INT_MAX, so a width like 99999999999 becomes INT_MAX instead of
    // overflowing.
    auto number = [&p]() {
        long value = 0;
        for (; *p >= L'0' && *p <= L'9'; ++p)
            value = std::min<long>(value * 10 + (*p - L'0'), INT_MAX);
        return static_cast<int>(value);
    };
    if (*p == L'*') {
        ++p;
        conv.width = va_arg(*args, int);
        // As in printf, a negative * width means left-justify: -8 gives flag '-' and width 8;
        // INT_MIN cannot be negated, so it maps to INT_MAX.
        if (conv.width < 0) {
            conv.flags.push_back('-');
            conv.width = conv.width == INT_MIN ? INT_MAX : -conv.width;
        }
    } else if (*p >= L'1' && *p <= L'9') {
        conv.width = number();
    }
    if (*p == L'.') {
        ++p;
        if (*p == L'*') {
            ++p;
            conv.precision = va_arg(*args, int); // a negative precision counts as none
            if (conv.precision < 0)
                conv.precision = -1;
        } else {
            conv.precision = number();
        }
    }
    switch (*p) {
    case L'h':
        conv.length = p[1] == L'h' ? Length::Char : Length::Short;
        p += p[1] == L'h' ? 2 : 1;
        break;
    case L'l':
        conv.length = p[1] == L'l' ? Length::LongLong : Length::Long;
        p += p[1] == L'l' ? 2 : 1;
        break;
    case L'L':
    case L'q':
        conv.length = Length::LongDouble;
        ++p;
        break;
    case L'j':
        conv.length = Length::Max;
        ++p;
        break;
    case L'z':
        conv.length = Length::Size;
        ++p;
        break;
    case L't':
        conv.length = Length::Diff;
        ++p;
        break;
    default:
        break;
    }
    // A '%' at the end of the format has no conversion letter; false makes formatFast report
    // kUnsupported.
    conv.letter = *p;
    if (*p == 0)
        return false;
    ++p;
    return true;
}

// The narrow printf directive for a numeric conversion: ASCII output, the same as the wide one.
std::string narrowDirective(const Conversion& conv, const char* length) {
    // Rebuilt from the parsed parts, so a * argument is already a number: flags '-', width 5,
    // precision 2, length l and letter x give %-5.2lx.
    std::string directive = "%" + conv.flags;
    if (conv.width >= 0)
        directive += std::to_string(conv.width);
    // Appended piece by piece: GCC 12 at -O2 misreads `"." + std::string` as an overlapping copy.
    if (conv.precision >= 0) {
        directive += '.';
        directive += std::to_string(conv.precision);
    }
    directive += length;
    directive.push_back(static_cast<char>(conv.letter));
    return directive;
}

template <typename T>
std::size_t appendPrintf(std::string& out, const Conversion& conv, const char* length, T value) {
    const std::string directive = narrowDirective(conv, length);
    const ScopedCLocale numbers; // a decimal point and no grouping, whatever the host set
    // Most results fit the 64-byte stack buffer; a longer one, say %100d with needed 100, is
    // formatted again straight into out, sized needed + 1 for the terminator that is then trimmed.
    char small[64];
    const int needed = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (needed < 0)
        return 0;
    if (static_cast<std::size_t>(needed) < sizeof small) {
        out.append(small, static_cast<std::size_t>(needed));
    } else {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(needed) + 1);
        std::snprintf(out.data() + at, static_cast<std::size_t>(needed) + 1, directive.c_str(), value);
        out.resize(at + static_cast<std::size_t>(needed));
    }
    return static_cast<std::size_t>(needed);
}

template <typename T> std::size_t appendInteger(std::string& out, T value) {
    // 24 bytes hold any int in decimal with its sign, and only ints reach this function.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    const auto size = static_cast<std::size_t>(end - digits);
    out.append(digits, size);
    return size;
}

// A plain %f: six decimals, rounded exactly as printf rounds them, without parsing a directive.
std::size_t appendFixed(std::string& out, double value) {
    char digits[400]; // the longest double in fixed notation has 309 digits before the point
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    // Should to_chars fail, the same plain %f goes through snprintf instead.
    if (error != std::errc()) {
        Conversion conv;
        conv.letter = L'f';
        return appendPrintf(out, conv, "", value);
    }
    const auto size = static_cast<std::size_t>(end - digits);
    out.append(digits, size);
    return size;
}

std::size_t appendPadded(std::string& out, const Conversion& conv, std::wstring_view text) {
    // Width counts wide characters, not UTF-8 bytes: width 6 and text ab give four spaces, and the
    // return is 6.
    const std::size_t pad =
        conv.width > 0 && static_cast<std::size_t>(conv.width) > text.size() ? conv.width - text.size() : 0;
    const bool left = conv.flags.find('-') != std::string::npos;
    if (!left)
        out.append(pad, ' ');
    appendUtf8(out, text);
    if (left)
        out.append(pad, ' ');
    return text.size() + pad;
}

// One conversion; returns the wide characters it produced, or kUnsupported.
long convert(std::string& out, const Conversion& conv, va_list* args) {
    switch (conv.letter) {
    case L's': {
        // Only %s and %ls with at most a '-' flag are taken here; %hs, a '0' or a '+' fall back to
        // the library.
        if (conv.length != Length::None && conv.length != Length::Long)
            return kUnsupported;
        if (conv.flags.find_first_not_of('-') != std::string::npos)
            return kUnsupported;
        const wchar_t* text = va_arg(*args, const wchar_t*);
        std::wstring_view view;
        // A null string prints (null) unless a precision below 6 is given, which prints nothing; a
        // precision bounds how far the string is read, via wcsnlen.
        if (text == nullptr)
            view = conv.precision < 0 || conv.precision >= 6 ? L"(null)" : L"";
        else if (conv.precision >= 0)
            view = std::wstring_view(text, wcsnlen(text, static_cast<std::size_t>(conv.precision)));
        else
            view = text;
        return static_cast<long>(appendPadded(out, conv, view));
    }
    case L'c': {
        if ((conv.length != Length::None && conv.length != Length::Long) ||
            conv.flags.find_first_not_of('-') != std::string::npos)
            return kUnsupported;
        // A wide character travels through varargs promoted to wint_t.
        const wchar_t c = static_cast<wchar_t>(va_arg(*args, wint_t));
        return static_cast<long>(appendPadded(out, conv, std::wstring_view(&c, 1)));
    }
    case L'd':
    case L'i':
        switch (conv.length) {
        case Length::None:
        case Length::Char:
        case Length::Short: {
            int value = va_arg(*args, int);
            // hh and h take the promoted int and narrow it, so %hhd of 300 prints 44.
            if (conv.length == Length::Char)
                value = static_cast<signed char>(value);
            else if (conv.length == Length::Short)
                value = static_cast<short>(value);
            return static_cast<long>(conv.plain() ? appendInteger(out, value)
                                                  : appendPrintf(out, conv, "", value));
        }
        case Length::Long:
            return static_cast<long>(appendPrintf(out, conv, "l", va_arg(*args, long)));
        case Length::LongLong:
            return static_cast<long>(appendPrintf(out, conv, "ll", va_arg(*args, long long)));
        case Length::Max:
            return static_cast<long>(appendPrintf(out, conv, "j", va_arg(*args, std::intmax_t)));
        case Length::Size:
            return static_cast<long>(appendPrintf(out, conv, "z", va_arg(*args, std::size_t)));
        case Length::Diff:
            return static_cast<long>(appendPrintf(out, conv, "t", va_arg(*args, std::ptrdiff_t)));
        default:
            return kUnsupported;
        }
    case L'u':
    case L'o':
    case L'x':
    case L'X':
        switch (conv.length) {
        case Length::None:
            // Unsigned hh and h pass the promoted value with the same modifier, so snprintf does
            // the narrowing.
            return static_cast<long>(appendPrintf(out, conv, "", va_arg(*args, unsigned)));
        case Length::Char:
            return static_cast<long>(appendPrintf(out, conv, "hh", va_arg(*args, unsigned)));
        case Length::Short:
            return static_cast<long>(appendPrintf(out, conv, "h", va_arg(*args, unsigned)));
        case Length::Long:
            return static_cast<long>(appendPrintf(out, conv, "l", va_arg(*args, unsigned long)));
        case Length::LongLong:
            return static_cast<long>(appendPrintf(out, conv, "ll", va_arg(*args, unsigned long long)));
        case Length::Max:
            return static_cast<long>(appendPrintf(out, conv, "j", va_arg(*args, std::uintmax_t)));
        case Length::Size:
            return static_cast<long>(appendPrintf(out, conv, "z", va_arg(*args, std::size_t)));
        case Length::Diff:
            return static_cast<long>(appendPrintf(out, conv, "t", va_arg(*args, std::ptrdiff_t)));
        default:
            return kUnsupported;
        }
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A':
        // An l on a floating conversion changes nothing, as in printf; only L reads a long double.
        if (conv.length == Length::LongDouble)
            return static_cast<long>(appendPrintf(out, conv, "L", va_arg(*args, long double)));
        if (conv.length != Length::None && conv.length != Length::Long)
            return kUnsupported;
        // Only a bare %f goes through appendFixed; every other floating form is rebuilt for
        // snprintf.
        if (conv.letter == L'f' && conv.plain())
            return static_cast<long>(appendFixed(out, va_arg(*args, double)));
        return static_cast<long>(appendPrintf(out, conv, "", va_arg(*args, double)));
    default:
        return kUnsupported;
    }
}

int formatFast(std::string& out, std::size_t limit, const wchar_t* format, va_list* args) {
    std::size_t count = 0;
    for (const wchar_t* p = format; *p != 0;) {
        const wchar_t* literal = p;
        while (*p != 0 && *p != L'%')
            ++p;
        if (p != literal) {
            appendUtf8(out, std::wstring_view(literal, static_cast<std::size_t>(p - literal)));
            count += static_cast<std::size_t>(p - literal);
        }
        if (*p == 0)
            break;
        ++p;
        // %% becomes one '%' and counts as one character.
        if (*p == L'%') {
            out.push_back('%');
            ++count;
            ++p;
            continue;
        }
        Conversion conv;
        // On kUnsupported, out may already hold part of the message and args may be part read;
        // AppendFormatted discards both.
        if (!parseConversion(p, conv, args))
            return kUnsupported;
        const long produced = convert(out, conv, args);
        if (produced < 0)
            return static_cast<int>(produced);
        count += static_cast<std::size_t>(produced);
        // Checked after each conversion, so one huge argument stops formatting at once; literal
        // text is checked at the next conversion or at the end.
        if (count > limit)
            return kTooLong;
    }
    return count > limit ? kTooLong : static_cast<int>(count);
}

// What the C library's wide printf makes of a format, for conversions the fast path leaves alone.
int formatWithLibrary(std::string& out, std::size_t limit, const wchar_t* format, va_list args) {
    // One slot beyond limit leaves room for the terminator, so a result of exactly limit
    // characters fits; anything longer makes vswprintf fail, which comes back as kTooLong.
    std::wstring buffer(limit + 1, L'\0');
    const std::wstring widened = WidenFormat(format);
    const ScopedCLocale numbers;
    const int written = std::vswprintf(buffer.data(), buffer.size(), widened.c_str(), args);
    if (written < 0 || static_cast<std::size_t>(written) > limit)
        return kTooLong;
    appendUtf8(out, std::wstring_view(buffer.data(), static_cast<std::size_t>(written)));
    return written;
}

} // namespace

int AppendFormatted(std::string& out, std::size_t limit, const wchar_t* format, va_list args) {
    // Where this call's output starts, so any failure can cut out back to it.
    const std::size_t mark = out.size();
    va_list fast, again;
    // Two copies, because the fast path may read arguments before it gives up and the library path
    // must start again from the first.
    va_copy(fast, args);
    va_copy(again, args);
    int result = formatFast(out, limit, format, &fast);
    va_end(fast);
    if (result == kUnsupported) {
        out.resize(mark);
        result = formatWithLibrary(out, limit, format, again);
    }
    va_end(again);
    // Either path's failure gives -1 and leaves out as the caller passed it.
    if (result < 0) {
        out.resize(mark);
        return -1;
    }
    return result;
}

} // namespace crv
