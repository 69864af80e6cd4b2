/*
 * Finds the PNG files a script's opening lines name and decodes them on one worker thread, so the
 * texture pool can take finished pixels instead of decoding them itself. Every call shares one
 * process-wide State under one mutex. The constructor registers an empty entry per path and starts
 * the worker, and decodeAll fills each entry in turn and signals. Take waits for its entry to be
 * done and moves the pixels out. The destructor sets stopping, joins the worker and drops whatever
 * was not taken. While one prefetch runs, a new constructor does nothing.
 */
#include "resources/ImagePrefetch.hpp"

#include "base/Utf.hpp"
#include "resources/Limits.hpp"
#include "resources/PhysFsStream.hpp"

#include <stb_image.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace crv {

namespace {

// Lines read for picture names when the script shows no text sooner.
constexpr std::size_t kMaxLines = 256;

// done is set once the worker has handled the path, whether or not it decoded; ok tells whether
// image holds pixels.
struct Entry {
    bool done = false;
    bool ok = false;
    DecodedImage image;
};

// The one running prefetch; the worker fills entries in order, Take empties them.
struct State {
    std::mutex mutex;
    std::condition_variable decoded;
    bool running = false;
    bool stopping = false;
    std::map<std::string, Entry> entries;
    std::thread worker;
};

// A function-local static, so every ImagePrefetch object and the static Take see the same State.
State& state() {
    static State s;
    return s;
}

// Only the last four characters are compared, lowercased, so "BG.PNG" matches; a token shorter
// than four characters never does.
bool endsWithPng(std::wstring_view token) {
    if (token.size() < 4)
        return false;
    std::wstring tail(token.substr(token.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(), [](wchar_t c) { return std::towlower(c); });
    return tail == L".png";
}

// budget starts at one image's pixel limit and each file passing the checks subtracts its header
// size, even if decoding then fails: with 4096*4096 = 16,777,216, two 4096x2048 files (8,388,608
// each) fit and a third is skipped. A skipped file still gets an entry marked done with ok false.
void decodeAll(const std::vector<std::string>& paths) {
    State& s = state();
    std::uint64_t budget = limits::kMaxImagePixels;
    for (const std::string& path : paths) {
        Entry result;
        int width = 0, height = 0, channels = 0;
        std::error_code ignored;
        // A missing file or an unreadable header gives 0 pixels, which the test below rejects.
        const std::uint64_t pixels = std::filesystem::is_regular_file(path, ignored) &&
                                             stbi_info(path.c_str(), &width, &height, &channels)
                                         ? static_cast<std::uint64_t>(std::max(width, 0)) *
                                               static_cast<std::uint64_t>(std::max(height, 0))
                                         : 0;
        std::string why;
        if (pixels > 0 && pixels <= budget && IsPngFile(path)) {
            budget -= pixels;
            result.ok = DecodePngFile(path, result.image, why);
        }
        // Decoding ran outside the lock; it is taken only to publish the result, so Take can wait
        // meanwhile.
        std::lock_guard lock(s.mutex);
        // After the destructor sets stopping the worker leaves without touching entries, which the
        // destructor clears only after joining.
        if (s.stopping)
            return;
        Entry& entry = s.entries[path];
        entry = std::move(result);
        // done is set after the move because the moved-in result carries done false.
        entry.done = true;
        s.decoded.notify_all();
    }
}

} // namespace

// Reads at most kMaxLines lines and stops at the first whose first non-blank character (space,
// tab, CR or BOM skipped) is a double quote. Tokens are split at spaces, tabs, CR, quotes and
// commas: the line bg "room.png", 0 gives bg, room.png and 0, and only room.png is kept, joined to
// imageDir, when NovelDiskPath accepts it and it is an existing regular file not already listed.
std::vector<std::string> FirstScreenImages(std::wstring_view script, const std::wstring& imageDir) {
    std::vector<std::string> paths;
    std::size_t lines = 0;
    for (std::size_t start = 0; start < script.size() && lines < kMaxLines; ++lines) {
        std::size_t end = script.find(L'\n', start);
        if (end == std::wstring_view::npos)
            end = script.size();
        const std::wstring_view line = script.substr(start, end - start);
        start = end + 1;
        const auto first = line.find_first_not_of(L" \t\r\uFEFF");
        if (first != std::wstring_view::npos && line[first] == L'"')
            break;
        std::size_t at = 0;
        while (at < line.size() && paths.size() < ImagePrefetch::kMaxFiles) {
            const std::size_t from = line.find_first_not_of(L" \t\r\",", at);
            if (from == std::wstring_view::npos)
                break;
            // find_first_of returns npos when the token runs to the line's end; min turns that
            // into the line's length.
            at = std::min(line.find_first_of(L" \t\r\",", from), line.size());
            const std::wstring_view token = line.substr(from, at - from);
            if (!endsWithPng(token))
                continue;
            const auto disk = NovelDiskPath(imageDir + std::wstring(token));
            std::error_code ignored;
            if (disk && std::filesystem::is_regular_file(*disk, ignored) &&
                std::find(paths.begin(), paths.end(), *disk) == paths.end())
                paths.push_back(*disk);
        }
    }
    return paths;
}

// Entries exist before the worker starts, so a Take for a path the worker has not reached waits
// instead of returning false.
ImagePrefetch::ImagePrefetch(std::vector<std::string> paths) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.running || paths.empty())
        return;
    s.running = true;
    s.stopping = false;
    for (const std::string& path : paths)
        s.entries[path];
    s.worker = std::thread([list = std::move(paths)] { decodeAll(list); });
}

// The worker is moved out under the lock but joined outside it: decodeAll takes the same mutex to
// publish, so joining while holding it would deadlock.
ImagePrefetch::~ImagePrefetch() {
    State& s = state();
    std::thread worker;
    {
        std::lock_guard lock(s.mutex);
        if (!s.worker.joinable())
            return;
        s.stopping = true;
        worker = std::move(s.worker);
    }
    // Wakes any waiting Take; its predicate sees stopping and it returns false.
    s.decoded.notify_all();
    worker.join();
    std::lock_guard lock(s.mutex);
    s.entries.clear();
    s.running = false;
}

bool ImagePrefetch::Take(const std::string& diskPath, DecodedImage& out) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    const auto found = s.entries.find(diskPath);
    if (!s.running || found == s.entries.end())
        return false;
    // The wait can also end on stopping with the entry still not done, hence the second check of
    // done below.
    s.decoded.wait(lock, [&] { return found->second.done || s.stopping; });
    const bool ok = found->second.done && found->second.ok;
    if (ok)
        out = std::move(found->second.image);
    // The entry is erased whether or not it held pixels, so a later Take of the same path returns
    // false and the caller decodes the file itself.
    s.entries.erase(found);
    return ok;
}

} // namespace crv
