// The registry's accessors of the novel state and the window. The owners themselves are defined by
// the wiring (engine/NovelSession.cpp), the one place that sees every type they own.

#include "registry/Services.hpp"

#include "base/Log.hpp"
#include "registry/NovelState.hpp"

#include <SFML/Graphics/RenderWindow.hpp>

#include <cassert>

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
    bool failed = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (Services::pRenderWindow->setActive(true))
            break;
        if (!failed)
            OutputDebugStringN(L"\n");
        failed = true;
        OutputDebugStringN(L"ERROR. ActivateRenderWindow FAILED!!!! \n");
    }
    if (failed)
        OutputDebugStringN(L"\n");
}

} // namespace crv
