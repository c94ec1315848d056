// The removal history.
#include "Interface/History/HistoryView.h"
#include "Removal/RemovalLog.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "Store/CleanerStore.h"
#include "Support/Localization.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <fstream>

using namespace deruzev;
using namespace deruzev::screens;

namespace {

// The removal history: empty, then full (today open with a row whose copy
// is still in the Trash, a long path, a permanent deletion, older days
// closed), over a log in a temporary folder.
namespace historyScreens {

bool writeHistoryScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    auto log = std::make_shared<duruzivoza::RemovalLog>(root / "removals");
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.removalLog = log;
    CleanerStore store(std::move(parts));
    const auto now = std::chrono::system_clock::now();
    const HistoryView::Parts viewParts{log, [now] { return now; }, "/home/user", nullptr};

    bool ok = true;
    {
        auto* empty = new HistoryView(store, viewParts);
        empty->setMinimumSize(760, 560);
        ok = write(empty, output.filePath(QStringLiteral("history-empty-%1-%2.png").arg(look, language))) && ok;
    }
    std::filesystem::create_directories(root / "Trash/files");
    std::ofstream(root / "Trash/files/Design Studio.AppImage").put('x');
    const auto entry = [](std::string path, std::int64_t bytes, std::optional<std::filesystem::path> trashed,
                          std::chrono::system_clock::time_point when) {
        return duruzivoza::RemovalRecord(std::move(path), bytes, bytes, 0, 0, duruzivoza::EvidenceLevel::strong,
                                         trashed ? "trash" : "delete", std::move(trashed), when);
    };
    const auto day = std::chrono::hours(24);
    log->append(entry("/home/user/Applications/Design Studio.AppImage", 1'480'000'000,
                      root / "Trash/files/Design Studio.AppImage", now - std::chrono::minutes(20)));
    log->append(entry("/home/user/.cache/some-build-tool/with/a/rather/deep/folder/that/goes/on/and/on", 312'000'000,
                      std::nullopt, now - std::chrono::minutes(10)));
    log->append(entry("/var/tmp/old-installer.deb", 0, std::nullopt, now - std::chrono::minutes(5)));
    log->append(entry("/home/user/Downloads/archive.zip", 84'000'000, std::nullopt, now - day));
    log->append(entry("Docker image prune", 2'100'000'000, std::nullopt, now - 3 * day));
    store.reloadRemovalTotals();
    {
        auto* full = new HistoryView(store, viewParts);
        full->setMinimumSize(760, 720);
        full->show();
        QDeadlineTimer deadline(5000);
        while ((full->lifetimeCard()->totals().itemCount != 5 || full->isReading()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ok = write(full, output.filePath(QStringLiteral("history-full-%1-%2.png").arg(look, language))) && ok;
    }
    return ok;
}

} // namespace historyScreens

} // namespace

void deruzev::screens::addHistoryScreens(ScreenRegistry& registry) {
    registry.addScreens([](const ScreenPass& pass) {
        return historyScreens::writeHistoryScreens(pass.output, pass.look, pass.language);
    });
}
