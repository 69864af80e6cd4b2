// The novel session: the registry's owners and the first novel state with everything it reads at
// start-up.

#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"
#include "engine/Engine.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/Config.hpp"
#include "resources/ResourcePool.hpp"
#include "scene/Entity.hpp"
#include "script/NovelCommands.hpp"
#include "script/Parser.hpp"
#include "script/Variables.hpp"
#include "text/Backlog.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <physfs.h>

#include <cassert>
#include <set>

namespace crv {

// Defined in this order so that a host that exits without closing the engine tears it down in
// reverse: jobs, parsers (whose destructors still log through the novel state), vocabulary,
// window, and the novel states last.
std::deque<std::shared_ptr<NovelState>> Services::m_NovelStates;
std::unique_ptr<sf::RenderWindow> Services::pRenderWindow;
std::unique_ptr<NovelCommands> Services::pNCommands;
std::unique_ptr<crv::NParser> Services::pNParser;
JobQueue Services::jobs;

// ---------------------------------------------------------------------------------------------
// The parser stack's accessors

crv::NParser* Services::NParser() {
    assert(pNParser != nullptr && "pNParser != nullptr");
    return pNParser.get();
}

std::shared_ptr<Parser> Services::CurParser() {
    assert(pNParser != nullptr && "pNParser != nullptr");
    assert(pNParser->m_parserDeque.empty() == false && "m_parserDeque.empty( ) == false");
    return pNParser->getCurParser();
}

std::shared_ptr<Parser> Services::MainParser() {
    assert(pNParser != nullptr && "pNParser != nullptr");
    assert(pNParser->m_parserDeque.empty() == false && "m_parserDeque.empty() == false");
    return pNParser->getMainParser();
}

// ---------------------------------------------------------------------------------------------
// Novel state

void Services::InitNovelState(bool application) {
    DebugOutput(L"SERVICES::INIT NOVEL STATE \n");
    InstallSeams();
    pNCommands = std::make_unique<NovelCommands>();
    m_NovelStates.push_back(std::make_shared<NovelState>());
    crv::SysVars& vars = m_NovelStates.back()->sysVars;
    vars.gameMode = application;

    // The host initialises PhysFS in application mode; if it did not, every read would fail, so the
    // engine does it then too. An editor host that already did it is not an error.
    if (!PHYSFS_isInit() && !PHYSFS_init(nullptr)) {
        OutputDebugStringN(L"[InitNovelState] PHYSFS_init ERROR!!! %s\n", PhysFsLastError().c_str());
    } else {
        DebugOutput(L"[InitNovelState] PHYSFS_init COMPLETE \n");
    }

    // The novel's folder (the current directory) comes first, so loose files win over archives. A
    // launcher has mounted "." and Scripts.crvdat already: mounting them again changes nothing.
    AddPathToPhysfs(".");
    for (const PathPair* pair :
         {&vars.fonts, &vars.images, &vars.scripts, &vars.bgm, &vars.sfx, &vars.voices})
        AddPathToPhysfs(toNarrow(pair->archive));

    // A missing Config.xml leaves the defaults; the novel still gets its camera, backlog and icon.
    ReadConfig();
    OutputDebugStringN(L"(Services::InitNovelState) sysWaitInputIcon:%s sysBgmVolume:%i sysTextSpeed:%i \n",
                       vars.sysWaitInputIcon.c_str(), vars.sysBgmVolume, vars.sysTextSpeed);
    LoadGlobalVariables();

    crv::Entities& registry = m_NovelStates.back()->entities;
    registry.pCamera = std::make_shared<NCamera>();
    registry.pCamera->m_SpriteStates.set(sSprite(), false);
    registry.pBacklog = std::make_shared<NBacklog>();
    registry.pWaitIcon = std::make_shared<NSprite>(NTYPE_WAITICON, L"", -1);
    LoadWaitInputIcon();
}

} // namespace crv
