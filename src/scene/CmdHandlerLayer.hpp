#pragma once
// The layer command: moves a named entity to another draw layer. The entity update also uses it to
// put an entity back on the layer it had at the editor's line.

#include "base/CmdCall.hpp"

namespace crv {

/** tokens: "layer", name, new layer. fromLayer is the layer list to leave, -1 for the entity's
    current layer. A non-numeric layer is ignored (number warning); an unknown name is logged. If
    the entity is not in the list it leaves, only its layer history changes. */
void MoveToLayer(const Tokens& tokens, int fromLayer);
/** `layer name n`: MoveToLayer from the entity's current layer. */
void ExecuteLayer(CmdCall& call);

} // namespace crv
