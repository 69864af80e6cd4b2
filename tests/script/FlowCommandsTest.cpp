// Waits, jumps, called scripts, key triggers, timers, message boxes, the end, the clear colour.
#include "ScriptTestKit.hpp"

#include "engine/Input.hpp"
#include "script/FlowCommands.hpp"

#include <gtest/gtest.h>

namespace {

using crvtest::runLine;
using crvtest::scriptOptions;

TEST(FlowCommands, WaitWaitsOnlyWhilePlaying) {
    struct Case {
        const char* line;
        bool gameMode;
        std::int8_t state;
        long long syncDuration;
    };
    for (const Case& c :
         {Case{"wait 250", true, crv::SYNC_EXEC, 250}, Case{"wait", true, crv::PARSE_FIN, 0},
          Case{"wait soon", true, crv::PARSE_FIN, 0}, Case{"wait 1 2", true, crv::PARSE_FIN, 0},
          Case{"wait buttonSelect", true, crv::WAIT_BTNSEL, 0},
          Case{"wait msgboxSelect", true, crv::WAIT_MSGBOXSEL, 0},
          Case{"wait 250", false, crv::PARSE_CONT, 0}, Case{"wait", false, crv::PARSE_CONT, 0}}) {
        crvtest::EngineSession engine(scriptOptions(L"", c.gameMode));
        auto parser = crv::Services::CurParser();
        parser->setParserState(crv::PARSE_CONT);
        runLine(crv::toWide(c.line));
        EXPECT_EQ(parser->getParserState(), c.state) << c.line << (c.gameMode ? " playing" : " editing");
        if (c.state == crv::SYNC_EXEC) {
            EXPECT_EQ(parser->syncDuration.count(), c.syncDuration) << c.line;
        }
    }
}

const wchar_t* const kJumpScript = L"var a = 1\njump there\nvar a = 2\nbookmark there\nvar b = 3\n";

TEST(FlowCommands, JumpFindsABookmarkOfTheCurrentScriptWhilePlaying) {
    crvtest::EngineSession engine(scriptOptions(kJumpScript, true));
    engine.mainParser().ReadScript(-1);
    EXPECT_EQ(engine.vars().variables[L"a"], L"1") << "line 3 was jumped over";
    EXPECT_EQ(engine.vars().variables[L"b"], L"3");
    EXPECT_NE(engine.log().find("[ExecuteJump] searched bookmark: 'there' found at line: 4 \n"),
              std::string::npos);
}

TEST(FlowCommands, TheEditorReadsStraightThroughAJump) {
    crvtest::EngineSession engine(scriptOptions(kJumpScript, false));
    engine.mainParser().ReadScript(-1);
    EXPECT_EQ(engine.mainParser().getReadLineNo(), 6) << "read to the end";
    EXPECT_NE(engine.log().find("[ExecuteJump] (gameplaymode: false) PROHIBIT SCRIPT JUMP \n"),
              std::string::npos);
}

TEST(FlowCommands, ACalledScriptThatEndsIsPoppedWithinItsLine) {
    crvtest::EngineSession engine(
        scriptOptions(L"script sub.txt entry 7\nvar after = {{seen}}\n", true, [](crvtest::ScratchDir& dir) {
            dir.write(
                "Scripts/sub.txt",
                "var skipped = 1\nbookmark entry _who\nvar seen = {{_who}}\nscript_fin\nvar skipped = 2\n");
        }));
    engine.mainParser().ReadScript(-1);
    EXPECT_EQ(crv::Services::NParser()->getParserCount(), 1);
    EXPECT_EQ(engine.vars().variables[L"after"], L"7");
    EXPECT_EQ(engine.vars().variables.count(L"skipped"), 0u);
    EXPECT_NE(engine.log().find("[ExecuteScript] LOADING NEW SCRIPT:sub.txt \n"), std::string::npos);
}

// A called script whose last line waits stays on top until the wait is over; the caller waits
// with it and goes on once it is popped. Files with and without a final line feed behave alike.
TEST(FlowCommands, ACalledScriptWaitingOnItsLastLineHoldsTheCaller) {
    struct Case {
        const char* sub;
        std::int8_t state;
    };
    for (const Case& c :
         {Case{"clearRGB 1 0 0\nwait 2000\n", crv::SYNC_EXEC},
          Case{"clearRGB 1 0 0\nwait 2000", crv::SYNC_EXEC}, Case{"clearRGB 1 0 0\nwait\n", crv::PARSE_FIN},
          Case{"clearRGB 1 0 0\nwait msgboxSelect", crv::WAIT_MSGBOXSEL}}) {
        crvtest::EngineSession engine(
            scriptOptions(L"script sub.txt\nclearRGB 2 0 0\n", true,
                          [&](crvtest::ScratchDir& dir) { dir.write("Scripts/sub.txt", c.sub); }));
        engine.mainParser().ReadScript(-1);
        EXPECT_EQ(engine.vars().clearColour.get().r, 1) << c.sub;
        ASSERT_EQ(crv::Services::NParser()->getParserCount(), 2) << c.sub;
        auto sub = crv::Services::CurParser();
        EXPECT_EQ(sub->getParserState(), c.state) << c.sub;

        sub->setParserState(crv::PARSE_CONT); // the wait is over
        for (int i = 0; i < 3 && engine.vars().clearColour.get().r != 2; ++i)
            ASSERT_TRUE(crvtest::pacedUpdate());
        EXPECT_EQ(crv::Services::NParser()->getParserCount(), 1) << c.sub;
        EXPECT_EQ(engine.vars().clearColour.get().r, 2) << c.sub;
    }
}

// jump to another file from a called script leaves every called script and goes on in the file.
TEST(FlowCommands, AJumpToAFileLeavesTheCalledScripts) {
    for (const char* sub : {"jump other.txt\nvar never = 1\n", "wait\njump other.txt\nvar never = 1\n"}) {
        crvtest::EngineSession engine(
            scriptOptions(L"script sub.txt\nvar wrong = 1\n", true, [&](crvtest::ScratchDir& dir) {
                dir.write("Scripts/sub.txt", sub);
                dir.write("Scripts/other.txt", "var arrived = 1\n");
            }));
        engine.mainParser().ReadScript(-1);
        if (crv::Services::NParser()->getParserCount() == 2) {
            crv::QueueReadOn(); // a click ends the called script's wait
            for (int i = 0; i < 4 && engine.vars().variables.count(L"arrived") == 0; ++i)
                ASSERT_TRUE(crvtest::pacedUpdate());
        }
        EXPECT_EQ(crv::Services::NParser()->getParserCount(), 1) << sub;
        EXPECT_EQ(engine.mainParser().getScriptName(), L"other.txt") << sub;
        EXPECT_EQ(engine.vars().variables[L"arrived"], L"1") << sub;
        EXPECT_EQ(engine.vars().variables.count(L"never"), 0u) << sub;
        EXPECT_EQ(engine.vars().variables.count(L"wrong"), 0u) << sub;
    }
}

// A script that calls itself is refused at the depth limit, in the editor (one pass, no waits) and
// while playing (one more parser per round), with a log line; nothing crashes. (One session per
// test: debug.txt belongs to the process's first session.)
void selfCallingScript(bool playing) {
    const char* self =
        playing ? "var rounds += 1\nwait\nscript self.txt\n" : "var rounds += 1\nscript self.txt\n";
    crvtest::EngineSession engine(
        scriptOptions(L"var rounds = 0\nscript self.txt\n", playing,
                      [&](crvtest::ScratchDir& dir) { dir.write("Scripts/self.txt", self); }));
    engine.mainParser().ReadScript(-1);
    for (int click = 0; playing && click < crv::kMaxParsers + 5; ++click) {
        crv::QueueReadOn();
        crv::UpdateEngine(false, false);
        ASSERT_LE(crv::Services::NParser()->getParserCount(), crv::kMaxParsers);
    }
    if (!playing) {
        EXPECT_EQ(crv::Services::NParser()->getParserCount(), 1) << "every level ran to its end";
    }
    EXPECT_NE(engine.log().find("ERROR: (ExecuteScript) TOO MANY CALLED SCRIPTS. limit:" +
                                std::to_string(crv::kMaxParsers) + " script:self.txt not started \n"),
              std::string::npos);
}

TEST(FlowCommands, ASelfCallingScriptIsBoundedInTheEditor) {
    selfCallingScript(false);
}

TEST(FlowCommands, ASelfCallingScriptIsBoundedWhilePlaying) {
    selfCallingScript(true);
}

// A line queued for a parser (a timer, a confirmed dialog) runs on that parser with its own words,
// even when a called script was pushed before the job ran.
TEST(FlowCommands, QueuedLinesRunOnTheParserTheyWereQueuedFor) {
    crvtest::EngineSession engine(scriptOptions(L"", true, [](crvtest::ScratchDir& dir) {
        dir.write("Scripts/sub.txt", "var subline = 1\nwait\n");
    }));
    crv::TriggerParseExec(L"var hits = 1"); // a timer fired while the main script was current
    runLine(L"script sub.txt");             // a called script is pushed before the job runs
    ASSERT_EQ(crv::Services::NParser()->getParserCount(), 2);
    crv::UpdateEngine(false, false);
    EXPECT_EQ(engine.vars().variables[L"hits"], L"1");
    EXPECT_EQ(crv::Services::CurParser()->getCurLineTokens(), (crv::Tokens{L"wait"}))
        << "the called script keeps its own line";
}

TEST(FlowCommands, AMissingScriptOrBookmarkChangesNothing) {
    crvtest::EngineSession engine(
        scriptOptions(L"script absent.txt\nscript sub.txt nowhere\nvar done = 1\n", true,
                      [](crvtest::ScratchDir& dir) { dir.write("Scripts/sub.txt", "var x = 1\n"); }));
    engine.mainParser().ReadScript(-1);
    EXPECT_EQ(crv::Services::NParser()->getParserCount(), 1);
    EXPECT_EQ(engine.vars().variables[L"done"], L"1");
    EXPECT_NE(engine.log().find("(ExecuteScript) TRIED TO JUMP TO INVALID BOOKMARK"), std::string::npos);
}

TEST(FlowCommands, KeyTriggersAndTimers) {
    crvtest::EngineSession engine(scriptOptions(L"", true));
    runLine(L"keyTrigger ctrl var pressed = 1");
    runLine(L"keyTrigger ctrl var pressed = 2");
    runLine(L"keyTrigger r.click jump menu");
    runLine(L"keyTrigger shift var x = 1");
    auto& vars = engine.vars();
    ASSERT_EQ(vars.keyTriggers.size(), 1u);
    ASSERT_TRUE(crv::triggerInForce(vars.keyTriggers, 37) && crv::triggerInForce(vars.mouseTriggers, 1));
    EXPECT_EQ(crv::triggerInForce(vars.keyTriggers, 37)->trigger_function, L"var pressed = 2")
        << "the second binding replaces the first";
    EXPECT_EQ(crv::triggerInForce(vars.mouseTriggers, 1)->trigger_function, L"jump menu");

    runLine(L"timer tick 1000 repeat var t = 1");
    runLine(L"timer tick 500 var u = 1");
    runLine(L"timer other 10 var v = 1");
    runLine(L"timer bad 1.5 var w = 1");
    ASSERT_EQ(vars.timers.size(), 3u);
    EXPECT_TRUE(vars.timers[0]->repeat);
    EXPECT_EQ(vars.timers[0]->command, L"var t = 1");
    EXPECT_EQ(vars.timers[1]->duration, 500);
    runLine(L"timerEnd tick");
    ASSERT_EQ(vars.timers.size(), 1u) << "both timers of the name go";
    EXPECT_EQ(vars.timers[0]->name, L"other");
    EXPECT_NE(engine.log().find("(ExecuteKeyTrigger) INVALID TRIGGER KEY:shift"), std::string::npos);
}

TEST(FlowCommands, EndGameEndsAnApplication) {
    crvtest::EngineSession engine(scriptOptions(L"endGame\nvar after = 1\n", true));
    engine.mainParser().ReadScript(-1);
    EXPECT_TRUE(engine.vars().gameOver);
    // endGame stops the main parser; the pass that ran it ends it in PARSE_FIN, as any pass does.
    EXPECT_EQ(engine.mainParser().getParserState(), crv::PARSE_FIN);
    EXPECT_EQ(engine.vars().variables.count(L"after"), 0u);
    crv::CmdCall call{crv::Services::CurParser()->getCurLineTokens()};
    crv::CmdHandlers::ExecuteEndGame(call); // outside a pass
    EXPECT_EQ(engine.mainParser().getParserState(), crv::PARSE_STOP);
}

TEST(FlowCommands, EndGameIsIgnoredByTheEditor) {
    crvtest::EngineSession engine(scriptOptions(L"endGame\n", false));
    engine.mainParser().ReadScript(-1);
    EXPECT_FALSE(engine.vars().gameOver);
    EXPECT_NE(engine.log().find("[ExecuteEndGame] EDITOR MODE) IGNORING CMD: endGame. \n"),
              std::string::npos);
}

TEST(FlowCommands, AConfirmedDialogRunsItsLine) {
    crvtest::EngineSession engine(
        scriptOptions(L"dialog 'Really quit?' var confirmed = 5\n", true, [](crvtest::ScratchDir& dir) {
            dir.write("Scripts/box.txt", "wait msgboxSelect\n// the buttons answer\n");
        }));
    engine.vars().msgboxScript = L"box.txt";
    engine.mainParser().ReadScript(-1);
    crv::UpdateEngine(false, false); // the queued dialog opens the box script
    EXPECT_EQ(engine.vars().currentMsgbox, L"Msg_userDefined");
    EXPECT_EQ(engine.vars().variables[L"msg_str"], L"'Really quit?'");
    EXPECT_EQ(crv::Services::CurParser()->getScriptName(), L"box.txt");
    engine.vars().variables[L"Msg_userDefined"] = L"1"; // the box's yes button
    crv::UpdateEngine(false, false);
    EXPECT_TRUE(engine.vars().variables[L"confirmed"].empty()) << "not while the box's script is open";
    crv::Services::NParser()->popParser(); // the box's script reads on past its wait and ends
    crv::UpdateEngine(false, false);
    crv::UpdateEngine(false, false);
    EXPECT_EQ(engine.vars().variables[L"confirmed"], L"5");
    EXPECT_TRUE(engine.vars().currentMsgbox.empty());
}

// A question asked while another is open is refused before it stores anything: the open box keeps
// its question and its action, and Yes runs that action, not the refused one.
TEST(FlowCommands, ASecondQuestionLeavesTheOpenOneAsItWas) {
    const struct {
        const char* what;
        const wchar_t* second;
    } cases[] = {
        {"a second dialog line", L"dialog 'Quit now?' endGame"},
        {"a timer's dialog", L"timer t 0 dialog 'Quit now?' endGame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        crvtest::EngineSession engine(scriptOptions(
            L"dialog 'Keep going?' var answer = 5\n" + std::wstring(c.second) + L"\n", true,
            [](crvtest::ScratchDir& dir) { dir.write("Scripts/box.txt", "wait msgboxSelect\n"); }));
        engine.vars().msgboxScript = L"box.txt";
        engine.mainParser().ReadScript(-1);
        crv::UpdateEngine(false, false);
        crv::UpdateEngine(false, false);
        EXPECT_EQ(engine.vars().variables[L"msg_str"], L"'Keep going?'");
        EXPECT_EQ(crv::Services::State()->pendingUserDialog, L"var answer = 5");
        ASSERT_EQ(crv::Services::CurParser()->getScriptName(), L"box.txt");
        engine.vars().variables[L"Msg_userDefined"] = L"1"; // Yes
        crv::Services::NParser()->popParser();
        crv::UpdateEngine(false, false);
        crv::UpdateEngine(false, false);
        EXPECT_EQ(engine.vars().variables[L"answer"], L"5");
        EXPECT_FALSE(engine.vars().gameOver);
    }
}

