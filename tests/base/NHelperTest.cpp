/*
 * Tests the crv::NHelper helpers for script tokens: word splitting, the number check with and
 * without a sign allowed, 32-bit integer conversion, and fraction reading and writing. The
 * fraction tests are compared with strtod and "%g" results taken in the "C" locale. They are
 * checked again after the process switches to a decimal-comma locale. A last test counts the
 * once-per-line warning for tokens that are not numbers.
 */
#include "script/ScriptTestKit.hpp"

#include <gtest/gtest.h>

#include "support/CommaLocale.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

using crv::NHelper::isNumber;
using crv::NHelper::splitWords;
using crv::NHelper::toInt32;

// Any whitespace, including tab, vertical tab, form feed and CR, separates words. A comma does
// not, so "a,b" stays one word.
TEST(NHelperTest, SplitsAtEveryKindOfWhiteSpaceAndNeverYieldsEmptyWords) {
    EXPECT_EQ(splitWords(L"  bg\tforest.png \r\n"), (crv::Tokens{L"bg", L"forest.png"}));
    EXPECT_EQ(splitWords(L"a,b\vc\fd"), (crv::Tokens{L"a,b", L"c", L"d"}));
    EXPECT_TRUE(splitWords(L" \t\r ").empty());
    EXPECT_TRUE(splitWords(L"").empty());
}

TEST(NHelperTest, NumberCheckFollowsTheSignRule) {
    struct Case {
        const wchar_t* token;
        bool allowSign;
        bool expected;
    };
    // An empty token counts as a number, but a lone sign does not. With the sign disallowed, "-5"
    // is refused.
    const Case cases[] = {
        {L"7", false, true},      {L"0042", false, true}, {L"", false, true},    {L"-", true, false},
        {L"+", true, false},      {L"-5", true, true},    {L"-5", false, false}, {L"+05", true, true},
        {L"5-", true, false},     {L"1.5", true, false},  {L"abc", true, false}, {L"--5", true, false},
        {L"\u0663", true, false}, // an Arabic-Indic three is not a decimal digit here
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNumber(c.token, c.allowSign), c.expected) << "token '" << crv::toNarrow(c.token) << "'";
    // The token-list form requires every token to pass, and here the empty token passes too.
    EXPECT_TRUE(isNumber(crv::Tokens{L"1", L"+2", L""}, true));
    EXPECT_FALSE(isNumber(crv::Tokens{L"1", L"x", L"2"}, true));
}

TEST(NHelperTest, ConversionRefusesTextAndNumbersBeyond32Bits) {
    int out = 99;
    EXPECT_TRUE(toInt32(L"2147483647", out));
    EXPECT_EQ(out, INT_MAX);
    EXPECT_TRUE(toInt32(L"-2147483648", out));
    EXPECT_EQ(out, INT_MIN);
    EXPECT_TRUE(toInt32(L"+05", out));
    EXPECT_EQ(out, 5);
    out = 99;
    // Overflow by one in either direction, empty text, a lone sign, exponents and trailing letters
    // all fail.
    for (const wchar_t* bad :
         {L"2147483648", L"-2147483649", L"99999999999999999999999", L"", L"-", L"1e3", L"12a"}) {
        EXPECT_FALSE(toInt32(bad, out)) << crv::toNarrow(bad);
        // A failed conversion must leave the output untouched, still 99.
        EXPECT_EQ(out, 99);
    }
}

// Fractional numbers (slot values, tween and button tokens) read and write as the C library does in
// the "C" locale, also in a host that has set a decimal comma for the whole process.
TEST(NHelperTest, FractionsReadAndWriteAsInTheCLocaleWhateverTheHostSets) {
    const char* const texts[] = {"0.5",  "-12.25", "1e3", " \t7.5x", "+.5", "0x1p-2", "inf",
                                 "-nan", "1e999",  "",    "abc",     "3,5", "+-1",    "00012"};
    const double values[] = {0.5, 1234567.0, 1e-5, -0.25, 100.0, 123456.5, 1e21, 0.0};
    std::vector<double> read;
    std::vector<std::string> written;
    // The expected values are computed before the locale switch, so both checks compare with "C"
    // locale results.
    for (const char* text : texts)
        read.push_back(std::strtod(text, nullptr));
    for (double value : values) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        written.emplace_back(buffer);
    }
    const auto check = [&](const char* where) {
        SCOPED_TRACE(where);
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            const std::wstring wide(texts[i], texts[i] + std::strlen(texts[i]));
            // Both the wide and narrow overloads are checked. NaN is compared with isnan since NaN
            // never equals itself.
            for (const double got : {crv::NHelper::toDouble(wide), crv::NHelper::toDouble(texts[i])}) {
                if (std::isnan(read[i]))
                    EXPECT_TRUE(std::isnan(got)) << texts[i];
                else
                    EXPECT_EQ(got, read[i]) << texts[i];
            }
        }
        for (std::size_t i = 0; i < std::size(values); ++i)
            EXPECT_EQ(crv::NHelper::formatGeneral(values[i]), written[i]);
    };
    check("C locale");
    CRVTEST_COMMA_LOCALE(comma);
    crvtest::ProcessLocale host(comma);
    ASSERT_TRUE(host.ok());
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0) << "the library's own conversion now stops at the point";
    check(comma.c_str());
}

TEST(NHelperTest, WarnsOncePerMainScriptLine) {
    crvtest::EngineSession session(crvtest::scriptOptions(L"a\nb\n"));
    crv::NHelper::resetNumberWarning();
    EXPECT_FALSE(isNumber(L"x", true));
    EXPECT_FALSE(isNumber(L"y", true));
    session.mainParser().setReadLineNo(2);
    EXPECT_FALSE(isNumber(L"z", true));
    EXPECT_EQ(crvtest::countOf(session.log(), "WARNING. TOKEN NOT A NUMBER"), 2);
}
