// One engine step at a time: jobs, timers, counting, burial, reading modes, shutdown.
#include "engine/Engine.hpp"
#include "engine/Input.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "support/EngineSession.hpp"
#include "support/OwnProcess.hpp"
#include "text/TextKitEngine.hpp"

#include <gtest/gtest.h>

#include <physfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using crvtest::EngineOptions;
using crvtest::EngineSession;

// ASSERT_TRUE needs a void function; a failed paced update marks the test failed but returns only
// from this helper, not from the calling test.
void pacedUpdate(bool handleEvents = true) {
    ASSERT_TRUE(crvtest::pacedUpdate(handleEvents));
}

// Sets game mode on the session. Tests that check timers, burial of hidden entities, script
// continuation and the end-game box start from it.
EngineOptions playing() {
    EngineOptions options;
    options.gameMode = true;
    return options;
}

// Job 1 pushes job 3 while the queue is being drained. The expected order {1, 2, 3} shows that one
// UpdateEngine call also runs jobs queued during that same drain. They run after the jobs already
// waiting, and the queue ends empty.
TEST(FrameLoop, RunsQueuedJobsInOrderIncludingJobsQueuedByJobs) {
    EngineSession engine;
    std::vector<int> order;
    crv::Services::jobs.push([&] {
        order.push_back(1);
        crv::Services::jobs.push([&] { order.push_back(3); });
    });
    crv::Services::jobs.push([&] { order.push_back(2); });
    crv::UpdateEngine(false, false);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(crv::Services::jobs.size(), 0u);
}

TEST(FrameLoop, CountsUpdatesAndFramesPerSecondWindow) {
    EngineSession engine;
    // With the clock pinned, time moves only through advanceSteadyClock, so the counts are exact.
    // 220 updates at 5 ms each cover 1100 ms. The first second holds the updates at 0, 5, …, 995
    // ms, which is 200 of them.
    crv::pinSteadyClock(crv::SteadyClock::now());
    // An update every 5 ms for 1.1 s of the pinned clock: the first counting window ends on the way.
    for (int i = 0; i < 220; ++i) {
        crv::UpdateEngine(true, true);
        crv::advanceSteadyClock(std::chrono::milliseconds(5));
    }
    // Unpins the clock so that later tests in the process see real time again.
    crv::pinSteadyClock(std::nullopt);
    EXPECT_EQ(engine.vars().updatesPerSecond, 200) << "one update every 5 ms of the first second";
    // Pacing lets the k-th frame of a window through at the first update more than 14 k ms into it:
    // frames 0 to 71 fit into the second, and no more.
    EXPECT_EQ(engine.vars().framesPerSecond, 72) << "pacing lets at most one frame through per 14 ms";
}

// A duration of 0 makes both timers due on the very first update.
TEST(FrameLoop, TimersFireOnceOrRepeatAndOnlyWhilePlaying) {
    EngineSession engine(playing());
    auto once = std::make_shared<crv::TimerEntry>();
    once->name = L"once";
    once->duration = 0;
    once->command = L"// once";
    // Copies every field of the one-shot timer, then renames the copy and makes it repeat, so the
    // two timers differ only in name and repetition.
    auto again = std::make_shared<crv::TimerEntry>(*once);
    again->name = L"again";
    again->repeat = true;
    engine.vars().timers = {once, again};
    // The first update fires both timers. Only the one-shot timer is removed; the repeating one
    // survives this update and the next.
    crv::UpdateEngine(false, false);
    ASSERT_EQ(engine.vars().timers.size(), 1u) << "the one-shot timer is gone after firing";
    EXPECT_EQ(engine.vars().timers.front()->name, L"again");
    crv::UpdateEngine(false, false);
    EXPECT_EQ(engine.vars().timers.size(), 1u);

    // With game mode off, the next update clears the timer list instead of firing the timers.
    engine.vars().gameMode = false;
    crv::UpdateEngine(false, false);
    EXPECT_TRUE(engine.vars().timers.empty()) << "editing clears timers";
    // The log is the only trace of firing. The first line names the timer that ran, and the second
    // shows its command text reaching the script executor.
    const std::string log = engine.log();
    EXPECT_NE(log.find("[UpdateEntities] exec timer func. name:once, passedDuration:"), std::string::npos);
    EXPECT_NE(log.find("Services::TriggerParseExec:// once \n"), std::string::npos);
}

