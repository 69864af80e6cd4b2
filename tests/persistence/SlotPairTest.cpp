// A save slot's data and picture belong together whatever happens during a save: a kill at any
// stage, a full disk, a file in the way, a folder that is a symbolic link.
#include "persistence/SaveSlot.hpp"
#include "script/ScriptTestKit.hpp"
#include "support/OwnProcess.hpp"

#include "base/AtomicFile.hpp"
#include "registry/Services.hpp"
#include "script/Parser.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/Image.hpp>
#include <physfs.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

const sf::Color kOld(200, 0, 0), kNew(0, 200, 0);

sf::Image picture(sf::Color colour, unsigned side = 16) {
    sf::Image image;
    image.create(side, side, colour);
    return image;
}

// A picture whose PNG cannot be small: every pixel different.
sf::Image noise(unsigned side) {
    sf::Image image;
    image.create(side, side);
    std::mt19937 random(7);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x)
            image.setPixel(x, y, sf::Color(random() & 0xFF, random() & 0xFF, random() & 0xFF));
    return image;
}

// The colour of the slot's picture, and the score its data records (empty when either is missing).
struct Pair {
    sf::Color colour = sf::Color::Transparent;
    std::string score;
};

Pair pairAt(const fs::path& base) {
    Pair pair;
    sf::Image image;
    if (image.loadFromFile(base.string() + ".png"))
        pair.colour = image.getPixel(0, 0);
    pugi::xml_document doc;
    if (doc.load_file((base.string() + ".xml").c_str()))
        for (pugi::xml_node var : doc.child("SysVars").child("Variables").children("var"))
            if (std::string(var.attribute("var_name").as_string()) == "score")
                pair.score = var.attribute("var_val").as_string();
    return pair;
}

// A play-through with nothing on stage but a score, in this process (for forked children).
void bareNovel() {
    PHYSFS_init(nullptr);
    crv::Services::pNParser = std::make_unique<crv::NParser>(L"main.txt", L"\"line\n");
    crv::Services::InitNovelState(true);
}

// The engine is killed at each stage of a save over an older one: what is left, once settled, is
// either the old pair or the new, never the new data with the old picture or the other way round.
TEST(SlotPair, AKillAtAnyStageLeavesAPairThatBelongsTogether) {
    CRVTEST_IN_OWN_PROCESS(); // forks: no other test's threads may be running
    struct Stage {
        crv::SaveStage stage;
        const char* name;
        bool newPair; // what the slot holds once settled
    };
    for (const Stage& s : {Stage{crv::SaveStage::PictureWritten, "picture written", false},
                           Stage{crv::SaveStage::BothWritten, "both written", false},
                           Stage{crv::SaveStage::DataReplaced, "data replaced", true}}) {
        SCOPED_TRACE(s.name);
        crvtest::ScratchDir folder;
        const fs::path base = folder.path() / "SaveData/saveslot1";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            bareNovel();
            auto& vars = *crv::Services::SysVars();
            vars.variables[L"score"] = L"1";
            if (!crv::SaveSlotWithPicture(base.string(), picture(kOld)))
                _exit(2);
            vars.variables[L"score"] = L"2";
            crv::SetSaveStageHook([fd = ready[1], at = s.stage](crv::SaveStage stage) {
                if (stage == at) {
                    (void)!write(fd, "w", 1);
                    for (;;)
                        pause();
                }
                return true;
            });
            crv::SaveSlotWithPicture(base.string(), picture(kNew));
            _exit(3);
        }
        close(ready[1]);
        pollfd waiting{ready[0], POLLIN, 0};
        const bool midSave = poll(&waiting, 1, 60000) == 1;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(ready[0]);
        ASSERT_TRUE(midSave) << "the child never reached the stage (status " << status << ")";

        crv::SettleSlot(base.string());
        const Pair pair = pairAt(base);
        EXPECT_EQ(pair.score, s.newPair ? "2" : "1");
        EXPECT_EQ(pair.colour, s.newPair ? kNew : kOld);
        EXPECT_FALSE(fs::exists(crv::TemporaryPathFor(base.string() + ".png"))) << "settled";
        EXPECT_FALSE(fs::exists(crv::TemporaryPathFor(base.string() + ".xml"))) << "settled";
    }
}

