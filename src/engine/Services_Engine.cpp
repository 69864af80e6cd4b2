// The frame loop: one engine step per call, driven by the host.

#include "base/ChildWindow.hpp"
#include "base/FrameRecorder.hpp"
#include "base/LeakCheck.hpp"
#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"
#include "engine/Engine.hpp"
#include "engine/Session.hpp"
#include "engine/Input.hpp"
#include "engine/ScreenCopy.hpp"
#include "engine/Window.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/ResourcePool.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "script/FlowCommands.hpp"
#include "script/NovelCommands.hpp"
#include "script/Parser.hpp"
#include "text/Backlog.hpp"
#include "text/Textbox.hpp"
#include "ui/PointerTarget.hpp"

#include <SFML/Graphics/RenderWindow.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace crv {

namespace {

LoopState& loop() {
    return Session().loop;
}

void HandleEvents() {
    if (loop().inEvents)
        OutputDebugStringN(
            L"WARNING!!!! HANDLE_EVENTS CALLED AGAIN WHILST PREVIOUSLY HANDLE_EVENTS NOT FINISHED \n");
    loop().inEvents = true;
    struct Reset {
        ~Reset() { loop().inEvents = false; }
    } reset;

    sf::RenderWindow& window = *Services::pRenderWindow;
    if (!window.isOpen()) {
        OutputDebugStringN(L"ERROR. pRENDERWINDOW NOT OPEN \n");
        return;
    }
    // SFML looks for joysticks (eight system calls) each time its queue is found empty. It is asked
    // when the X connection has events, when its own queue may hold some read outside a poll (a
    // window just made: SFML reads its first events while mapping it), and four times a second.
    const auto handle = static_cast<unsigned long>(window.getSystemHandle());
    const bool ask =
        handle != loop().polledWindow || millisecondsSince(loop().lastPoll) >= 250 || WindowEventsPending();
    if (ask) {
        loop().polledWindow = handle;
        loop().lastPoll = SteadyClock::now();
    }
    try {
        while (ask && window.pollEvent(loop().lastEvent)) {
            loop().changed = true;
            const sf::Event& event = loop().lastEvent;
            NotePointerEvent(event);
            auto* vars = Services::SysVars();
            switch (event.type) {
            case sf::Event::Closed:
                OutputDebugStringN(L"\nSF::EVENT::CLOSED \n");
                if (vars->isApplication) {
                    const bool confirmed =
                        vars->currentMsgbox == L"Msg_endGame" && vars->variables[L"Msg_endGame"] == L"1";
                    // A question already open keeps its text: this one is refused before it stores any.
                    if (!confirmed && !CmdHandlers::MessageBoxOpen()) {
                        vars->variables[L"msg_str"] =
                            Services::pNCommands ? Services::pNCommands->getString(L"Msg_endGame") : L"";
                        CmdHandlers::ExecuteMessageBox(L"Msg_endGame");
                    }
                }
                continue;
            case sf::Event::Resized:
                OutputDebugStringN(L"SF::EVENT::RESIZED new-width:%i new-height:%i \n",
                                   static_cast<int>(event.size.width), static_cast<int>(event.size.height));
                Frame().invalidateSize();
                break;
            case sf::Event::LostFocus:
                OutputDebugStringN(L"SF::EVENT::LOSTFOCUS \n");
                continue;
            case sf::Event::GainedFocus:
                OutputDebugStringN(L"SF::EVENT::GAINEDFOCUS \n");
                continue;
            case sf::Event::MouseMoved:
                continue;
            default:
                break;
            }
            if (seam::playing())
                UpdateKeyboard(event);
            DispatchMouse(event);
        }
        // Mouse moves are coalesced: only the newest position of an update reaches the handlers.
        if (loop().lastEvent.type == sf::Event::MouseMoved)
            DispatchMouse(loop().lastEvent);
    } catch (const std::runtime_error& e) {
        OutputDebugStringN(L"\nERROR: (HandleEvents) RUNTIME ERROR!!:%s \n", toWide(e.what()).c_str());
    } catch (const std::exception& e) {
        OutputDebugStringN(L"\nERROR: (HandleEvents) ERROR!!:%s \n", toWide(e.what()).c_str());
    } catch (...) {
        OutputDebugStringN(L"\nERROR: (HandleEvents) CAGUHT UNKNOWN!! \n");
    }
}

void UpdateEntities() {
    auto* vars = Services::SysVars();
    Entities& registry = *Services::Entities();
    // Copy each layer's list: an update may post jobs, never change the lists in place.
    for (auto& [layer, list] : registry.entityLayers)
        for (auto& entity : EntityList(list))
            entity->Update();
    // Buttons under the pointer show as touched, the others as untouched.
    PointerPass(PointerMode::Hover, L"left.click");
    if (registry.pCamera)
        registry.pCamera->Update();
    if (registry.pBacklog)
        registry.pBacklog->Update();

    for (auto& timer : vars->timers) {
        const long long elapsed = millisecondsSince(timer->start);
        if (elapsed >= timer->duration) {
            OutputDebugStringN(L"[UpdateEntities] exec timer func. name:%s, passedDuration:%ims \n",
                               timer->name.c_str(), static_cast<int>(elapsed));
            timer->fired = true;
            timer->start = SteadyClock::now();
            TriggerParseExec(timer->command);
        }
    }
    std::erase_if(vars->timers, [](const auto& timer) { return timer->fired && !timer->repeat; });
    if (!seam::playing())
        vars->timers.clear();
}

void HandleVars() {
    auto* vars = Services::SysVars();
    if (vars->renderMode != 0 || vars->currentMsgbox.empty())
        return;
    const std::wstring kind = vars->currentMsgbox;
    static const wchar_t* const kKinds[] = {L"Msg_endGame", L"Msg_userDefined", L"Msg_saveOverwrite",
                                            L"Msg_saveDelete", L"Msg_loadConfirm"};
    if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds))
        return;
    int n = 0;
    if (!NHelper::toInt32(vars->variables[kind], n))
        return;
    if (kind == L"Msg_endGame") {
        if (n == 1) {
            OutputDebugStringN(L"\nGAME END\n");
            vars->gameOver = true;
        }
    } else if (kind == L"Msg_userDefined") {
        if (n == 1) {
            // The line belongs to the script that asked: it runs once the message-box script has
            // read on past its wait and ended (reading may lag the answer by a paced frame).
            if (Services::pNParser && !Services::pNParser->m_parserDeque.empty() &&
                Services::CurParser()->getScriptType() == SCRIPT_MSGBOX)
                return;
            const std::wstring text = Services::State()->pendingUserDialog;
            std::vector<std::wstring> words = NHelper::splitWords(text);
            Services::jobs.push([words, text] {
                OutputDebugStringN(L"\n[HandleVars] TRIGGER_USER_DIALOG_FUNCTION\n\n");
                if (!Services::pNParser || Services::pNParser->m_parserDeque.empty())
                    return;
                std::shared_ptr<Parser> parser = Services::CurParser();
                parser->getCurLineTokens() = words;
                parser->ParseTokens(text, nullptr, true);
            });
            vars->currentMsgbox.clear();
        } else if (n == 0) {
            vars->currentMsgbox.clear();
        }
    } else if (n == 1) {
        // A confirmed slot question calls its slot button back. Only a button can finish the action
        // (and clear the question); anything else of that name is left alone, since a render mode
        // of 2 that nothing resets would stop every frame from being shown.
        auto entity = getEntityWithName(vars->variables[L"msg_triggerBtnName"], false);
        auto* button = dynamic_cast<PointerTarget*>(entity.get());
        if (!button)
            return;
        if (kind == L"Msg_saveOverwrite") {
            OutputDebugStringN(L"\nOVERWRITE SAVE DATA\n");
            vars->renderMode = 2;
            button->onLeftClick();
        } else if (kind == L"Msg_saveDelete") {
            OutputDebugStringN(L"\nDELETE SAVE DATA\n");
            if (button->clickTriggerType() == 1)
                button->onRightClick();
            else if (button->clickTriggerType() == 3)
                button->onLeftClick();
        } else {
            OutputDebugStringN(L"\nLOAD DATA\n");
            button->onLeftClick();
        }
    }
}

