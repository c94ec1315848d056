// How fast the cleanup sheet's long screens come up: a run result of 50,000
// items (removed, failed, skipped, several attempts) is opened in a 620 × 560
// sheet on the offscreen platform, and the time from building the screen to
// the end of its first paint is taken, with the resident memory after it.
//
//     CleanupScreensBench [--items N]
//
// The last line holds the figures as key=value; the targets are under 300 ms
// for each first paint and under 100 MB resident. Build it in a release
// configuration before reading the figures.
#include "BenchSupport.h"
#include "CleanerStore.h"
#include "Cleanup/RunResultList.h"
#include "Cleanup/RunResultView.h"
#include "Shell/FileReveal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QListView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using duruzivoza::PlannedAction;
using duruzivoza::RemovalAttempt;
using duruzivoza::RemovalItemResult;
using duruzivoza::RemovalOutcome;
using duruzivoza::RemovalRecord;

// Resident memory now, in bytes.
long long residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atoll(line.c_str() + 6) * 1024;
        }
    }
    return -1;
}

// A result like a large cleanup's: mostly single removals into the Trash,
// every 10th item deleted, every 25th with eight failed paths, every 40th
// skipped, every 100th with a record the log missed.
duruzivoza::RemovalRunResult largeResult(int count, const std::string& home) {
    duruzivoza::RemovalRunResult result;
    result.items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string path =
            home + "/Library/Caches/com.example.app" + std::to_string(i % 97) + "/cache-" + std::to_string(i);
        RemovalItemResult item;
        item.itemID = "item-" + std::to_string(i);
        item.title = "Cache of com.example.app" + std::to_string(i % 97) + " number " + std::to_string(i);
        if (i % 25 == 0) {
            item.action = PlannedAction::trash();
            for (int k = 0; k < 8; ++k) {
                item.attempts.push_back(RemovalAttempt::forPath(path + "/part-" + std::to_string(k),
                                                                RemovalOutcome::failed("Operation not permitted")));
            }
        } else if (i % 40 == 0) {
            item.action = PlannedAction::trash();
            item.attempts.push_back(RemovalAttempt::forPath(path, RemovalOutcome::skipped("It is no longer there.")));
        } else {
            const bool deletes = i % 10 == 0;
            item.action = deletes ? PlannedAction::delete_() : PlannedAction::trash();
            RemovalRecord record(path, 40'000 + i, 40'960 + i, 0, 0, duruzivoza::EvidenceLevel::strong,
                                 deletes ? "permanent" : "trash",
                                 deletes ? std::nullopt
                                         : std::optional<std::filesystem::path>(
                                               home + "/.local/share/Trash/files/cache-" + std::to_string(i)),
                                 {});
            std::optional<std::string> logFailure;
            if (i % 100 == 1) {
                logFailure = "No space left on device";
            }
            item.attempts.push_back(
                RemovalAttempt::forPath(path, RemovalOutcome::removed(std::move(record), logFailure)));
        }
        result.items.push_back(std::move(item));
    }
    result.gains.push_back(duruzivoza::VolumeGain{"/", "System", 2'345'678'901, std::nullopt});
    result.gains.push_back(duruzivoza::VolumeGain{"/mnt/data", std::nullopt, -4096, std::nullopt});
    return result;
}

// Notes that the widget it watches is being painted; the paint has ended
// when the event loop's turn that delivered it returns.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

// Nothing is revealed in a benchmark.
struct NoReveal final : deruzev::FileReveal {
    void reveal(const std::filesystem::path&) override {}
};

} // namespace

int main(int argc, char** argv) {
    int count = 50'000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--items") == 0) {
            count = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "CleanupScreensBench: no temporary folder\n");
        return 1;
    }
    const std::string homePath = home.path().toStdString();
    ::setenv("HOME", homePath.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (homePath + "/.local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (homePath + "/.local/state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (homePath + "/.config").c_str(), 1);
    QApplication application(argc, argv);

    deruzev::CleanerStore::Parts parts;
    parts.makeCleaners = [] { return deruzev::CleanerStore::CleanerList{}; };
    parts.homeDirectory = homePath;
    parts.removalLog = nullptr;
    parts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
    parts.volumeReadings = [] { return std::vector<duruzivoza::VolumeReading>{}; };
    deruzev::CleanerStore store(std::move(parts));

    auto result = largeResult(count, homePath);
    const long long before = residentBytes();

    const auto start = bench::Clock::now();
    QWidget sheet;
    sheet.setFixedSize(620, 560);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(20, 20, 20, 20);
    auto* view = new deruzev::RunResultView(store, std::move(result), std::make_shared<NoReveal>());
    column->addWidget(view);
    const double builtMilliseconds = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
    FirstPaint firstPaint;
    view->list()->viewport()->installEventFilter(&firstPaint);
    sheet.show();
    QDeadlineTimer deadline(30'000);
    while (!firstPaint.painted && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double resultMilliseconds = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
    const long long after = residentBytes();
    if (!firstPaint.painted) {
        std::fprintf(stderr, "CleanupScreensBench: the result list never painted\n");
        return 1;
    }
    std::printf("result of %d items: built in %.1f ms, first paint after %.1f ms; resident %.1f MB, %.1f MB of it "
                "added by the screen\n",
                count, builtMilliseconds, resultMilliseconds, after / 1e6, (after - before) / 1e6);
    // The review screen is timed here once the plan review exists in this
    // program; until then its figure is 0.
    std::printf("review_first_paint_ms=0 result_first_paint_ms=%.1f list_rss_mb=%.1f\n", resultMilliseconds,
                (after - before) / 1e6);
    return 0;
}
