// The virtual file system over a real novel folder and real ZIP archives: mount order, the stream
// adapter, the text reader and what bad input does.

#include "resources/NovelFolder.hpp"

#include "base/Utf.hpp"
#include "resources/PhysFsStream.hpp"
#include "resources/ResourcePool.hpp"

#include <gtest/gtest.h>

#include <physfs.h>

#include <string>
#include <vector>

using crvtest::makeZip;
using crvtest::NovelFolder;
using crvtest::NovelSession;

namespace {

// Copies PhysFS's search path, in mount order, into strings and frees PhysFS's list; a null list
// gives an empty vector.
std::vector<std::string> searchPath() {
    std::vector<std::string> out;
    char** list = PHYSFS_getSearchPath();
    for (char** entry = list; entry && *entry; ++entry)
        out.emplace_back(*entry);
    PHYSFS_freeList(list);
    return out;
}

} // namespace

TEST(VirtualFileSystem, NovelFolderFirstThenTheArchivesAndLooseFilesWin) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Scripts/a.txt", "loose");
        novel.write("Scripts.crvdat",
                    makeZip({{"Scripts/a.txt", "archived"}, {"Scripts/only.txt", "only archived"}}));
        novel.write("Images.crvdat", makeZip({{"Images/x.txt", "x"}}));
    });
    const auto path = searchPath();
    // The folder and the two archives that exist; the missing ones are not on the path.
    ASSERT_EQ(path.size(), 3u);
    // The folder comes first, so a loose file hides its archived copy, as the read of a.txt shows.
    EXPECT_EQ(path[0], ".");
    EXPECT_NE(path[1].find("Images.crvdat"), std::string::npos);
    EXPECT_NE(path[2].find("Scripts.crvdat"), std::string::npos);

    std::wstring text;
    ASSERT_TRUE(crv::PhysFsStream::ReadTxtFile(L"Scripts/a.txt", text));
    EXPECT_EQ(text, L"loose");
    // A file found only in an archive is still read through the path.
    ASSERT_TRUE(crv::PhysFsStream::ReadTxtFile(L"Scripts/only.txt", text));
    EXPECT_EQ(text, L"only archived");
    // The four archives that are not there each say so; nothing else is an error.
    EXPECT_EQ(session.count("[AddPathToPhysfs] ERROR! path:"), 4);
    EXPECT_NE(session.log().find("[AddPathToPhysfs] ERROR! path:Fonts.crvdat msg:"), std::string::npos);
}

TEST(VirtualFileSystem, MountingWhatTheLauncherMountedIsNotAnError) {
    NovelSession session(
        [](NovelFolder& novel) {
            novel.write("Scripts.crvdat", makeZip({{"Scripts/main.txt", "hello"}}));
            // What a launcher does before it hands the engine the main script.
            ASSERT_TRUE(PHYSFS_init(nullptr));
            ASSERT_TRUE(PHYSFS_mount(".", nullptr, 1));
            ASSERT_TRUE(PHYSFS_mount("Scripts.crvdat", nullptr, 1));
        },
        true);
    EXPECT_EQ(session.log().find("path:. msg"), std::string::npos);
    EXPECT_EQ(session.log().find("path:Scripts.crvdat"), std::string::npos);
    // Still two entries: neither . nor Scripts.crvdat is mounted a second time, and no error is
    // logged for either.
    EXPECT_EQ(searchPath().size(), 2u);
}

TEST(VirtualFileSystem, AnApplicationHostThatDidNotInitialisePhysFsStillGetsItsFiles) {
    // With hostInitialisesPhysFs false nothing initialises PhysFS before the engine starts, so the
    // engine has to.
    NovelSession session([](NovelFolder& novel) { novel.write("Scripts/main.txt", "hello"); }, true, false);
    EXPECT_TRUE(PHYSFS_isInit());
    std::wstring text;
    EXPECT_TRUE(crv::PhysFsStream::ReadTxtFile(L"Scripts/main.txt", text));
    EXPECT_EQ(text, L"hello");
}

