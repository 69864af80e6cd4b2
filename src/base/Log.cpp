#include "base/Log.hpp"

#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace crv {

namespace {

// Set once the writer has been destroyed at exit: later messages (from other static destructors)
// are dropped instead of reaching a destroyed object.
std::atomic<bool> g_writerGone{false};

// What one run may write to debug.txt: a script that loops without waiting must not fill the disk.
std::atomic<std::uint64_t> g_sizeLimit{kDefaultLogSizeLimit};

// Owns debug.txt. The worker wakes when a message arrives and writes everything queued, in order,
// so a burst never lags behind; at shutdown it writes what is still queued before it closes.
// The file is opened by the first message of a session, in the directory current at that message,
// and closed when the session ends: a host's second session starts a fresh debug.txt of its own.
class LogWriter {
public:
    LogWriter() {
        m_worker = std::thread([this] { run(); });
    }

    ~LogWriter() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_worker.joinable())
            m_worker.join();
        if (m_file)
            std::fclose(m_file);
        g_writerGone = true;
    }

    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void push(std::wstring message) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_sessionOpen) {
                m_queue.push_back({Entry::Kind::Open, {}, logPathHere()});
                ++m_queued;
                m_sessionOpen = true;
            }
            m_queue.push_back({Entry::Kind::Message, std::move(message), {}});
            ++m_queued;
        }
        m_wake.notify_one();
    }

    /** Writes everything queued and closes the file; the next message opens a fresh one. */
    void endSession() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_sessionOpen)
                return;
            m_queue.push_back({Entry::Kind::Close, {}, {}});
            ++m_queued;
            m_sessionOpen = false;
        }
        m_wake.notify_one();
        flush();
    }

    void flush() {
        std::unique_lock lock(m_mutex);
        const unsigned long long target = m_queued;
        m_drained.wait(lock, [&] { return m_written >= target; });
    }

private:
    void run() {
        std::deque<Entry> batch;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_done || !m_queue.empty(); });
            if (m_queue.empty() && m_done)
                break;
            batch.swap(m_queue);
            lock.unlock();
            for (const Entry& entry : batch)
                apply(entry);
            if (m_file)
                std::fflush(m_file);
            const auto count = batch.size();
            batch.clear();
            lock.lock();
            m_written += count;
            m_drained.notify_all();
        }
    }

    struct Entry {
        enum class Kind { Open, Message, Close } kind;
        std::wstring text;
        std::string path;
    };

    static std::string logPathHere() {
        char here[4096];
        if (::getcwd(here, sizeof here) == nullptr)
            return "debug.txt";
        return std::string(here) + "/debug.txt";
    }

    void apply(const Entry& entry) {
        switch (entry.kind) {
        case Entry::Kind::Open:
            open(entry.path);
            break;
        case Entry::Kind::Close:
            if (m_file)
                std::fclose(m_file);
            m_file = nullptr;
            break;
        case Entry::Kind::Message:
            write(entry.text);
            break;
        }
    }

    void open(const std::string& path) {
        if (m_file)
            std::fclose(m_file);
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file)
            return;
        char stamp[64] = {};
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%d-%m-%Y %H:%M:%S", &local);
        const int header = std::fprintf(m_file, "LOG START TIME (d-m-y): %s\n\n", stamp);
        std::fflush(m_file);
        // The size bound counts per file: a fresh session starts with a fresh allowance.
        m_size = header > 0 ? static_cast<std::uint64_t>(header) : 0;
        m_full = false;
    }

    void write(const std::wstring& message) {
        DebugOutput(message);
        if (!m_file) {
            DebugOutput(L"\nERROR. (NHelper::concurrentLogger) DEBUG FILE NOT OPEN \n");
            return;
        }
        if (m_full)
            return;
        const std::string bytes = toNarrow(message);
        const std::uint64_t limit = g_sizeLimit;
        if (m_size + bytes.size() > limit) {
            // One notice past the bound, then nothing more of this run reaches the file.
            m_full = true;
            const std::string notice =
                "\nWARNING. (OutputDebugStringN) debug.txt has reached its size limit of " +
                std::to_string(limit) + " bytes: further messages are dropped \n";
            std::fwrite(notice.data(), 1, notice.size(), m_file);
            return;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), m_file);
        m_size += bytes.size();
    }

    std::FILE* m_file = nullptr;
    std::uint64_t m_size = 0; // bytes written to the file (worker thread only)
    bool m_full = false;      // the size limit was reached (worker thread only)
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Entry> m_queue;
    unsigned long long m_queued = 0;
    unsigned long long m_written = 0;
    bool m_done = false;
    bool m_sessionOpen = false; ///< an Open has been queued and no Close after it
    std::thread m_worker;
};

