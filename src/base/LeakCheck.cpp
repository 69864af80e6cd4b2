/*
 * Detects an AddressSanitizer build, from GCC's macro or Clang's feature test, and in such a build
 * marks each named loaded module RTLD_NODELETE so it stays mapped until the process ends.
 */
#include "base/LeakCheck.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define CRV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRV_LEAK_CHECKED 1
#endif
#endif

#ifdef CRV_LEAK_CHECKED
#include <dlfcn.h>
#include <link.h>
#endif

namespace crv {

void KeepModulesForLeakCheck() {
#ifdef CRV_LEAK_CHECKED
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) {
                // Loading again what is loaded only marks it; the mark outlives the handle.
                if (void* handle = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
                    dlclose(handle);
            }
            // Returning zero lets dl_iterate_phdr go on to the next module.
            return 0;
        },
        nullptr);
#endif
}

bool LeakCheckedBuild() {
#ifdef CRV_LEAK_CHECKED
    return true;
#else
    return false;
#endif
}

} // namespace crv
