// The registry's accessors of the novel state and the window. The owners themselves are defined by
// the wiring (engine/NovelSession.cpp), the one place that sees every type they own.

#include "registry/Services.hpp"

#include "base/Log.hpp"
#include "registry/NovelState.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Context.hpp>

#include <cassert>
#include <cstdint>

namespace crv {

// ---------------------------------------------------------------------------------------------
// Accessors

crv::SysVars* Services::SysVars() {
    return m_NovelStates.empty() ? nullptr : &m_NovelStates.back()->sysVars;
}

crv::SysVars* Services::BaseSysVars() {
    return m_NovelStates.empty() ? nullptr : &m_NovelStates.front()->sysVars;
}

NovelState* Services::State() {
    return m_NovelStates.empty() ? nullptr : m_NovelStates.back().get();
}

crv::Entities* Services::Entities() {
    assert(m_NovelStates.empty() == false && "m_NovelStates.empty() == false");
    return &m_NovelStates.back()->entities;
}

// ---------------------------------------------------------------------------------------------
// Novel state

void Services::PushNovelStateCopy() {
    assert(m_NovelStates.empty() == false && "m_NovelStates.empty() == false");
    if (m_NovelStates.empty())
        return;
    DebugOutput(L"SERVICES::PUSH NOVEL STATE COPY \n");
    m_NovelStates.push_back(std::make_shared<NovelState>(*m_NovelStates.back()));
}

void Services::RevertNovelState() {
    assert(m_NovelStates.empty() == false && "m_NovelStates.empty( ) == false");
    if (m_NovelStates.empty())
        return;
    DebugOutput(L"SERVICES::REVERT NOVEL STATE \n");
    m_NovelStates.erase(m_NovelStates.begin() + 1, m_NovelStates.end());
}

void ActivateRenderWindow() {
    if (!Services::pRenderWindow)
        return;
    // Every update and resource load asks, and activating costs SFML's lock and a call into the GL
    // driver even when the window's context is current already. The context that activating made
    // current is remembered: while it still is (ids are never reused, a re-created window gets a new
    // one, anything else made current shows another), nothing needs doing. SFML's own draws make
    // sure no render texture's framebuffer is bound.
    thread_local const sf::RenderWindow* s_window = nullptr;
    thread_local std::uint64_t s_context = 0;
    if (s_window == Services::pRenderWindow.get() && s_context != 0 &&
        sf::Context::getActiveContextId() == s_context)
        return;
    bool failed = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (Services::pRenderWindow->setActive(true))
            break;
        if (!failed)
            OutputDebugStringN(L"\n");
        failed = true;
        OutputDebugStringN(L"ERROR. ActivateRenderWindow FAILED!!!! \n");
    }
    if (failed) {
        OutputDebugStringN(L"\n");
        s_window = nullptr;
        s_context = 0;
        return;
    }
    s_window = Services::pRenderWindow.get();
    s_context = sf::Context::getActiveContextId();
}

} // namespace crv
