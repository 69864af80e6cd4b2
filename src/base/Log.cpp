#include "base/Log.hpp"

#include "base/LogFormat.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"

#include <fcntl.h>
#include <sys/stat.h>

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
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace crv {

namespace {

// Set once the writer has been destroyed at exit: later messages (from other static destructors)
// are dropped instead of reaching a destroyed object.
std::atomic<bool> g_writerGone{false};

// What one run may write to debug.txt: a script that loops without waiting must not fill the disk.
std::atomic<std::uint64_t> g_sizeLimit{kDefaultLogSizeLimit};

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
// one pending buffer and notes where it ends; the worker takes the whole buffer at a time and
// writes the runs of messages that fit the size bound with one call each, so the host neither
// allocates per message nor waits for the disk, and messages keep their order. The worker is woken
// only when it sleeps, a buffer is full or someone waits for the file; at shutdown it writes
// everything still pending before the file is closed.
// The file is opened by the first message of a session, in the directory current at that message,
// and closed when the session ends: a host's second session starts a fresh debug.txt of its own.
// Opening and closing travel in the same buffer as the messages (a mark, with the path's bytes for
// an opening), so they happen exactly between the messages they came between.
class LogWriter {
public:
    LogWriter() {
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
            const std::size_t marksBefore = m_marks.size();
            if (!m_sessionOpen) {
                m_pending += logPathHere();
                m_marks.push_back({m_pending.size(), Mark::Kind::Open});
            }
            const std::size_t start = m_pending.size();
            if (!append(m_pending)) {
                m_pending.resize(before);
                m_marks.resize(marksBefore);
                return false;
            }
            m_sessionOpen = true;
            if (m_pending.size() > start)
                m_marks.push_back({m_pending.size(), Mark::Kind::Message});
            m_queued += m_marks.size() - marksBefore;
            wake = m_sleeping || (before < kBatchBytes && m_pending.size() >= kBatchBytes);
        }
        if (wake)
            m_wake.notify_one();
        return true;
    }

    /** Writes everything queued and closes the file; the next message opens a fresh one. */
    void endSession() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_sessionOpen)
                return;
            m_marks.push_back({m_pending.size(), Mark::Kind::Close});
            ++m_queued;
            m_sessionOpen = false;
        }
        flush();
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
    // A read pass in the editor logs some 100 MB a second: at this size the writer wakes and writes
    // a few hundred times a second, not thousands.
    static constexpr std::size_t kBatchBytes = 256 * 1024;

    struct Mark {
        std::size_t end; // where the bytes this mark stands for end in the buffer
        enum class Kind : std::uint8_t { Open, Message, Close } kind;
    };

    static std::string logPathHere() {
        char here[4096];
        if (::getcwd(here, sizeof here) == nullptr)
            return "debug.txt";
        return std::string(here) + "/debug.txt";
    }

    void run() {
        std::string batch;
        std::vector<Mark> marks;
        batch.reserve(kBatchBytes);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_sleeping = true;
            m_wake.wait(lock, [&] { return m_done || !m_marks.empty(); });
            m_sleeping = false;
            // A burst is gathered for a moment, so it goes to the disk in large writes.
            if (!m_done && m_flushing == 0 && m_pending.size() < kBatchBytes)
                m_wake.wait_for(lock, std::chrono::milliseconds(2),
                                [&] { return m_done || m_flushing > 0 || m_pending.size() >= kBatchBytes; });
            if (m_marks.empty() && m_done)
                break;
            batch.swap(m_pending);
            marks.swap(m_marks);
            lock.unlock();
            write(batch, marks);
            const std::size_t count = marks.size();
            batch.clear();
            marks.clear();
            lock.lock();
            m_written += count;
            m_drained.notify_all();
        }
    }

    void write(const std::string& batch, const std::vector<Mark>& marks) {
        const std::string_view bytes(batch);
        std::size_t start = 0;
        std::size_t runStart = 0; // the messages from here to start go to the file in one write
        const auto writeRun = [&] {
            if (m_file && start > runStart)
                std::fwrite(bytes.data() + runStart, 1, start - runStart, m_file);
        };
        const bool echo = debugOutputEnabled();
        for (const Mark& mark : marks) {
            const std::string_view piece = bytes.substr(start, mark.end - start);
            switch (mark.kind) {
            case Mark::Kind::Open:
                writeRun();
                open(std::string(piece));
                break;
            case Mark::Kind::Close:
                writeRun();
                if (m_file)
                    std::fclose(m_file);
                m_file = nullptr;
                break;
            case Mark::Kind::Message:
                if (echo)
                    writeDebugOutput(piece);
                if (!m_file) {
                    DebugOutput(L"\nERROR. (NHelper::concurrentLogger) DEBUG FILE NOT OPEN \n");
                } else if (!m_full) {
                    const std::uint64_t limit = g_sizeLimit;
                    if (m_size + piece.size() > limit) {
                        writeRun();
                        // One notice past the bound, then nothing more of this file.
                        m_full = true;
                        const std::string notice =
                            "\nWARNING. (OutputDebugStringN) debug.txt has reached its size limit of " +
                            std::to_string(limit) + " bytes: further messages are dropped \n";
                        std::fwrite(notice.data(), 1, notice.size(), m_file);
                    } else {
                        m_size += piece.size();
                        start = mark.end;
                        continue; // the message joins the run
                    }
                }
                break;
            }
            start = mark.end;
            runStart = start;
        }
        writeRun();
        if (m_file)
            std::fflush(m_file);
    }

    void open(const std::string& path) {
        if (m_file)
            std::fclose(m_file);
        // A new file: a link or a second name at the log's path (a novel's, pointing at a file of the
        // reader's) is removed, never written through.
        struct stat before {};
        const bool wasLink = ::lstat(path.c_str(), &before) == 0 && S_ISLNK(before.st_mode);
        ::unlink(path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        m_file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!m_file) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        char stamp[64] = {};
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%d-%m-%Y %H:%M:%S", &local);
        int header = std::fprintf(m_file, "LOG START TIME (d-m-y): %s\n\n", stamp);
        if (wasLink)
            header += std::fprintf(m_file,
                                   "WARNING. (OutputDebugStringN) %s was a symbolic link: a new file "
                                   "replaces it, the file it pointed at is left alone \n",
                                   path.c_str());
        std::fflush(m_file);
        // The size bound counts per file: a fresh session starts with a fresh allowance.
        m_size = header > 0 ? static_cast<std::uint64_t>(header) : 0;
        m_full = false;
    }

    std::FILE* m_file = nullptr; // worker thread only (and the destructor after the join)
    std::uint64_t m_size = 0;    // bytes written to the file (worker thread only)
    bool m_full = false;         // the size limit was reached (worker thread only)
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::string m_pending;       // whole messages (and opening paths), UTF-8, in the order they came
    std::vector<Mark> m_marks;   // what each stretch of the pending buffer is, in order
    std::uint64_t m_queued = 0;  // marks handed over so far
    std::uint64_t m_written = 0; // marks dealt with so far
    int m_flushing = 0;
    bool m_sleeping = false;
    bool m_done = false;
    bool m_sessionOpen = false; // an opening has been queued and no closing after it
    std::thread m_worker;
};

