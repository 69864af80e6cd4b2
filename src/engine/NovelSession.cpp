// The novel session: the registry's owners, the first novel state with everything it reads at
// start-up, the removal of entities, and the answers the lower layers get through the novel seam.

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
// What the lower layers ask about the novel

namespace {

bool hasParser() {
    return Services::pNParser && !Services::pNParser->m_parserDeque.empty();
}

std::vector<seam::ParserRecord> parserRecords() {
    std::vector<seam::ParserRecord> records;
    if (!hasParser())
        return records;
    for (const auto& parser : Services::pNParser->m_parserDeque)
        records.push_back({.scriptname = parser->getScriptName(),
                           .readlineno = parser->getReadLineNo(),
                           .scriptType = parser->getScriptType(),
                           .state = parser->getParserState(),
                           .parsingScenario = parser->getParsingScenario().get(),
                           .text = {}});
    return records;
}

// The stack object stays (callers may hold it); its parsers are replaced, main script first, each
// positioned so that reading goes on after its recorded line.
bool restoreParserRecords(const std::vector<seam::ParserRecord>& records) {
    if (!Services::pNParser || records.empty())
        return false;
    crv::NParser& stack = *Services::pNParser;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const seam::ParserRecord& record = records[i];
        auto parser = std::make_shared<Parser>(record.scriptname, record.text, record.scriptType);
        if (i == 0)
            stack.replaceAllParsers(parser);
        else
            stack.pushParser(parser);
        parser->GotoLine(record.readlineno + 1);
        parser->setParserState(record.state);
        parser->getParsingScenario().set(record.parsingScenario, false);
    }
    return true;
}

const seam::Answers kAnswers{
    .playing =
        [] {
            const auto* vars = Services::SysVars();
            return vars != nullptr && vars->gameMode;
        },
    .gameStartLine =
        [] {
            const auto* vars = Services::SysVars();
            return vars ? vars->gameStartLine : 0;
        },
    .hasScript = hasParser,
    .mainLine = [] { return hasParser() ? Services::MainParser()->getReadLineNo() : 0; },
    .currentLine = [] { return hasParser() ? Services::CurParser()->getReadLineNo() : 0; },
    .currentScriptType =
        [] {
            return hasParser() ? Services::CurParser()->getScriptType()
                               : static_cast<std::uint8_t>(SCRIPT_MAIN);
        },
    .currentScriptName = [] { return hasParser() ? Services::CurParser()->getScriptName() : std::wstring(); },
    .word =
        [](const std::wstring& key) {
            return Services::pNCommands ? Services::pNCommands->getString(key) : std::wstring();
        },
    .logGate =
        [] {
            const auto* vars = Services::SysVars();
            if (!vars)
                return seam::LogGate::NoState;
            return vars->loggingEnabled ? seam::LogGate::Enabled : seam::LogGate::Disabled;
        },
    .settle = [] { UpdateEngine(false, false); },
    .parsers = parserRecords,
    .restoreParsers = restoreParserRecords,
};

} // namespace

void InstallNovelSeam() {
    seam::install(kAnswers);
}

// ---------------------------------------------------------------------------------------------
// Novel state

void Services::InitNovelState(bool application) {
    DebugOutput(L"SERVICES::INIT NOVEL STATE \n");
    InstallNovelSeam();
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
    InstallTextSeam();
    InstallUiSeam();
    registry.pWaitIcon = std::make_shared<NSprite>(NTYPE_WAITICON, L"", -1);
    LoadWaitInputIcon();
}

void Services::RemoveEntities() {
    if (m_NovelStates.empty())
        return;
    crv::Entities& registry = *Entities();
    // Music stops now rather than whenever the last holder of its entity lets go.
    for (auto& [layer, list] : registry.entityLayers)
        for (auto& entity : list)
            entity->stopPlayback();
    registry.entityLayers.clear();
    registry.entityLines.clear();
    registry.buttons.clear();
    ActivateRenderWindow();
    registry.m_nameReferences.clear();
    OutputDebugStringN(L"[RemoveEntities] entity removal complete. entityLayers[]:%d, entityLines[]:%d, "
                       L"m_nameReferences[]:%d, tex-pool:%d, font-pool:%d\n",
                       static_cast<int>(registry.entityLayers.size()),
                       static_cast<int>(registry.entityLines.size()),
                       static_cast<int>(registry.m_nameReferences.size()),
                       static_cast<int>(TexturePool().size()), static_cast<int>(FontPool().size()));
    TexturePool().releaseAllResources();
    FontPool().releaseAllResources();
    OutputDebugStringN(L"[RemoveEntities] COMPLETE \n");
}

void Services::RemoveEntitiesFromLine(int line) {
    if (m_NovelStates.empty())
        return;
    crv::Entities& registry = *Entities();
    auto first = registry.entityLines.lower_bound(line);
    ActivateRenderWindow();
    // Every layer list is swept, not only the one an entity's layer history names: a rewind may
    // already have trimmed that history while the queued move back to the older layer's list has not
    // run yet, and an entity left in a list would stay there for good, without a name.
    std::set<const NEntity*> gone;
    std::set<std::wstring> goneNames;
    for (auto it = first; it != registry.entityLines.end(); ++it) {
        for (const auto& entity : it->second) {
            gone.insert(entity.get());
            const std::wstring& name = entity->getName();
            if (!name.empty()) {
                goneNames.insert(name);
                registry.m_nameReferences.erase(name);
            }
        }
    }
    if (!gone.empty()) {
        for (auto layerIt = registry.entityLayers.begin(); layerIt != registry.entityLayers.end();) {
            layerIt->second.remove_if([&](const std::shared_ptr<NEntity>& e) {
                return gone.count(e.get()) != 0 ||
                       (!e->getName().empty() && goneNames.count(e->getName()) != 0);
            });
            layerIt = layerIt->second.empty() ? registry.entityLayers.erase(layerIt) : std::next(layerIt);
        }
    }
    registry.entityLines.erase(first, registry.entityLines.end());

    registry.buttons.remove_if([&](const std::shared_ptr<NEntity>& button) {
        const int created = button->getCreatedLine();
        if (created == -1) {
            OutputDebugStringN(L"WARNING: (RemoveEntitiesFromLine) createdLine == -1. name:'%s'. removing \n",
                               button->getName().c_str());
            return true;
        }
        return created >= line;
    });

    crv::SysVars& vars = *SysVars();
    vars.clearColour.eraseFrom(line);
    vars.backlogTextbox.eraseFrom(line);
    vars.currentTextbox.eraseFrom(line);

    if (pNParser && !pNParser->m_parserDeque.empty()) {
        auto main = MainParser();
        main->setReadLineNo(line - 1);
        UpdateEngine(false, false);
        main->setReadLineNo(line);
    }
    OutputDebugStringN(L"(Services::RemoveEntitiesFromLine) complete. line:%i \n", line);
}

} // namespace crv
