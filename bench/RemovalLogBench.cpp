// How fast the removal log takes records and answers its totals.
//
//   RemovalLogBench [records] [days] [records-per-day]
//
// 1. Appends `records` (default 2000) records to one day of an empty log, as
//    the log does: the first creates the day file, every later one extends it
//    in place and flushes it. The time per record for the first and the last
//    thousand appends shows whether an append grows with the day.
// 2. Writes `days` (default 1096: three years) day files of `records-per-day`
//    (default 10) records each and reads the lifetime totals over them.
// Works in a fresh folder under $TMPDIR and removes it afterwards. On a disk
// every append waits for one flush, so the disk's flush time bounds the
// figure; with $TMPDIR in memory (/dev/shm) it shows the log's own cost. The
// last line carries the figures as key=value pairs, times in seconds (and
// milliseconds per record).
#include "Removal/DayFormatter.h"
#include "Removal/RemovalDayFile.h"
#include "Removal/RemovalLog.h"
#include "Support/Calendar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace duruzivoza;

namespace {

using Stopwatch = std::chrono::steady_clock;

double secondsSince(Stopwatch::time_point start) {
    return std::chrono::duration<double>(Stopwatch::now() - start).count();
}

RemovalRecord sampleRecord(int index, std::chrono::system_clock::time_point when) {
    auto name = "Project " + std::to_string(index) + "/node_modules";
    return RemovalRecord("/home/someone/Developer/" + name, 48'000'000 + index, 52'000'000 + index, index % 3, 0,
                         EvidenceLevel::certain, "trash",
                         std::filesystem::path("/home/someone/.local/share/Trash/files/" + name + "/"), when);
}

} // namespace

int main(int argc, char** argv) {
    int recordCount = argc > 1 ? std::atoi(argv[1]) : 2000;
    int dayCount = argc > 2 ? std::atoi(argv[2]) : 1096;
    int recordsPerDay = argc > 3 ? std::atoi(argv[3]) : 10;

    std::string pattern = (std::filesystem::temp_directory_path() / "deruzev-removal-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::filesystem::path root(pattern);
    auto calendar = *Calendar::gregorian("UTC");
    DayFormatter formatter(calendar);
    auto now = std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2024) / 6 / 30));
    int status = 0;

    try {
        // 1. Appends to one day.
        RemovalLog appendLog(root / "append", formatter, [now] { return now; });
        int window = std::min(recordCount, 1000);
        double firstWindowSeconds = 0;
        double lastWindowSeconds = 0;
        auto start = Stopwatch::now();
        for (int index = 0; index < recordCount; ++index) {
            auto before = Stopwatch::now();
            appendLog.append(sampleRecord(index, now + std::chrono::seconds(index % 3600)));
            double seconds = secondsSince(before);
            if (index < window) {
                firstWindowSeconds += seconds;
            }
            if (index >= recordCount - window) {
                lastWindowSeconds += seconds;
            }
        }
        double appendSeconds = secondsSince(start);
        auto perRecordMs = [window](double seconds) { return window > 0 ? seconds * 1000.0 / window : 0.0; };
        auto dayBytes = std::filesystem::file_size(root / "append" / (formatter.string(now) + ".json"));
        auto written = appendLog.records(now).size();

        // 2. Totals over many days.
        auto totalsFolder = root / "totals";
        std::filesystem::create_directories(totalsFolder);
        for (int day = 0; day < dayCount; ++day) {
            auto date = now - std::chrono::hours(24) * day;
            std::vector<RemovalRecord> records;
            for (int index = 0; index < recordsPerDay; ++index) {
                records.push_back(sampleRecord(index, date + std::chrono::minutes(index)));
            }
            std::ofstream(totalsFolder / (formatter.string(date) + ".json"), std::ios::binary)
                << RemovalDayFile::encode(records);
        }
        RemovalLog totalsLog(totalsFolder, formatter, [now] { return now; });
        start = Stopwatch::now();
        auto totals = totalsLog.totals(now, calendar);
        double totalsSeconds = secondsSince(start);

        std::printf("appended %zu records to one day file of %ju bytes in %.3f s\n", written,
                    static_cast<std::uintmax_t>(dayBytes), appendSeconds);
        std::printf("totals over %d day files: %lld records in %.3f s\n", dayCount,
                    static_cast<long long>(totals.itemCount), totalsSeconds);
        std::printf("append ms per record: %.3f for the first %d, %.3f for the last %d\n",
                    perRecordMs(firstWindowSeconds), window, perRecordMs(lastWindowSeconds), window);
        std::printf("append_records=%d append_seconds=%.3f append_ms_per_record=%.3f "
                    "append_ms_per_record_first_%d=%.3f append_ms_per_record_last_%d=%.3f day_file_bytes=%ju "
                    "totals_days=%d totals_records=%lld totals_seconds=%.3f\n",
                    recordCount, appendSeconds, recordCount > 0 ? appendSeconds * 1000.0 / recordCount : 0.0, window,
                    perRecordMs(firstWindowSeconds), window, perRecordMs(lastWindowSeconds),
                    static_cast<std::uintmax_t>(dayBytes), dayCount, static_cast<long long>(totals.itemCount),
                    totalsSeconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
