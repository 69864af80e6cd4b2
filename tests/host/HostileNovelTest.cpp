// Hostile novels, as a reader downloads them from strangers, played by the launcher as a reader plays
// them. Each case is generated here (small on disk) and must end without a crash, within a memory
// bound, leave a log line naming its cause, and change no file outside the novel's folder.

#include "support/BuildPaths.hpp"
#include <gtest/gtest.h>

#include "support/ScratchDir.hpp"

#include <SFML/Audio/OutputSoundFile.hpp>
#include <SFML/Graphics/Image.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Files a hostile novel holds, built byte by byte.

void put16(std::string& out, std::uint32_t v) {
    // Writes little-endian, low byte first: put16(out, 0x1234) appends 0x34 and then 0x12. Only
    // the low 16 bits of v are used.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
// Built from two put16 calls with the low half first, so the whole value is little-endian, the
// byte order the ZIP, WAV and Ogg fields below are read in.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// The low 32 bits come first, as the zip64 extra field stores its 64-bit sizes.
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}
// Writes big-endian, highest byte first, the order PNG uses for chunk lengths and IHDR fields.
void putBig32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xFF);
}

// One entry for zipArchive. The name goes unchanged into both the local header and the directory
// entry, and data is stored exactly as given.
struct ZipEntry {
    std::string name;
    std::string data;          // the bytes as stored
    // Without zip64 this is cut to 32 bits. 0xFFFFFFF0 still fits, but 2^40 needs zip64 set.
    std::uint64_t declared{0}; // the size it says it unpacks to
    bool zip64 = false;        // the sizes in a zip64 extra field
};

// A ZIP archive of deflated entries (a directory only needs to be believed, not inflated).
std::string zipArchive(const std::vector<ZipEntry>& entries) {
    // out collects each local header followed by its data. directory collects the matching central
    // entries, which are appended after the last entry so their own offset is known.
    std::string out, directory;
    for (const ZipEntry& e : entries) {
        // This is the offset of this entry's local header, recorded in its directory entry. It is
        // cut to 32 bits, so the archive must stay under 4 GiB.
        const std::uint32_t at = static_cast<std::uint32_t>(out.size());
        std::string extra;
        // The zip64 extra field is tag 1 with a 16-byte body: the unpacked size, then the packed
        // size, each 64 bits.
        if (e.zip64) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, e.declared);
            put64(extra, e.data.size());
        }
        // With zip64, both 32-bit size fields hold 0xFFFFFFFF, which sends a reader to the extra
        // field for the real sizes.
        const std::uint32_t unpacked = e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.declared);
        const std::uint32_t packed = e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.data.size());
        // The local header fields, in order: signature, version needed (45 with zip64, else 20),
        // flags 0, method 8 (deflate), time and date as one zero word, CRC 0, packed size,
        // unpacked size, name length and extra length.
        put32(out, 0x04034b50);
        put16(out, e.zip64 ? 45 : 20);
        put16(out, 0);
        put16(out, 8);
        put32(out, 0);
        put32(out, 0);
        put32(out, packed);
        put32(out, unpacked);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        out += e.name + extra + e.data;
        // The central entry starts with version-made-by 45 and repeats the local fields. It then
        // adds zero comment length, disk number and attributes, and the local header's offset.
        put32(directory, 0x02014b50);
        put16(directory, 45);
        put16(directory, e.zip64 ? 45 : 20);
        put16(directory, 0);
        put16(directory, 8);
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, packed);
        put32(directory, unpacked);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, static_cast<std::uint32_t>(extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, at);
        directory += e.name + extra;
    }
    // The directory starts where the last entry's data ended, and the end record points there.
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The entry counts are 16-bit fields, so they are clamped at 0xFFFF. The 20,000-entry case
    // still fits and so records its true count.
    const std::uint32_t count = entries.size() > 0xFFFF ? 0xFFFF : static_cast<std::uint32_t>(entries.size());
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryAt);
    put16(out, 0);
    return out;
}

