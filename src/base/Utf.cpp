#include "base/Utf.hpp"

#include <utf8.h>

#include <cstdint>
#include <iterator>

namespace crv {

std::wstring toWide(std::string_view utf8) {
    std::string valid;
    utf8::replace_invalid(utf8.begin(), utf8.end(), std::back_inserter(valid));
    std::wstring out;
    out.reserve(valid.size());
    utf8::unchecked::utf8to32(valid.begin(), valid.end(), std::back_inserter(out));
    return out;
}

namespace {

std::uint32_t encodable(wchar_t c) {
    const auto cp = static_cast<std::uint32_t>(c);
    return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
}

std::size_t utf8Length(std::uint32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

} // namespace

void appendUtf8(std::string& out, std::wstring_view wide) {
    // Written in place, since the log formats every message through here: the ASCII that log texts
    // mostly are in one pass, anything after the first other character measured first. The ASCII
    // goes in blocks, each checked with one OR and copied narrow: loops without an early exit, which
    // the compiler turns into vector code.
    std::size_t at = out.size();
    out.resize(at + wide.size());
    char* p = out.data() + at;
    constexpr std::size_t kBlock = 16;
    std::size_t ascii = 0;
    for (; ascii + kBlock <= wide.size(); ascii += kBlock) {
        std::uint32_t any = 0;
        for (std::size_t i = 0; i < kBlock; ++i)
            any |= static_cast<std::uint32_t>(wide[ascii + i]);
        if (any >= 0x80)
            break;
        for (std::size_t i = 0; i < kBlock; ++i)
            p[ascii + i] = static_cast<char>(wide[ascii + i]);
    }
    for (; ascii < wide.size() && static_cast<std::uint32_t>(wide[ascii]) < 0x80; ++ascii)
        p[ascii] = static_cast<char>(wide[ascii]);
    if (ascii == wide.size())
        return;
    wide.remove_prefix(ascii);
    at += ascii;
    std::size_t bytes = 0;
    for (const wchar_t c : wide)
        bytes += utf8Length(encodable(c));
    out.resize(at + bytes);
    p = out.data() + at;
    for (const wchar_t c : wide) {
        const std::uint32_t cp = encodable(c);
        if (cp < 0x80) {
            *p++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *p++ = static_cast<char>(0xC0 | cp >> 6);
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = static_cast<char>(0xE0 | cp >> 12);
            *p++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | cp >> 18);
            *p++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

std::string toNarrow(std::wstring_view wide) {
    std::string out;
    appendUtf8(out, wide);
    return out;
}

} // namespace crv