TEST(FrameLoop, BuriesHiddenEntitiesAfterADrawnFrameInGameModeOnly) {
    EngineSession engine(playing());
    // Both sprites go to layer 2 under their own names, so both the layer list and the name map
    // can be checked after burial.
    auto kept = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"kept", 2);
    auto gone = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"gone", 2);
    ASSERT_TRUE(crv::InsNovelEntity(kept, 2, L"kept"));
    ASSERT_TRUE(crv::InsNovelEntity(gone, 2, L"gone"));
    gone->setHidden(true);
    // This is a drawn frame without window events. In game mode, the hidden sprite leaves the
    // layer list, loses its name reference and is logged as removed.
    pacedUpdate(false);
    auto& registry = *crv::Services::Entities();
    ASSERT_EQ(registry.entityLayers[2].size(), 1u);
    EXPECT_EQ(registry.entityLayers[2].front(), kept);
    EXPECT_EQ(registry.m_nameReferences.count(L"gone"), 0u);
    EXPECT_NE(engine.log().find("removed:'gone' (ntype:2) \n"), std::string::npos);
}

TEST(FrameLoop, SkipModeContinuesAWaitingLineAndAnUnknownModeIsLogged) {
    EngineSession engine(playing());
    // Mode 2 is skip reading. PARSE_FIN here stands for a line waiting for the reader, and one
    // paced update continues it.
    engine.vars().textProgressMode = 2;
    engine.mainParser().setParserState(crv::PARSE_FIN);
    pacedUpdate();
    // The waiting line was continued: a read pass ran (and, the script being empty, finished).
    EXPECT_NE(engine.log().find("[AutoContScript_ifNeeded] PARSE_CONT: AUTO CONTINUE SCRIPT."),
              std::string::npos);

    // Mode 7 matches no reading method, so the update only logs an error.
    engine.vars().textProgressMode = 7;
    pacedUpdate();
    EXPECT_NE(engine.log().find("ERROR. (ApplyTextreadMethod) INVALID TEXT READ METHOD \n"),
              std::string::npos);
}

// Auto mode gives every line the same pause, counted from when the line stands whole on screen:
// a line the reader brought on by hand is not cut short by the time its predecessor waited.
TEST(FrameLoop, AutoModeCountsEachPauseFromItsOwnLine) {
    EngineSession engine(crvtest::readLater(crvtest::scriptOptions(
        L"textbox msg 10 10 1 300 60 sans.ttf 20\nuseTextbox msg\ntextSpeed 0\n"
        L"textAutoWait on\n\"one\n\"two\n\"three\n\"four\n",
        true, [](crvtest::ScratchDir& dir) {
            std::filesystem::create_directories(dir.path() / "Fonts");
            std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       dir.path() / "Fonts/sans.ttf");
        })));
    crv::pinSteadyClock(crv::SteadyClock::now());
    // Each frame moves the pinned clock 20 ms before updating, so n frames are n × 20 ms.
    const auto frames = [](int n) {
        for (int i = 0; i < n; ++i) {
            crv::advanceSteadyClock(std::chrono::milliseconds(20));
            crv::UpdateEngine(true, true);
        }
    };
    engine.mainParser().ReadScript(-1);
    ASSERT_EQ(engine.mainParser().getReadLineNo(), 5);
    // Sets a 1000 ms auto pause and switches to auto reading (mode 1).
    engine.vars().sysAutoWait = 1000;
    engine.vars().textProgressMode = 1;
    frames(45); // "one" has stood for 900 ms
    ASSERT_EQ(engine.mainParser().getReadLineNo(), 5);

    crv::QueueReadOn(); // the reader's click
    frames(1);
    ASSERT_EQ(engine.mainParser().getReadLineNo(), 6);
    frames(45);
    EXPECT_EQ(engine.mainParser().getReadLineNo(), 6) << "\"two\" has its whole pause";
    frames(10);
    EXPECT_EQ(engine.mainParser().getReadLineNo(), 7) << "and no more";
    frames(45);
    // The same 900/1100 ms check is repeated for a line that auto mode brought on, not the reader.
    EXPECT_EQ(engine.mainParser().getReadLineNo(), 7) << "as has the line auto mode brought on";
    frames(10);
    EXPECT_EQ(engine.mainParser().getReadLineNo(), 8);
}

