// corvel pack: turns a novel's folder into what a writer ships. Every data folder goes into its
// archive (loose files win over an archive the novel already has, as when playing), each archive
// is read back and compared, and the launcher goes beside it with the engine and the libraries a
// player's machine may lack; `play` starts it. Saves, logs and tests stay behind.

#include "corvel_commands.hpp"
#include "corvel_host.hpp"
#include "pack/ZipWriter.hpp"

#include "base/ZipCheck.hpp"

#include <physfs.h>

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace corvel {

namespace {

namespace fs = std::filesystem;

// The order in which both packMain loops visit the data folders. Config.xml and Commands.xml are
// not here; they are copied as loose files.
const char* const kDataFolders[] = {"Scripts", "Images", "Fonts", "BGM", "SFX", "Voices"};

void packUsage(FILE* out) {
    std::fprintf(
        out, "Usage: corvel pack NOVEL_DIR -o OUT_DIR [options]\n"
             "Makes what a writer ships: OUT_DIR/novel holds Config.xml, Commands.xml and every data\n"
             "folder packed into its archive (Scripts.crvdat, Images.crvdat, ...); OUT_DIR/engine holds the\n"
             "launcher, the engine and the libraries a player's machine may lack. A player runs\n"
             "OUT_DIR/play [launcher options]. SaveData/, debug.txt, crash.txt and tests/ are left out.\n"
             "\n"
             "Options:\n"
             "  -o, --output DIR       where to write (must not exist, or be empty)\n"
             "  -t, --title TEXT       the window's title (default: the novel folder's name)\n"
             "  -W, --width PIXELS     the view's width play starts with (default: the launcher's)\n"
             "  -H, --height PIXELS    the view's height play starts with\n"
             "  -h, --help             show this help and exit\n");
}

// Libraries that must come from the player's system: the C library (it must match the kernel
// and the dynamic loader), OpenGL (it must match the graphics driver) and the X client core
// (it must match the display server's protocol), and the device manager's library.
bool fromTheSystem(const std::string& name) {
    // Each entry is matched against the start of the name ldd prints, so "libGL" also covers names
    // such as libGLX or libGLU.
    static const char* const prefixes[] = {
        "ld-linux",      "libc.so",    "libm.so",   "libpthread.so", "libdl.so",   "librt.so",
        "libresolv.so",  "libutil.so", "libanl.so", "libGL",         "libEGL",     "libOpenGL",
        "libGLdispatch", "libGLX",     "libglapi",  "libdrm",        "libgbm",     "libX11",
        "libxcb",        "libXau",     "libXdmcp",  "libudev",       "linux-vdso", "linux-gate"};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
}

// Wraps the text in single quotes and turns each quote inside into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s', which the shell reads back as one unchanged word.
std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/** The libraries the program at path loads, by name, with where they are found ("" when not found). */
std::map<std::string, std::string> libraries(const std::string& path, const std::string& libraryPath = "") {
    // ldd runs through the shell, with its errors discarded. When libraryPath is given, it is set
    // as LD_LIBRARY_PATH, so the libraries resolve as they would under the play script. If popen
    // fails, the map comes back empty.
    std::map<std::string, std::string> found;
    const std::string command =
        (libraryPath.empty() ? std::string() : "LD_LIBRARY_PATH=" + shellQuote(libraryPath) + " ") + "ldd " +
        shellQuote(path) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return found;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), pipe)) {
        std::string text = line.data();
        // A line such as "\tlibfoo.so.1 => /usr/lib/libfoo.so.1 (0x7f...)" gives the name
        // "libfoo.so.1" and the path "/usr/lib/libfoo.so.1".
        const std::size_t arrow = text.find(" => ");
        std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        if (arrow == std::string::npos) {
            // The loader itself, or the kernel's virtual library: never packed.
            continue;
        }
        const std::string name = text.substr(start, arrow - start);
        std::string where = text.substr(arrow + 4);
        const std::size_t paren = where.find(" (");
        where = where.substr(0, paren);
        // A line such as "libbar.so.2 => not found" leaves an empty path. The packer treats an
        // empty path as a library it cannot ship.
        if (where.rfind("not found", 0) == 0)
            where.clear();
        // Strips the newline when the line had no " (" part.
        while (!where.empty() && std::isspace(static_cast<unsigned char>(where.back())))
            where.pop_back();
        found[name] = where;
    }
    pclose(pipe);
    return found;
}

