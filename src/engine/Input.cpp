#include "engine/Input.hpp"

#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "engine/Engine.hpp"
#include "engine/Session.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "ui/PointerTarget.hpp"
#include "script/Parser.hpp"
#include "text/Backlog.hpp"
#include "text/Textbox.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Mouse.hpp>

#include <algorithm>
#include <cmath>

namespace crv {

namespace {

void queueTriggerCheck(int code, bool isMouse) {
    Services::jobs.push([code, isMouse] { CheckTrigger(code, isMouse); });
}

void queueMouseTrigger(const wchar_t* name) {
    const auto& names = Services::SysVars()->mouseKeyNames;
    if (auto it = names.find(name); it != names.end())
        queueTriggerCheck(it->second, true);
}

void queueBacklogScroll(const char* direction) {
    Services::jobs.push([direction] {
        if (Services::Entities() && Services::Entities()->pBacklog)
            Services::Entities()->pBacklog->scroll(direction);
    });
}

/** The image drawn topmost at scene point `at` (a cg or the background; hidden ones do not count),
    chosen as the editor's click on it; false when the point shows neither. */
bool chooseImageAt(SysVars& vars, sf::Vector2f at) {
    const EntityList drawn = getEntitiesWithNType(NTYPE_ALL);
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        const auto& entity = *it;
        const std::uint8_t kind = entity->getType();
        if ((kind != NTYPE_CG && kind != NTYPE_BG) || entity->isHidden())
            continue;
        const sSprite* sprite = entity->getCurrentSprite();
        if (!sprite || !sprite->m_pTexture)
            continue;
        const sf::FloatRect bounds =
            cameraStates(entity->isInCamera()).transform.transformRect(sprite->getGlobalBounds());
        if (!bounds.contains(at))
            continue;
        vars.chosenEntity = {true, sprite->m_pTexture->name, kind};
        OutputDebugStringN(L"chosen entity:%s nType:%i \n", entity->getName().c_str(),
                           static_cast<int>(kind));
        return true;
    }
    return false;
}

void EditorMouse(const sf::Event& event) {
    auto* vars = Services::SysVars();
    auto image = vars->editorInteractable;
    if (!image) {
        // A left click on the scene chooses the image under it, for the host to read as it reads a
        // dropped one (getDLLInformation). Where the press was, not where the pointer is by now.
        if (event.type == sf::Event::MouseButtonPressed && event.mouseButton.button == sf::Mouse::Left)
            chooseImageAt(
                *vars, Services::pRenderWindow->mapPixelToCoords({event.mouseButton.x, event.mouseButton.y}));
        return;
    }
    sSprite* sprite = image->getCurrentSprite();
    if (!sprite)
        return;
    auto choose = [&] {
        vars->chosenEntity = {true, sprite->m_pTexture ? sprite->m_pTexture->name : image->getName(),
                              NTYPE_CG};
    };
    if (event.type == sf::Event::MouseMoved) {
        const sf::FloatRect local = sprite->getLocalBounds();
        sprite->setPosition(MousePosition() - sf::Vector2f(local.width / 2.f, local.height / 2.f));
        choose();
    } else if (event.type == sf::Event::MouseButtonPressed && event.mouseButton.button == sf::Mouse::Left) {
        choose();
        vars->editorInteractable.reset();
        OutputDebugStringN(L"chosen manipulate entity coordinates \n");
    }
}

// The last script named by btnAliveRegion that still runs; names of scripts that ended are dropped.
std::wstring aliveRegion(SysVars& vars) {
    if (!seam::playing())
        return {};
    std::erase_if(vars.aliveRegionScripts,
                  [](const std::wstring& script) { return !Services::NParser()->hasParser(script); });
    return vars.aliveRegionScripts.empty() ? std::wstring() : vars.aliveRegionScripts.back();
}

bool isButtonKind(std::uint8_t type) {
    return type == NTYPE_BUTTON || type == NTYPE_SYSBUTTON;
}

PointerState& pointer() {
    PointerState& state = Session().pointer;
    if (!state.known && Services::pRenderWindow) {
        state.pixel = sf::Mouse::getPosition(*Services::pRenderWindow);
        state.leftHeld = sf::Mouse::isButtonPressed(sf::Mouse::Left);
        state.known = true;
    }
    return state;
}

} // namespace

void NotePointerEvent(const sf::Event& event) {
    PointerState& state = Session().pointer;
    switch (event.type) {
    case sf::Event::MouseMoved:
        state.pixel = {event.mouseMove.x, event.mouseMove.y};
        return;
    case sf::Event::MouseButtonPressed:
    case sf::Event::MouseButtonReleased:
        state.pixel = {event.mouseButton.x, event.mouseButton.y};
        if (event.mouseButton.button == sf::Mouse::Left)
            state.leftHeld = event.type == sf::Event::MouseButtonPressed;
        return;
    // The window sees no motion while the pointer is outside or grabbed by another client, and
    // reports no crossing of a grab: these are the moments its picture may have gone stale.
    case sf::Event::MouseEntered:
    case sf::Event::MouseLeft:
    case sf::Event::GainedFocus:
    case sf::Event::LostFocus:
    case sf::Event::Resized:
        state.known = false;
        return;
    default:
        return;
    }
}

