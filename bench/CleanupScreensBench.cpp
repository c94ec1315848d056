// How fast the cleanup sheet's long screens come up: a plan review of 50,000
// entries (every section, several paths, locked ones) and a run result of
// 50,000 items (removed, failed, skipped, several attempts) are each opened in
// a 620 × 560 sheet on the offscreen platform, and the time from building the
// screen to the end of its first paint is taken, with the resident memory the
// screen added. Then a disk group of as many items (mixed sizes, some
// warnings and unmet preconditions) is opened in the side detail and as a
// card opened in place, timed the same way, with the memory its two lists
// hold beyond the store's items.
//
//     CleanupScreensBench [--items N]
//
// The last line holds the figures as key=value; the targets are under 300 ms
// for each first paint and under 100 MB resident. Build it in a release
// configuration before reading the figures.
#include "BenchSupport.h"
#include "FirstPaint.h"
#include "Interface/Cleanup/GroupCard.h"
#include "Interface/Cleanup/GroupDetail.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Cleanup/PlanReviewView.h"
#include "Interface/Cleanup/RunResultList.h"
#include "Interface/Cleanup/RunResultView.h"
#include "Interface/Frame/FileReveal.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/StoreParts.h"

#include <malloc.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QImage>
#include <QListView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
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

// A plan like a large selection's: mostly Trash entries, every 10th deleted,
// every 50th with three paths, every 30th locked, every 40th blocked by a
// precondition and every 70th unavailable.
duruzivoza::RemovalPlan largePlan(int count, const std::string& home) {
    duruzivoza::RemovalPlan plan;
    plan.entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string path =
            home + "/Library/Caches/com.example.app" + std::to_string(i % 97) + "/cache-" + std::to_string(i);
        duruzivoza::PlannedRemoval entry;
        entry.itemID = "item-" + std::to_string(i);
        entry.title = "Cache of com.example.app" + std::to_string(i % 97) + " number " + std::to_string(i);
        entry.paths = {path};
        entry.estimatedBytes = 40'960 + i;
        entry.risk = duruzivoza::RiskTier::on;
        entry.reversibility = duruzivoza::Reversibility::trash;
        entry.action = i % 10 == 0 ? PlannedAction::delete_() : PlannedAction::trash();
        if (i % 50 == 0) {
            entry.paths.push_back(path + "-journal");
            entry.paths.push_back(path + "-shm");
        }
        if (i % 30 == 0) {
            entry.risk = duruzivoza::RiskTier::locked;
            entry.warning = "Saved pages you opened offline are removed with it.";
        }
        if (i % 40 == 0) {
            duruzivoza::Precondition running;
            running.statement = "The application is not running.";
            entry.preconditions = {running};
            entry.action = PlannedAction::blocked(running.statement);
        } else if (i % 70 == 0) {
            entry.action = PlannedAction::unavailableInThisVersion("Not part of a cleanup in this version.");
        }
        plan.entries.push_back(std::move(entry));
    }
    return plan;
}

// Nothing is revealed in a benchmark.
struct NoReveal final : deruzev::FileReveal {
    void reveal(const std::filesystem::path&) override {}
};

struct GroupFigures {
    double detailMilliseconds = 0;
    double cardMilliseconds = 0;
    long long added = 0;
};

// Shows the widget and waits until its list has laid out a first row, then
// paints it once.
double firstPaint(QWidget& widget, deruzev::GroupItemsList* (*list)(QWidget&)) {
    const auto start = bench::Clock::now();
    widget.show();
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        auto* shown = list(widget);
        if (shown && shown->view()->visualRect(shown->model()->index(0)).height() > 0) {
            break;
        }
    }
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&frame);
    return std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
}