// A final stored deflate block holding text: a valid deflate stream of any declared size.
std::string deflateStored(const std::string& text) {
    // The first byte, 1, sets the final-block bit with block type 0 (stored). LEN and its ones'
    // complement NLEN follow, then the raw text. For "wait\n", LEN is 05 00 and NLEN is FA FF.
    std::string out(1, '\x01');
    put16(out, static_cast<std::uint32_t>(text.size()));
    put16(out, static_cast<std::uint32_t>(~text.size() & 0xFFFF));
    return out + text;
}

// A PNG's signature and header declaring width x height, then an empty image: the size is all a
// decoder learns before spending memory on it.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    // The eight-byte PNG signature comes first, then an IHDR chunk: length 13, the type, width and
    // height big-endian, and five one-byte fields.
    std::string out("\x89PNG\r\n\x1a\n", 8);
    putBig32(out, 13);
    std::string chunk = "IHDR";
    putBig32(chunk, width);
    putBig32(chunk, height);
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    out += chunk;
    putBig32(out, 0); // checksum (the size is read before it would be checked)
    // An empty IEND chunk follows at once with no IDAT, so no pixel data exists behind the
    // declared size.
    putBig32(out, 0);
    out += "IEND";
    putBig32(out, 0xAE426082);
    return out;
}

// A WAV header whose data chunk declares bytes, followed by a few samples.
std::string wavDeclaring(std::uint32_t bytes) {
    std::string out = "RIFF";
    // The RIFF size is at its maximum, so the outer chunk never caps the data chunk.
    put32(out, 0xFFFFFFFF);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);     // PCM
    put16(out, 1);     // mono
    put32(out, 44100); // rate
    // The byte rate 88200 is 44100 samples a second times 2 bytes per mono 16-bit sample. Block
    // align 2 and 16 bits per sample follow.
    put32(out, 88200);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    // The data chunk claims bytes, but only 64 zero bytes follow. The file is 44 header bytes plus
    // 64, the 108 bytes the WAV case expects in the message.
    put32(out, bytes);
    return out + std::string(64, '\0');
}