void BuryEntities() {
    Entities& registry = *Services::Entities();
    std::vector<std::pair<std::wstring, int>> removed;
    for (auto& [layer, list] : registry.entityLayers) {
        list.remove_if([&](const std::shared_ptr<NEntity>& entity) {
            if (!entity->isHidden())
                return false;
            // Buried music stops here; its entity may live on in another holder.
            entity->stopPlayback();
            removed.emplace_back(entity->getName(), entity->getType());
            return true;
        });
    }
    if (removed.empty())
        return;
    ActivateRenderWindow();
    for (const auto& [name, type] : removed) {
        if (name.empty())
            continue;
        if (type == NTYPE_BUTTON || type == NTYPE_SYSBUTTON || type == NTYPE_TRACKBAR)
            // An init-capture: clang 14 cannot capture a structured binding.
            registry.buttons.remove_if([&n = name](const auto& e) { return e->getName() == n; });
        registry.m_nameReferences.erase(name);
    }
    OutputDebugStringN(L"\nBuryEntities\n");
    for (const auto& [name, type] : removed)
        OutputDebugStringN(L"removed:'%s' (ntype:%i) \n", name.c_str(), type);
}

void ApplyTextreadMethod() {
    auto* vars = Services::SysVars();
    auto parser = Services::CurParser();
    std::shared_ptr<NTextbox> box;
    if (vars->textProgressMode == 1 || vars->textProgressMode == 2) {
        std::shared_ptr<NEntity> entity = getEntityWithName(vars->currentTextbox.get(), false);
        if (entity && entity->getType() == NTYPE_TEXTBOX)
            box = std::static_pointer_cast<NTextbox>(entity);
    }
    const bool flowing = box && box->isFlowing();
    switch (vars->textProgressMode) {
    case 0:
        return;
    case 1:
        if (!flowing && parser->getParserState() == PARSE_FIN) {
            // Every wait gets the whole pause, counted from when its line stands whole: a line the
            // reader brought on by hand does not inherit the time the one before it waited.
            const AutoWait wait{parser.get(), parser->getReadLineNo(), box.get(), box ? box->pushCount() : 0};
            if (!loop().autoStarted || loop().autoFired || wait != loop().autoWait) {
                loop().autoStarted = true;
                loop().autoStart = SteadyClock::now();
                loop().autoWait = wait;
            }
            const long long elapsed = millisecondsSince(loop().autoStart);
            if (elapsed >= vars->sysAutoWait) {
                OutputDebugStringN(L"TEXT AUTO. PARSE CONT. TIME PASSED:%fms string:%s \n",
                                   static_cast<double>(elapsed),
                                   box ? box->getCurrentTextState().getString().toWideString().c_str() : L"");
                parser->setParserState(PARSE_CONT);
                loop().autoFired = true;
            } else {
                loop().autoFired = false;
            }
        }
        return;
    case 2:
        // Skipped text is drawn whole (a flow flag still set only means it was not drawn yet), so
        // reading on need not wait for a frame to show it.
        if (box)
            box->finishFlow();
        if (parser->getParserState() == PARSE_FIN || parser->getParserState() == SYNC_EXEC)
            parser->setParserState(PARSE_CONT);
        return;
    default:
        OutputDebugStringN(L"ERROR. (ApplyTextreadMethod) INVALID TEXT READ METHOD \n");
    }
}