void ForgetPointer() {
    Session().pointer.known = false;
}

bool LeftButtonHeld() {
    return Services::pRenderWindow && pointer().leftHeld;
}

sf::Vector2f MousePosition() {
    if (!Services::pRenderWindow)
        return {};
    const sf::Vector2f point = Services::pRenderWindow->mapPixelToCoords(pointer().pixel);
    // The inverse view transform leaves float noise: pixel 150 of a 240-pixel view maps to
    // 149.99998, which a host truncating the position would read as 149.
    auto snap = [](float v) {
        const float nearest = std::round(v);
        return std::fabs(v - nearest) < 1e-3f ? nearest : v;
    };
    return {snap(point.x), snap(point.y)};
}

void QueueReadOn() {
    if (!Services::pNParser)
        return;
    std::shared_ptr<Parser> parser = Services::CurParser();
    Services::jobs.push([parser] { parser->ReadScript(-1); });
}

bool StopCurTextboxTextFlow() {
    const std::wstring name = Services::SysVars()->currentTextbox.get();
    auto entity = getEntityWithName(name, false);
    auto* box = dynamic_cast<NTextbox*>(entity.get());
    if (!box || entity->getType() != NTYPE_TEXTBOX) {
        OutputDebugStringN(
            L"\nERROR. (Services::StopCurTextboxTextFlow) entity:'%s' does not exist or not a textarea  \n",
            name.c_str());
        return false;
    }
    if (!box->isFlowing())
        return false;
    // The first 200 ms of a flow swallow the key or click: a reader still clicking through the
    // previous line does not skip the next one unseen. Before its first frame a flow counts from
    // its push, so the flow of a box that is never drawn (a hidden one) can still be cut short
    // instead of swallowing every click for good.
    const double passed = box->flowMilliseconds();
    if (passed > 200.0) {
        OutputDebugStringN(L"TEXT CUR FLOWING: TRIGGER DISPLAY ENTIRE TEXT. passedTime:%fms \n", passed);
        box->finishFlow();
    }
    return true;
}

bool PointerPass(PointerMode mode, const std::wstring& key) {
    auto* vars = Services::SysVars();
    if (!vars || !Services::pNParser || !Services::pRenderWindow)
        return false;
    // Every update runs the hover pass: it reads the pointer the window's events left, never asks
    // the X server.
    if (Services::Entities()->buttons.empty())
        return false;
    const std::wstring alive = aliveRegion(*vars);
    const auto parser = Services::CurParser();
    const bool limited = !alive.empty() && alive == parser->getScriptName();
    const bool leftClick = key == L"left.click";
    const sf::Vector2f mouse = MousePosition();
    bool hovered = false;
    // A copy: a click may run a script line that changes the list.
    for (const auto& entity : EntityList(Services::Entities()->buttons)) {
        sSprite* sprite = entity->getCurrentSprite();
        auto* target = dynamic_cast<PointerTarget*>(entity.get());
        if (!sprite || !target)
            continue;
        const std::uint8_t type = entity->getType();
        if (!sprite->getGlobalBounds().contains(mouse)) {
            if (isButtonKind(type) && entity->tweens.empty())
                target->setImageState(0);
            continue;
        }
        if (type == NTYPE_TRACKBAR) {
            if (mode == PointerMode::Click) {
                OutputDebugStringN(L"clicked trackbar \n");
                vars->trackbarDrag = {true, entity};
            }
            continue;
        }
        if (!isButtonKind(type))
            continue;
        if (limited && entity->getSrcScriptName() != alive)
            continue;
        const auto state = parser->getParserState();
        const bool answer = target->clickTriggerType() == 5;
        if (state == WAIT_MSGBOXSEL && !answer)
            continue;
        if (!entity->tweens.empty())
            return true;
        if (mode == PointerMode::Hover) {
            // A button held down shows its clicked image until it is let go; otherwise the pass of
            // the click's own update would turn it back to touched before it was ever drawn.
            target->setImageState(LeftButtonHeld() ? 2 : 1);
            hovered = true;
            continue;
        }
        OutputDebugStringN(L"button click. name:%s \n", entity->getName().c_str());
        if (state == WAIT_BTNSEL && !target->isSystemButton() && leftClick) {
            OutputDebugStringN(L"BUTTON CLICK: RELEASING WAIT_BTNSEL \n");
            parser->setParserState(PARSE_CONT);
        } else if (state == WAIT_MSGBOXSEL && answer && leftClick) {
            OutputDebugStringN(L"MSGBTN CLICK: RELEASING WAIT_MSGBOXSEL \n");
            parser->setParserState(PARSE_CONT);
        }
        target->setImageState(2);
        return leftClick ? target->onLeftClick() : target->onRightClick();
    }
    return hovered;
}

