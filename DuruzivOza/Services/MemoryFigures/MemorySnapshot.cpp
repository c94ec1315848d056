/*
 * Builds one memory snapshot from two kernel texts. MemorySnapshot::current() reads the files and
 * passes the texts to fromTexts(), which looks up each figure and leaves the pressure text to
 * pressureLevel(). The two sources are treated differently: a missing meminfo file or a missing
 * required line throws, while missing or malformed pressure text only makes the level unknown.
 * Averages are compared as whole hundredths, so no floating point is involved.
 */
#include "Services/MemoryFigures/MemorySnapshot.h"

#include "Platform/RegularFile.h"
#include "Support/Meminfo.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>

namespace duruzivoza {
namespace {

std::int64_t required(std::string_view meminfo, std::string_view name) {
    auto value = Meminfo::bytes(meminfo, name);
    if (!value) {
        throw MemorySnapshotError::sysctlFailed(std::string(name), EINVAL);
    }
    return *value;
}

std::int64_t optional(std::string_view meminfo, std::string_view name) {
    return Meminfo::bytes(meminfo, name).value_or(0);
}

// Stops at INT64_MAX instead of overflowing. b must not be negative, or the subtraction in the
// test would itself overflow.
std::int64_t sum(std::int64_t a, std::int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// avg10 of the line that starts with `kind` ("some avg10=1.23 avg60=..."), as hundredths.
std::optional<std::int64_t> tenSecondAverage(std::string_view text, std::string_view kind) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        auto lineEnd = text.find('\n', lineStart);
        auto line =
            text.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        lineStart = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        // The space after the kind is required, so a longer word that merely begins with it does
        // not match.
        if (line.substr(0, kind.size()) != kind || line.size() == kind.size() || line[kind.size()] != ' ') {
            continue;
        }
        constexpr std::string_view field = "avg10=";
        auto at = line.find(field);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        auto value = line.substr(at + field.size());
        value = value.substr(0, value.find(' '));
        // "12.34": whole part and up to two decimals.
        auto dot = value.find('.');
        auto whole = value.substr(0, dot);
        std::int64_t units = 0;
        auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
        // The whole part must be digits to its end, and the upper bound keeps the multiplication
        // by 100 far from overflow.
        if (whole.empty() || error != std::errc() || end != whole.data() + whole.size() || units < 0 ||
            units > 1'000'000) {
            return std::nullopt;
        }
        std::int64_t hundredths = units * 100;
        if (dot != std::string_view::npos) {
            auto fraction = value.substr(dot + 1);
            if (fraction.empty() || fraction.size() > 2 ||
                fraction.find_first_not_of("0123456789") != std::string_view::npos) {
                return std::nullopt;
            }
            // One decimal counts as tenths: "1.5" gives 100 + 50 = 150, and "12.34" gives 1200 +
            // 34 = 1234.
            hundredths += (fraction[0] - '0') * 10 + (fraction.size() > 1 ? fraction[1] - '0' : 0);
        }
        return hundredths;
    }
    return std::nullopt;
}

} // namespace

MemoryPressure MemorySnapshot::pressureLevel(std::string_view text) {
    auto some = tenSecondAverage(text, "some");
    auto full = tenSecondAverage(text, "full");
    // Both lines must be readable; one alone is not enough to judge the level.
    if (!some || !full) {
        return MemoryPressure::unknown;
    }
    // 1000 hundredths are 10.00, so "9.99" (999) stays below. "full" is tested first because it
    // outranks "some" when both reach the limit.
    if (*full >= 1000) {
        return MemoryPressure::critical;
    }
    if (*some >= 1000) {
        return MemoryPressure::warning;
    }
    return MemoryPressure::normal;
}

MemorySnapshot MemorySnapshot::fromTexts(std::string_view meminfo, const std::string* pressure, std::int64_t pageSize) {
    MemorySnapshot snapshot;
    snapshot.pageSize = pageSize;
    snapshot.freeBytes = required(meminfo, "MemFree");
    snapshot.activeBytes = required(meminfo, "Active");
    snapshot.inactiveBytes = required(meminfo, "Inactive");
    // Both swap lines must be present, even on a machine without swap, where they read 0.
    auto swapTotal = required(meminfo, "SwapTotal");
    auto swapFree = required(meminfo, "SwapFree");
    snapshot.wiredBytes = sum(sum(optional(meminfo, "Unevictable"), optional(meminfo, "SUnreclaim")),
                              sum(optional(meminfo, "KernelStack"), optional(meminfo, "PageTables")));
    snapshot.compressedBytes = optional(meminfo, "Zswap");
    snapshot.swapTotalBytes = swapTotal;
    // Held at 0 should the free figure exceed the total, so the used figure never goes negative.
    snapshot.swapUsedBytes = swapTotal > swapFree ? swapTotal - swapFree : 0;
    snapshot.pressure = pressure != nullptr ? pressureLevel(*pressure) : MemoryPressure::unknown;
    return snapshot;
}

MemorySnapshot MemorySnapshot::current(const std::filesystem::path& procRoot) {
    constexpr RegularFile::ReadOptions options{.maxBytes = 1024 * 1024, .oversize = RegularFile::Oversize::truncate};
    // Cleared first, so that a number left by an earlier call is not reported as the cause of a
    // failed read.
    errno = 0;
    auto meminfo = RegularFile::read(procRoot / "meminfo", options);
    if (!meminfo) {
        // errno is 0 when the file opened but was not a regular file.
        throw MemorySnapshotError::hostStatisticsFailed(errno != 0 ? errno : EIO);
    }
    // A failed read is no error here: the null pointer passed on makes the level unknown.
    auto pressure = RegularFile::read(procRoot / "pressure/memory", options);
    return fromTexts(*meminfo, pressure ? &*pressure : nullptr, static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE)));
}

} // namespace duruzivoza
