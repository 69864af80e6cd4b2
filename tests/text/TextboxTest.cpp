// The text box: flow on a pinned clock, the text commands and text lines as a script writes them,
// and what the draw pass shows of text.
#include "scene/Entities.hpp"
#include "text/TextKitEngine.hpp"

#include <gtest/gtest.h>

namespace {

using crvtest::EngineSession;
using textkit::box;
using textkit::lines;
using textkit::shown;

// Tokens in order: name, x, y, layer, width, height, font file, character size. The reuse case in
// FreeTextAndProperties shows that the layer is the fourth token and the width the fifth.
const wchar_t* kBox = L"textbox msg 10 10 1 300 200 sans.ttf 20";

// ---------------------------------------------------------------------------------------------
// Flow

TEST(TextFlow, LettersAppearOnThePinnedClockAndTheFinishIsLoggedOnce) {
    EngineSession engine(textkit::textOptions(true));
    // The clock is pinned at 1000 ms, so the number of letters shown depends only on the clock.set
    // calls below and not on real time.
    textkit::Clock clock(1000);
    lines({kBox, L"useTextbox msg", L"textSpeed 50", L"\"abcdefghij"});
    crv::NTextbox& b = *box(L"msg");
    b.Draw(0);
    EXPECT_EQ(b.lettersShown(), 0);
    // 120 ms at textSpeed 50 gives 120 / 50 = 2.4, and the test expects that to round down to 2
    // letters.
    clock.set(1000 + 120);
    b.Draw(0);
    EXPECT_EQ(b.lettersShown(), 2);
    EXPECT_TRUE(b.isFlowing());
    // 500 ms covers all ten letters (10 × 50 ms). The second Draw checks that the finish line is
    // not written to the log again once the flow has ended.
    clock.set(1000 + 500);
    b.Draw(0);
    b.Draw(0);
    EXPECT_EQ(b.lettersShown(), 10);
    EXPECT_FALSE(b.isFlowing());
    const std::string log = engine.log();
    EXPECT_EQ(crvtest::countOf(log, "TEXT FLOW FINISHED. passedTime:500.000000ms"), 1) << log;
    // Across all four draws the flow timer is expected to be reset exactly once.
    EXPECT_EQ(crvtest::countOf(log, "[NTextbox::DrawFlowText] FLOW TIMER RESET"), 1);
}

TEST(TextFlow, AContinuationKeepsWhatWasShownAndANewLineStartsAgain) {
    EngineSession engine(textkit::textOptions(true));
    textkit::Clock clock(0);
    lines({kBox, L"useTextbox msg", L"textSpeed 10", L"\"Hello"});
    crv::NTextbox& b = *box(L"msg");
    b.Draw(0);
    // At textSpeed 10, 30 ms gives 30 / 10 = 3 letters of "Hello".
    clock.set(30);
    b.Draw(0);
    ASSERT_EQ(b.lettersShown(), 3);
    // A line starting with -" appends to the current text instead of replacing it.
    lines({L"-\" world"});
    EXPECT_EQ(shown(L"msg"), L"Hello world");
    EXPECT_EQ(b.shownBefore(), 3) << "the three letters on screen stay; the flow goes on from there";
    b.Draw(0);
    // No time has passed since the continuation, so the count stays at the three letters already
    // on screen.
    EXPECT_EQ(b.lettersShown(), 3);

    // A continuation after the flow finished starts after the whole earlier text.
    clock.set(1000);
    // By 1000 ms all eleven letters of "Hello world" are due, so the flow has ended before the
    // next continuation arrives.
    b.Draw(0);
    b.Draw(0);
    lines({L"-\"!"});
    // 11 is the length of "Hello world", so the new flow starts after the whole earlier text.
    EXPECT_EQ(b.shownBefore(), 11);
    lines({L"\"Next"});
    // A plain text line drops the earlier text, and its flow starts again from zero.
    EXPECT_EQ(b.shownBefore(), 0);
    b.Draw(0);
    EXPECT_EQ(b.lettersShown(), 0);
}

TEST(TextFlow, AutoModeWithoutAutoSpeedShowsTheWholeTextAtOnce) {
    EngineSession engine(textkit::textOptions(true));
    textkit::Clock clock(0);
    // A non-zero text speed combined with an auto speed of 0 is the case under test. In auto mode
    // this must show everything at once.
    engine.vars().sysTextSpeed = 50;
    engine.vars().sysAutoSpeed = 0;
    lines({kBox, L"useTextbox msg", L"textProgress 1", L"\"No division by zero"});
    ASSERT_EQ(engine.vars().textProgressMode, 1);
    box(L"msg")->Draw(0);
    // 19 is the number of characters in "No division by zero", spaces included.
    EXPECT_EQ(box(L"msg")->lettersShown(), 19);
    EXPECT_FALSE(box(L"msg")->isFlowing());
}

// ---------------------------------------------------------------------------------------------
// Commands and text lines

TEST(TextCommands, TextLinesAsAScriptWritesThem) {
    EngineSession engine(textkit::textOptions(true));
    engine.vars().variables[L"hero"] = L"Alice";
    lines({kBox, L"useTextbox msg"});
    lines({L"\"...Hello"});
    // The three dots of "...Hello" are stored as three line breaks.
    EXPECT_EQ(shown(L"msg"), L"\n\n\nHello");
    lines({L"\"One\\nTwo and \\\\n"});
    // In script text a backslash followed by n becomes a line break, and a doubled backslash
    // becomes one backslash. That is why \\n stays as a visible backslash followed by n.
    EXPECT_EQ(shown(L"msg"), L"One\nTwo and \\n");
    lines({L"\"Hi {{ hero }}"});
    EXPECT_EQ(crv::expandTextVariables(shown(L"msg")), L"Hi Alice") << "the stored text keeps the braces";

    // Waiting for the reader: \w always, textAutoWait unless \c.
    auto parser = crv::Services::MainParser();
    // Each line starts from PARSE_CONT, and the line counts as waiting for the reader when the
    // parser leaves it in PARSE_FIN.
    const auto waitsAfter = [&](const std::wstring& line) {
        parser->setParserState(crv::PARSE_CONT);
        lines({line});
        return parser->getParserState() == crv::PARSE_FIN;
    };
    EXPECT_FALSE(waitsAfter(L"\"no wait"));
    EXPECT_TRUE(waitsAfter(L"\"wait\\w"));
    lines({L"~textAutoWait on"}); // a text passage runs until a line starts with "~"
    EXPECT_TRUE(waitsAfter(L"\"waits"));
    // With textAutoWait on, a trailing \c stops the wait, and the \c does not appear in the shown
    // text.
    EXPECT_FALSE(waitsAfter(L"\"goes on\\c"));
    EXPECT_EQ(shown(L"msg"), L"goes on");

    // A text passage: a line without a quote continues the text.
    parser->setParserState(crv::PARSE_CONT);
    // "and more" is joined to the text with no space added. The ~ line ends the passage and runs
    // as a command, setting the size checked below.
    lines({L"\"Start", L"and more", L"~textSize 30"});
    EXPECT_EQ(shown(L"msg"), L"Startand more");
    EXPECT_EQ(box(L"msg")->getCurrentTextState().getCharacterSize(), 30u);

    // A name that is no text box: lines fail until a box is chosen again.
    lines({L"~useTextbox nobody", L"\"lost"});
    // The error names an empty entity, and the following text line leaves msg as it was.
    EXPECT_NE(engine.log().find("ERROR. (ExecuteLine) entity:'' does not exist or not a textbox"),
              std::string::npos);
    EXPECT_EQ(shown(L"msg"), L"Startand more");
}

TEST(TextCommands, FreeTextAndProperties) {
    EngineSession engine(textkit::textOptions(true));
    // Whole-text quotes are stripped ('Good morning'), quotes inside the text are kept ('day'),
    // and noCamera as the last word is read as an option.
    lines({L"text t1 5 6 2 sans.ttf 18 'Good morning'", L"text t2 5 40 2 sans.ttf 18 Good 'day'",
           L"text t3 5 80 2 sans.ttf 18 noCamera"});
    EXPECT_EQ(shown(L"t1"), L"Good morning");
    EXPECT_EQ(shown(L"t2"), L"Good 'day'");
    EXPECT_EQ(shown(L"t3"), L"") << "the option word last: an empty text";
    EXPECT_FALSE(box(L"t3")->isInCamera());
    const crv::sTextbox& free = box(L"t1")->getCurrentTextState();
    // A free text starts with bold style, shadow 1, text speed 0 and width 0.
    EXPECT_EQ(free.getStyle(), sf::Text::Bold);
    EXPECT_EQ(free.textShadow, 1);
    EXPECT_EQ(free.textSpeed, 0);
    EXPECT_EQ(free.width, 0);

    // textShadow takes an on/off value followed by the shadow's red, green and blue.
    lines({kBox, L"useTextbox msg", L"textShadow 1 255 0 0", L"textColour 1 2 3", L"textBold true",
           L"textWordWrap true", L"textDir vertical", L"textSpeed -1"});
    const crv::sTextbox& s = box(L"msg")->getCurrentTextState();
    EXPECT_EQ(s.shadowColour, sf::Color(255, 0, 0));
    EXPECT_EQ(s.getFillColor(), sf::Color(1, 2, 3));
    EXPECT_TRUE(s.wordWrap && s.textVertical);
    // A negative text speed is stored exactly as it was given.
    EXPECT_EQ(s.textSpeed, -1);
    lines({L"textItalic true"});
    // Bold and italic combine as style flags, and turning both off below leaves the style Regular.
    EXPECT_EQ(box(L"msg")->getCurrentTextState().getStyle(), sf::Text::Bold | sf::Text::Italic);
    lines({L"textItalic false", L"textBold false"});
    EXPECT_EQ(box(L"msg")->getCurrentTextState().getStyle(), sf::Text::Regular);
    lines({L"textShadow 0", L"textProgress 2", L"textProgress 2"});
    EXPECT_EQ(box(L"msg")->getCurrentTextState().textShadow, 0);
    // textProgress with the same mode toggles it, so giving it twice returns to mode 0.
    EXPECT_EQ(engine.vars().textProgressMode, 0) << "given twice, the mode is off again";

    // Reusing a box moves and resizes it but keeps its layer; a name of another kind is refused.
    lines(
        {L"textbox msg 50 60 7 100 50 sans.ttf 20", L"useTextbox t1", L"textbox t1 0 0 1 10 10 none.ttf 20"});
    // The 7 in the reuse line is ignored for the layer, while position and width take the new
    // values.
    EXPECT_EQ(box(L"msg")->getLayer(), 1);
    EXPECT_EQ(box(L"msg")->getCurrentTextState().getPosition(), sf::Vector2f(50, 60));
    EXPECT_EQ(box(L"msg")->getCurrentTextState().width, 100);
    // Of the t1 line, the test checks only that the font failure is logged.
    EXPECT_NE(engine.log().find("ERROR: failed to load font:'none.ttf'"), std::string::npos);
}

TEST(TextCommands, AMissingFontIsALogLineAndAnEmptyBox) {
    EngineSession engine(textkit::textOptions(true));
    lines({L"textbox msg 10 10 1 300 200 missing.ttf 20", L"useTextbox msg", L"\"Hello"});
    // The box still exists even though its font failed to load, and the text line leaves it empty.
    ASSERT_NE(box(L"msg"), nullptr);
    EXPECT_EQ(shown(L"msg"), L"");
    EXPECT_NE(engine.log().find("ERROR: failed to load font:'missing.ttf'"), std::string::npos);
    // The draw pass must cope with a box that has no usable font.
    crv::DrawPass(); // nothing to draw, nothing to crash
}

TEST(TextCommands, AnEditorRewindRestoresEarlierText) {
    EngineSession engine(textkit::textOptions(false));
    lines({kBox, L"useTextbox msg", L"\"Hello", L"-\" world", L"\"Bye"});
    EXPECT_EQ(shown(L"msg"), L"Bye");
    crv::Services::MainParser()->setReadLineNo(4);
    EXPECT_EQ(shown(L"msg"), L"Hello world");
    crv::Services::MainParser()->setReadLineNo(3);
    EXPECT_EQ(shown(L"msg"), L"Hello");
    // The rewind also leaves msg as the current box.
    EXPECT_EQ(engine.vars().currentTextbox.get(), L"msg");
    crv::RemoveEntitiesFromLine(1);
    EXPECT_EQ(box(L"msg"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Pixels

bool yellowish(sf::Color c) {
    // This matches the textColour 255 255 0 used below, with slack for antialiased edges.
    return c.r > 200 && c.g > 200 && c.b < 60;
}

TEST(TextDraw, GlyphsStayInsideTheirBoxHorizontallyAndVertically) {
    EngineSession engine(textkit::textOptions(false));
    // The font's line spacing at size 20, read from the font file itself, so the bound below
    // follows the real font.
    const float ls = []() {
        sf::Font f;
        f.loadFromFile("Fonts/sans.ttf");
        return f.getLineSpacing(20);
    }();
    lines({L"textbox h 20 20 1 140 60 sans.ttf 20", L"useTextbox h", L"textColour 255 255 0", L"textShadow 0",
           L"\"Wrapping text stays in its box however long it runs on and on and on"});
    crv::DrawPass();
    sf::Image frame = engine.frame();
    // The cast truncates and the +1 rounds up, so the bound never falls short of the real spacing.
    const int lineSpacing = static_cast<int>(ls) + 1;
    // Rectangles are x, y, width, height. This first one is exactly the h box.
    EXPECT_GT(textkit::count(frame, {20, 20, 140, 60}, yellowish), 200);
    // Everything yellow lies within the box (the last kept line may reach one line below it).
    const int total = textkit::count(frame, {0, 0, 320, 240}, yellowish);
    // Counting the whole frame and then a box extended by one line must give the same total, so no
    // yellow lies outside.
    EXPECT_EQ(textkit::count(frame, {20, 20, 140, 60 + lineSpacing}, yellowish), total);

    // The earlier text line opened a passage, so these commands need ~. Without it they would be
    // shown as text.
    lines({L"~textbox v 120 10 1 180 140 sans.ttf 20", L"~useTextbox v", L"~textColour 255 255 0",
           L"~textShadow 0", L"~textDir vertical", L"\"Columns from the right"});
    // Hiding h keeps its yellow out of the vertical count.
    box(L"h")->setHidden(true);
    crv::DrawPass();
    frame = engine.frame();
    const int vertical = textkit::count(frame, {0, 0, 320, 240}, yellowish);
    EXPECT_GT(vertical, 200);
    // Columns run right to left from the box's right edge; glyphs are centred on their cells.
    EXPECT_EQ(textkit::count(frame, {120 - lineSpacing, 10 - 20, 180 + lineSpacing, 140 + 60}, yellowish),
              vertical);
    // x 260 to 320 covers the right part of the box, whose right edge is at 120 + 180 = 300.
    EXPECT_GT(textkit::count(frame, {260, 0, 60, 240}, yellowish), 0) << "the first column is at the right";
}

// How far the top of what is drawn in yellow lies right of its foot: the mean column of its three
// highest rows less that of its three lowest.
float lean(const sf::Image& frame) {
    std::vector<float> rows; // mean column of each row with yellow in it, top to bottom
    for (unsigned y = 0; y < frame.getSize().y; ++y) {
        float sum = 0;
        int n = 0;
        for (unsigned x = 0; x < frame.getSize().x; ++x)
            if (yellowish(frame.getPixel(x, y))) {
                sum += static_cast<float>(x);
                ++n;
            }
        if (n > 0)
            rows.push_back(sum / static_cast<float>(n));
    }
    // Six rows are needed so that the top three and bottom three never overlap. With fewer rows
    // the lean counts as zero.
    if (rows.size() < 6)
        return 0.f;
    const std::size_t last = rows.size() - 1;
    // The result is positive when the top lies to the right of the foot. For example, top rows at
    // 50 and bottom rows at 40 give 10.
    return (rows[0] + rows[1] + rows[2] - rows[last] - rows[last - 1] - rows[last - 2]) / 3.f;
}

TEST(TextDraw, ItalicLettersLeanRight) {
    EngineSession engine(textkit::textOptions(false));
    // One tall stroke: upright, its top stands over its foot; slanted, its top lies to the right
    // (about a fifth of its height of 60 pixels).
    lines({L"textbox a 20 10 1 200 200 sans.ttf 80", L"useTextbox a", L"textColour 255 255 0",
           L"textShadow 0", L"\"l"});
    crv::DrawPass();
    // An upright stroke must be centred within one pixel from top to foot.
    EXPECT_NEAR(lean(engine.frame()), 0.f, 1.f);
    lines({L"~textItalic true", L"\"l"});
    crv::DrawPass();
    // Six pixels is about half the expected slant of about twelve (a fifth of 60).
    EXPECT_GT(lean(engine.frame()), 6.f);
    // Turning italic off again must bring the stroke back upright, so the style does not carry
    // over to later text.
    lines({L"~textItalic false", L"\"l"});
    crv::DrawPass();
    EXPECT_NEAR(lean(engine.frame()), 0.f, 1.f);
}

TEST(TextDraw, OnlyTheCurrentBoxShowsTheWaitIcon) {
    EngineSession engine(textkit::textOptions(true));
    // A 12 × 12 solid red image is written into the novel's Images folder, so any red in the frame
    // comes from the icon.
    engine.writeImage("Images/icon.png", 12, 12, [](unsigned, unsigned) { return sf::Color::Red; });
    ASSERT_TRUE(crv::Services::Entities()->pWaitIcon->loadTexture(L"icon.png"));
    // Box a covers y 10 to 90 and box b covers y 130 to 210, so each half of the frame holds one
    // box. Box a is chosen last and becomes the current box.
    lines({L"textbox a 10 10 1 300 80 sans.ttf 20", L"textbox b 10 130 1 300 80 sans.ttf 20", L"useTextbox b",
           L"textSpeed 0", L"textShadow 0", L"\"Not current", L"~useTextbox a", L"~textSpeed 0",
           L"~textShadow 0", L"\"Current box"});
    crv::DrawPass();
    const sf::Image frame = engine.frame();
    const auto red = [](sf::Color c) { return c == sf::Color::Red; };
    EXPECT_GT(textkit::count(frame, {0, 0, 320, 120}, red), 100) << "after the current box's text";
    EXPECT_EQ(textkit::count(frame, {0, 120, 320, 120}, red), 0) << "never after another box's text";
}

TEST(TextDraw, ANovelWithoutAWaitIconSaysSoOnceNotOnEveryFrame) {
    EngineSession engine(textkit::textOptions(true));
    lines({kBox, L"useTextbox msg", L"textSpeed 0", L"\"Waiting for a click"});
    // Five passes give a repeated message the chance to appear five times.
    for (int frame = 0; frame < 5; ++frame)
        crv::DrawPass();
    const std::string log = engine.log();
    // Each missing-icon message must appear once across all five passes.
    EXPECT_EQ(crvtest::countOf(log, "[DrawWaitingForUserInputIcon] user input icon pSprite == nullptr"), 1)
        << log;
    EXPECT_EQ(crvtest::countOf(log, "has no texture loaded"), 1) << log;
}

TEST(TextDraw, BoundingBoxesAreGreen) {
    EngineSession engine(textkit::textOptions(false));
    // With bounding-box display on, the draw pass outlines each box in green.
    engine.vars().boundingBoxDisplay = true;
    lines({L"textbox a 10 10 1 100 50 sans.ttf 20"});
    crv::DrawPass();
    const sf::Image frame = engine.frame();
    // The box spans x 10 to 110 and y 10 to 60. Points just inside its left edge and bottom-right
    // corner are green, while the middle stays black.
    EXPECT_EQ(frame.getPixel(11, 30), sf::Color::Green);
    EXPECT_EQ(frame.getPixel(108, 58), sf::Color::Green);
    EXPECT_EQ(frame.getPixel(60, 30), sf::Color::Black);
}

} // namespace
