#pragma once
// Mesa's GL driver is one large library that pulls in LLVM: loading and relocating them is the
// longest single step of making the first window's context. A worker thread loads them while the
// caller connects to X, opens the window and reads the novel; the context then finds them loaded.

#include <string>
#include <thread>

namespace crv {

/** Whether Mesa's driver is worth loading ahead: not when another GL vendor is asked for (vendorEnv,
    __GLX_VENDOR_LIBRARY_NAME), the drivers are looked for elsewhere (driversEnv, LIBGL_DRIVERS_PATH),
    the X server is to draw (indirectEnv, LIBGL_ALWAYS_INDIRECT: no driver is loaded then), or
    NVIDIA's kernel driver runs (its own GL library, not Mesa's, serves the display then). */
bool MesaPreloadWanted(const char* vendorEnv, const char* driversEnv, const char* indirectEnv,
                       bool nvidiaLoaded);

/** Where Mesa loads its driver from, for its GL vendor library at vendorPath (the drivers sit in
    dri/ beside it); empty for a path without a folder. */
std::string MesaDriverPath(const std::string& vendorPath);

/** Loads Mesa's GL vendor library and its driver on a thread of its own, joined by finish() or the
    destructor. Whatever fails is left to the context to find (and report) as it would anyway. */
class DriverPreload {
public:
    DriverPreload();
    ~DriverPreload();
    DriverPreload(const DriverPreload&) = delete;
    DriverPreload& operator=(const DriverPreload&) = delete;

    /** Waits for the worker; the path of the driver it loaded (empty when it loaded none). */
    const std::string& finish();

private:
    std::thread m_worker;
    std::string m_loaded;
};

} // namespace crv