void AutoContScript_ifNeeded() {
    auto* stack = Services::pNParser.get();
    if (!stack || stack->m_parserDeque.empty())
        return;
    stack->getCurParser()->AutoContScript_ifNeeded();
    auto current = stack->getCurParser();
    if (stack->getParserCount() > 1 &&
        (current->getParserState() == PARSE_SCRIPT_FIN || current->isEndOfText())) {
        OutputDebugStringN(L"AutoContScript_ifNeeded(start): CurParser(not main) finished normally: pop\n");
        stack->popParser();
        OutputDebugStringN(L"AutoContScript_ifNeeded(fin): cur pushed parser count:%i \n",
                           stack->getParserCount());
    }
}

/** Where reading stands: a step of reading that changes none of it made no progress. */
struct ReadingPoint {
    const void* parser = nullptr;
    std::size_t parsers = 0;
    int line = 0;
    int state = 0;
    bool operator==(const ReadingPoint&) const = default;
};

ReadingPoint readingPoint() {
    if (!Services::pNParser || Services::pNParser->m_parserDeque.empty())
        return {};
    auto parser = Services::CurParser();
    return {parser.get(), Services::pNParser->m_parserDeque.size(), parser->getReadLineNo(),
            parser->getParserState()};
}

bool skippingLines() {
    auto* vars = Services::SysVars();
    return vars && vars->textProgressMode == 2 && vars->renderMode == 0 && !vars->gameOver &&
           seam::playing() && Services::pRenderWindow && Services::pNParser &&
           !Services::pNParser->m_parserDeque.empty();
}

