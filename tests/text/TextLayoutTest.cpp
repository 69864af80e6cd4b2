// The three layouts: tables of (existing text, pushed text, limits) -> resulting string, and the
// incremental measuring against SFML's own bounds and against a layout that measures the whole
// growing string for every letter.
#include "text/TextKit.hpp"
#include "text/TextLayout.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using textkit::heldBy;
using textkit::reachedBy;

// Reads a text's string back as a wide string, so the tables below can compare it with wide
// literals.
std::wstring str(const sf::Text& t) {
    return t.getString().toWideString();
}

// ---------------------------------------------------------------------------------------------
// Measuring

TEST(TextExtent, GivesSfmlsBoundsForEveryPrefix) {
    // The samples mix letter pairs that fonts often kern, line feeds at the start, middle and end,
    // tabs and spaces at both ends, accented and Cyrillic letters, and carriage returns, so that
    // feeding one letter at a time must track everything SFML's bounds depend on.
    const std::wstring samples[] = {L"AVATAR Wo Ty",
                                    L"Hello,\nworld!\n",
                                    L" \tleading and trailing \n",
                                    L"\n\nx",
                                    L"fi fl \u00e9\u00e8 \u0416\u0436 ...",
                                    L"\r\nA\rV"};
    // Every font and style pair gets a scale of 1.5 by 0.75 and an origin of (3, 4), so global
    // bounds differ from local ones and the extent has to apply the same transform that SFML does.
    for (const char* path : {textkit::kSans, textkit::kMono}) {
        for (sf::Uint32 style : {sf::Uint32(sf::Text::Regular), sf::Uint32(sf::Text::Bold),
                                 sf::Uint32(sf::Text::Italic | sf::Text::Bold)}) {
            crv::sTextbox look = textkit::state(0, 0, path);
            look.setStyle(style);
            look.setScale(1.5f, 0.75f);
            look.setOrigin(3.f, 4.f);
            for (const std::wstring& sample : samples) {
                // The extent starts from the look with an empty string and is fed one letter at a
                // time; after each letter its global bounds must equal SFML's bounds for that
                // prefix exactly, and ASSERT_EQ stops the test at the first prefix that differs.
                crv::TextExtent extent(look.lookWith(L""));
                EXPECT_EQ(extent.globalBounds(), textkit::bounds(look, L"")) << "empty";
                for (std::size_t n = 1; n <= sample.size(); ++n) {
                    extent.feed(sample[n - 1]);
                    const std::wstring prefix = sample.substr(0, n);
                    ASSERT_EQ(extent.globalBounds(), textkit::bounds(look, prefix))
                        << path << " style " << style << " prefix of " << n;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Horizontal layouts by table

enum class Mode { Char, Word };

// One row of the layout table: mode picks layoutCharWrap or layoutWordWrap, existing is the box's
// string before the push, and the limits are given as reference strings measured in the box's own
// font, so no row depends on pixel values.
struct LayoutCase {
    const char* name;
    Mode mode;
    std::wstring existing;
    std::wstring text;
    // True replaces the existing text, as the row "a new line replaces" shows ("old\ntext" plus
    // "xx" gives "xx"); false goes on from it.
    bool newLine;
    std::wstring widthRef;  // empty: width 0
    // reachedBy floors the reference's width and heldBy ceils it, so a reached width wraps on the
    // reference's last letter and a held width just takes the whole reference.
    bool widthReached;      // true: the width is reached by widthRef; false: widthRef just fits
    std::wstring heightRef; // empty: height 0
    std::wstring expected;
};

TEST(TextLayout, HorizontalTable) {
    const std::wstring x20(20, L'x');
    const LayoutCase cases[] = {
        {"char: no width never wraps", Mode::Char, L"", x20, true, L"", true, L"", x20},
        {"char: two box widths wrap twice, every line kept", Mode::Char, L"", L"xxxxxxxxxx", true, L"xxxxx",
         true, L"", L"xxxx\nxxxx\nxx"},
        {"char: a new line replaces", Mode::Char, L"old\ntext", L"xx", true, L"xxxxx", true, L"", L"xx"},
        {"char: a continuation goes on from the last line", Mode::Char, L"ab\nxx", L"xxxx", false, L"xxxxx",
         true, L"", L"ab\nxxxx\nxx"},
        {"char: beyond the height, the last unfinished line goes", Mode::Char, L"", x20, true, L"xxxxx", true,
         L"x\nx", L"xxxx\nxxxx\n"},
        {"char: a box already full keeps its text and drops the new", Mode::Char, L"x\nx\nx", L"yy", false,
         L"", true, L"x\nx", L"x\nx\nx"},
        {"char: a full box without line feeds keeps its text", Mode::Char, L"xxx", L"yy", false, L"", true,
         L".", L"xxx"},
        {"word: no width puts every word on a line of its own", Mode::Word, L"", L"aa bb", true, L"", true,
         L"", L"\naa\nbb"},
        {"word: wraps between words", Mode::Word, L"", L"aaa bbb ccc", true, L"aaa bbb", false, L"",
         L"aaa bbb\nccc"},
        {"word: a word longer than the box stands alone", Mode::Word, L"", L"a bbbbbbbbbb c", true, L"aaa",
         false, L"", L"a\nbbbbbbbbbb\nc"},
        {"word: consecutive spaces are empty words", Mode::Word, L"", L"a  b", true, L"a  b", false, L"",
         L"a  b"},
        {"word: a continuation appends its first word without a space", Mode::Word, L"aaa", L"bbb ccc", false,
         L"aaa bbb ccc", false, L"", L"aaabbb ccc"},
        {"word: beyond the height the rest is dropped", Mode::Word, L"", L"xx xx xx xx xx", true, L"xx",
         false, L"x\nx", L"xx\nxx\n"},
        {"word: a box already full keeps its text and drops the new", Mode::Word, L"x\nx\nx", L" more", false,
         L"xxxxxxx", false, L"x\nx", L"x\nx\nx"},
    };
    for (const LayoutCase& c : cases) {
        crv::sTextbox s = textkit::state(0, 0);
        // With the width reached by five x's, a fifth x reaches the width and wraps, so each line
        // keeps four: ten x's come out as "xxxx\nxxxx\nxx".
        if (!c.widthRef.empty())
            s.width = c.widthReached ? reachedBy(s, c.widthRef) : heldBy(s, c.widthRef);
        // A height held by "x\nx" fits two lines; in the row of 20 x's the third line would pass
        // it, so that unfinished line is dropped and the result keeps the line feed that closed
        // the second ("xxxx\nxxxx\n").
        if (!c.heightRef.empty())
            s.height = heldBy(s, c.heightRef, true);
        // The existing string is set before the push because both layouts continue from the
        // state's current string.
        s.setString(c.existing);
        const bool ok = c.mode == Mode::Char ? crv::layoutCharWrap(s, c.text, c.newLine)
                                             : crv::layoutWordWrap(s, c.text, c.newLine);
        // Every row expects true, in contrast to the state without a font below.
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(str(s), c.expected) << c.name;
    }
}

// A state with no font gets false from all three layouts and keeps its string as it was; -1 is the
// same last argument that the vertical pushes below pass.
TEST(TextLayout, WithoutAFontNothingIsLaidOut) {
    crv::sTextbox s;
    s.setString(L"kept");
    EXPECT_FALSE(crv::layoutCharWrap(s, L"more", false));
    EXPECT_FALSE(crv::layoutWordWrap(s, L"more", false));
    EXPECT_FALSE(crv::layoutVertical(s, L"more", false, -1));
    EXPECT_EQ(str(s), L"kept");
}

// The layouts as first written: measure the whole growing string with SFML for every letter.
std::wstring literalCharWrap(const crv::sTextbox& s, const std::wstring& old, const std::wstring& text) {
    // Only the part after the last line feed of old is measured; the earlier lines are kept
    // verbatim and put back in front at the end.
    const std::size_t lf = old.rfind(L'\n');
    std::wstring line = lf == std::wstring::npos ? old : old.substr(lf + 1);
    std::wstring closed;
    bool wrapped = false;
    for (wchar_t c : text) {
        // A letter that would make the line reach or pass the width closes the line before it and
        // starts the next line itself; a width of 0 never wraps.
        if (s.width != 0 && textkit::bounds(s, line + c).width >= static_cast<float>(s.width)) {
            closed += line + L'\n';
            line.assign(1, c);
            wrapped = true;
        } else {
            line += c;
        }
        // The height is measured on the closed lines (or on old while nothing has wrapped), never
        // on the unfinished line; if old alone is already too tall, old comes back unchanged, as
        // in the rows of a full box; otherwise the unfinished line is dropped and the result ends
        // with a line feed.
        if (s.height != 0 &&
            textkit::bounds(s, wrapped ? closed : old).height > static_cast<float>(s.height)) {
            if (!wrapped)
                return old;
            line.clear();
            break;
        }
    }
    // The result is old up to and including its last line feed, then the lines this push closed,
    // then the unfinished line.
    return (lf == std::wstring::npos ? L"" : old.substr(0, lf + 1)) + closed + line;
}

// Unlike the character version, this one measures the whole of old together with the words added
// to it, and it splits at single spaces, so two spaces in a row give an empty word.
std::wstring literalWordWrap(const crv::sTextbox& s, const std::wstring& old, const std::wstring& text) {
    std::wstring current = old, closed;
    bool wrapped = false;
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t space = text.find(L' ', start);
        const std::wstring w =
            text.substr(start, space == std::wstring::npos ? std::wstring::npos : space - start);
        // The first word joins the existing text with no space (continuing "aaa" with "bbb ccc"
        // gives "aaabbb ccc"); every later word is joined with one space.
        const std::wstring candidate = first ? current + w : current + L' ' + w;
        // There is no zero-width guard here: with a width of 0, any word that has ink passes it,
        // so even the first word closes an empty line; that is why "aa bb" comes out as
        // "\naa\nbb".
        if (textkit::bounds(s, candidate).width > static_cast<float>(s.width)) {
            closed += current + L'\n';
            current = w;
            wrapped = true;
        } else {
            current = candidate;
        }
        if (s.height != 0 &&
            textkit::bounds(s, wrapped ? closed : old).height > static_cast<float>(s.height)) {
            if (!wrapped)
                return old;
            current.clear();
            break;
        }
        // The last word has no space after it, which ends the loop; otherwise the scan resumes
        // just past the space.
        if (space == std::wstring::npos)
            break;
        start = space + 1;
    }
    return closed + current;
}

TEST(TextLayout, IncrementalMeasuringWrapsWhereWholeStringMeasuringDoes) {
    // A fixed seed makes the same 60 rounds run on every run; the alphabet holds letter pairs that
    // fonts often kern, punctuation, non-ASCII letters and doubled spaces.
    std::mt19937 random(11);
    const std::wstring alphabet = L"aAVTWiljm.,;!? \u00e9\u00dfWAVE  ";
    for (int round = 0; round < 60; ++round) {
        std::wstring existing, text;
        // Existing text is up to 29 letters long, with about one letter in twelve a line feed; the
        // pushed text is 10 to 159 letters.
        for (int i = static_cast<int>(random() % 30); i > 0; --i)
            existing += (random() % 12 == 0) ? L'\n' : alphabet[random() % alphabet.size()];
        for (int i = 10 + static_cast<int>(random() % 150); i > 0; --i)
            text += alphabet[random() % alphabet.size()];
        // Widths run from 40 to 239; every third round has height 0 (no height limit) and the rest
        // have 30 to 179; odd rounds use Sans and even rounds Mono.
        crv::sTextbox s = textkit::state(40 + static_cast<int>(random() % 200),
                                         (round % 3 == 0) ? 0 : 30 + static_cast<int>(random() % 150),
                                         round % 2 ? textkit::kSans : textkit::kMono);
        if (round % 4 == 1)
            s.setStyle(sf::Text::Bold);
        // Every fifth round replaces the existing text, so the whole-string versions are given an
        // empty old string for it.
        const bool newLine = round % 5 == 0;
        const std::wstring old = newLine ? L"" : existing;

        crv::sTextbox charState = s;
        charState.setString(existing);
        crv::layoutCharWrap(charState, text, newLine);
        EXPECT_EQ(str(charState), literalCharWrap(s, old, text)) << "character wrap, round " << round;

        crv::sTextbox wordState = s;
        wordState.setString(existing);
        crv::layoutWordWrap(wordState, text, newLine);
        EXPECT_EQ(str(wordState), literalWordWrap(s, old, text)) << "word wrap, round " << round;
    }
}

// The 300 by 100 boxes must cut the results to what they hold: under 200 letters from 100000 x's,
// and under 400 from 20000 five-letter words.
TEST(TextLayout, AHundredThousandLettersLayOutAndStayBounded) {
    const std::wstring huge(100000, L'x');
    crv::sTextbox boxed = textkit::state(300, 100);
    ASSERT_TRUE(crv::layoutCharWrap(boxed, huge, true));
    EXPECT_LT(str(boxed).size(), 200u) << "only what fits the box is kept";
    crv::sTextbox words = textkit::state(300, 100);
    std::wstring manyWords;
    for (int i = 0; i < 20000; ++i)
        manyWords += L"xxxx ";
    ASSERT_TRUE(crv::layoutWordWrap(words, manyWords, true));
    EXPECT_LT(str(words).size(), 400u) << "only what fits the box is kept";
    // With no width and no height the layout never wraps or cuts, so all 100000 letters are kept,
    // with no line feed added.
    crv::sTextbox open = textkit::state(0, 0);
    ASSERT_TRUE(crv::layoutCharWrap(open, huge, true));
    EXPECT_EQ(str(open).size(), huge.size());
}

// ---------------------------------------------------------------------------------------------
// Vertical layout

struct Placed {
    // The position and rotation of one glyph of the vertical layout.
    sf::Vector2f position;
    float rotation;
};

Placed at(const crv::sTextbox& s, std::size_t column, std::size_t index) {
    // Using at() makes a missing column or glyph throw std::out_of_range and fail the test instead
    // of reading past the vectors.
    const sf::Text& g = s.vert_lines.at(column).at(index);
    return {g.getPosition(), g.getRotation()};
}

TEST(TextLayout, VerticalColumnsRunRightToLeftWithNudges) {
    // cs 20: extra 5, a glyph step of 25; the first column's x is int(10 + 100) - 20 = 90.
    crv::sTextbox s = textkit::state(100, 200);
    // The line spacing of the Mono font at size 20 is the distance from one column to the next,
    // and half of it is each glyph's x origin.
    const float ls = textkit::font().getLineSpacing(20);
    const std::wstring text = L"a\u3002b\u300c\u300c.c d\na!";
    ASSERT_TRUE(crv::layoutVertical(s, text, true, -1));
    ASSERT_EQ(s.vert_lines.size(), 2u);
    // Column 0 holds the nine glyphs before the line feed and column 1 holds "a!".
    ASSERT_EQ(s.vert_lines[0].size(), 9u) << "the line feed is no glyph";
    const auto width = [&](std::size_t col, std::size_t i) {
        return s.vert_lines[col][i].getLocalBounds().width;
    };

    EXPECT_EQ(at(s, 0, 0).position, sf::Vector2f(90, 10));
    EXPECT_EQ(s.vert_lines[0][0].getOrigin(), sf::Vector2f(ls / 2, 10));
    // The ideographic full stop: half a character right and up.
    EXPECT_EQ(at(s, 0, 1).position, sf::Vector2f(100, 25));
    EXPECT_EQ(at(s, 0, 2).position, sf::Vector2f(90, 60));
    // Brackets turn by 90 degrees and move down by (20 + 5) / 4; the second follows a bracket.
    EXPECT_EQ(at(s, 0, 3).position, sf::Vector2f(90, 91));
    EXPECT_EQ(at(s, 0, 3).rotation, 90.f);
    EXPECT_EQ(at(s, 0, 4).position, sf::Vector2f(90, 110 - 15 + 6));
    // A full stop moves up by three quarters and is centred in the column.
    EXPECT_EQ(at(s, 0, 5).position, sf::Vector2f(100 - width(0, 5) / 2, 120 - 15));
    EXPECT_EQ(at(s, 0, 6).position, sf::Vector2f(90, 130));
    // A space after a letter closes up by a character less the gap.
    EXPECT_EQ(at(s, 0, 7).position, sf::Vector2f(90, 155 - 20 + 5));
    EXPECT_EQ(at(s, 0, 8).position, sf::Vector2f(90, 165));
    // The line feed starts the next column at the top.
    const int x2 = static_cast<int>(90 - ls);
    EXPECT_EQ(at(s, 1, 0).position, sf::Vector2f(static_cast<float>(x2), 10));
    // The "!" is centred in the column as the full stop was, and it stands one glyph step (25)
    // below the top.
    EXPECT_EQ(at(s, 1, 1).position, sf::Vector2f(x2 + 10 - width(1, 1) / 2, 35));
    // vertX and vertY hold the cursor for the next push: column x2, and y 10 + 2 * 25 = 60 after
    // the two glyphs of that column.
    EXPECT_EQ(s.vertX, x2);
    EXPECT_EQ(s.vertY, 60);
    EXPECT_EQ(str(s), text);
}

TEST(TextLayout, VerticalColumnsFillUpAndContinue) {
    // With a height of 30 the glyphs stand at y 10 and 35; the third would start at 60, so it
    // opens a new column.
    crv::sTextbox s = textkit::state(100, 30);
    ASSERT_TRUE(crv::layoutVertical(s, L"abc", true, -1));
    ASSERT_EQ(s.vert_lines.size(), 2u) << "the third glyph starts below 30 px and opens a column";
    EXPECT_EQ(s.vert_lines[0].size(), 2u);
    // The push goes on from the stored cursor: "d" joins "c" in column 1, which then fills, so "e"
    // opens column 2.
    ASSERT_TRUE(crv::layoutVertical(s, L"de", false, -1));
    EXPECT_EQ(str(s), L"abcde");
    ASSERT_EQ(s.vert_lines.size(), 3u);
    EXPECT_EQ(s.vert_lines[1].size(), 2u) << "a push goes on from the stored cursor";

    crv::sTextbox zero = textkit::state(100, 0);
    ASSERT_TRUE(crv::layoutVertical(zero, L"abc", true, -1));
    EXPECT_EQ(zero.vert_lines.size(), 3u) << "height 0: every glyph stands in a column of its own";

    // A last argument of 1 lays out again from column 1, whose first glyph becomes "x" at the top;
    // asked for column 3, past the ones laid out, the call returns false.
    ASSERT_TRUE(crv::layoutVertical(s, L"xy", false, 1));
    EXPECT_EQ(str(s.vert_lines[1][0]), L"x");
    EXPECT_EQ(at(s, 1, 0).position.y, 10.f) << "a relayout starts its column at the top";
    EXPECT_FALSE(crv::layoutVertical(s, L"x", false, 3));
}

} // namespace