void UpdateKeyboard(const sf::Event& event) {
    if (event.type != sf::Event::KeyPressed)
        return;
    if (event.key.code == sf::Keyboard::Space || event.key.code == sf::Keyboard::Enter) {
        OutputDebugStringN(event.key.code == sf::Keyboard::Space ? L"\nINPUT KEYBOARD::SPACE \n"
                                                                 : L"\nINPUT KEYBOARD::ENTER \n");
        // As a click: the key finishes a flowing text, and with the backlog shown it reads nothing on
        // behind it.
        if (StopCurTextboxTextFlow() || Services::SysVars()->backlogDisplayed.get())
            return;
        OutputDebugStringN(L"UpdateKeyboard::TRIGGER READSCRIPT:-1 \n");
        QueueReadOn();
        return;
    }
    queueTriggerCheck(static_cast<int>(event.key.code), false);
}

void UpdateMouse(const sf::Event& event) {
    auto* vars = Services::SysVars();
    switch (event.type) {
    // SFML reports each wheel notch twice, as a scroll and as the older wheel move: the scroll of
    // the vertical wheel is the one handled, so a notch is one step.
    case sf::Event::MouseWheelScrolled:
        if (event.mouseWheelScroll.wheel != sf::Mouse::VerticalWheel)
            return;
        if (event.mouseWheelScroll.delta < 0) {
            OutputDebugStringN(L"\nINPUT MOUSE HWEEL::DOWN \n");
            if (StopCurTextboxTextFlow())
                return;
            if (vars->backlogDisplayed.get()) {
                queueBacklogScroll("down");
            } else {
                OutputDebugStringN(L"UpdateMouse::TRIGGER READSCRIPT:-1 \n");
                QueueReadOn();
            }
        } else if (event.mouseWheelScroll.delta > 0) {
            OutputDebugStringN(L"\nINPUT MOUSE HWEEL::UP \n");
            if (vars->backlogDisplayed.get())
                queueBacklogScroll("up");
            else
                queueMouseTrigger(L"wheel.up");
        }
        return;
    case sf::Event::MouseButtonPressed:
        if (event.mouseButton.button == sf::Mouse::Right) {
            OutputDebugStringN(L"\nINPUT MOUSE CLICK::RIGHT \n");
            if (vars->textProgressMode == 1 || vars->textProgressMode == 2) {
                vars->textProgressMode = 0;
                OutputDebugStringN(L"(Services::UpdateMouse) TEXT AUTO/SKIP CLEARED. \n");
            } else if (!PointerPass(PointerMode::Click, L"right.click")) {
                queueMouseTrigger(L"r.click");
            }
        } else if (event.mouseButton.button == sf::Mouse::Left) {
            OutputDebugStringN(L"\nINPUT MOUSE CLICK::LEFT \n");
            if (PointerPass(PointerMode::Click, L"left.click") || StopCurTextboxTextFlow() ||
                vars->backlogDisplayed.get())
                return;
            OutputDebugStringN(L"UpdateMouse::TRIGGER READSCRIPT:-1 \n");
            QueueReadOn();
        }
        return;
    case sf::Event::MouseButtonReleased:
        if (vars->trackbarDrag.first) {
            OutputDebugStringN(L"released trackbar \n");
            vars->trackbarDrag = {false, nullptr};
        }
        return;
    case sf::Event::MouseMoved:
        if (vars->trackbarDrag.first) {
            if (auto* knob = dynamic_cast<PointerTarget*>(vars->trackbarDrag.second.get()))
                knob->dragTo();
            else
                OutputDebugStringN(L"\n ERROR Services::UpdateMouse trackbar does not exist (nullptr) \n");
        }
        return;
    default:
        return;
    }
}

bool CheckTrigger(int code, bool isMouse) {
    auto* vars = Services::SysVars();
    if (!vars || !Services::pNParser)
        return false;
    if (Services::CurParser()->getParserState() == WAIT_MSGBOXSEL)
        return false;
    Triggers& triggers = isMouse ? vars->mouseTriggers : vars->keyTriggers;
    Trigger* trigger = triggerInForce(triggers, code);
    if (!trigger) {
        OutputDebugStringN(L"WARNING. TRIGGER NOT FOUND. key:%i, type:%s \n", code,
                           isMouse ? L"mouse" : L"keyboard");
        return false;
    }
    // An editor that plays from a line before the binding has moved back over it: the binding
    // belongs to lines the author has taken back.
    const int line = Services::MainParser()->getReadLineNo();
    if (!vars->isApplication && line < trigger->triggerLine) {
        OutputDebugStringN(L"trigger:'%s' trigger-line:%i > cur-readlinno:%i. remove \n",
                           trigger->trigger_function.c_str(), trigger->triggerLine, line);
        triggers.erase(code);
        return false;
    }
    OutputDebugStringN(L"trigger:'%s' exists. trigger-line:%i execute. \n", trigger->trigger_function.c_str(),
                       trigger->triggerLine);
    // Copied: the line it runs may set another trigger for the same key.
    const std::wstring function = trigger->trigger_function;
    TriggerParseExec(function);
    return true;
}

void DispatchMouse(const sf::Event& event) {
    auto* vars = Services::SysVars();
    if (!vars)
        return;
    if (seam::playing())
        UpdateMouse(event);
    else
        EditorMouse(event);
}

} // namespace crv