/** Skip mode reads on through as many lines as fit in the budget; the frames in between are never
    drawn, only the state the stretch ends on. Each line still gets an update of its own (entities,
    timers, queued jobs, answered boxes, buried entities) without the drawing, so a stretch ends
    where the same lines read one frame apart would. */
void ReadOnWhileSkipping(SteadyClock::time_point deadline) {
    while (skippingLines() && SteadyClock::now() < deadline) {
        const ReadingPoint before = readingPoint();
        UpdateEntities();
        JobQueue::Job job;
        while (Services::jobs.tryPop(job))
            job();
        if (!skippingLines())
            return;
        HandleVars();
        BuryEntities();
        if (!skippingLines())
            return;
        ApplyTextreadMethod();
        AutoContScript_ifNeeded();
        if (readingPoint() == before)
            return;
    }
}

} // namespace

SessionState& Session() {
    static SessionState state;
    return state;
}

void ResetSession() {
    Session() = SessionState();
    NHelper::resetNumberWarning();
}

long long PacedFrameCount() {
    return loop().pacedFrames;
}

void PresentAtOnce() {
    loop().frameAtOnce = true;
}

bool PacingAllowsFrame(long long elapsedMs, int renderCount) {
    return elapsedMs > static_cast<long long>(renderCount) * 14;
}

void UpdateEngine(bool render, bool handleEvents) {
    if (!render)
        OutputDebugStringN(L"(Services::UpdateEngine) UPDATE WITHOUT RENDER \n");
    auto* vars = Services::SysVars();
    if (!vars) {
        OutputDebugStringN(L"\nERROR. Services::UpdateEngine CALLED DESPITE SYSVARS NULL \n");
        return;
    }
    if (vars->gameOver)
        return;
    if (!Services::pRenderWindow || !Services::pRenderWindow->isOpen())
        return;

    if (!loop().windowStarted) {
        loop().windowStarted = true;
        // The first window starts a millisecond early, so the first update already draws (pacing
        // wants at least 1 ms of a window before its first frame).
        loop().windowStart = SteadyClock::now() - std::chrono::milliseconds(1);
    }
    if (millisecondsSince(loop().windowStart) >= 1000) {
        loop().windowStart = SteadyClock::now();
        vars->updatesPerSecond = loop().updateCount;
        vars->framesPerSecond = loop().renderCount;
        loop().updateCount = 0;
        loop().renderCount = 0;
    }
    ++loop().updateCount;
    loop().changed = false;
    const ReadingPoint readingBefore = readingPoint();
    struct NoteReading {
        ReadingPoint before;
        ~NoteReading() {
            if (readingPoint() != before)
                loop().changed = true;
        }
    } noteReading{readingBefore};

    if (handleEvents)
        HandleEvents();
    NoteWindowChanges();
    UpdateEntities();
    JobQueue::Job job;
    while (Services::jobs.tryPop(job))
        job();
    // Jobs may have ended the novel or closed the engine.
    vars = Services::SysVars();
    if (!vars || !Services::pRenderWindow)
        return;
    HandleVars();

    const auto stepStart = SteadyClock::now();
    const bool frameDue = vars->renderMode == 1 || vars->renderMode == 2 ||
                          std::exchange(loop().frameAtOnce, false) ||
                          PacingAllowsFrame(millisecondsSince(loop().windowStart), loop().renderCount);
    // Skipping reads on in every step, a frame due or not.
    if (!frameDue && !(handleEvents && skippingLines()))
        return;
    if (frameDue) {
        ++loop().renderCount;
        ++loop().pacedFrames;
        if (render) {
            DrawPass();
            if (seam::playing())
                BuryEntities();
        }
    }
    vars = Services::SysVars();
    if (vars && handleEvents && vars->renderMode == 0 && !vars->gameOver && Services::pNParser) {
        ApplyTextreadMethod();
        AutoContScript_ifNeeded();
        if (skippingLines())
            ReadOnWhileSkipping(stepStart + kSkipBudget);
    }
}