// Reads through the PhysFS search path, so it gets whichever mounted source holds the path first.
// It reads in 64 KiB chunks. ok is true only when the last read returned 0 at end of file, so a
// read error (-1) leaves ok false even after some bytes were read. An empty file gives ok true and
// an empty string.
std::string readPhysFs(const std::string& path, bool& ok) {
    ok = false;
    PHYSFS_File* file = PHYSFS_openRead(path.c_str());
    if (!file)
        return {};
    std::string bytes;
    std::vector<char> chunk(1 << 16);
    PHYSFS_sint64 read = 0;
    while ((read = PHYSFS_readBytes(file, chunk.data(), chunk.size())) > 0)
        bytes.append(chunk.data(), static_cast<std::size_t>(read));
    ok = read == 0 && PHYSFS_eof(file);
    PHYSFS_close(file);
    return bytes;
}

// Files a writer's tools leave beside the real ones.
bool leftOut(const std::string& name) {
    // Drops hidden dot-files, editor backups ending in '~' and ".swp" swap files. The empty check
    // guards front() and back().
    return name.empty() || name.front() == '.' || name.back() == '~' ||
           (name.size() > 4 && name.compare(name.size() - 4, 4, ".swp") == 0);
}

/** Every file under folder in the search path (loose or archived, loose first), sorted. */
void listFiles(const std::string& folder, std::vector<std::string>& out) {
    // The names are sorted so each archive's entry order does not depend on the enumeration order.
    // Paths come out with the folder prefix, as in "Scripts/main.txt", and that prefix becomes the
    // archive entry name.
    char** names = PHYSFS_enumerateFiles(folder.c_str());
    if (!names)
        return;
    std::vector<std::string> children;
    for (char** name = names; *name; ++name)
        if (!leftOut(*name))
            children.emplace_back(*name);
    PHYSFS_freeList(names);
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) {
        const std::string path = folder + "/" + child;
        PHYSFS_Stat stat{};
        // Entries that stat as neither a folder nor a regular file, such as symbolic links, are
        // skipped.
        if (!PHYSFS_stat(path.c_str(), &stat))
            continue;
        if (stat.filetype == PHYSFS_FILETYPE_DIRECTORY)
            listFiles(path, out);
        else if (stat.filetype == PHYSFS_FILETYPE_REGULAR)
            out.push_back(path);
    }
}