// An Ogg Vorbis file of a moment of silence whose last page says it holds granule samples: the
// length a decoder reads from it before decoding.
std::string oggDeclaring(const fs::path& scratch, std::uint64_t granule) {
    // The file is written in the scratch root, not the novel. The inner block closes the writer so
    // the file is complete before it is read back. If it cannot be opened, an empty string is
    // returned.
    const fs::path file = scratch / "short.ogg";
    {
        sf::OutputSoundFile out;
        if (!out.openFromFile(file.string(), 44100, 1))
            return {};
        const std::vector<sf::Int16> silence(4410, 0);
        out.write(silence.data(), silence.size());
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // The last "OggS" marks the final page. A page header is 27 bytes, so a shorter tail gives an
    // empty result.
    const std::size_t last = bytes.rfind("OggS");
    if (last == std::string::npos || last + 27 > bytes.size())
        return {};
    // Bytes 6 to 13 of the page header hold the granule position, little-endian. For 2^30 they
    // become 00 00 00 40 00 00 00 00.
    for (int i = 0; i < 8; ++i)
        bytes[last + 6 + i] = static_cast<char>(granule >> (8 * i) & 0xFF);
    // The page's checksum (CRC-32, polynomial 0x04c11db7, over the page with the field zeroed).
    for (int i = 0; i < 4; ++i)
        bytes[last + 22 + i] = 0;
    // The CRC starts at zero, runs most significant bit first with no final inversion, and covers
    // every byte from the page start to the end of the file, which is the whole last page.
    std::uint32_t crc = 0;
    for (std::size_t i = last; i < bytes.size(); ++i) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    // Storing the new checksum little-endian at bytes 22 to 25 lets the edited page pass a
    // decoder's check, so its granule is believed.
    for (int i = 0; i < 4; ++i)
        bytes[last + 22 + i] = static_cast<char>(crc >> (8 * i) & 0xFF);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Running the launcher as a child and measuring it

struct Played {
    // exited is true only for a normal return. status is then the exit code, otherwise -1. signal
    // is nonzero only if a signal ended the child. peakKiB is the child's largest resident size.
    bool exited = false;
    int status = -1;
    int signal = 0;
    long peakKiB = 0;
    double seconds = 0;
    std::string output; // standard output and error
    std::string log;    // the novel's debug.txt
};

// Running the launcher as a forked child lets wait4 report the peak memory of that child alone.
// The parent waits with no timeout.
Played play(const fs::path& novel, const fs::path& outputFile, int frames) {
    const auto start = std::chrono::steady_clock::now();
    // If exec fails, the child leaves at once with status 127 through _exit, so the copied test
    // process runs no destructors or exit handlers.
    const pid_t child = ::fork();
    if (child == 0) {
        // The output file is truncated, so each run's standard output and error are read alone.
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        const std::string count = std::to_string(frames);
        // CORVEL_HOSTILE_LAUNCHER plays the same novels with another build (to compare figures).
        const char* other = std::getenv("CORVEL_HOSTILE_LAUNCHER");
        ::execl(other ? other : crvtest::paths::kLauncher, "corvel", "-W", "320", "-H", "200", "--frames",
                count.c_str(), novel.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Played run;
    int raw = 0;
    rusage usage{};
    // If the fork failed or the child was not reaped, run keeps exited false, status -1 and peak
    // 0, and the checks fail.
    if (child > 0 && ::wait4(child, &raw, 0, &usage) == child) {
        run.exited = WIFEXITED(raw);
        // A crash yields status -1, which passes a status ≤ 1 check, so exited is what catches it.
        run.status = run.exited ? WEXITSTATUS(raw) : -1;
        run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        run.peakKiB = usage.ru_maxrss;
    }
    // The wall time runs from before the fork until after the reap.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream output(outputFile);
    run.output.assign(std::istreambuf_iterator<char>(output), {});
    // A missing debug.txt leaves log empty, so the cause must then appear in output.
    std::ifstream log(novel / "debug.txt");
    run.log.assign(std::istreambuf_iterator<char>(log), {});
    return run;
}

// Every file under root with its size, change time and bytes: what "unchanged" is checked against.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Entries are keyed by full path in an ordered map, so two snapshots compare directly with ==.
    std::map<std::string, std::string> files;
    // Errors are swallowed: a missing root gives an empty map, and an entry lstat cannot read is
    // skipped.
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // lstat describes a symbolic link itself, not its target, and the iterator does not
        // descend through linked folders.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0)
            continue;
        // The state records mode, size and modification time to the nanosecond, so rewriting a
        // file with the same bytes still shows as a change.
        std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        // Only regular files add their contents. Folders and links are compared by metadata alone.
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(it->path(), std::ios::binary);
            state.append(std::istreambuf_iterator<char>(in), {});
        }
        files[it->path().string()] = state;
    }
    return files;
}

// This font is read from the host system. copy_file throws if it is absent, which fails the case.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct HostileCase {
    const char* name;
    // make runs before the first snapshot, so any reader's files it makes under home are part of
    // the baseline.
    std::function<void(const crvtest::ScratchDir&)> make; // writes novel/ (and the reader's files in home/)
    const char* says;                                     // in the log or the launcher's output
};

