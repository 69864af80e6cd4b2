/* The smallest host: links libEngine.so, compares the library's version with the installed header's
   and reaches the PhysFS API through the package. Exits 0 and prints the version when all agree. */
#include <engine.h>
#include <physfs.h>
#include <stdio.h>
#include <wchar.h>

int main(int argc, char** argv) {
    (void)argc;
    wchar_t buffer[32];
    const int length = fillDLLVersion(buffer);
    if (wcscmp(getDLLVersion(), CORVEL_VERSION_W) != 0 || wcscmp(buffer, CORVEL_VERSION_W) != 0 ||
        length != (int)wcslen(CORVEL_VERSION_W)) {
        fprintf(stderr, "host: library %ls (length %d), header %s\n", getDLLVersion(), length,
                CORVEL_VERSION);
        return 1;
    }
    if (!PHYSFS_init(argv[0])) {
        fprintf(stderr, "host: PHYSFS_init failed\n");
        return 1;
    }
    PHYSFS_deinit();
    printf("Corvel %ls\n", getDLLVersion());
    return 0;
}