// Holds the novel folder, the output folder and the message of the last failure. fail() stores the
// message and returns false, so each check can end with return fail(...).
struct Packer {
    fs::path novel, out;
    std::string error;

    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }

    /** Packs one data folder into out/novel/NAME.crvdat and reads it back; false with error set. */
    bool packFolder(const std::string& name, std::size_t& entries, std::uintmax_t& bytes) {
        entries = 0;
        bytes = 0;
        const fs::path archive = novel / (name + ".crvdat");
        const fs::path loose = novel / name;
        std::error_code ec;
        // The archive and the loose folder may both exist, in which case the two are merged into
        // one archive below.
        const bool hasArchive = fs::is_regular_file(archive, ec), hasLoose = fs::is_directory(loose, ec);
        // With neither present, entries stays 0 and the caller prints nothing for this folder.
        if (!hasArchive && !hasLoose)
            return true;
        if (hasArchive) {
            // An empty result means the existing archive passed the checks under the same limits
            // verify uses. It is checked before PhysFS is allowed to open it.
            const std::string fault = crv::ZipDirectoryFault(
                archive.string(), crv::limits::kMaxArchiveEntries, crv::limits::kMaxArchiveNameBytes,
                crv::limits::kMaxArchiveDepth, crv::limits::kMaxArchiveRatio);
            if (!fault.empty())
                return fail(archive.string() + ": " + fault);
        }
        // Loose files first: they win over the archive, as when the novel plays.
        if (hasLoose && !PHYSFS_mount(novel.c_str(), nullptr, 1))
            return fail("cannot read '" + novel.string() + "'");
        if (hasArchive && !PHYSFS_mount(archive.c_str(), nullptr, 1))
            return fail("cannot read the archive '" + archive.string() +
                        "': " + PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
        std::vector<std::string> files;
        listFiles(name, files);
        const fs::path target = out / "novel" / (name + ".crvdat");
        // The CRC-32 and size of each entry, kept by name so verify can compare what reads back.
        std::map<std::string, std::pair<std::uint32_t, std::size_t>> written;
        {
            // The block ends the writer's life before the archive is read back below.
            ZipWriter zip(target.string());
            for (const std::string& file : files) {
                bool ok = false;
                // Each file is held whole in memory while it is added.
                const std::string content = readPhysFs(file, ok);
                if (!ok)
                    return fail("cannot read '" + file + "' of '" + novel.string() + "'");
                zip.add(file, content);
                written[file] = {crc32(content), content.size()};
                bytes += content.size();
            }
            if (!zip.finish())
                return fail("cannot write '" + target.string() + "'");
        }
        // Both mounts are undone so the next folder starts from an empty search path; the novel
        // folder would otherwise stay mounted twice.
        if (hasArchive)
            PHYSFS_unmount(archive.c_str());
        if (hasLoose)
            PHYSFS_unmount(novel.c_str());
        entries = files.size();
        // A folder with no files left after leftOut gives no archive: the empty one just written
        // is removed.
        if (files.empty()) {
            fs::remove(target, ec);
            return true;
        }
        return verify(target, written);
    }

    /** Reads every entry of the written archive back, as the engine will, and compares it. */
    bool verify(const fs::path& archive,
                const std::map<std::string, std::pair<std::uint32_t, std::size_t>>& written) {
        // The archive is mounted under /packed and listed as "packed". This keeps it apart from
        // the source paths, whose names match its entries.
        const std::string fault = crv::ZipDirectoryFault(
            archive.string(), crv::limits::kMaxArchiveEntries, crv::limits::kMaxArchiveNameBytes,
            crv::limits::kMaxArchiveDepth, crv::limits::kMaxArchiveRatio);
        if (!fault.empty())
            return fail(archive.string() + ": the engine would refuse it: " + fault);
        if (!PHYSFS_mount(archive.c_str(), "/packed", 0))
            return fail("the written archive '" + archive.string() + "' cannot be read back");
        std::vector<std::string> files;
        listFiles("packed", files);
        // The counts are compared first, so an extra entry in the archive fails even when every
        // written entry matches.
        bool same = files.size() == written.size();
        for (const auto& [name, sum] : written) {
            bool ok = false;
            const std::string content = readPhysFs("packed/" + name, ok);
            if (!ok || content.size() != sum.second || crc32(content) != sum.first) {
                same = false;
                break;
            }
        }
        PHYSFS_unmount(archive.c_str());
        // Returns true when the archive matches. Otherwise fail() stores the message and returns
        // false.
        return same || fail("the written archive '" + archive.string() + "' does not read back as written");
    }
};

// The existing target is overwritten. error is set only on failure.
bool copyFile(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec)
        error = "cannot copy '" + from.string() + "' to '" + to.string() + "': " + ec.message();
    return !ec;
}