TEST(FrameLoop, ASubScriptThatHasEndedIsPoppedButNeverTheMain) {
    EngineSession engine(playing());
    // A called sub-script is pushed above the main parser. Marking it with PARSE_SCRIPT_FIN makes
    // it ended, and the next paced update pops it, leaving a count of 1.
    auto sub = std::make_shared<crv::Parser>(L"sub.txt", L"", crv::SCRIPT_CALLED);
    crv::Services::NParser()->pushParser(sub);
    sub->setParserState(crv::PARSE_SCRIPT_FIN);
    pacedUpdate();
    EXPECT_EQ(crv::Services::NParser()->getParserCount(), 1);
    // Ending the main parser too leaves the count at 1: the last parser stays. The log line
    // records the count seen while continuing.
    engine.mainParser().setParserState(crv::PARSE_SCRIPT_FIN);
    pacedUpdate();
    EXPECT_EQ(crv::Services::NParser()->getParserCount(), 1);
    EXPECT_NE(engine.log().find("AutoContScript_ifNeeded(fin): cur pushed parser count:1 \n"),
              std::string::npos);
}

TEST(FrameLoop, AConfirmedEndGameBoxStopsEverything) {
    EngineSession engine(playing());
    // A current message box named Msg_endGame whose variable is "1" counts as confirmed, and one
    // update sets gameOver.
    engine.vars().currentMsgbox = L"Msg_endGame";
    engine.vars().variables[L"Msg_endGame"] = L"1";
    crv::UpdateEngine(false, false);
    EXPECT_TRUE(engine.vars().gameOver);
    bool ran = false;
    // This job is queued after the end. The next update must not run it, which shows that
    // UpdateEngine does nothing once gameOver is set.
    crv::Services::jobs.push([&] { ran = true; });
    crv::UpdateEngine(true, true);
    EXPECT_FALSE(ran) << "after the end nothing runs any more";
    EXPECT_NE(engine.log().find("\nGAME END\n"), std::string::npos);
}

TEST(FrameLoop, NoStateMeansNoUpdateAndASecondCloseOnlyNotes) {
    // There is no EngineSession here, so no system variables exist. ScratchDir only provides the
    // directory where debug.txt is written.
    crvtest::ScratchDir dir;
    crv::UpdateEngine(true, true); // logs and returns
    crv::CloseEngine();            // no window: notice only
    // Flushes the log before debug.txt is read, so the file holds the error line from
    // UpdateEngine.
    crv::FlushLog();
    EXPECT_NE(dir.read("debug.txt").find("ERROR. Services::UpdateEngine CALLED DESPITE SYSVARS NULL"),
              std::string::npos);
}

