#pragma once
// Files that could not be opened during the current read pass. A script may name a file that is not
// there yet (a writer's placeholder) on many lines; each failed open costs a search of the disk and
// the archives, and for a sound the audio device being opened and closed again (about 10 ms). A
// pass tries such a file once and then takes the remembered failure. Nothing is remembered outside
// a pass, and the next pass tries again: the writer may have added the file in between.

#include <string>

namespace crv::failedfiles {

/** The outermost read pass begins: failures are remembered from now on. */
void beginPass();
/** The outermost read pass has ended: everything remembered is forgotten. */
void endPass();
/** The log line of path's failed open in this pass, or null (always null outside a pass). */
const std::wstring* find(const std::wstring& path);
/** Remembers, during a pass, that path could not be opened, with the log line that said why. */
void remember(const std::wstring& path, std::wstring logLine);
/** Forgets every failure of this pass: the engine has just written a file that may be one of them. */
void forgetAll();

} // namespace crv::failedfiles