// readlink does not add a terminating NUL, so only length bytes are used. A failure gives an empty
// string, which packMain reports.
std::string selfPath() {
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

int packMain(int argc, char** argv) {
    std::string outDir, title;
    // Zero means the option was not given, and then the play script passes no -W or -H.
    long width = 0, height = 0;
    const option options[] = {
        {"output", required_argument, nullptr, 'o'}, {"title", required_argument, nullptr, 't'},
        {"width", required_argument, nullptr, 'W'},  {"height", required_argument, nullptr, 'H'},
        {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "o:t:W:H:h", options, nullptr)) != -1;) {
        switch (c) {
        case 'o':
            outDir = optarg;
            break;
        case 't':
            title = optarg;
            break;
        case 'W':
        case 'H':
            if (!parseSize("corvel pack", c, optarg, width, height))
                return 2;
            break;
        case 'h':
            packUsage(stdout);
            return 0;
        default:
            packUsage(stderr);
            return 2;
        }
    }
    // Both a single novel folder and -o are required.
    if (optind != argc - 1 || outDir.empty()) {
        packUsage(stderr);
        return 2;
    }
    std::error_code ec;
    // Both paths are made absolute and normal, so the later string-prefix test against
    // out/engine/lib and the messages use one spelling of each path.
    const fs::path novel = fs::absolute(argv[optind], ec).lexically_normal();
    const fs::path out = fs::absolute(outDir, ec).lexically_normal();
    if (!fs::is_directory(novel, ec)) {
        std::fprintf(stderr, "corvel pack: cannot open the novel folder '%s'\n", argv[optind]);
        return 1;
    }
    // A novel counts as valid when it has either loose scripts or a Scripts archive.
    if (!fs::exists(novel / "Scripts", ec) && !fs::exists(novel / "Scripts.crvdat", ec)) {
        std::fprintf(stderr, "corvel pack: '%s' has no Scripts/ folder or Scripts.crvdat: is it a novel?\n",
                     argv[optind]);
        return 1;
    }
    if (fs::exists(out, ec) && !(fs::is_directory(out, ec) && fs::is_empty(out, ec))) {
        std::fprintf(stderr, "corvel pack: '%s' already exists and is not an empty folder; nothing written\n",
                     outDir.c_str());
        return 1;
    }
    // A path ending in '/' has an empty filename, so its parent is used instead: "/home/a/story/"
    // gives "story".
    const std::string novelName =
        (novel.filename().empty() ? novel.parent_path() : novel).filename().string();
    if (title.empty())
        title = novelName;

    auto failed = [&](const std::string& message) {
        std::fprintf(stderr, "corvel pack: %s\n", message.c_str());
        return 1;
    };
    for (const char* sub : {"novel", "engine/lib", "licences"}) {
        fs::create_directories(out / sub, ec);
        if (ec)
            return failed("cannot make '" + (out / sub).string() + "': " + ec.message());
    }

    // The novel: its settings, its vocabulary, its folders as archives.
    if (!PHYSFS_init(argv[0]))
        return failed(std::string("cannot start the file system: ") +
                      PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    // From here on, every return, including a failure, shuts PhysFS down through this destructor.
    struct Deinit {
        ~Deinit() { PHYSFS_deinit(); }
    } deinit;
    // With symbolic links refused, no link inside a data folder ends up in an archive.
    PHYSFS_permitSymbolicLinks(0);
    std::string error;
    for (const char* file : {"Config.xml", "Commands.xml"})
        if (fs::is_regular_file(novel / file, ec) && !copyFile(novel / file, out / "novel" / file, error))
            return failed(error);
    Packer packer{novel, out, {}};
    for (const char* folder : kDataFolders) {
        std::size_t entries = 0;
        std::uintmax_t bytes = 0;
        if (!packer.packFolder(folder, entries, bytes))
            return failed(packer.error);
        if (entries > 0)
            std::printf("  novel/%s.crvdat  %zu files, %ju bytes, read back and compared\n", folder, entries,
                        bytes);
    }
    // Licences that came with the fonts (or anything else) stay readable beside the archives.
    for (const char* folder : kDataFolders) {
        // Only the top level of each loose folder is searched. A licence that is only inside an
        // existing archive is not copied. The same name from two folders is overwritten by the
        // later folder.
        if (!fs::is_directory(novel / folder, ec))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(novel / folder, ec)) {
            const std::string name = entry.path().filename().string();
            std::string upper = name;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return std::toupper(c); });
            // The comparison uses upper case, so "OFL-License.txt" matches through
            // "OFL-LICENSE.TXT".
            if (entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
                (upper.find("LICENSE") != std::string::npos || upper.find("LICENCE") != std::string::npos) &&
                !copyFile(entry.path(), out / "licences" / name, error))
                return failed(error);
        }
    }

    // The launcher, the engine and every library the system may lack.
    const std::string launcher = selfPath();
    if (launcher.empty() || !copyFile(launcher, out / "engine/corvel", error))
        return failed(error.empty() ? "cannot find the launcher's own file" : error);
    // Mode 0755, so the player's account can run the launcher.
    fs::permissions(out / "engine/corvel",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    std::vector<std::string> system, packedPaths;
    std::uintmax_t libraryBytes = 0;
    std::size_t packed = 0;
    // System libraries are only listed, for the report. Any other library the launcher needs must
    // be found on this machine, or packing stops.
    for (const auto& [name, where] : libraries(launcher)) {
        if (fromTheSystem(name)) {
            system.push_back(name);
            continue;
        }
        if (where.empty())
            return failed("the launcher needs " + name + ", which is not found on this machine");
        // The copy takes the name the loader asked for, with the content behind any link, so
        // engine/lib holds plain files under those names.
        if (!copyFile(where, out / "engine/lib" / name, error))
            return failed(error);
        // The package database knows a library by one of its names: the one the loader found, or the
        // file behind the link.
        packedPaths.push_back(where);
        packedPaths.push_back(fs::canonical(where, ec).string());
        ++packed;
    }
    // Our own two files carry their debugging information in a build; a player needs none of it.
    for (const fs::path& own : {out / "engine/corvel", out / "engine/lib/libEngine.so"})
        if (fs::exists(own, ec))
            std::system(("strip --strip-debug " + shellQuote(own.string()) + " 2>/dev/null").c_str());
    // The licences of the packed libraries, as their Debian packages state them.
    if (!packedPaths.empty()) {
        // dpkg -S prints "package: path" lines. The text before the first ':' is the package, so
        // "libfoo1:amd64: /usr/lib/..." gives "libfoo1". Each package is kept once.
        std::string command = "dpkg -S";
        for (const std::string& path : packedPaths)
            command += " " + shellQuote(path);
        if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
            std::array<char, 4096> line{};
            std::vector<std::string> packages;
            while (std::fgets(line.data(), line.size(), pipe)) {
                std::string package(line.data(), std::strcspn(line.data(), ":"));
                if (std::find(packages.begin(), packages.end(), package) == packages.end())
                    packages.push_back(package);
            }
            pclose(pipe);
            for (const std::string& package : packages) {
                const fs::path copyright = fs::path("/usr/share/doc") / package / "copyright";
                if (package.find('/') == std::string::npos && fs::is_regular_file(copyright, ec))
                    copyFile(copyright, out / "licences" / (package + ".copyright"), error);
            }
        }
    }
    // Every library the packed launcher loads is the packed one, or the system's own.
    for (const auto& [name, where] :
         libraries((out / "engine/corvel").string(), (out / "engine/lib").string()))
        if (!fromTheSystem(name) && where.rfind((out / "engine/lib").string(), 0) != 0)
            return failed("the packed launcher would load " + name + " from " +
                          (where.empty() ? std::string("nowhere") : where));

    // Only the libraries are counted; the launcher's size is not part of this total.
    for (const fs::directory_entry& entry : fs::directory_iterator(out / "engine/lib", ec))
        libraryBytes += entry.file_size(ec);
    std::string size;
    if (width > 0)
        size += " -W " + std::to_string(width);
    if (height > 0)
        size += " -H " + std::to_string(height);
    // The script finds its own folder, so it works from any working directory. It puts engine/lib
    // ahead of any existing LD_LIBRARY_PATH, and exec replaces the shell with the launcher. The
    // player's options in "$@" come before the novel folder, which is always the last argument.
    const std::string play =
        "#!/bin/sh\n"
        "# Plays " +
        title +
        ". Options go to the launcher: ./play --help lists them (-m fullscreen, -m fullwindow, ...).\n"
        "# It needs an X display with OpenGL; the launcher and the libraries it needs are in engine/.\n"
        "here=\"$(cd \"$(dirname \"$0\")\" && pwd)\"\n"
        "LD_LIBRARY_PATH=\"$here/engine/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}\" exec "
        "\"$here/engine/corvel\" "
        "--title " +
        shellQuote(title) + size + " \"$@\" \"$here/novel\"\n";
    {
        // The stream is closed at the end of the block, before the mode change and the report.
        std::ofstream script(out / "play", std::ios::binary);
        script << play;
        if (!script)
            return failed("cannot write '" + (out / "play").string() + "'");
    }
    // Mode 0755, so the player can run the script directly.
    fs::permissions(out / "play",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    std::string systemList;
    for (const std::string& name : system)
        systemList += (systemList.empty() ? "" : ", ") + name;
    // The library count includes only copied libraries; system ones are listed by name instead.
    std::printf("  engine/          the launcher and %zu libraries, %ju bytes\n"
                "  from the system: %s\n"
                "corvel pack: %s is ready; a player runs %s/play\n",
                packed, libraryBytes, systemList.c_str(), out.c_str(), out.c_str());
    return 0;
}

} // namespace corvel
