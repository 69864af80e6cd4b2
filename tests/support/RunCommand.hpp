#pragma once
// Runs one command handler on tokens of its own, as the dispatcher would for a line without a
// leading full stop.

#include "base/CmdCall.hpp"

namespace crvtest {

/** The handler's answer (a duration, a line, or what its row says it means). */
inline int runCommand(crv::CmdHandler handler, crv::Tokens tokens) {
    crv::CmdCall call{tokens};
    handler(call);
    return call.result;
}

} // namespace crvtest