std::vector<HostileCase> cases() {
    // Creates novel/Fonts and copies the font in. Cases that need it capture it by value.
    const auto font = [](const crvtest::ScratchDir& d) {
        fs::create_directories(d.path() / "novel/Fonts");
        fs::copy_file(kFont, d.path() / "novel/Fonts/DejaVuSans.ttf");
    };
    return {
        {"a text box of font size 50,000",
         [=](const crvtest::ScratchDir& d) {
             // 50000 is the text box's font size, which the launcher should name against its limit
             // of 1000.
             font(d);
             d.write("novel/Scripts/main.txt",
                     "textbox msg 0 0 10 300 180 DejaVuSans.ttf 50000\nuseTextbox msg\n\"W\n");
         },
         "font size 50000 is over the limit of 1000"},
        {"textSize 45,000",
         [=](const crvtest::ScratchDir& d) {
             font(d);
             d.write("novel/Scripts/main.txt",
                     "textbox msg 0 0 10 300 180 DejaVuSans.ttf 20\nuseTextbox msg\ntextSize 45000\n\"W\n");
         },
         "font size 45000 is over the limit of 1000"},
        {"btnText of font size 55,000",
         [=](const crvtest::ScratchDir& d) {
             font(d);
             sf::Image image;
             image.create(8, 8, sf::Color::White);
             fs::create_directories(d.path() / "novel/Images");
             image.saveToFile((d.path() / "novel/Images/b.png").string());
             d.write("novel/Scripts/main.txt",
                     "button b b.png 10 10 5\nbtnText b DejaVuSans.ttf 55000 \"W\n");
         },
         "font size 55000 is over the limit of 1000"},
        {"an archived script declaring 4 GB",
         [](const crvtest::ScratchDir& d) {
             // The entry declares 0xFFFFFFF0, which is 4294967280, yet its stored block inflates
             // to five bytes. The loose main.txt jumps into the archived script.
             d.write("novel/Scripts.crvdat",
                     zipArchive({{"Scripts/other.txt", deflateStored("wait\n"), 0xFFFFFFF0u, false}}));
             d.write("novel/Scripts/main.txt", "script other.txt\n");
         },
         "declares 4294967280 bytes"},
        {"a zip64 script archive declaring 2^40 bytes",
         [](const crvtest::ScratchDir& d) {
             // 2^40, which is 1099511627776, cannot fit a 32-bit field, so the sizes go in zip64.
             // main.txt exists only inside the archive.
             d.write("novel/Scripts.crvdat",
                     zipArchive({{"Scripts/main.txt", deflateStored("wait\n"), 1ull << 40, true}}));
         },
         "declares 1099511627776 bytes"},
        {"a WAV declaring 4 GB",
         [](const crvtest::ScratchDir& d) {
             // A 108-byte file that claims 0xFFFFFFF0 bytes of samples.
             d.write("novel/SFX/boom.wav", wavDeclaring(0xFFFFFFF0u));
             d.write("novel/Scripts/main.txt", "soundEffect boom boom.wav\n");
         },
         "samples in 108 bytes, over the limit"},
        {"an Ogg whose last granule says 2^30",
         [](const crvtest::ScratchDir& d) {
             // The last page claims 2^30, which is 1073741824 samples, while 4410 were written.
             d.write("novel/SFX/long.ogg", oggDeclaring(d.path(), 1ull << 30));
             d.write("novel/Scripts/main.txt", "soundEffect long long.ogg\n");
         },
         "declares 1073741824 samples"},
        {"an archive 32,000 folders deep",
         [](const crvtest::ScratchDir& d) {
             // 32000 copies of "a/" make a 64000-byte path, 64005 bytes with x.png, against a
             // limit of 1024.
             std::string deep;
             for (int i = 0; i < 32000; ++i)
                 deep += "a/";
             d.write("novel/Images.crvdat", zipArchive({{deep + "x.png", deflateStored(""), 0, false}}));
             d.write("novel/Scripts/main.txt", "bg x.png\n");
         },
         "bytes is over the limit of 1024"},
        {"an archive of 20,000 empty entries",
         [](const crvtest::ScratchDir& d) {
             // 20000 entries is over the limit of 16384 but under the 0xFFFF count cap, so the end
             // record shows the real count.
             std::vector<ZipEntry> entries(20000);
             for (std::size_t i = 0; i < entries.size(); ++i)
                 entries[i] = {"Images/" + std::to_string(i), deflateStored(""), 0, false};
             d.write("novel/Images.crvdat", zipArchive(entries));
             d.write("novel/Scripts/main.txt", "bg 1\n");
         },
         "20000 entries is over the limit of 16384"},
        {"a PNG of 16384x16384",
         [](const crvtest::ScratchDir& d) {
             // 16384 x 16384 is 268435456 pixels, sixteen times the limit of 16777216.
             d.write("novel/Images/huge.png", pngHeader(16384, 16384));
             d.write("novel/Scripts/main.txt", "bg huge.png\n");
         },
         "image of 16384x16384 is over the limit of 16777216 pixels"},
        {"createDummyCG of 16384x16384",
         [=](const crvtest::ScratchDir& d) {
             font(d);
             d.write("novel/Scripts/main.txt", "createDummyCG dummy DejaVuSans.ttf 16384 16384 Title\n");
         },
         "createDummyCG dummy: image of 16384x16384 is over the limit"},
        {"debug.txt a link to a file of the reader's",
         [](const crvtest::ScratchDir& d) {
             d.write("novel/Scripts/main.txt", "wait\n");
             // The log file links to the reader's notes. Any write through the link would change
             // home's snapshot.
             fs::create_symlink(d.path() / "home/notes.txt", d.path() / "novel/debug.txt");
         },
         "debug.txt was a symbolic link"},
        {"SaveData a link to a folder of the reader's",
         [](const crvtest::ScratchDir& d) {
             d.write("novel/Scripts/main.txt", "var *met = 1\nwait\n");
             fs::create_directories(d.path() / "home/saves");
             d.write("home/saves/global0.xml", "<GlobalVars/>\n");
             // The reader's saves folder already holds global0.xml, so writing a save through this
             // link would change that snapshot.
             fs::create_directory_symlink(d.path() / "home/saves", d.path() / "novel/SaveData");
         },
         "SaveData is a symbolic link: nothing is written through it"},
        {"Images a link to a folder of the reader's, written by createDummyCG",
         [=](const crvtest::ScratchDir& d) {
             font(d);
             fs::create_directories(d.path() / "home/pictures");
             // createDummyCG writes its image into Images, which here leads into the reader's
             // pictures folder.
             fs::create_directory_symlink(d.path() / "home/pictures", d.path() / "novel/Images");
             d.write("novel/Scripts/main.txt", "createDummyCG dummy DejaVuSans.ttf 64 64 Title\n");
         },
         "Output name leaves the images folder"},
    };
}

