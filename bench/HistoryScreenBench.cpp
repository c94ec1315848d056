// How fast the removal history opens over a long log: three years of day
// files (20 records a day; ten days, today among them, of 5,000; one day file
// corrupt) in a temporary folder, the store over that log, and the history
// screen shown offscreen. open_ms runs from building the screen to its first
// paint (the screen reads the log's 90 newest days on a worker when it
// shows); list_ms runs from the same start until the day cards are painted,
// once the read has landed; totals_ms is one reload of the lifetime totals,
// which read every day. Target: open_ms under 300. The last line holds the
// figures.
//
//     HistoryScreenBench [days] [records-per-day] [busy-days] [records-per-busy-day]
#include "FirstPaint.h"
#include "Interface/History/HistoryView.h"
#include "Removal/DayFormatter.h"
#include "Removal/RemovalDayFile.h"
#include "Removal/RemovalLog.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Threads/Timers.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace deruzev;
namespace fs = std::filesystem;

namespace {

using Stopwatch = std::chrono::steady_clock;

double millisecondsSince(Stopwatch::time_point start) {
    return std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

duruzivoza::RemovalRecord sampleRecord(int index, std::chrono::system_clock::time_point when, const fs::path& home) {
    const auto name = "Project " + std::to_string(index) + "/node_modules";
    return duruzivoza::RemovalRecord((home / "Developer" / name).string(), 48'000'000 + index, 52'000'000 + index,
                                     index % 3, 0, duruzivoza::EvidenceLevel::certain, "trash",
                                     home / ".local/share/Trash/files" / (name + "/"), when);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int dayCount = argc > 1 ? std::atoi(argv[1]) : 3 * 365 + 1;
    const int perDay = argc > 2 ? std::atoi(argv[2]) : 20;
    const int busyDays = argc > 3 ? std::atoi(argv[3]) : 10;
    const int perBusyDay = argc > 4 ? std::atoi(argv[4]) : 5000;
    int fakeArgc = 1;
    QApplication application(fakeArgc, argv);

    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const fs::path folder = root.path().toStdString();
    const fs::path logFolder = folder / "removals";
    const fs::path home = folder / "home";
    fs::create_directories(logFolder);

    // The day files: today first, the busy days spread over the first weeks,
    // one day in the middle left corrupt.
    const auto& formatter = duruzivoza::RemovalLog::dayFormatter();
    const auto now = std::chrono::system_clock::now();
    const int corruptDay = dayCount / 2;
    long long records = 0;
    for (int day = 0; day < dayCount; ++day) {
        const auto date = now - std::chrono::hours(24) * day;
        const auto file = logFolder / (formatter.string(date) + ".json");
        if (day == corruptDay) {
            std::ofstream(file, std::ios::binary) << "[{\"path\": \"/cut off";
            continue;
        }
        const bool busy = day < busyDays * 3 && day % 3 == 0;
        const int count = busy ? perBusyDay : perDay;
        std::vector<duruzivoza::RemovalRecord> dayRecords;
        dayRecords.reserve(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            dayRecords.push_back(sampleRecord(index, date - std::chrono::seconds(index % 3600), home));
        }
        std::ofstream(file, std::ios::binary) << duruzivoza::RemovalDayFile::encode(dayRecords);
        records += count;
    }

    auto log = std::make_shared<duruzivoza::RemovalLog>(logFolder, duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    CleanerStore::Parts parts;
    parts.homeDirectory = home;
    parts.removalLog = log;
    parts.listedVolumes = [] { return std::vector<fs::path>{}; };
    parts.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    CleanerStore store(std::move(parts));

    // The read the screen does when it shows, alone, to see how much of the
    // opening it is.
    const auto readStart = Stopwatch::now();
    const auto newest = log->history(HistoryView::listedDays);
    const double readMs = millisecondsSince(readStart);
    long long newestRecords = 0;
    for (const auto& day : newest) {
        newestRecords += static_cast<long long>(day.records.size());
    }

    // Open: built, shown, first paint; then the day cards painted.
    bench::FirstPaint screenWatch;
    bench::FirstPaint listWatch;
    const auto openStart = Stopwatch::now();
    HistoryView view(store, {log, [] { return std::chrono::system_clock::now(); }, home, nullptr, {}, Timers::live()});
    view.installEventFilter(&screenWatch);
    view.dayList()->installEventFilter(&listWatch);
    view.resize(900, 700);
    view.show();
    while (!screenWatch.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double openMs = millisecondsSince(openStart);
    while (!listWatch.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double listMs = millisecondsSince(openStart);

    // The totals the screen asked for, then one more reload timed on its own.
    bool first = false;
    store.cleanup().reloadRemovalTotals([&] { first = true; });
    while (!first) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    bool done = false;
    const auto totalsStart = Stopwatch::now();
    store.cleanup().reloadRemovalTotals([&] { done = true; });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double totalsMs = millisecondsSince(totalsStart);

    std::printf("%zu days listed, lifetime %lld items; reading the %zu newest days (%lld records) alone took %.1f ms\n",
                view.dayList()->days().size(), static_cast<long long>(store.cleanup().removalTotals().itemCount),
                HistoryView::listedDays, newestRecords, readMs);
    std::printf("days=%d records=%lld open_ms=%.1f list_ms=%.1f totals_ms=%.1f\n", dayCount, records, openMs, listMs,
                totalsMs);
    return 0;
}