TEST(VirtualFileSystem, StreamReadsSeeksAndReportsFailureAsMinusOne) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("SFX.crvdat", makeZip({{"SFX/bell.bin", "0123456789"}}));
    });
    // A wide path with a backslash opens the stored entry SFX/bell.bin inside the archive.
    crv::PhysFsStream stream(L"SFX\\bell.bin");
    ASSERT_TRUE(stream.isOpen());
    EXPECT_EQ(stream.getSize(), 10);
    EXPECT_EQ(stream.seek(4), 4);
    EXPECT_EQ(stream.tell(), 4);
    char buffer[16] = {};
    // Sixteen asked for at offset 4, six left: the read returns what remains.
    EXPECT_EQ(stream.read(buffer, 16), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    // At the end a read returns 0, which is not the -1 of failure.
    EXPECT_EQ(stream.read(buffer, 16), 0);
    // Offset 11 lies past the 10-byte file, so the seek fails.
    EXPECT_EQ(stream.seek(11), -1);

    // Reopening lets go of the first file.
    EXPECT_FALSE(stream.open(std::string("SFX/missing.bin")));
    // After the failed open every call reports -1 rather than acting on bell.bin.
    EXPECT_EQ(stream.getSize(), -1);
    EXPECT_EQ(stream.tell(), -1);
    EXPECT_EQ(stream.seek(0), -1);
    EXPECT_EQ(stream.read(buffer, 1), -1);
}

TEST(VirtualFileSystem, ReadTxtFileDecodesAsTheParserNeedsIt) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Scripts/bom.txt", "\xEF\xBB\xBF\xE3\x81\x82 line");
        novel.write("Scripts/nul.txt", std::string("before\0after", 12));
        novel.write("Scripts/sub/deep.txt", "deep");
        novel.write("Scripts/empty.txt", "");
    });
    struct Case {
        std::wstring path;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {L"Scripts/bom.txt", L"\xFEFF\x3042 line"}, // the mark stays as the first character
        {L"Scripts/nul.txt", L"before"},            // a NUL ends the text
        {L"Scripts\\sub\\deep.txt", L"deep"},       // a backslash reads as a slash
        {L"Scripts/empty.txt", L""},
    };
    for (const auto& c : cases) {
        // Preset so each case shows a successful read replaces the text, the empty file included.
        std::wstring text = L"previous";
        EXPECT_TRUE(crv::PhysFsStream::ReadTxtFile(c.path, text)) << crv::toNarrow(c.path);
        EXPECT_EQ(text, c.text) << crv::toNarrow(c.path);
    }
}

