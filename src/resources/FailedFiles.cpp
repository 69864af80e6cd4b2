/*
 * Keeps the current pass's failed opens in one process-wide map from path to log line. beginPass
 * and endPass both empty it. remember stores only between them, and find answers from whatever the
 * map holds.
 */
#include "resources/FailedFiles.hpp"

#include <unordered_map>

namespace crv::failedfiles {

namespace {
struct Memory {
    bool passRunning = false;
    std::unordered_map<std::wstring, std::wstring> failures;
};
Memory& memory() {
    static Memory m;
    return m;
}
} // namespace

void beginPass() {
    memory().failures.clear();
    memory().passRunning = true;
}

void endPass() {
    memory().failures.clear();
    memory().passRunning = false;
}

const std::wstring* find(const std::wstring& path) {
    const auto& failures = memory().failures;
    const auto it = failures.find(path);
    return it == failures.end() ? nullptr : &it->second;
}

void remember(const std::wstring& path, std::wstring logLine) {
    // Outside a pass the failure is dropped, so find stays null there.
    if (memory().passRunning)
        memory().failures[path] = std::move(logLine);
}

void forgetAll() {
    memory().failures.clear();
}

} // namespace crv::failedfiles