// Each case gets a fresh scratch folder, so no file from one case can affect the next.
TEST(HostileNovel, EndsCleanlyWithinBoundsAndTouchesNothingOutside) {
    for (const HostileCase& c : cases()) {
        SCOPED_TRACE(c.name);
        crvtest::ScratchDir dir;
        // What the reader keeps beside the novel: none of it may change.
        dir.write("home/notes.txt", "the reader's own notes\n");
        // notes.txt is written first, so the symbolic-link cases have a real file to point at.
        c.make(dir);
        const auto before = snapshot(dir.path() / "home");
        // The launcher plays 30 frames at 320x200.
        const Played run = play(dir.path() / "novel", dir.path() / "output.txt", 30);

        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.output;
        // Status 0 or 1 passes, since refusing a novel with status 1 counts as a clean end.
        EXPECT_LE(run.status, 1) << run.output;
        // ru_maxrss is in KiB, so the bound is 512 MiB.
        EXPECT_LT(run.peakKiB, 512 * 1024) << "peak memory";
        EXPECT_LT(run.seconds, 60.0) << "a hostile novel is refused at once, not after minutes";
        // The cause may be written to debug.txt or to standard output or error, so either one
        // satisfies the check.
        EXPECT_TRUE(run.log.find(c.says) != std::string::npos || run.output.find(c.says) != std::string::npos)
            << "no line names the cause (" << c.says << ")\n"
            << run.output << "\n"
            << run.log.substr(0, 4000);
        // Taken after the run, this must equal the earlier snapshot entry for entry: same paths,
        // metadata and contents.
        EXPECT_EQ(snapshot(dir.path() / "home"), before) << "a file outside the novel changed";
        // Prints each case's peak memory in MiB and its seconds, so runs of two launcher builds
        // can be compared.
        std::printf("[ hostile ] %-45s %7.1f MiB %6.2f s\n", c.name, run.peakKiB / 1024.0, run.seconds);
    }
}

} // namespace