TEST(NovelState, PushCopiesAndRevertKeepsOnlyTheFirst) {
    EngineSession engine;
    engine.vars().variables[L"x"] = L"1";
    // The session starts with one state, and two pushed copies make three.
    crv::Services::PushNovelStateCopy();
    crv::Services::PushNovelStateCopy();
    ASSERT_EQ(crv::Services::m_NovelStates.size(), 3u);
    crv::Services::SysVars()->variables[L"x"] = L"2";
    auto played = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"played", 1);
    crv::InsNovelEntity(played, 1, L"played");
    // Reverting goes back to the first state and drops the copies. The variable set afterwards
    // reverts to "1", and the sprite inserted after the pushes is gone.
    crv::Services::RevertNovelState();
    ASSERT_EQ(crv::Services::m_NovelStates.size(), 1u);
    EXPECT_EQ(crv::Services::SysVars()->variables[L"x"], L"1");
    EXPECT_EQ(crv::Services::Entities()->m_nameReferences.count(L"played"), 0u);
}

TEST(NovelState, RemoveEntitiesFromLineRewindsTheRegistryAndHistories) {
    EngineSession engine;
    auto& vars = engine.vars();
    engine.mainParser().setReadLineNo(3);
    auto early = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"early", 1);
    crv::InsNovelEntity(early, 1, L"early");
    vars.currentTextbox.set(L"box3");
    engine.mainParser().setReadLineNo(8);
    auto late = std::make_shared<crv::NSprite>(crv::NTYPE_CG, L"late", 1);
    crv::InsNovelEntity(late, 1, L"late");
    vars.currentTextbox.set(L"box8");
    vars.clearColour.set(sf::Color::Red);

    crv::RemoveEntitiesFromLine(5);
    auto& registry = *crv::Services::Entities();
    EXPECT_EQ(registry.m_nameReferences.count(L"late"), 0u);
    EXPECT_EQ(registry.m_nameReferences.count(L"early"), 1u);
    EXPECT_EQ(registry.entityLayers[1].size(), 1u);
    EXPECT_EQ(vars.currentTextbox.get(false), L"box3");
    EXPECT_EQ(vars.clearColour.get(false), sf::Color::Black);
    EXPECT_EQ(engine.mainParser().getReadLineNo(), 5);

    crv::RemoveEntitiesFromLine(1);
    EXPECT_TRUE(registry.m_nameReferences.empty());
    EXPECT_TRUE(vars.currentTextbox.empty());
    EXPECT_NE(engine.log().find("(Services::RemoveEntitiesFromLine) complete. line:1 \n"), std::string::npos);
    EXPECT_TRUE(registry.pCamera && registry.pBacklog && registry.pWaitIcon) << "system entities stay";
}

} // namespace

