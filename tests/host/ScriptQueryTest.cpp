// The calls a test driver asks the engine with: a variable's value and where reading stands.

#include <gtest/gtest.h>

#include "EngineLibrary.hpp"
#include "support/ScratchDir.hpp"

#include <unistd.h>

namespace {

// Query calls answer -1 before the novel exists and after the engine closes, and in both cases
// leave the buffer and the line untouched; otherwise they return the full length of the value or
// script name and fill the buffer only as far as it fits.
TEST(ScriptQuery, VariablesAndPositionThroughTheInterface) {
    crvtest::ScratchDir dir;
    crvtest::EngineLibrary engine;
    wchar_t buffer[16] = L"untouched";
    int line = -5;
    EXPECT_EQ(engine.crvGetVariable(L"a", buffer, 16), -1) << "before the novel exists";
    EXPECT_EQ(engine.crvGetScriptPosition(buffer, 16, &line), -1);
    EXPECT_STREQ(buffer, L"untouched");
    EXPECT_EQ(line, -5);

    engine.CreateRenderWindow(nullptr, 0, 160, 120, L"Q", L"start.txt",
                              L"var short = 7\nvar long = 'a longer value'\nwait\nvar late = 1\n",
                              L"application", 1);
    for (int i = 0; i < 3; ++i) {
        engine.UpdateRenderWindow();
        usleep(15000);
    }
    EXPECT_EQ(engine.crvGetVariable(L"short", buffer, 16), 1);
    EXPECT_STREQ(buffer, L"7");
    // A buffer of 5 holds four characters and the terminator, "a lo"; the return is still 14, the
    // length of "a longer value".
    EXPECT_EQ(engine.crvGetVariable(L"long", buffer, 5), 14) << "the full length, the value cut to fit";
    EXPECT_STREQ(buffer, L"a lo");
    EXPECT_EQ(engine.crvGetVariable(L"long", nullptr, 0), 14);
    EXPECT_EQ(engine.crvGetVariable(L"late", buffer, 16), -1) << "not read yet: the script waits";
    EXPECT_EQ(engine.crvGetVariable(L"Short", buffer, 16), -1) << "names are case-sensitive";
    EXPECT_EQ(engine.crvGetVariable(nullptr, buffer, 16), -1);

    // 9 is the length of "start.txt"; the line is the one holding the wait.
    EXPECT_EQ(engine.crvGetScriptPosition(buffer, 16, &line), 9);
    EXPECT_STREQ(buffer, L"start.txt");
    EXPECT_EQ(line, 3);
    EXPECT_EQ(engine.crvGetScriptPosition(nullptr, 0, nullptr), 9);
    engine.DestroyRenderWindow();
    EXPECT_EQ(engine.crvGetScriptPosition(buffer, 16, &line), -1) << "after the engine closed";
}

} // namespace
