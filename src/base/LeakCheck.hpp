#pragma once

namespace crv {

/** In a sanitizer build, keeps every module loaded now (the GL driver, this library) loaded until
    the process ends. The leak check runs at exit, after the GL loader has unloaded its driver and a
    host may have closed this library; a report from an unloaded module names no library, so it can
    be neither suppressed nor traced. Does nothing in other builds. */
void KeepModulesForLeakCheck();

/** True in a build whose leak check runs at exit. */
bool LeakCheckedBuild();

} // namespace crv
