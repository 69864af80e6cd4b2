#include "engine/DriverPreload.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace crv {

bool MesaPreloadWanted(const char* vendorEnv, const char* driversEnv, const char* indirectEnv,
                       bool nvidiaLoaded) {
    const auto set = [](const char* value) { return value && *value; };
    const bool otherVendor = set(vendorEnv) && std::strcmp(vendorEnv, "mesa") != 0;
    return !otherVendor && !set(driversEnv) && !set(indirectEnv) && !nvidiaLoaded;
}

std::string MesaDriverPath(const std::string& vendorPath) {
    const auto slash = vendorPath.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // Every Gallium driver of a Mesa build is one file under several names (the loader tells a
    // file by its inode); the software one is the name every build has.
    return vendorPath.substr(0, slash) + "/dri/swrast_dri.so";
}

DriverPreload::DriverPreload() {
    // The environment is read here, not on the worker: a host may change it once this returns.
    if (!MesaPreloadWanted(std::getenv("__GLX_VENDOR_LIBRARY_NAME"), std::getenv("LIBGL_DRIVERS_PATH"),
                           std::getenv("LIBGL_ALWAYS_INDIRECT"),
                           access("/proc/driver/nvidia/version", F_OK) == 0))
        return;
    m_worker = std::thread([this] {
        // Opened as GLVND opens a vendor library and Mesa its driver, and never closed: the
        // context's own opens then only count references.
        void* vendor = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL);
        const link_map* map = nullptr;
        if (!vendor || dlinfo(vendor, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
            return;
        const std::string path = MesaDriverPath(map->l_name);
        if (!path.empty() && dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL))
            m_loaded = path;
    });
}

const std::string& DriverPreload::finish() {
    if (m_worker.joinable())
        m_worker.join();
    return m_loaded;
}

DriverPreload::~DriverPreload() {
    finish();
}

} // namespace crv
