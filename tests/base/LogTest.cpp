/*
 * Tests for the engine log. crv::OutputDebugStringN formats wide printf-style messages into UTF-8
 * in debug.txt after a time header, and crv::LogText writes host text as it stands. Messages over
 * 1023 characters are cut with a marker, messages made while logging is off are dropped, and the
 * log continues after CloseEngine and through process exit. Six of the ten tests read the log back
 * through an EngineSession. The others use a ScratchDir and read debug.txt after EndLogSession,
 * FlushLog or exit, or test WidenFormat alone.
 */
#include "base/Log.hpp"

#include "base/ChildWindow.hpp"

#include "support/EngineSession.hpp"
#include "support/OwnProcess.hpp"
#include "support/ParentWindow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The header ends in a blank line. Returns what follows the first "\n\n", or an empty string when
// there is none.
std::string afterHeader(const std::string& log) {
    const auto start = log.find("\n\n");
    return start == std::string::npos ? std::string() : log.substr(start + 2);
}

TEST(Log, StartsWithTheTimeHeaderAndWritesUtf8InOrder) {
    crvtest::EngineSession engine;
    crv::OutputDebugStringN(L"name:%s count:%i half:%.1f %%\n", L"Zoë 東京", 42, 0.5);
    crv::OutputDebugStringN(L"second %s|%s\n", L"a", L"b");
    const std::string log = engine.log();
    ASSERT_EQ(log.rfind("LOG START TIME (d-m-y): ", 0), 0u) << log;
    // The header's first line is a fixed-width "d-m-y h:m:s" stamp, so the length of any sample
    // line of that form is where the first newline must fall.
    EXPECT_EQ(log.find('\n'), std::string("LOG START TIME (d-m-y): 10-12-2026 23:33:09").size());
    const auto first = log.find("name:Zoë 東京 count:42 half:0.5 %\n");
    const auto second = log.find("second a|b\n");
    ASSERT_NE(first, std::string::npos) << log;
    // The second message must start exactly where the first ends: no reordering and no separator
    // between messages.
    EXPECT_EQ(second, first + std::string("name:Zoë 東京 count:42 half:0.5 %\n").size());
}

TEST(Log, FormatsUpTo1023CharactersAndCutsLongerWithAMarker) {
    crvtest::EngineSession engine;
    const std::wstring fits(1023 - 5, L'a'); // "fits:" + 1,018 = 1,023
    // "long:" plus 1019 characters is 1024, one over the limit. The line keeps 1018 'b's, then the
    // marker, which supplies its own newline.
    const std::wstring tooLong(1024 - 5, L'b');
    const std::wstring wide(3000, L'東'); // cut between characters, never inside one
    crv::OutputDebugStringN(L"fits:%s", fits.c_str());
    crv::OutputDebugStringN(L"long:%s", tooLong.c_str());
    crv::OutputDebugStringN(L"wide:%s\n", wide.c_str());
    crv::OutputDebugStringN(L"after\n");
    const std::string log = engine.log();
    EXPECT_NE(log.find("fits:" + std::string(fits.size(), 'a') + "long:"), std::string::npos) << log;
    EXPECT_NE(log.find("long:" + std::string(1023 - 5, 'b') +
                       "... [cut: the message has 1024 characters, 1023 "
                       "are kept]\n"),
              std::string::npos);
    std::string kept;
    for (int i = 0; i < 1023 - 5; ++i)
        kept += "東";
    // "wide:" (5) + 3000 + "\n" (1) is 3006 characters. The 1023 kept are "wide:" and 1018 whole 東
    // of three UTF-8 bytes each, and the message's own newline is among what is cut.
    EXPECT_NE(log.find("wide:" + kept + "... [cut: the message has 3006 characters, 1023 are kept]\nafter\n"),
              std::string::npos);
}

TEST(Log, HostTextIsNotAFormat) {
    crvtest::EngineSession engine;
    // Passed through LogText, the percent signs are written literally and no arguments are read.
    crv::LogText(L"100% sure: %s %i\n");
    EXPECT_NE(engine.log().find("100% sure: %s %i\n"), std::string::npos);
}

