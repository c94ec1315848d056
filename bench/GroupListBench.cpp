// Opens one disk group of 50,000 items (mixed sizes, some warnings and unmet
// preconditions) in the side detail and as a card opened in place, and
// prints how long each took to its first painted frame and how much memory
// the two lists hold beyond the store's items.
//
// usage: GroupListBench [items]
#include "CleanerStore.h"
#include "Cleanup/GroupCard.h"
#include "Cleanup/GroupDetail.h"
#include "Cleanup/GroupItemsList.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace deruzev;
using Clock = std::chrono::steady_clock;

namespace {

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Shows the widget and waits until its list has laid out a first row, then
// paints it once.
double firstPaint(QWidget& widget, GroupItemsList* (*list)(QWidget&)) {
    const auto start = Clock::now();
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
    return millisecondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 50'000;
    QTemporaryDir home;

    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = home.path().toStdString();
    CleanerStore store(parts);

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
        item.path = home.path().toStdString() + "/cache/" + item.id;
        item.method = duruzivoza::RemovalMethod::trash();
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
    store.setModulesForTesting({module});
    // Each view takes its own group as the tab would hand it over.
    auto detailGroup = store.groups(store.modules().front()).front();
    auto cardGroup = store.groups(store.modules().front()).front();

    const long long before = residentBytes();
    GroupDetail detail(store, store.modules().front(), std::move(detailGroup));
    detail.resize(440, 800);
    const double detailMs = firstPaint(detail, [](QWidget& w) { return static_cast<GroupDetail&>(w).list(); });

    GroupCard card(store, store.modules().front(), std::move(cardGroup), true);
    card.resize(600, 700);
    const double cardMs = firstPaint(card, [](QWidget& w) { return static_cast<GroupCard&>(w).list(); });
    const long long after = residentBytes();

    std::printf("items=%d rows_measured_detail=%lld rows_measured_card=%lld\n", count,
                static_cast<long long>(detail.list()->view()->delegate().heightsComputed()),
                static_cast<long long>(card.list()->view()->delegate().heightsComputed()));
    std::printf("detail_first_paint_ms=%.1f card_first_paint_ms=%.1f group_rss_mb=%.1f\n", detailMs, cardMs,
                static_cast<double>(after - before) / (1024.0 * 1024.0));
    return 0;
}
