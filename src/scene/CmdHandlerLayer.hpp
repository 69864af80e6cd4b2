#pragma once
// The layer command: moves a named entity to the end of a draw layer's list (drawn above the rest).

#include "base/CmdCall.hpp"

namespace crv {

/** tokens: "layer", name, new layer: the entity leaves its current layer's list (or whichever list
    holds it) for the end of the new one's; the same layer moves it to the end. A non-numeric layer is
    ignored (number warning); an unknown name is logged. If no list holds the entity, only its layer
    history changes. */
void MoveToLayer(const Tokens& tokens);
/** `layer name n`: MoveToLayer. */
void ExecuteLayer(CmdCall& call);

} // namespace crv
