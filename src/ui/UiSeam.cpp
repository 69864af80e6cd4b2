#include "ui/UiSeam.hpp"

namespace crv::uiseam {

namespace {
Hooks& installed() {
    static Hooks g_hooks;
    return g_hooks;
}
} // namespace

void install(Hooks hooks) {
    installed() = std::move(hooks);
}

const Hooks& hooks() {
    return installed();
}

} // namespace crv::uiseam