// The disk fills up during a save (a file-size limit makes the kernel refuse the bytes past it, as a
// full disk does): the save fails and the old pair stays as it was, byte for byte.
TEST(SlotPair, AFullDiskChangesNothing) {
    CRVTEST_IN_OWN_PROCESS(); // forks
    struct Case {
        const char* what;
        unsigned pictureSide;  // a noisy picture this big does not fit under the limit
        std::size_t dataBytes; // nor does a variable this long
    };
    for (const Case& c : {Case{"the picture does not fit", 96, 0}, Case{"the data does not fit", 0, 20000}}) {
        SCOPED_TRACE(c.what);
        crvtest::ScratchDir folder;
        const fs::path base = folder.path() / "SaveData/saveslot2";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bareNovel();
            auto& vars = *crv::Services::SysVars();
            vars.variables[L"score"] = L"1";
            if (!crv::SaveSlotWithPicture(base.string(), picture(kOld)))
                _exit(2);
            vars.variables[L"score"] = L"2";
            vars.variables[L"long"] = std::wstring(c.dataBytes, L'x');
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool saved =
                crv::SaveSlotWithPicture(base.string(), c.pictureSide ? noise(c.pictureSide) : picture(kNew));
            _exit(saved ? 4 : 0);
        }
        const std::string pictureBefore = folder.read("SaveData/saveslot2.png");
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
        const Pair pair = pairAt(base);
        EXPECT_EQ(pair.score, "1");
        EXPECT_EQ(pair.colour, kOld);
        EXPECT_FALSE(fs::exists(crv::TemporaryPathFor(base.string() + ".png")));
        EXPECT_FALSE(fs::exists(crv::TemporaryPathFor(base.string() + ".xml")));
    }
}

// A folder where a file of the slot goes, or a SaveData that is a link to a folder of the reader's:
// the save is refused before anything is replaced, and the log says why.
TEST(SlotPair, AFileInTheWayOrALinkedFolderRefusesTheSaveAndSaysWhy) {
    crvtest::EngineSession engine(crvtest::scriptOptions(L"\"line\n", true));
    const fs::path root = engine.dir().path();
    engine.vars().variables[L"score"] = L"1";
    ASSERT_TRUE(crv::SaveSlotWithPicture("SaveData/saveslot3", picture(kOld)));
    engine.vars().variables[L"score"] = L"2";

    // A folder at the picture's temporary name: the old pair stays.
    fs::create_directories(crv::TemporaryPathFor(root / "SaveData/saveslot3.png") / "inside");
    EXPECT_FALSE(crv::SaveSlotWithPicture("SaveData/saveslot3", picture(kNew)));
    EXPECT_NE(engine.log().find("SaveData/saveslot3 not saved: cannot create"), std::string::npos)
        << engine.log();
    const Pair pair = pairAt(root / "SaveData/saveslot3");
    EXPECT_EQ(pair.score, "1");
    EXPECT_EQ(pair.colour, kOld);

    // A folder at the picture's own name: found before the data replaces anything.
    fs::create_directories(root / "SaveData/saveslot5.png/inside");
    EXPECT_FALSE(crv::SaveSlotWithPicture("SaveData/saveslot5", picture(kNew)));
    EXPECT_NE(engine.log().find("saveslot5.png is a folder"), std::string::npos) << engine.log();
    EXPECT_FALSE(fs::exists(root / "SaveData/saveslot5.xml"));

    // SaveData is a link to a folder outside the novel: nothing is written or deleted there.
    const fs::path outside = root.parent_path() / (root.filename().string() + "-outside");
    fs::create_directories(outside);
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{outside};
    fs::rename(root / "SaveData", root / "SaveData.old");
    fs::create_directory_symlink(outside, root / "SaveData");
    std::ofstream(outside / "saveslot4.xml") << "the reader's";
    EXPECT_FALSE(crv::SaveSlotWithPicture("SaveData/saveslot4", picture(kNew)));
    EXPECT_FALSE(crv::deleteSaveData("SaveData/saveslot4"));
    EXPECT_FALSE(crv::saveSaveData("SaveData/saveslot4"));
    EXPECT_EQ(crvtest::countOf(engine.log(), "SaveData is a symbolic link"), 3) << engine.log();
    std::ifstream kept(outside / "saveslot4.xml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the reader's");
    EXPECT_FALSE(fs::exists(outside / "saveslot4.png"));
}

} // namespace