namespace {

/** Milliseconds until pacing lets the next frame through. */
long long untilNextFrame() {
    if (!loop().windowStarted)
        return 0;
    const long long elapsed = millisecondsSince(loop().windowStart);
    // A new counting window starts empty and lets a frame through after its first millisecond.
    if (elapsed >= 1000)
        return 1;
    const long long due = static_cast<long long>(loop().renderCount) * 14 + 1 - elapsed;
    return std::clamp(due, 0LL, 1000 - elapsed + 1);
}

bool somethingMoves() {
    if (!Services::SysVars()->transition.first.empty())
        return true;
    const Entities& registry = *Services::Entities();
    if (registry.pCamera && !registry.pCamera->tweens.empty())
        return true;
    for (const auto& [layer, list] : registry.entityLayers)
        for (const auto& entity : list)
            if (!entity->tweens.empty())
                return true;
    return false;
}

/** Milliseconds until the next letter of a flowing text, or -1 when none flows. */
long long untilNextLetter() {
    long long next = -1;
    for (const auto& [layer, list] : Services::Entities()->entityLayers)
        for (const auto& entity : list)
            if (entity->getType() == NTYPE_TEXTBOX && !entity->isHidden()) {
                auto& box = static_cast<NTextbox&>(*entity);
                // A box not shown (the backlog's, until it opens) draws no letters: text pushed
                // into it would otherwise ask for a step every frame for as long as it stays shut.
                if (!box.getCurrentTextState().visible)
                    continue;
                if (const long long ms = box.millisecondsToNextLetter(); ms >= 0)
                    next = next < 0 ? ms : std::min(next, ms);
            }
    return next;
}

} // namespace

int UpdateDelay(int maxMilliseconds) {
    auto* vars = Services::SysVars();
    // A novel that has ended is the host's to close at once.
    if (maxMilliseconds <= 0 || (vars && vars->gameOver))
        return 0;
    if (!vars || !Services::pRenderWindow || !Services::pNParser)
        return maxMilliseconds;
    if (Services::jobs.size() > 0 || skippingLines() || vars->renderMode != 0 || loop().frameAtOnce)
        return 0;
    const long long frame = untilNextFrame();
    long long delay = seam::playing() ? kStillStepMs : kStillEditStepMs;
    if (loop().changed || somethingMoves())
        delay = frame;
    else if (const long long letter = untilNextLetter(); letter >= 0)
        delay = std::max(frame, std::min<long long>(letter, kLongestFlowStepMs));
    for (const auto& timer : vars->timers)
        delay = std::min(delay, std::max(0LL, timer->duration - millisecondsSince(timer->start)));
    return static_cast<int>(std::clamp<long long>(delay, 0, maxMilliseconds));
}

void TriggerParseExec(const std::wstring& text) {
    if (!Services::pNParser)
        return;
    std::vector<std::wstring> words = NHelper::splitWords(text);
    std::shared_ptr<Parser> parser = Services::CurParser();
    // The words and the execution stay with the parser taken now: a script pushed before the job
    // runs must not execute its own last line in place of this one.
    Services::jobs.push([parser, words, text] {
        OutputDebugStringN(L"\nServices::TriggerParseExec:%s \n\n", text.c_str());
        parser->getCurLineTokens() = words;
        if (Services::pNParser)
            parser->ParseTokens(text, nullptr, true);
    });
}

void CloseEngine() {
    if (!Services::pRenderWindow) {
        DebugOutput(L"[CloseEngine] CALLED DESPITE RENDERWINDOW==NULLPTR \n");
        return;
    }
    OutputDebugStringN(L"\nCloseEngine \n");
    KeepModulesForLeakCheck();
    Services::jobs.clear();
    ActivateRenderWindow();
    if (auto* vars = Services::SysVars())
        vars->editorInteractable.reset();
    Services::pNParser.reset();
    Services::pNCommands.reset();
    Services::m_NovelStates.clear();
    // The session's own holds (a running transition's pooled texture) go before the pools empty.
    ResetSession();
    TexturePool().releaseAllResources();
    FontPool().releaseAllResources();
    Services::pRenderWindow.reset();
    // SFML leaves its last requests on the adopted window queued on its own connection. A round trip
    // there (the desktop-mode query) sends them while the child still exists; otherwise they would
    // fail later, outside any error trap, and Xlib's default handler would end the host.
    sf::VideoMode::getDesktopMode();
    ForgetWindowFrames();
    DestroyChildWindow();
    DebugOutput(L"[CloseEngine] COMPLETE \n");
    // A host that reads debug.txt after shutting down sees every line. The file stays open: a second
    // session in the same process (an editor switching novels) goes on in the same log.
    FlushLog();
}

} // namespace crv
