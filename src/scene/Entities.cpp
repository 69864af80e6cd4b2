#include "scene/Entities.hpp"

#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "registry/Services.hpp"
#include "resources/ResourcePool.hpp"
#include "scene/Entity.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace crv {

namespace {
int curParserLine() {
    return seam::currentLine();
}

// The layer lists as a read of the lines before a rewind's line leaves them, once the entities
// made from that line on are gone: each entity on the layer its history now names, in the order
// the lines last put it there. (A line that shows an image again or moves it to a layer puts it
// at the end of the list; the rewind forgets that line, and the image goes back to its place.)
void restoreLayerLists(Entities& registry) {
    struct Placed {
        int layer;
        std::uint64_t order;
        std::shared_ptr<NEntity> entity;
    };
    std::vector<Placed> placed;
    bool inOrder = true;
    for (auto& [listLayer, list] : registry.entityLayers) {
        for (auto& entity : list) {
            // An entity made without a script line has no history: it stays where it is.
            Placed next{entity->layer.empty() ? listLayer : entity->layer.get(false),
                        entity->placement.get(false), entity};
            if (next.layer != listLayer ||
                (!placed.empty() &&
                 std::tie(next.layer, next.order) < std::tie(placed.back().layer, placed.back().order)))
                inOrder = false;
            placed.push_back(std::move(next));
        }
    }
    if (inOrder)
        return;
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return std::tie(a.layer, a.order) < std::tie(b.layer, b.order);
    });
    registry.entityLayers.clear();
    for (Placed& entry : placed)
        registry.entityLayers[entry.layer].push_back(std::move(entry.entity));
}
} // namespace

bool InsNovelEntity(const std::shared_ptr<NEntity>& entity, int layer, const std::wstring& name) {
    Entities& registry = *Services::Entities();
    if (!name.empty()) {
        auto [it, inserted] = registry.m_nameReferences.emplace(name, entity);
        if (!inserted) {
            OutputDebugStringN(L"\nERROR. (InsNovelEntity) name:%s already exists at line:%i \n",
                               name.c_str(), it->second->getCreatedLine());
            return false;
        }
    }
    PutOnLayer(entity, layer);
    if (Services::SysVars() && !seam::playing() && seam::hasScript())
        registry.entityLines[seam::mainLine()].push_back(entity);
    return true;
}

void PutOnLayer(const std::shared_ptr<NEntity>& entity, int layer) {
    static std::uint64_t placed = 0;
    Services::Entities()->entityLayers[layer].push_back(entity);
    entity->setLayer(layer);
    entity->placement.set(++placed, false);
}

std::shared_ptr<NEntity> getEntityWithName(const std::wstring& name, bool log) {
    if (!Services::SysVars())
        return nullptr;
    Entities& registry = *Services::Entities();
    auto it = registry.m_nameReferences.find(name);
    if (it == registry.m_nameReferences.end())
        return nullptr;
    if (log)
        OutputDebugStringN(
            L"[Execute] same name reference found. name:%s, current-line:%d, original(mainscript)-line:%d \n",
            name.c_str(), curParserLine(), it->second->getCreatedLine());
    return it->second;
}

std::shared_ptr<NEntity> getEntityWithNType(int nType) {
    if (!Services::SysVars())
        return nullptr;
    for (auto& [layer, list] : Services::Entities()->entityLayers)
        for (auto& entity : list)
            if (entity->getType() == nType) {
                OutputDebugStringN(L"[Execute] same NType reference found. name:%s, current-line:%d, "
                                   L"original(mainscript)-line:%d \n",
                                   entity->getName().c_str(), curParserLine(), entity->getCreatedLine());
                return entity;
            }
    return nullptr;
}

EntityList getEntitiesWithNType(int nType, bool fromThisScriptOnly) {
    EntityList found;
    const auto* vars = Services::SysVars();
    if (!vars)
        return found;
    if (fromThisScriptOnly)
        OutputDebugStringN(L"(getEntitiesWithNType) FROM THIS SCRIPT ONLY. nType:%i \n", nType);
    // Read once: the backlog's text box is never handed to the tween commands.
    const std::wstring backlogBox = Services::SysVars()->backlogTextbox.get();
    const auto isBacklogBox = [&](const std::shared_ptr<NEntity>& entity) {
        if (entity->getType() != NTYPE_TEXTBOX || backlogBox.empty() || entity->getName() != backlogBox)
            return false;
        OutputDebugStringN(L"not allowing backlog textbox to be tweened \n");
        return true;
    };
    const std::wstring script = fromThisScriptOnly ? seam::currentScriptName() : L"";
    for (auto& [layer, list] : Services::Entities()->entityLayers) {
        for (auto& entity : list) {
            if (nType == NTYPE_ALL) {
                if (!isBacklogBox(entity))
                    found.push_back(entity);
                continue;
            }
            const int kind = entity->getType();
            if (kind != nType && !(nType == NTYPE_SYSBUTTON && kind == NTYPE_TRACKBAR))
                continue;
            if (fromThisScriptOnly && (nType == NTYPE_SYSBUTTON || nType == NTYPE_BUTTON)) {
                if (entity->getSrcScriptName() == script)
                    found.push_back(entity);
            } else if (nType == NTYPE_TEXTBOX) {
                if (!isBacklogBox(entity))
                    found.push_back(entity);
            } else {
                found.push_back(entity);
            }
        }
    }
    return found;
}

void RemoveEntities() {
    if (Services::m_NovelStates.empty())
        return;
    crv::Entities& registry = *Services::Entities();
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

void RemoveEntitiesFromLine(int line) {
    if (Services::m_NovelStates.empty())
        return;
    crv::Entities& registry = *Services::Entities();
    auto first = registry.entityLines.lower_bound(line);
    ActivateRenderWindow();
    // Every layer list is swept, not only the one an entity's layer history names: the history no
    // longer names a layer the lines from line on moved it to.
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
    restoreLayerLists(registry);

    registry.buttons.remove_if([&](const std::shared_ptr<NEntity>& button) {
        const int created = button->getCreatedLine();
        if (created == -1) {
            OutputDebugStringN(L"WARNING: (RemoveEntitiesFromLine) createdLine == -1. name:'%s'. removing \n",
                               button->getName().c_str());
            return true;
        }
        return created >= line;
    });

    crv::SysVars& vars = *Services::SysVars();
    vars.clearColour.eraseFrom(line);
    vars.backlogTextbox.eraseFrom(line);
    vars.currentTextbox.eraseFrom(line);

    // Work queued for the lines that are gone runs now, as if the main script stood before line.
    if (seam::hasScript()) {
        seam::setMainLine(line - 1);
        seam::settle();
        seam::setMainLine(line);
    }
    OutputDebugStringN(L"(Services::RemoveEntitiesFromLine) complete. line:%i \n", line);
}

} // namespace crv
