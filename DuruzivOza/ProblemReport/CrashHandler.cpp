/*
 * Leaves a text report when the process dies of one of a few fatal signals. install() does the
 * preparation while the process is healthy: it checks the folder, fills the static buffers, loads
 * the unwinder and sets up a separate stack, and registers the handler last. handle() then works
 * from those statics, without a lock: it creates a new file, writes the head and the backtrace,
 * and raises the signal again so that the process ends as it would have without a handler.
 */
#include "ProblemReport/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace duruzivoza::CrashHandler {
namespace {

// Everything the handler needs, prepared before any signal arrives: the
// handler itself only formats into fixed buffers and calls async-signal-safe
// functions.
char folderPath[4096];
// copy() cuts longer names and versions to fit, leaving room for the closing NUL.
char processName[64];
char versionText[128];
// Seconds east of UTC, read once by install(): converting to local time inside the handler would
// not be async-signal-safe. A later clock change for summer time is not followed.
long localOffsetSeconds = 0;
// After a stack overflow the normal stack has no room for a handler. The two 8 KiB buffers and the
// frame array of handle() must fit in here.
std::array<char, 64 * 1024> alternateStack;
constexpr std::array<int, 5> handledSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Formats into a fixed array without allocating. Text beyond 8191 characters is dropped, since one
// byte stays reserved for the NUL.
struct Buffer {
    char text[8192];
    std::size_t size = 0;
    void add(const char* part) {
        while (*part && size + 1 < sizeof text) {
            text[size++] = *part++;
        }
    }
    // Digits are collected lowest first and written out backwards: 7 with width 2 is stored as
    // "70" and comes out as "07". The width does not count a minus sign.
    void number(long value, int width = 0) {
        char digits[24];
        int count = 0;
        bool negative = value < 0;
        unsigned long magnitude = negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0 && count < 23);
        while (count < width && count < 23) {
            digits[count++] = '0';
        }
        if (negative && size + 1 < sizeof text) {
            text[size++] = '-';
        }
        while (count > 0 && size + 1 < sizeof text) {
            text[size++] = digits[--count];
        }
    }
    // The NUL is written only here; until then the text is bounded by size alone.
    const char* c_str() {
        text[size] = '\0';
        return text;
    }
};

// write() may take only part of the data, so the rest is offered again. An interrupted call is
// repeated; any other error ends the writing quietly, as the handler has nobody to tell.
void writeAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        auto written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilDate(long days, long& year, long& month, long& day) {
    // Counts from 0000-03-01, so that a leap day falls at the end of its year, in eras of 400
    // years or 146097 days. Day 0 becomes 719468: era 4, year 369 of it, day 306 of that year,
    // which gives 1970-01-01.
    days += 719468;
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long dayOfEra = days - era * 146097;
    long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. January and February are 10 and 11 and belong to the next
    // calendar year, which the last line adds.
    long shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void addDate(Buffer& buffer, long seconds, const char* dateTimeSeparator, const char* timeSeparator) {
    // Rounds down also before 1970: second -1 is day -1 at 23:59:59, not day 0 with a negative
    // time.
    long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    long inDay = seconds - days * 86400;
    long year = 0, month = 0, day = 0;
    civilDate(days, year, month, day);
    buffer.number(year, 4);
    buffer.add("-");
    buffer.number(month, 2);
    buffer.add("-");
    buffer.number(day, 2);
    buffer.add(dateTimeSeparator);
    buffer.number(inDay / 3600, 2);
    buffer.add(timeSeparator);
    buffer.number(inDay / 60 % 60, 2);
    buffer.add(timeSeparator);
    buffer.number(inDay % 60, 2);
}

void handle(int signal) {
    int savedErrno = errno;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Local time goes into the file name; the "Time:" line below uses UTC.
    long local = static_cast<long>(now.tv_sec) + localOffsetSeconds;

    int descriptor = -1;
    // O_EXCL refuses a name that is taken, so a second crash within the same second tries "-1" up
    // to "-9". Any other error would repeat and ends the search.
    for (int attempt = 0; attempt < 10 && descriptor < 0; ++attempt) {
        Buffer path;
        path.add(folderPath);
        path.add("/");
        path.add(processName);
        path.add("-");
        addDate(path, local, "-", "");
        if (attempt > 0) {
            path.add("-");
            path.number(attempt);
        }
        path.add(".crash");
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor >= 0) {
        Buffer head;
        head.add("Process: ");
        head.add(processName);
        head.add("\nVersion: ");
        head.add(versionText);
        head.add("\nSignal: ");
        head.number(signal);
        head.add(" (");
        head.add(signalName(signal));
        head.add(")\nTime: ");
        addDate(head, static_cast<long>(now.tv_sec), "T", ":");
        head.add("Z\n\nBacktrace:\n");
        writeAll(descriptor, head.text, head.size);
        void* frames[128];
        int count = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, count, descriptor);
        ::fsync(descriptor);
        ::close(descriptor);
    }
    errno = savedErrno;
    // With the default action back in place, raising the signal ends the process with its real
    // cause, which a parent process can see.
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    ::sigaction(signal, &original, nullptr);
    ::raise(signal);
}

void copy(char* target, std::size_t capacity, std::string_view text) {
    auto count = std::min(capacity - 1, text.size());
    std::memcpy(target, text.data(), count);
    target[count] = '\0';
}

} // namespace

bool install(const std::filesystem::path& folder, std::string_view process, std::string_view version) {
    // A folder of at most 3967 bytes, plus a file name that stays below 128, keeps the whole path
    // under 4096.
    if (folder.string().size() + 128 >= sizeof folderPath) {
        return false;
    }
    std::error_code ignored;
    // Errors are ignored here and for mkdir, which also fails when the folder exists: the lstat
    // below decides. It does not follow links, so a link to a folder is refused.
    std::filesystem::create_directories(folder.parent_path(), ignored);
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    ::chmod(folder.c_str(), 0700);
    copy(folderPath, sizeof folderPath, folder.string());
    copy(processName, sizeof processName, process);
    copy(versionText, sizeof versionText, version);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    localOffsetSeconds = local.tm_gmtoff;

    // The unwinder loads on first use; do that now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // The alternate stack holds for the calling thread only.
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action on entry, so a crash inside the handler ends the
    // process instead of looping. SA_NODEFER leaves the signal unblocked, so that raise() acts at
    // once.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int signal : handledSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

} // namespace duruzivoza::CrashHandler