TEST(VirtualFileSystem, ReadTxtFileRejectsBadInputWithItsLogLine) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Scripts/latin1.txt", "caf\xE9 au lait");
        novel.write("Scripts/cut.txt", "ends mid-letter \xE3\x81");
        novel.writeOutside("secret.txt", "outside the novel");
        // A link inside Scripts that leads to the scratch folder, outside the novel.
        std::filesystem::create_directory_symlink(novel.outside(), novel.path() / "Scripts/escape");
    });
    // The absolute path of a file that does exist on disk, outside the novel.
    const std::string outsideAbsolute = (session.folder().outside() / "secret.txt").string();
    struct Case {
        std::string path;
        std::string logLine;
    };
    // Encoding faults are ERROR lines and missing files WARNING lines; every path leaving the
    // novel, whether by .., absolute or through the link, is logged as not existing, a backslash
    // path with slashes.
    const std::vector<Case> cases = {
        {"Scripts/latin1.txt",
         "ERROR: (PhysFsStream::ReadTxtFile) ERROR!!:Scripts/latin1.txt is not valid UTF-8"},
        {"Scripts/cut.txt", "ERROR: (PhysFsStream::ReadTxtFile) ERROR!!:Scripts/cut.txt is not valid UTF-8"},
        {"Scripts/missing.txt",
         "WARNING: (PhysFsStream::ReadTxtFile) FILE DOES NOT EXIST:Scripts/missing.txt"},
        {"../secret.txt", "FILE DOES NOT EXIST:../secret.txt"},
        {"Scripts/../../secret.txt", "FILE DOES NOT EXIST:Scripts/../../secret.txt"},
        {"..\\secret.txt", "FILE DOES NOT EXIST:../secret.txt"},
        {outsideAbsolute, "FILE DOES NOT EXIST:" + outsideAbsolute},
        {"Scripts/escape/secret.txt", "FILE DOES NOT EXIST:Scripts/escape/secret.txt"},
    };
    for (const auto& c : cases) {
        // Preset so each case shows a failure leaves the text as it was.
        std::wstring text = L"kept";
        EXPECT_FALSE(crv::PhysFsStream::ReadTxtFile(c.path, text)) << c.path;
        EXPECT_EQ(text, L"kept") << c.path;
        EXPECT_NE(session.log().find(c.logLine), std::string::npos) << c.path;
    }
    // The stream refuses the same paths.
    for (const auto& c : cases) {
        // The invalid UTF-8 files do exist, so only the cases logged as not existing are expected
        // to fail to open.
        if (c.logLine.find("DOES NOT EXIST") != std::string::npos) {
            EXPECT_FALSE(crv::PhysFsStream(c.path).isOpen()) << c.path;
        }
    }
}

// Each broken images archive is its own engine (one per process): it is logged when mounted, and
// everything else still works.
class BrokenImagesArchive : public testing::TestWithParam<std::string> {};

TEST_P(BrokenImagesArchive, IsLoggedAndTheRestStillWorks) {
    const std::string kind = GetParam();
    NovelSession session([&](NovelFolder& novel) {
        // Stays empty for the empty kind, which writes a zero-byte archive.
        std::string bytes;
        if (kind == "truncated") {
            const std::string zip = makeZip({{"Images/only.png", crvtest::makePng(2, 2, sf::Color::Red)}});
            bytes = zip.substr(0, zip.size() / 2); // the directory at its end is gone
        } else if (kind == "random") {
            // Pseudo-random bytes from a fixed formula, the same on every run.
            bytes.resize(4096);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        }
        novel.write("Images.crvdat", bytes);
        // A whole Scripts archive beside the broken one shows the other mounts go on.
        novel.write("Scripts.crvdat", makeZip({{"Scripts/ok.txt", "ok"}}));
        novel.write("Images/loose.png", crvtest::makePng(2, 2, sf::Color::Red));
    });
    EXPECT_NE(session.log().find("[AddPathToPhysfs] ERROR! path:Images.crvdat msg:"), std::string::npos);
    std::wstring text;
    EXPECT_TRUE(crv::PhysFsStream::ReadTxtFile(L"Scripts/ok.txt", text));
    std::shared_ptr<crv::Texture> texture;
    // The loose picture is found in the folder.
    EXPECT_TRUE(crv::TexturePool().get(texture, L"Images/loose.png"));
    // only.png lived only in the broken archive, so it is not found at all.
    EXPECT_FALSE(crv::TexturePool().get(texture, L"Images/only.png"));
    EXPECT_NE(session.log().find("PHYSFS_openRead FAILED. filepath:Images/only.png. err-msg:not found"),
              std::string::npos);
}

// One test per way an archive can be broken: cut, random and empty.
INSTANTIATE_TEST_SUITE_P(VirtualFileSystem, BrokenImagesArchive,
                         testing::Values("truncated", "random", "empty"));

