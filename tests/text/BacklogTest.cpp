// The backlog: lines recorded as they are shown, the window written into its box when the reader
// opens and scrolls it, and the draw pass showing the box only while it is open.
#include "text/TextKitEngine.hpp"

#include <gtest/gtest.h>

namespace {

using crvtest::EngineSession;
using textkit::lines;
using textkit::shown;

crv::NBacklog& backlog() {
    return *crv::Services::Entities()->pBacklog;
}

std::vector<int> totals() {
    std::vector<int> t;
    for (const auto& [key, entry] : backlog().entries)
        t.push_back(entry.totalLines);
    return t;
}

bool endsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A box four lines tall for the backlog, a message box for the lines.
void setUpBoxes() {
    lines({L"textbox msg 10 10 1 300 60 sans.ttf 20", L"textbox log 10 10 2 300 85 sans.ttf 20",
           L"backlogConfig log", L"useTextbox msg"});
}

TEST(Backlog, RecordsLinesWithTheSpeakerOnNewBlocksOnly) {
    EngineSession engine(textkit::textOptions(true));
    setUpBoxes();
    engine.vars().variables[L"backlogName"] = L"Aoi";
    lines({L"\"Hello", L"-\" there", L"\"Again"});
    ASSERT_EQ(backlog().entries.size(), 3u);
    auto it = backlog().entries.begin();
    EXPECT_EQ(it->second.text, L"\n\nAoi\nHello");
    EXPECT_EQ((++it)->second.text, L" there") << "a continuation has no speaker";
    EXPECT_EQ(totals(), (std::vector<int>{4, 4, 8}));
    EXPECT_EQ(shown(L"msg"), L"Again") << "the message box never shows the speaker line";
    EXPECT_FALSE(textkit::box(L"log")->getCurrentTextState().visible) << "closed: its box is hidden";
}

TEST(Backlog, OpensAtTheNewestLineScrollsUpToTheOldestAndClosesAtTheBottom) {
    EngineSession engine(textkit::textOptions(true));
    setUpBoxes();
    lines({L"\"one", L"\"two", L"\"three", L"\"four", L"\"five", L"\"six"});
    ASSERT_EQ(totals(), (std::vector<int>{3, 6, 9, 12, 15, 18}));

    backlog().scroll("up");
    EXPECT_TRUE(engine.vars().backlogDisplayed.get());
    const std::wstring newest = shown(L"log");
    EXPECT_TRUE(endsWith(newest, L"six")) << "the window ends with the newest line";
    EXPECT_EQ(newest.find(L"one"), std::wstring::npos) << "only what fits the box";
    EXPECT_EQ(backlog().currentTextLine(), 18);
    crv::DrawPass();
    EXPECT_TRUE(textkit::box(L"log")->getCurrentTextState().visible)
        << "the draw pass shows the open backlog";

    for (int i = 0; i < 3; ++i)
        backlog().scroll("up");
    EXPECT_EQ(backlog().currentTextLine(), 15);
    EXPECT_TRUE(endsWith(shown(L"log"), L"five")) << "one display line per step";
    EXPECT_FALSE(backlog().atTop());

    for (int i = 0; i < 20 && !backlog().atTop(); ++i)
        backlog().scroll("up");
    EXPECT_TRUE(backlog().atTop());
    EXPECT_NE(shown(L"log").find(L"one"), std::wstring::npos) << "the oldest line is at the top";
    const int top = backlog().currentTextLine();
    backlog().scroll("up");
    EXPECT_EQ(backlog().currentTextLine(), top) << "at the top the window stays";

    crv::Services::MainParser()->setParserState(crv::SYNC_EXEC);
    while (engine.vars().backlogDisplayed.get() && backlog().currentTextLine() < 40)
        backlog().scroll("down");
    EXPECT_FALSE(engine.vars().backlogDisplayed.get()) << "down at the newest line closes it";
    EXPECT_EQ(crv::Services::MainParser()->getParserState(), crv::SYNC_EXEC)
        << "and the timed wait goes on as it was";
    crv::DrawPass();
    EXPECT_FALSE(textkit::box(L"log")->getCurrentTextState().visible);
}

// Opening and closing the backlog is reading back, not reading on: whatever the novel waited for
// when it opened, it still waits for once it has closed.
TEST(Backlog, ClosingLeavesEveryWaitAsItWas) {
    EngineSession engine(textkit::textOptions(true));
    setUpBoxes();
    lines({L"\"one", L"\"two"});
    const struct {
        const char* what;
        std::int8_t state;
    } waits[] = {
        {"a button choice", crv::WAIT_BTNSEL},
        {"a message box", crv::WAIT_MSGBOXSEL},
        {"a rule transition", crv::PARSE_STOP},
        {"a timed wait", crv::SYNC_EXEC},
        {"the reader's click", crv::PARSE_FIN},
        {"nothing", crv::PARSE_CONT},
        {"a called script's end", crv::PARSE_SCRIPT_FIN},
    };
    for (const auto& wait : waits) {
        SCOPED_TRACE(wait.what);
        crv::Services::MainParser()->setParserState(wait.state);
        backlog().scroll("up");
        ASSERT_TRUE(engine.vars().backlogDisplayed.get());
        backlog().scroll("down");
        ASSERT_FALSE(engine.vars().backlogDisplayed.get());
        EXPECT_EQ(crv::Services::MainParser()->getParserState(), wait.state);
    }
}

// The top of the history is a mark of the window last written: a backlog closed by the script, or
// emptied while open, scrolls back through what it holds when the reader opens it again.
TEST(Backlog, AReopenedBacklogScrollsBackAfterADismissOrAReset) {
    const struct {
        const char* what;
        std::vector<std::wstring> between; // run while the backlog shows its oldest line
    } cases[] = {
        {"closed by the script", {L"~fadeout backlog"}},
        {"emptied and closed by the script", {L"~backlogReset", L"fadeout backlog"}},
        {"emptied while open", {L"~backlogReset"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSession engine(textkit::textOptions(true));
        setUpBoxes();
        lines({L"\"one"});
        backlog().scroll("up");
        ASSERT_TRUE(backlog().atTop()) << "one line fits the box";
        for (const std::wstring& line : c.between)
            lines({line});
        lines({L"\"three", L"\"four", L"\"five", L"\"six"});
        const int newest = std::prev(backlog().entries.end())->second.totalLines;
        backlog().scroll("up");
        EXPECT_TRUE(engine.vars().backlogDisplayed.get());
        EXPECT_EQ(backlog().currentTextLine(), newest) << "it opens (or stands) at the newest line";
        EXPECT_TRUE(endsWith(shown(L"log"), L"six"));
        backlog().scroll("up");
        EXPECT_EQ(backlog().currentTextLine(), newest - 1) << "and steps back a line";
    }
}

TEST(Backlog, AnEditorRewindForgetsLaterLines) {
    EngineSession engine(textkit::textOptions(false));
    setUpBoxes();
    lines({L"\"one", L"\"two", L"\"three"});
    ASSERT_EQ(backlog().entries.size(), 3u);
    crv::Services::MainParser()->setReadLineNo(5); // the line of "one"
    backlog().Update();
    EXPECT_EQ(backlog().entries.size(), 1u);
}

TEST(Backlog, WithoutABoxNothingIsRecorded) {
    EngineSession engine(textkit::textOptions(true));
    lines({L"textbox msg 10 10 1 300 60 sans.ttf 20", L"useTextbox msg", L"\"one"});
    EXPECT_TRUE(backlog().entries.empty());
    EXPECT_NE(engine.log().find("backlog textarea not assigned and not in sysvars"), std::string::npos);
    backlog().scroll("up"); // opens on an empty history without harm
    EXPECT_TRUE(engine.vars().backlogDisplayed.get());
}

} // namespace
