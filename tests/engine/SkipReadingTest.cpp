// Skip mode reads on through as many lines as fit in a step's budget and draws only where the
// stretch ends; normal and auto reading keep their pace. The steady clock is pinned: the budget
// runs out only when something moves the clock on.
#include "base/FrameRecorder.hpp"
#include "engine/Engine.hpp"
#include "engine/Input.hpp"
#include "scene/Entities.hpp"
#include "script/ScriptTestKit.hpp"
#include "text/Textbox.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/Image.hpp>

#include <filesystem>

namespace {

using crvtest::EngineSession;

void withFontAndImage(crvtest::ScratchDir& dir) {
    std::filesystem::create_directories(dir.path() / "Fonts");
    std::filesystem::create_directories(dir.path() / "Images");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.path() / "Fonts/sans.ttf");
    sf::Image image;
    image.create(40, 20, sf::Color::Green);
    image.saveToFile((dir.path() / "Images/a.png").string());
}

const std::wstring kSkipBox = L"textbox msg 10 10 1 600 100 sans.ttf 20\nuseTextbox msg\ntextSpeed 20\n"
                              L"textAutoWait on\n";

/** A script of the box's set-up, then `lines` text lines, each after `before` (if not empty). */
std::wstring lines(int count, const std::wstring& before = L"") {
    std::wstring text = kSkipBox;
    for (int i = 1; i <= count; ++i) {
        if (!before.empty())
            text += (i > 1 ? L"~" : L"") + before + L"\n";
        text += L"\"Line " + std::to_wstring(i) + L" of the stretch.\n";
    }
    return text;
}

std::wstring shownText() {
    auto box = std::dynamic_pointer_cast<crv::NTextbox>(crv::getEntityWithName(L"msg", false));
    return box ? box->getCurrentTextState().getString().toWideString() : L"(no box)";
}

struct Reading {
    EngineSession engine;
    explicit Reading(const std::wstring& script)
        : engine(crvtest::readLater(crvtest::scriptOptions(script, true, withFontAndImage))) {
        crv::pinSteadyClock(crv::SteadyClock::now());
        // The set-up and the first line, as the start of a novel reads them.
        engine.mainParser().ReadScript(-1);
    }
    ~Reading() { crv::pinSteadyClock(std::nullopt); }
    int line() { return engine.mainParser().getReadLineNo(); }
    void step(int ms = 20) {
        crv::advanceSteadyClock(std::chrono::milliseconds(ms));
        crv::UpdateEngine(true, true);
    }
};

TEST(SkipReading, OneStepReadsThroughEveryLineAndTheNextFrameShowsTheLast) {
    Reading reading(lines(200));
    ASSERT_EQ(shownText(), L"Line 1 of the stretch.");
    reading.engine.vars().textProgressMode = 2;
    const std::uint64_t framesBefore = crv::Frame().presentedFrames();
    reading.step();
    // The clock stood still, so the budget never ran out: the whole stretch in one step.
    EXPECT_GE(reading.line(), 204) << "four lines of set-up, then 200 text lines";
    EXPECT_EQ(shownText(), L"Line 200 of the stretch.");
    EXPECT_LE(crv::Frame().presentedFrames() - framesBefore, 1u) << "no frame per line";
    reading.step();
    EXPECT_EQ(crv::Frame().presentedFrames() - framesBefore, 2u) << "the next frame shows where it ended";
    const std::uint64_t shown = crv::Frame().signature();
    reading.step();
    EXPECT_EQ(crv::Frame().signature(), shown) << "and it is the last line's";
}

// The stretch of a step ends once its budget is spent: here every line costs 4 ms of the clock
// (a probe in the clearRGB row moves it on), so a step reads on while less than the budget has passed.
TEST(SkipReading, AStepReadsOnlyAsManyLinesAsFitInItsBudget) {
    crvtest::Probe costly(L"clearRGB",
                          [](crv::CmdCall&) { crv::advanceSteadyClock(std::chrono::milliseconds(4)); });
    Reading reading(lines(60, L"clearRGB 1 2 3"));
    reading.engine.vars().textProgressMode = 2;
    const int perStep = static_cast<int>((crv::kSkipBudget.count() + 3) / 4);
    int before = reading.line();
    reading.step(0);
    // Two script lines (the costly command and the text) per text line read.
    EXPECT_EQ(reading.line() - before, 2 * perStep);
    before = reading.line();
    reading.step(0);
    EXPECT_EQ(reading.line() - before, 2 * perStep) << "the next step goes on where this one ended";
    EXPECT_EQ(shownText(), L"Line " + std::to_wstring(1 + 2 * perStep) + L" of the stretch.");
}

// Only skipping reads ahead of the frames: a line waiting for the reader waits, and auto mode
// reads one line per pause.
TEST(SkipReading, NormalAndAutoReadingKeepTheirPace) {
    struct Case {
        int mode;
        int stepsOf20ms;
        const wchar_t* shown;
    };
    for (const Case& c : {Case{0, 100, L"Line 1 of the stretch."}, Case{1, 100, L"Line 2 of the stretch."},
                          Case{2, 1, L"Line 200 of the stretch."}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        Reading reading(lines(200));
        reading.engine.vars().sysAutoWait = 1000;
        reading.engine.vars().textProgressMode = c.mode;
        // 2 s: the first line flows out in under 0.5 s, then waits its second of auto pause; the
        // second line takes as long again.
        for (int i = 0; i < c.stepsOf20ms; ++i)
            reading.step();
        EXPECT_EQ(shownText(), c.shown);
    }
}

// A choice stops the stretch: skipping never answers for the reader.
TEST(SkipReading, AStretchStopsWhereTheReaderMustAnswer) {
    Reading reading(kSkipBox + L"\"one\n\"two\n~button yes a.png 10 10 1 clearRGB 0 0 0\n"
                               L"wait buttonSelect\n\"three\n");
    reading.engine.vars().textProgressMode = 2;
    reading.step();
    reading.step();
    EXPECT_EQ(reading.line(), 8) << "at the choice";
    EXPECT_EQ(reading.engine.mainParser().getParserState(), crv::WAIT_BTNSEL);
}

} // namespace
