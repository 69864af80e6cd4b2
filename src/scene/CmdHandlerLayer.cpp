#include "scene/CmdHandlerLayer.hpp"

#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"

namespace crv {

void ExecuteLayer(CmdCall& call) {
    MoveToLayer(call.tokens);
}

void MoveToLayer(const Tokens& tokens) {
    if (tokens.size() < 3 || !Services::SysVars())
        return;
    int newLayer = 0;
    if (!NHelper::isNumber(tokens[2], true) || !NHelper::toInt32(tokens[2], newLayer))
        return;
    std::shared_ptr<NEntity> entity = getEntityWithName(tokens[1], true);
    if (!entity) {
        OutputDebugStringN(L"ERROR. [ExecuteLayer] ENTITY DOES NOT EXIST:%s \n", tokens[1].c_str());
        return;
    }
    const int oldLayer = entity->getLayer();

    auto& layers = Services::Entities()->entityLayers;
    // Moves the entry at it of list (in layer key) to the end of the new layer's list.
    auto moveEntry = [&](std::map<int, EntityList>::iterator layerIt, EntityList::iterator it) {
        layerIt->second.erase(it);
        if (layerIt->second.empty())
            layers.erase(layerIt);
        PutOnLayer(entity, newLayer);
    };
    if (auto oldList = layers.find(oldLayer); oldList != layers.end()) {
        for (auto it = oldList->second.begin(); it != oldList->second.end(); ++it) {
            if ((*it)->getName() == entity->getName()) {
                moveEntry(oldList, it);
                return;
            }
        }
    }
    // Not where its layer said: take it from whichever list holds it, so that it is drawn on one
    // layer, the new one.
    for (auto layerIt = layers.begin(); layerIt != layers.end(); ++layerIt) {
        for (auto it = layerIt->second.begin(); it != layerIt->second.end(); ++it) {
            if (it->get() == entity.get()) {
                moveEntry(layerIt, it);
                return;
            }
        }
    }
    entity->setLayer(newLayer);
}

} // namespace crv