namespace {

// A host that exits without closing the engine must still end cleanly: the registry is torn
// down by static destructors, and parsers log while they go.
TEST(Shutdown, ExitingWithoutClosingTheEngineEndsCleanly) {
    CRVTEST_IN_OWN_PROCESS(); // forks: no other test's log thread may be running
    crvtest::ScratchDir dir;
    // The child sets the engine up by hand, with a pushed sub-parser, runs one update and leaves
    // through std::exit without CloseEngine. Static destructors therefore tear the registry down
    // while the parsers still log.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PHYSFS_init(nullptr);
        crv::Services::pRenderWindow = std::make_unique<sf::RenderWindow>(sf::VideoMode(64, 64), "exit");
        crv::Services::pNParser = std::make_unique<crv::NParser>(L"main.txt", L"// a line\n");
        crv::Services::InitNovelState(true);
        crv::Services::NParser()->pushParser(
            std::make_shared<crv::Parser>(L"sub.txt", L"", crv::SCRIPT_CALLED));
        crv::UpdateEngine(false, false);
        std::exit(0);
    }
    int status = 0;
    // The test passes only if the child exited normally with status 0. A crash during teardown
    // would show up as a signal status.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// How long a host may sleep after a step: never while the engine reads on, until the next letter
// while only a text flows, until the next paced frame while something moves, and a still step
// otherwise; a timer due sooner, and the host's own bound, cut it short.
TEST(FrameLoop, TheDelayUntilTheNextStepFollowsWhatTheSceneDoes) {
    EngineSession engine(crvtest::readLater(crvtest::scriptOptions(
        L"textbox msg 10 10 1 300 60 sans.ttf 20\nuseTextbox msg\ntextSpeed 20\n"
        L"\"a line of letters that flows in\n",
        true, [](crvtest::ScratchDir& dir) {
            std::filesystem::create_directories(dir.path() / "Fonts");
            std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       dir.path() / "Fonts/sans.ttf");
        })));
    crv::pinSteadyClock(crv::SteadyClock::now());
    // Unpins the clock on scope exit, even when an ASSERT below returns early.
    struct Unpin {
        ~Unpin() { crv::pinSteadyClock(std::nullopt); }
    } unpin;
    // Without the window's events: a stray event would count as a change.
    const auto step = [](int ms) {
        crv::advanceSteadyClock(std::chrono::milliseconds(ms));
        crv::UpdateEngine(true, false);
    };
    engine.mainParser().ReadScript(-1);
    // Text speed 20 means one letter every 20 ms after the line's first frame.
    step(20); // the line's first frame starts its flow
    step(0);  // a step that changed nothing
    EXPECT_EQ(crv::UpdateDelay(1000), 20) << "the next letter, 20 ms after the first frame";
    step(7);
    // 7 of the 20 ms have passed, so 13 remain until the next letter.
    EXPECT_EQ(crv::UpdateDelay(1000), 13);
    // The host's bound of 4 is below 13, so 4 is returned.
    EXPECT_EQ(crv::UpdateDelay(4), 4) << "the host's bound wins";

    auto timer = std::make_shared<crv::TimerEntry>();
    timer->name = L"soon";
    timer->duration = 3;
    timer->command = L"// soon";
    timer->start = crv::SteadyClock::now();
    engine.vars().timers = {timer};
    // The timer is due 3 ms from now, sooner than the letter 13 ms away, so 3 is returned.
    EXPECT_EQ(crv::UpdateDelay(1000), 3) << "a timer due sooner";
    engine.vars().timers.clear();

    crv::Services::jobs.push([] {});
    EXPECT_EQ(crv::UpdateDelay(1000), 0) << "queued work runs at once";
    // Runs the queued job so that it does not force 0 in the checks below.
    step(0);

    engine.vars().textProgressMode = 2;
    EXPECT_EQ(crv::UpdateDelay(1000), 0) << "skip mode reads on at once";
    // Sets normal reading again.
    engine.vars().textProgressMode = 0;

    // 200 steps of 20 ms are 4 s, enough for every letter of the line to have flowed.
    for (int i = 0; i < 200; ++i)
        step(20); // the flow ends; the line waits for the reader
    step(0);
    EXPECT_EQ(crv::UpdateDelay(1000), crv::kStillStepMs) << "nothing moves";
    engine.vars().gameMode = false;
    EXPECT_EQ(crv::UpdateDelay(1000), crv::kStillEditStepMs) << "nothing moves, and nothing plays by itself";
    engine.vars().gameMode = true;
    auto* shut = dynamic_cast<crv::NTextbox*>(crv::getEntityWithName(L"msg", false).get());
    ASSERT_NE(shut, nullptr);
    shut->setVisible(false);
    // New text pushed into a hidden box gives no letter time; once the box is shown, its letters
    // do.
    shut->pushNewText(L"text for a box that is not shown", 5, true);
    EXPECT_EQ(crv::UpdateDelay(1000), crv::kStillStepMs) << "a box not shown flows no letters";
    shut->setVisible(true);
    EXPECT_LT(crv::UpdateDelay(1000), crv::kStillStepMs) << "shown, its letters come with the frames";

    engine.vars().gameOver = true;
    // After the end, the delay is 0 whatever else holds.
    EXPECT_EQ(crv::UpdateDelay(1000), 0) << "an ended novel is the host's to close at once";
}

} // namespace