// One disk group of `count` items (mixed sizes, some warnings and unmet
// preconditions) opened in the side detail and as a card opened in place.
GroupFigures groupFigures(deruzev::CleanerStore& store, int count, const std::string& homePath) {
    using namespace deruzev;
    CleanerStore::Module module;
    module.id = "cache";
    module.title = "Caches";
    module.state = ModuleState::ready();
    std::uint64_t seed = 88172645463325252ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int index = 0; index < count; ++index) {
        duruzivoza::CleanupItem item;
        item.id = "item-" + std::to_string(index);
        item.title = "Cached file " + std::to_string(next() % 100'000) + " of an application with a longer name";
        item.groupID = "cache.group.temporary";
        item.path = homePath + "/cache/" + item.id;
        item.method = duruzivoza::RemovalMethod::byPreference();
        const auto roll = next() % 100;
        item.risk = roll < 5 ? duruzivoza::RiskTier::info
                             : (roll < 15 ? duruzivoza::RiskTier::locked
                                          : (roll < 30 ? duruzivoza::RiskTier::off : duruzivoza::RiskTier::on));
        if (roll % 7 != 0) {
            item.reclaimableBytes = static_cast<std::int64_t>(next() % 5'000'000'000ull);
        }
        if (roll % 4 == 0) {
            item.warning = "Applications that use this cache start more slowly once while it is rebuilt.";
        }
        if (roll % 11 == 0) {
            item.preconditions = {{"Quit the application that uses it first.", false, {}}};
        }
        item.isPartialMeasurement = roll % 13 == 0;
        module.items.push_back(std::move(item));
    }
    store.scan().setModulesForTesting({module});
    // Each view takes its own group as the tab would hand it over.
    auto detailGroup = store.figures().groups(store.scan().modules().front()).front();
    auto cardGroup = store.figures().groups(store.scan().modules().front()).front();

    GroupFigures figures;
    ::malloc_trim(0);
    const long long before = residentBytes();
    GroupDetail detail(store, store.scan().modules().front(), std::move(detailGroup), Timers::live());
    detail.resize(440, 800);
    figures.detailMilliseconds = firstPaint(detail, [](QWidget& w) { return static_cast<GroupDetail&>(w).list(); });

    GroupCard card(store, store.scan().modules().front(), std::move(cardGroup), true, Timers::live());
    card.resize(600, 700);
    figures.cardMilliseconds = firstPaint(card, [](QWidget& w) { return static_cast<GroupCard&>(w).list(); });
    figures.added = residentBytes() - before;

    return figures;
}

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

    // Builds a screen in a sheet, shows it and waits for its list's first
    // paint; answers the milliseconds it took and the bytes it added.
    auto timeFirstPaint = [](auto makeScreen, auto listOf, double& milliseconds, long long& added) {
        ::malloc_trim(0); // what an earlier screen freed goes back first
        const long long before = residentBytes();
        const auto start = bench::Clock::now();
        auto* sheet = new QWidget;
        sheet->setFixedSize(620, 560);
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(20, 20, 20, 20);
        auto* screen = makeScreen();
        column->addWidget(screen);
        bench::FirstPaint firstPaint;
        listOf(screen)->viewport()->installEventFilter(&firstPaint);
        sheet->show();
        QDeadlineTimer deadline(30'000);
        while (!firstPaint.painted && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        milliseconds = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
        added = residentBytes() - before;
        listOf(screen)->viewport()->removeEventFilter(&firstPaint);
        const bool painted = firstPaint.painted;
        delete sheet;
        return painted;
    };

    auto plan = largePlan(count, homePath);
    store.cleanup().setCleanupPhaseForTesting(deruzev::CleanupPhase{deruzev::CleanupPhase::Review{plan}});
    double reviewMilliseconds = 0;
    long long reviewAdded = 0;
    const bool reviewPainted =
        timeFirstPaint([&] { return new deruzev::PlanReviewView(store, std::move(plan)); },
                       [](QWidget* screen) { return static_cast<deruzev::PlanReviewView*>(screen)->list(); },
                       reviewMilliseconds, reviewAdded);
    if (!reviewPainted) {
        std::fprintf(stderr, "CleanupScreensBench: the review list never painted\n");
        return 1;
    }
    std::printf("review of %d entries: first paint after %.1f ms; %.1f MB added by the screen\n", count,
                reviewMilliseconds, reviewAdded / 1e6);

    auto result = largeResult(count, homePath);
    double resultMilliseconds = 0;
    long long resultAdded = 0;
    const bool resultPainted = timeFirstPaint(
        [&] { return new deruzev::RunResultView(store, std::move(result), std::make_shared<NoReveal>()); },
        [](QWidget* screen) { return static_cast<deruzev::RunResultView*>(screen)->list(); }, resultMilliseconds,
        resultAdded);
    if (!resultPainted) {
        std::fprintf(stderr, "CleanupScreensBench: the result list never painted\n");
        return 1;
    }
    std::printf("result of %d items: first paint after %.1f ms; resident %.1f MB, %.1f MB of it added by the screen\n",
                count, resultMilliseconds, residentBytes() / 1e6, resultAdded / 1e6);
    const auto group = groupFigures(store, count, homePath);
    std::printf("disk group of %d items: detail first paint after %.1f ms, card after %.1f ms; %.1f MB added\n", count,
                group.detailMilliseconds, group.cardMilliseconds, group.added / 1e6);
    // The larger of the two lists' memory is the figure that counts.
    std::printf("review_first_paint_ms=%.1f result_first_paint_ms=%.1f list_rss_mb=%.1f detail_first_paint_ms=%.1f "
                "card_first_paint_ms=%.1f group_rss_mb=%.1f\n",
                reviewMilliseconds, resultMilliseconds, std::max(reviewAdded, resultAdded) / 1e6,
                group.detailMilliseconds, group.cardMilliseconds, group.added / 1e6);
    return 0;
}