LogWriter& writer() {
    static LogWriter instance;
    return instance;
}

constexpr std::size_t kFormatBufferSize = 1024;

bool loggingAllowed() {
    return seam::logGate() != seam::LogGate::Disabled;
}

} // namespace

std::wstring WidenFormat(std::wstring_view format) {
    std::wstring out;
    out.reserve(format.size() + 8);
    for (std::size_t i = 0; i < format.size(); ++i) {
        out.push_back(format[i]);
        if (format[i] != L'%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            out.push_back(L'%');
            ++i;
            continue;
        }
        // Copy flags, width, precision and length up to the conversion character.
        bool hasLength = false;
        std::size_t j = i + 1;
        for (; j < format.size(); ++j) {
            const wchar_t c = format[j];
            if (c == L'l' || c == L'h' || c == L'L' || c == L'z' || c == L'j' || c == L't' || c == L'q' ||
                c == L'I')
                hasLength = true;
            else if (!(c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'.' ||
                       c == L'*' || (c >= L'1' && c <= L'9')))
                break;
        }
        out.append(format.substr(i + 1, j - (i + 1)));
        if (j < format.size()) {
            const wchar_t conversion = format[j];
            if ((conversion == L's' || conversion == L'c') && !hasLength)
                out.push_back(L'l');
            if (conversion == L'S' || conversion == L'C') {
                out.push_back(L'l');
                out.push_back(conversion == L'S' ? L's' : L'c');
            } else {
                out.push_back(conversion);
            }
        }
        i = j;
    }
    return out;
}

void OutputDebugStringN(const wchar_t* format, ...) {
    if (format == nullptr || g_writerGone)
        return;
    try {
        LogWriter& log = writer();
        const seam::LogGate gate = seam::logGate();
        if (gate == seam::LogGate::NoState) {
            log.push(format);
            return;
        }
        if (gate == seam::LogGate::Disabled)
            return;
        // Only the host's thread formats, so one buffer serves every call.
        static wchar_t buffer[kFormatBufferSize];
        const std::wstring widened = WidenFormat(format);
        va_list args;
        va_start(args, format);
        const int written = std::vswprintf(buffer, kFormatBufferSize, widened.c_str(), args);
        va_end(args);
        if (written < 0 || static_cast<std::size_t>(written) >= kFormatBufferSize) {
            DebugOutput(L"[OutputDebugStringN] vsprintf_s error(possibly insufficient buffer size)");
            return;
        }
        log.push(std::wstring(buffer, static_cast<std::size_t>(written)));
    } catch (...) {
        DebugOutput(L"[OutputDebugStringN] Something went wrong\n");
        ReportException(std::current_exception());
    }
}

void LogText(std::wstring_view text) {
    if (g_writerGone)
        return;
    try {
        if (!loggingAllowed())
            return;
        writer().push(std::wstring(text));
    } catch (...) {
        DebugOutput(L"[OutputDebugStringN] Something went wrong\n");
    }
}

void DebugOutput(std::wstring_view text) {
    static const bool enabled = [] {
        const char* value = std::getenv("CRV_DEBUG_OUTPUT");
        return value != nullptr && *value != '\0';
    }();
    if (!enabled)
        return;
    const std::string bytes = toNarrow(text);
    // One write per message so lines from several threads do not interleave.
    [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, bytes.data(), bytes.size());
}

void SetLogSizeLimit(std::uint64_t bytes) {
    g_sizeLimit = bytes;
}

void FlushLog() {
    if (!g_writerGone)
        writer().flush();
}

void EndLogSession() {
    if (!g_writerGone)
        writer().endSession();
}

void ReportException(std::exception_ptr exception) {
    if (!exception)
        return;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        LogText(L"[Caught Exception] " + toWide(e.what()));
    } catch (...) {
    }
}

} // namespace crv
