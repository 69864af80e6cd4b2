#include "base/Log.hpp"

#include "base/LogFormat.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace crv {

namespace {

// Set once the writer has been destroyed at exit: later messages (from other static destructors)
// are dropped instead of reaching a destroyed object.
std::atomic<bool> g_writerGone{false};

bool debugOutputEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("CRV_DEBUG_OUTPUT");
        return value != nullptr && *value != '\0';
    }();
    return enabled;
}

void writeDebugOutput(std::string_view bytes) {
    // One write per message so lines from several threads do not interleave.
    [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, bytes.data(), bytes.size());
}

// Owns debug.txt. The host's thread formats each message once, as UTF-8, straight onto the end of
// one pending buffer; the worker takes the whole buffer at a time and writes it with one call, so
// the host neither allocates per message nor waits for the disk, and messages keep their order.
// The worker is woken only when it sleeps or a buffer is full; at shutdown it writes everything
// still pending before the file is closed.
class LogWriter {
public:
    LogWriter() {
        m_file = std::fopen("debug.txt", "wb");
        if (m_file) {
            char stamp[64] = {};
            std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            std::strftime(stamp, sizeof stamp, "%d-%m-%Y %H:%M:%S", &local);
            std::fprintf(m_file, "LOG START TIME (d-m-y): %s\n\n", stamp);
            std::fflush(m_file);
        }
        m_pending.reserve(kBatchBytes);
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

    /** Appends one message through append(std::string&), which returns false to drop it. */
    template <typename Append> bool push(Append&& append) {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            const std::size_t before = m_pending.size();
            if (!append(m_pending)) {
                m_pending.resize(before);
                return false;
            }
            if (m_pending.size() == before)
                return true;
            if (debugOutputEnabled())
                m_ends.push_back(m_pending.size());
            m_queued += m_pending.size() - before;
            wake = m_sleeping || (before < kBatchBytes && m_pending.size() >= kBatchBytes);
        }
        if (wake)
            m_wake.notify_one();
        return true;
    }

    void flush() {
        std::unique_lock lock(m_mutex);
        const std::uint64_t target = m_queued;
        ++m_flushing;
        m_wake.notify_one();
        m_drained.wait(lock, [&] { return m_written >= target; });
        --m_flushing;
    }

private:
    static constexpr std::size_t kBatchBytes = 64 * 1024;

    void run() {
        std::string batch;
        std::vector<std::size_t> ends;
        batch.reserve(kBatchBytes);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_sleeping = true;
            m_wake.wait(lock, [&] { return m_done || !m_pending.empty(); });
            m_sleeping = false;
            // A burst is gathered for a moment, so it goes to the disk in large writes.
            if (!m_done && m_flushing == 0 && m_pending.size() < kBatchBytes)
                m_wake.wait_for(lock, std::chrono::milliseconds(2),
                                [&] { return m_done || m_flushing > 0 || m_pending.size() >= kBatchBytes; });
            if (m_pending.empty() && m_done)
                break;
            batch.swap(m_pending);
            ends.swap(m_ends);
            lock.unlock();
            write(batch, ends);
            const std::size_t bytes = batch.size();
            batch.clear();
            ends.clear();
            lock.lock();
            m_written += bytes;
            m_drained.notify_all();
        }
    }

    void write(const std::string& batch, const std::vector<std::size_t>& ends) {
        if (debugOutputEnabled()) {
            std::size_t start = 0;
            for (const std::size_t end : ends) {
                writeDebugOutput(std::string_view(batch).substr(start, end - start));
                if (!m_file)
                    DebugOutput(L"\nERROR. (NHelper::concurrentLogger) DEBUG FILE NOT OPEN \n");
                start = end;
            }
        }
        if (m_file) {
            std::fwrite(batch.data(), 1, batch.size(), m_file);
            std::fflush(m_file);
        }
    }

    std::FILE* m_file = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::string m_pending;           // whole messages, UTF-8, in the order they came
    std::vector<std::size_t> m_ends; // where each pending message ends (for the debug channel)
    std::uint64_t m_queued = 0;      // bytes handed over so far
    std::uint64_t m_written = 0;     // bytes written so far
    int m_flushing = 0;
    bool m_sleeping = false;
    bool m_done = false;
    std::thread m_worker;
};

LogWriter& writer() {
    static LogWriter instance;
    return instance;
}

// A formatted message has at most this many characters; a longer one is not logged.
constexpr std::size_t kMessageLimit = 1023;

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
            log.push([format](std::string& out) {
                appendUtf8(out, format);
                return true;
            });
            return;
        }
        if (gate == seam::LogGate::Disabled)
            return;
        va_list args;
        va_start(args, format);
        const bool fits = log.push(
            [&](std::string& out) { return AppendFormatted(out, kMessageLimit, format, args) >= 0; });
        va_end(args);
        if (!fits)
            DebugOutput(L"[OutputDebugStringN] vsprintf_s error(possibly insufficient buffer size)");
    } catch (...) {
        DebugOutput(L"[OutputDebugStringN] Something went wrong\n");
        ReportException(std::current_exception());
    }
}

void LogText(std::wstring_view text) {
    if (g_writerGone)
        return;
    try {
        if (seam::logGate() == seam::LogGate::Disabled)
            return;
        writer().push([text](std::string& out) {
            appendUtf8(out, text);
            return true;
        });
    } catch (...) {
        DebugOutput(L"[OutputDebugStringN] Something went wrong\n");
    }
}

void DebugOutput(std::wstring_view text) {
    if (debugOutputEnabled())
        writeDebugOutput(toNarrow(text));
}

void FlushLog() {
    if (!g_writerGone)
        writer().flush();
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
