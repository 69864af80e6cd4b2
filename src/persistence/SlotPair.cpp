// A save slot's two files, its data and its picture, written so that they always belong together.

#include "base/AtomicFile.hpp"
#include "base/Log.hpp"
#include "base/Utf.hpp"
#include "persistence/SaveSlot.hpp"
#include "resources/ImageFile.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace crv {

namespace fs = std::filesystem;

namespace {

std::function<bool(SaveStage)>& stageHook() {
    static std::function<bool(SaveStage)> hook;
    return hook;
}

bool reached(SaveStage stage) {
    return !stageHook() || stageHook()(stage);
}

// A stamp of a file's bytes (FNV-1a, 64 bits, in hex); empty when it cannot be read.
std::string stampOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::uint64_t hash = 1469598103934665603ull;
    char buffer[1 << 16];
    do {
        in.read(buffer, sizeof buffer);
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 1099511628211ull;
        }
    } while (in);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool isRegular(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The picture stamp a slot's data records, or empty.
std::string recordedStamp(const fs::path& data) {
    if (!isRegular(data))
        return {};
    pugi::xml_document doc;
    if (!doc.load_file(data.c_str()))
        return {};
    return doc.child("Picture").attribute("stamp").as_string();
}

} // namespace

void SetSaveStageHook(std::function<bool(SaveStage)> hook) {
    stageHook() = std::move(hook);
}

bool SaveSlotWithPicture(const std::string& base, const sf::Image& picture) {
    const fs::path pictureTarget(base + ".png");
    const fs::path dataTarget(base + ".xml");
    std::error_code ignored;
    const auto fail = [&](const std::string& why) {
        fs::remove(TemporaryPathFor(pictureTarget), ignored);
        fs::remove(TemporaryPathFor(dataTarget), ignored);
        OutputDebugStringN(
            L"ERROR. (SaveSlotWithPicture) %s not saved: %s. the slot keeps its previous save \n",
            toWide(base).c_str(), toWide(why).c_str());
        return false;
    };
    if (const std::string linked = LinkedFolderOnTheWay(dataTarget); !linked.empty())
        return fail(linked + " is a symbolic link: nothing is written through it");
    // A folder where a file of the slot goes would stop the second rename after the first has
    // happened: it is found before anything is replaced.
    for (const fs::path& target : {pictureTarget, dataTarget})
        if (fs::is_directory(fs::symlink_status(target, ignored)))
            return fail(target.string() + " is a folder");
    if (dataTarget.has_parent_path())
        fs::create_directories(dataTarget.parent_path(), ignored);

    std::string error;
    if (!WriteTemporary(
            pictureTarget,
            [&](const fs::path& temporary) { return SaveImageChecked(picture, temporary, error); }, error))
        return fail(error);
    if (!reached(SaveStage::PictureWritten))
        return fail("the save was abandoned after its picture");
    const std::string stamp = stampOf(TemporaryPathFor(pictureTarget));
    std::string bytes;
    if (stamp.empty() || !slot::buildSlot(bytes, stamp))
        return fail("the play-through cannot be saved");
    if (!WriteTemporary(dataTarget, bytes, error))
        return fail(error);
    if (!reached(SaveStage::BothWritten) || (slot::commitHook() && !slot::commitHook()()))
        return fail("the save was abandoned before it replaced the slot");

    // The data is the commit: once it stands, its picture is in place or waits for SettleSlot.
    if (!CommitTemporary(dataTarget, error))
        return fail(error);
    if (!reached(SaveStage::DataReplaced))
        return false; // left as a crash there would leave it
    if (::rename(TemporaryPathFor(pictureTarget).c_str(), pictureTarget.c_str()) != 0) {
        OutputDebugStringN(
            L"ERROR. (SaveSlotWithPicture) %s: the picture cannot replace the old one; it waits "
            L"beside it for the next time the slot is shown \n",
            toWide(base).c_str());
        return false;
    }
    OutputDebugStringN(L"SAVE COMPLETE \n\n");
    return true;
}

void SettleSlot(const std::string& base) {
    const fs::path pictureTarget(base + ".png");
    const fs::path dataTarget(base + ".xml");
    if (!LinkedFolderOnTheWay(dataTarget).empty())
        return;
    std::error_code ignored;
    // Data never committed: the old data stands, and its temporary is nothing.
    if (fs::exists(fs::symlink_status(TemporaryPathFor(dataTarget), ignored)))
        fs::remove(TemporaryPathFor(dataTarget), ignored);
    const fs::path waiting = TemporaryPathFor(pictureTarget);
    if (!fs::exists(fs::symlink_status(waiting, ignored)))
        return;
    const std::string recorded = recordedStamp(dataTarget);
    if (isRegular(waiting) && !recorded.empty() && stampOf(waiting) == recorded &&
        stampOf(pictureTarget) != recorded && ::rename(waiting.c_str(), pictureTarget.c_str()) == 0) {
        OutputDebugStringN(
            L"WARNING. (SettleSlot) %s: a save was interrupted after its data; its picture is put "
            L"in place \n",
            toWide(base).c_str());
        return;
    }
    fs::remove(waiting, ignored);
}

} // namespace crv