TEST(Log, AnXErrorCaughtAfterTheNovelIsGoneIsLoggedWithItsNumbers) {
    // As at shutdown: no novel state any more, so nothing formats a queued format later.
    crvtest::ScratchDir dir;
    // Ending the session first leaves no novel state, as at shutdown. The trap's scope closes
    // before FlushLog, so its warning is queued, then flushed into the file that is read.
    crv::EndLogSession();
    ASSERT_TRUE(crvtest::XDisplayReachable());
    {
        crv::XErrorTrap trap;
        crvtest::resizeWindow(0x1fffffff, 10, 10); // no such window
    }
    crv::FlushLog();
    const std::string log = dir.read("debug.txt");
    EXPECT_NE(log.find("WARNING. (XErrorTrap) X error 3 on request 12 (ignored) \n"), std::string::npos)
        << log;
}

TEST(Log, DropsMessagesWhileLoggingIsOff) {
    crvtest::EngineSession engine;
    // A message made while logging is off must not be kept and written out once logging is back
    // on.
    engine.vars().loggingEnabled = false;
    crv::OutputDebugStringN(L"hidden %i\n", 1);
    engine.vars().loggingEnabled = true;
    crv::OutputDebugStringN(L"shown %i\n", 2);
    const std::string log = engine.log();
    EXPECT_EQ(log.find("hidden"), std::string::npos);
    EXPECT_NE(log.find("shown 2"), std::string::npos);
}

// With no engine state yet the format string is written unexpanded. EndLogSession puts it in the
// file, and afterHeader keeps the search off the header.
TEST(Log, BeforeTheFirstStateTheFormatIsWrittenUnexpanded) {
    crvtest::ScratchDir dir;
    crv::OutputDebugStringN(L"Max Texture size:%i \n", 4096);
    crv::EndLogSession();
    EXPECT_NE(afterHeader(dir.read("debug.txt")).find("Max Texture size:%i \n"), std::string::npos);
}

// One log per process: closing the engine writes out every line, and a second session goes on in
// the same debug.txt under the same header.
TEST(Log, AfterCloseEngineTheLogGoesOn) {
    crvtest::EngineSession engine;
    crv::OutputDebugStringN(L"first session\n");
    crv::CloseEngine();
    const std::string closed = engine.log();
    EXPECT_NE(closed.find("first session\n"), std::string::npos) << closed;
    EXPECT_NE(closed.find("CloseEngine \n"), std::string::npos) << closed;
    crv::LogText(L"second session\n");
    const std::string both = engine.log();
    // The first session's whole text must remain a prefix, so CloseEngine neither truncates nor
    // rewrites the file.
    EXPECT_EQ(both.rfind(closed, 0), 0u) << "nothing of the first session is lost";
    EXPECT_EQ(both.substr(closed.size()), "second session\n");
}

TEST(Log, KeepsOrderUnderABurstOf100000Messages) {
    crvtest::EngineSession engine;
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i)
        crv::OutputDebugStringN(L"burst %i\n", i);
    const std::string log = engine.log();
    std::size_t at = 0;
    for (int i = 0; i < kCount; ++i) {
        const std::string line = "burst " + std::to_string(i) + "\n";
        const auto found = log.find(line, at);
        // The first message may sit anywhere after the header. Each later one must start exactly
        // where the previous line ended, which catches gaps, drops and reordering.
        ASSERT_EQ(found, at == 0 ? found : at) << "message " << i << " out of order or missing";
        at = found + line.size();
    }
}

// Only %s and %c become %ls and %lc, with flags and widths kept. "%%" and "%%s" stay as they are,
// and a lone trailing % is left untouched.
TEST(Log, WidensStringConversionsOnly) {
    EXPECT_EQ(crv::WidenFormat(L"%s %5s %-3s %ls %i %d %f %% %%s %c"),
              L"%ls %5ls %-3ls %ls %i %d %f %% %%s %lc");
    EXPECT_EQ(crv::WidenFormat(L"100%"), L"100%");
}

} // namespace

namespace {

// At process exit everything still queued reaches debug.txt before the file is closed.
TEST(Log, WritesEverythingQueuedAtShutdown) {
    CRVTEST_IN_OWN_PROCESS(); // forks: no other test's log thread may be running
    crvtest::ScratchDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < 20000; ++i)
            crv::LogText(L"queued " + std::to_wstring(i) + L"\n");
        // std::exit runs static destructors, unlike _exit, so the log writer gets the chance to
        // drain 20,000 queued lines. The parent checks the first and last two lines.
        std::exit(0); // static destructors run: the writer must drain before closing
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string log = dir.read("debug.txt");
    EXPECT_NE(log.find("queued 0\n"), std::string::npos);
    EXPECT_NE(log.find("queued 19998\nqueued 19999\n"), std::string::npos);
}

} // namespace
