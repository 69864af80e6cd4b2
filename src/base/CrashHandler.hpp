#pragma once

namespace crv {

/** Installs, once, handlers for fatal signals that write crash.txt and re-raise. They run on an
    alternate signal stack of the calling thread, so a stack overflow there still writes its
    report. Every call points the report at the current directory. True if this call installed
    the handlers. */
bool InstallCrashHandler();

} // namespace crv