TEST(FlowCommands, WithoutAMessageBoxScriptClosingStillEndsTheGame) {
    crvtest::EngineSession engine(scriptOptions(L"", true));
    engine.vars().msgboxScript = L"absent.txt";
    crv::CmdHandlers::ExecuteMessageBox(L"Msg_endGame");
    crv::UpdateEngine(false, false);
    EXPECT_TRUE(engine.vars().gameOver);
    EXPECT_NE(engine.log().find("the message-box script:'absent.txt' cannot be run. ending without asking"),
              std::string::npos);
}

// A message-box script that runs to its end at once has still been run: the answer is its own.
TEST(FlowCommands, AMessageBoxScriptThatRunsIsNotAnsweredForThePlayer) {
    crvtest::EngineSession engine(scriptOptions(
        L"", true, [](crvtest::ScratchDir& dir) { dir.write("Scripts/box.txt", "var asked = 1\n"); }));
    engine.vars().msgboxScript = L"box.txt";
    crv::CmdHandlers::ExecuteMessageBox(L"Msg_endGame");
    crv::UpdateEngine(false, false);
    EXPECT_EQ(engine.vars().variables[L"asked"], L"1");
    EXPECT_EQ(engine.vars().variables[L"Msg_endGame"], L"-1");
    EXPECT_FALSE(engine.vars().gameOver);
    EXPECT_EQ(engine.log().find("cannot be run"), std::string::npos);
}

// Timer intervals are kept in 64 bits; what does not fit, and a wait beyond 32 bits, is logged.
TEST(FlowCommands, LongTimerIntervalsAndWaits) {
    crvtest::EngineSession engine(scriptOptions(L"", true));
    runLine(L"timer long 3000000000 var t = 1");
    runLine(L"timer huge 99999999999999999999 var t = 1");
    ASSERT_EQ(engine.vars().timers.size(), 1u);
    EXPECT_EQ(engine.vars().timers[0]->duration, 3000000000LL);
    auto parser = crv::Services::CurParser();
    parser->setParserState(crv::PARSE_CONT);
    runLine(L"wait 99999999999");
    EXPECT_EQ(parser->getParserState(), crv::PARSE_FIN) << "it waits for input";
    const std::string log = engine.log();
    EXPECT_NE(log.find("WARNING. [ExecuteTimer] interval:'99999999999999999999' IS NOT A 64-BIT NUMBER. "
                       "timer:huge not started"),
              std::string::npos);
    EXPECT_NE(
        log.find(
            "WARNING. [ExecuteWait] duration:'99999999999' IS BEYOND 32 BITS. waiting for input instead"),
        std::string::npos);
}

} // namespace