LogWriter& writer() {
    static LogWriter instance;
    return instance;
}

// A formatted message keeps at most this many characters; a longer one is cut, with a marker.
constexpr std::size_t kMessageLimit = 1023;
// How long a message may be formatted before it is cut.
constexpr std::size_t kLongMessageLimit = std::size_t{1} << 20;

// The first count characters of UTF-8 text (never half a character).
std::string cutToCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count)
            break;
    return text.substr(0, at);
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
        va_list again;
        va_copy(again, args);
        const bool fits = log.push(
            [&](std::string& out) { return AppendFormatted(out, kMessageLimit, format, args) >= 0; });
        if (!fits) {
            // A long message is cut, never dropped: its first characters and a marker saying so.
            std::string whole;
            const int length = AppendFormatted(whole, kLongMessageLimit, format, again);
            log.push([&](std::string& out) {
                out += cutToCharacters(whole, kMessageLimit);
                out += length < 0
                           ? "... [cut: the message is longer than " + std::to_string(kLongMessageLimit) +
                                 " characters or cannot be formatted]\n"
                           : "... [cut: the message has " + std::to_string(length) + " characters, " +
                                 std::to_string(kMessageLimit) + " are kept]\n";
                return true;
            });
        }
        va_end(again);
        va_end(args);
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
