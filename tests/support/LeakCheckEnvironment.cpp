// Tests that draw without an engine session (render textures of their own) load the GL driver too,
// and the GL loader unloads it as soon as the last display connection closes, long before the leak
// check at exit. Load it once at the start of the run and keep it, so that its reports name it.

#include "ParentWindow.hpp"

#include "base/LeakCheck.hpp"

#include <SFML/Window/Context.hpp>
#include <gtest/gtest.h>

namespace {

class KeepModules : public testing::Environment {
public:
    void SetUp() override {
        if (!crv::LeakCheckedBuild())
            return;
        // Without a display the graphics library would end the process: tests without one draw nothing.
        if (!crvtest::XDisplayReachable())
            return;
        const sf::Context context;
        crv::KeepModulesForLeakCheck();
    }
    void TearDown() override { crv::KeepModulesForLeakCheck(); }
};

// GoogleTest owns registered environments and deletes them after the run.
[[maybe_unused]] testing::Environment* const g_keepModules =
    testing::AddGlobalTestEnvironment(new KeepModules);

} // namespace
