// Loading the GL driver ahead, on a worker, while the window is made.
#include "engine/DriverPreload.hpp"

#include <SFML/Window/Context.hpp>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

// The inodes of the files mapped into this process whose name ends in "_dri.so".
std::set<unsigned long> mappedDriverInodes() {
    std::set<unsigned long> inodes;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, path;
        unsigned long inode = 0;
        fields >> range >> perms >> offset >> device >> inode >> path;
        if (path.size() > 7 && path.compare(path.size() - 7, 7, "_dri.so") == 0)
            inodes.insert(inode);
    }
    return inodes;
}

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DriverPreload, LoadsTheDriverFileTheContextThenUses) {
    crv::DriverPreload preload;
    const std::string path = preload.finish();
    ASSERT_FALSE(path.empty()) << "Mesa's driver was not found beside its GL vendor library";
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0) << path;

    // A context made now loads no second copy: the one driver mapped is the file loaded ahead.
    sf::Context context;
    ASSERT_TRUE(context.setActive(true));
    EXPECT_EQ(mappedDriverInodes(), std::set<unsigned long>{static_cast<unsigned long>(file.st_ino)}) << path;
}

TEST(DriverPreload, LeavesTheDriverToTheContextWhenAnotherIsAskedFor) {
    for (const auto& [name, value] : {std::pair{"__GLX_VENDOR_LIBRARY_NAME", "nvidia"},
                                      {"LIBGL_DRIVERS_PATH", "/opt/mesa/dri"},
                                      {"LIBGL_ALWAYS_INDIRECT", "1"}}) {
        ScopedEnv env(name, value);
        crv::DriverPreload preload;
        EXPECT_EQ(preload.finish(), "") << name << "=" << value;
    }
    EXPECT_TRUE(crv::MesaPreloadWanted(nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(crv::MesaPreloadWanted("mesa", "", "", false));
    EXPECT_FALSE(crv::MesaPreloadWanted(nullptr, nullptr, nullptr, true))
        << "NVIDIA's own GL serves the display";
    EXPECT_EQ(crv::MesaDriverPath("/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0"),
              "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so");
    EXPECT_EQ(crv::MesaDriverPath("libGLX_mesa.so.0"), "");
}

} // namespace