// Cut data inside archives that mount: a script whose archive promises more bytes than it holds is
// refused rather than handed on cut, and a cut image fails to decode.
TEST(VirtualFileSystem, CutEntriesAreRefused) {
    // Returns the stored archive with its entry claiming 5000 bytes more than it holds.
    const auto overstated = [](std::string zip) {
        // Reads the little-endian 32-bit value at offset at, adds 5000 and writes it back in
        // place.
        const auto patch = [&](std::size_t at) {
            std::uint32_t size = 0;
            for (int i = 0; i < 4; ++i)
                size |= static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at + i])) << (8 * i);
            size += 5000;
            for (int i = 0; i < 4; ++i)
                zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        };
        // makeZip stores entries, so the compressed and uncompressed sizes, at 18 and 22, both
        // equal the data length and both are raised.
        patch(18), patch(22); // the local header's sizes
        // The central directory entry is found by its signature, which makeZip writes after all
        // file data.
        const std::size_t central = zip.find(std::string("PK\x01\x02", 4));
        // The same two sizes in the central entry, 20 and 24 bytes from its start.
        patch(central + 20), patch(central + 24);
        return zip;
    };
    NovelSession session([&](NovelFolder& novel) {
        novel.write("Scripts.crvdat", overstated(makeZip({{"Scripts/cut.txt", "a script"}})));
        const std::string png = crvtest::makePng(8, 8, sf::Color::Red);
        // A cut PNG inside an archive that is itself whole.
        novel.write("Images.crvdat", makeZip({{"Images/cut.png", png.substr(0, png.size() / 2)}}));
    });
    EXPECT_EQ(session.log().find("path:Scripts.crvdat msg"), std::string::npos); // both archives mount
    EXPECT_EQ(session.log().find("path:Images.crvdat msg"), std::string::npos);
    std::wstring text = L"kept";
    // A short read is refused whole and leaves the text as it was.
    EXPECT_FALSE(crv::PhysFsStream::ReadTxtFile(L"Scripts/cut.txt", text));
    EXPECT_EQ(text, L"kept");
    EXPECT_NE(
        session.log().find("ERROR: (PhysFsStream::ReadTxtFile) RUNTIME ERROR!!:cannot read Scripts/cut.txt"),
        std::string::npos);
    std::shared_ptr<crv::Texture> texture;
    // The archive hands over the cut bytes, and the picture fails when decoded from the stream.
    EXPECT_FALSE(crv::TexturePool().get(texture, L"Images/cut.png"));
    EXPECT_NE(session.log().find(
                  "[ResourcePool::getNewResource] loadFromStream FAILED. filepath:Images/cut.png \n"),
              std::string::npos);
}

TEST(VirtualFileSystem, DiskPathsStayInsideTheNovel) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Images/a.png", "x");
        novel.writeOutside("secret.png", "x");
    });
    // Made after start, relative to the novel folder, which is the current directory while the
    // session lives.
    std::filesystem::create_directory_symlink(session.folder().outside(), "Images/escape");
    const std::string outside = (session.folder().outside() / "secret.png").string();
    // A path naming a file that exists comes back as a relative disk path.
    EXPECT_EQ(crv::NovelDiskPath(L"Images/a.png"), std::optional<std::string>("Images/a.png"));
    // A backslash comes back as a slash.
    EXPECT_EQ(crv::NovelDiskPath(L"Images\\a.png"), std::optional<std::string>("Images/a.png"));
    // A file that does not exist yet, in a folder that does not either, is still inside the novel
    // and accepted.
    EXPECT_EQ(crv::NovelDiskPath(L"Images/new/b.png"), std::optional<std::string>("Images/new/b.png"));
    // Refused: climbing out by .. with either separator, an absolute path, the link out of the
    // novel, and the empty path.
    for (const std::wstring& refused :
         {std::wstring(L"../secret.png"), std::wstring(L"Images/../../secret.png"),
          std::wstring(L"Images\\..\\..\\secret.png"), crv::toWide(outside),
          std::wstring(L"Images/escape/secret.png"), std::wstring()})
        EXPECT_FALSE(crv::NovelDiskPath(refused).has_value()) << crv::toNarrow(refused);
}
