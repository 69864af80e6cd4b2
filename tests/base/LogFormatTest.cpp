// Log messages formatted straight into UTF-8: the same text the C library's wide printf gives for
// Windows-style formats, and the length limit.
#include "base/LogFormat.hpp"

#include "support/CommaLocale.hpp"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The formatted result, or "<dropped>" when the message does not fit into limit characters.
std::string format(std::size_t limit, const wchar_t* text, ...) {
    std::string out = "kept:";
    va_list args;
    va_start(args, text);
    const int length = crv::AppendFormatted(out, limit, text, args);
    va_end(args);
    if (length < 0)
        return out == "kept:" ? "<dropped>" : "<dropped, but wrote " + out + ">";
    return out.substr(5);
}

constexpr std::size_t kLimit = 1023;

void checkLogTexts() {
    struct Case {
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {format(kLimit, L"plain text \n"), "plain text \n"},
        {format(kLimit, L"removed:'%s' (ntype:%i) \n", L"aoi", 2), "removed:'aoi' (ntype:2) \n"},
        {format(kLimit, L"%d %i %i", -7, 2147483647, -2147483647 - 1), "-7 2147483647 -2147483648"},
        {format(kLimit, L"TIME PASSED:%fms", 2000.0), "TIME PASSED:2000.000000ms"},
        {format(kLimit, L"%.2f|%8.3f|%-6.1f|%e|%g", 3.14159, 2.5, 1.25, 12345.678, 0.0001),
         "3.14|   2.500|1.2   |1.234568e+04|0.0001"},
        {format(kLimit, L"%5i|%-5i|%05i|%+i|% i|%x|%X|%o|%#x|%u", 42, 42, 42, 42, 42, 255, 255, 8, 255, 7u),
         "   42|42   |00042|+42| 42|ff|FF|10|0xff|7"},
        {format(kLimit, L"%ld %lld %zu %hd %hhd", 5L, -6LL, std::size_t{7}, 70000, 300), "5 -6 7 4464 44"},
        {format(kLimit, L"%*i|%-*i|%.*f", 4, 1, 3, 2, 1, 0.25), "   1|2  |0.2"},
        {format(kLimit, L"%s|%ls|%6s|%-6s|%.2s", L"a", L"b", L"cd", L"ef", L"ghij"), "a|b|    cd|ef    |gh"},
        {format(kLimit, L"%c%lc|%3c", L'x', L'y', L'z'), "xy|  z"},
        {format(kLimit, L"100%% done %s", L"公園.png"), "100% done \xe5\x85\xac\xe5\x9c\x92.png"},
        {format(kLimit, L"wide \U0001F600 \u00e9\u07ff\uffff and bad %s",
                std::wstring{wchar_t(0xD800), wchar_t(0x110000)}.c_str()),
         "wide \xf0\x9f\x98\x80 \xc3\xa9\xdf\xbf\xef\xbf\xbf and bad \xef\xbf\xbd\xef\xbf\xbd"},
        // ASCII goes over in blocks of 16: a block with another character in it, a character after
        // whole blocks.
        {format(kLimit, L"sixteen ascii ch\u00e9rs, then %s", L"0123456789abcdef0123\u516c"),
         "sixteen ascii ch\xc3\xa9rs, then 0123456789abcdef0123\xe5\x85\xac"},
        {format(kLimit, L"null:%s.", static_cast<const wchar_t*>(nullptr)), "null:(null)."},
        // Left to the C library: a pointer.
        {format(kLimit, L"%p", static_cast<void*>(nullptr)), "(nil)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(LogFormat, FormatsLikeTheWidePrintfOfTheLogTexts) {
    checkLogTexts();
}

// A host that sets a decimal-comma locale gets the same log: numbers keep their decimal point, both
// in the fast path and in what is left to the C library.
TEST(LogFormat, NumbersAreTheSameInADecimalCommaHost) {
    CRVTEST_COMMA_LOCALE(comma);
    crvtest::ProcessLocale host(comma);
    ASSERT_TRUE(host.ok());
    checkLogTexts();
    EXPECT_EQ(format(kLimit, L"%p %.1f %s", static_cast<void*>(nullptr), 0.5, L"x"), "(nil) 0.5 x");
}

// A plain %f takes a path of its own; it rounds as the C library does, halfway cases included.
TEST(LogFormat, APlainFixedNumberReadsAsTheCLibraryWritesIt) {
    const double values[] = {
        0.0,       -0.0,       0.5,       2.5e-7, 5e-7, -5e-7, 0.1234565, 1e20, 1.7976931348623157e308,
        1.0 / 0.0, -1.0 / 0.0, 2.0 / 3.0, 4.35};
    for (const double value : values) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", value);
        EXPECT_EQ(format(kLimit, L"%f", value), expected);
    }
}

TEST(LogFormat, AMessageLongerThanTheLimitIsDroppedWhole) {
    const std::wstring fits(1023, L'a');
    const std::wstring over(1024, L'a');
    EXPECT_EQ(format(kLimit, L"%s", fits.c_str()).size(), 1023u);
    EXPECT_EQ(format(kLimit, L"%s", over.c_str()), "<dropped>");
    EXPECT_EQ(format(kLimit, over.c_str()), "<dropped>") << "a long literal";
    // The limit counts characters, not bytes: 1,023 three-byte characters fit.
    const std::wstring kanji(1023, L'公');
    EXPECT_EQ(format(kLimit, L"%s", kanji.c_str()).size(), 3 * 1023u);
    EXPECT_EQ(format(10, L"%i%i", 12345, 123456), "<dropped>");
    EXPECT_EQ(format(kLimit, L"broken %"), "<dropped>") << "the C library refuses a lone %";
}

} // namespace
