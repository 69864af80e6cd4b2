#include "base/LogFormat.hpp"

#include "base/Log.hpp"
#include "base/Utf.hpp"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace crv {

namespace {

constexpr int kUnsupported = -2;
constexpr int kTooLong = -1;

enum class Length { None, Char, Short, Long, LongLong, Max, Size, Diff, LongDouble };

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    wchar_t conversion = 0;
    bool plain() const { return flags.empty() && width < 0 && precision < 0; }
};

// Parses the flags, width, precision and length after a '%' (reading '*' arguments from args);
// p is left after the conversion character.
bool parseSpec(const wchar_t*& p, Spec& spec, va_list* args) {
    for (; *p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0'; ++p)
        if (spec.flags.find(static_cast<char>(*p)) == std::string::npos)
            spec.flags.push_back(static_cast<char>(*p));
    auto number = [&p]() {
        long value = 0;
        for (; *p >= L'0' && *p <= L'9'; ++p)
            value = std::min<long>(value * 10 + (*p - L'0'), INT_MAX);
        return static_cast<int>(value);
    };
    if (*p == L'*') {
        ++p;
        spec.width = va_arg(*args, int);
        if (spec.width < 0) {
            spec.flags.push_back('-');
            spec.width = spec.width == INT_MIN ? INT_MAX : -spec.width;
        }
    } else if (*p >= L'1' && *p <= L'9') {
        spec.width = number();
    }
    if (*p == L'.') {
        ++p;
        if (*p == L'*') {
            ++p;
            spec.precision = va_arg(*args, int); // a negative precision counts as none
            if (spec.precision < 0)
                spec.precision = -1;
        } else {
            spec.precision = number();
        }
    }
    switch (*p) {
    case L'h':
        spec.length = p[1] == L'h' ? Length::Char : Length::Short;
        p += p[1] == L'h' ? 2 : 1;
        break;
    case L'l':
        spec.length = p[1] == L'l' ? Length::LongLong : Length::Long;
        p += p[1] == L'l' ? 2 : 1;
        break;
    case L'L':
    case L'q':
        spec.length = Length::LongDouble;
        ++p;
        break;
    case L'j':
        spec.length = Length::Max;
        ++p;
        break;
    case L'z':
        spec.length = Length::Size;
        ++p;
        break;
    case L't':
        spec.length = Length::Diff;
        ++p;
        break;
    default:
        break;
    }
    spec.conversion = *p;
    if (*p == 0)
        return false;
    ++p;
    return true;
}

// The narrow printf directive for a numeric conversion: ASCII output, the same as the wide one.
std::string narrowDirective(const Spec& spec, const char* length) {
    std::string directive = "%" + spec.flags;
    if (spec.width >= 0)
        directive += std::to_string(spec.width);
    if (spec.precision >= 0)
        directive += "." + std::to_string(spec.precision);
    directive += length;
    directive.push_back(static_cast<char>(spec.conversion));
    return directive;
}

template <typename T>
std::size_t appendPrintf(std::string& out, const Spec& spec, const char* length, T value) {
    const std::string directive = narrowDirective(spec, length);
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
    if (error != std::errc()) {
        Spec spec;
        spec.conversion = L'f';
        return appendPrintf(out, spec, "", value);
    }
    const auto size = static_cast<std::size_t>(end - digits);
    out.append(digits, size);
    return size;
}

std::size_t appendPadded(std::string& out, const Spec& spec, std::wstring_view text) {
    const std::size_t pad =
        spec.width > 0 && static_cast<std::size_t>(spec.width) > text.size() ? spec.width - text.size() : 0;
    const bool left = spec.flags.find('-') != std::string::npos;
    if (!left)
        out.append(pad, ' ');
    appendUtf8(out, text);
    if (left)
        out.append(pad, ' ');
    return text.size() + pad;
}

// One conversion; returns the wide characters it produced, or kUnsupported.
long convert(std::string& out, const Spec& spec, va_list* args) {
    switch (spec.conversion) {
    case L's': {
        if (spec.length != Length::None && spec.length != Length::Long)
            return kUnsupported;
        if (spec.flags.find_first_not_of('-') != std::string::npos)
            return kUnsupported;
        const wchar_t* text = va_arg(*args, const wchar_t*);
        std::wstring_view view;
        if (text == nullptr)
            view = spec.precision < 0 || spec.precision >= 6 ? L"(null)" : L"";
        else if (spec.precision >= 0)
            view = std::wstring_view(text, wcsnlen(text, static_cast<std::size_t>(spec.precision)));
        else
            view = text;
        return static_cast<long>(appendPadded(out, spec, view));
    }
    case L'c': {
        if ((spec.length != Length::None && spec.length != Length::Long) ||
            spec.flags.find_first_not_of('-') != std::string::npos)
            return kUnsupported;
        const wchar_t c = static_cast<wchar_t>(va_arg(*args, wint_t));
        return static_cast<long>(appendPadded(out, spec, std::wstring_view(&c, 1)));
    }
    case L'd':
    case L'i':
        switch (spec.length) {
        case Length::None:
        case Length::Char:
        case Length::Short: {
            int value = va_arg(*args, int);
            if (spec.length == Length::Char)
                value = static_cast<signed char>(value);
            else if (spec.length == Length::Short)
                value = static_cast<short>(value);
            return static_cast<long>(spec.plain() ? appendInteger(out, value)
                                                  : appendPrintf(out, spec, "", value));
        }
        case Length::Long:
            return static_cast<long>(appendPrintf(out, spec, "l", va_arg(*args, long)));
        case Length::LongLong:
            return static_cast<long>(appendPrintf(out, spec, "ll", va_arg(*args, long long)));
        case Length::Max:
            return static_cast<long>(appendPrintf(out, spec, "j", va_arg(*args, std::intmax_t)));
        case Length::Size:
            return static_cast<long>(appendPrintf(out, spec, "z", va_arg(*args, std::size_t)));
        case Length::Diff:
            return static_cast<long>(appendPrintf(out, spec, "t", va_arg(*args, std::ptrdiff_t)));
        default:
            return kUnsupported;
        }
    case L'u':
    case L'o':
    case L'x':
    case L'X':
        switch (spec.length) {
        case Length::None:
            return static_cast<long>(appendPrintf(out, spec, "", va_arg(*args, unsigned)));
        case Length::Char:
            return static_cast<long>(appendPrintf(out, spec, "hh", va_arg(*args, unsigned)));
        case Length::Short:
            return static_cast<long>(appendPrintf(out, spec, "h", va_arg(*args, unsigned)));
        case Length::Long:
            return static_cast<long>(appendPrintf(out, spec, "l", va_arg(*args, unsigned long)));
        case Length::LongLong:
            return static_cast<long>(appendPrintf(out, spec, "ll", va_arg(*args, unsigned long long)));
        case Length::Max:
            return static_cast<long>(appendPrintf(out, spec, "j", va_arg(*args, std::uintmax_t)));
        case Length::Size:
            return static_cast<long>(appendPrintf(out, spec, "z", va_arg(*args, std::size_t)));
        case Length::Diff:
            return static_cast<long>(appendPrintf(out, spec, "t", va_arg(*args, std::ptrdiff_t)));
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
        if (spec.length == Length::LongDouble)
            return static_cast<long>(appendPrintf(out, spec, "L", va_arg(*args, long double)));
        if (spec.length != Length::None && spec.length != Length::Long)
            return kUnsupported;
        if (spec.conversion == L'f' && spec.plain())
            return static_cast<long>(appendFixed(out, va_arg(*args, double)));
        return static_cast<long>(appendPrintf(out, spec, "", va_arg(*args, double)));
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
        if (*p == L'%') {
            out.push_back('%');
            ++count;
            ++p;
            continue;
        }
        Spec spec;
        if (!parseSpec(p, spec, args))
            return kUnsupported;
        const long produced = convert(out, spec, args);
        if (produced < 0)
            return static_cast<int>(produced);
        count += static_cast<std::size_t>(produced);
        if (count > limit)
            return kTooLong;
    }
    return count > limit ? kTooLong : static_cast<int>(count);
}

// What the C library's wide printf makes of a format, for conversions the fast path leaves alone.
int formatWithLibrary(std::string& out, std::size_t limit, const wchar_t* format, va_list args) {
    std::wstring buffer(limit + 1, L'\0');
    const std::wstring widened = WidenFormat(format);
    const int written = std::vswprintf(buffer.data(), buffer.size(), widened.c_str(), args);
    if (written < 0 || static_cast<std::size_t>(written) > limit)
        return kTooLong;
    appendUtf8(out, std::wstring_view(buffer.data(), static_cast<std::size_t>(written)));
    return written;
}

} // namespace

int AppendFormatted(std::string& out, std::size_t limit, const wchar_t* format, va_list args) {
    const std::size_t mark = out.size();
    va_list fast, again;
    va_copy(fast, args);
    va_copy(again, args);
    int result = formatFast(out, limit, format, &fast);
    va_end(fast);
    if (result == kUnsupported) {
        out.resize(mark);
        result = formatWithLibrary(out, limit, format, again);
    }
    va_end(again);
    if (result < 0) {
        out.resize(mark);
        return -1;
    }
    return result;
}

} // namespace crv
