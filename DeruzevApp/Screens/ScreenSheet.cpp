#include "Screens/ScreenSheet.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Model/ScanIdentity.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Shell/AppTab.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>

namespace deruzev::screens {

QString text(const std::string& value) { return QString::fromStdString(value); }

void Sheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(rect()));
}

QWidget* row(const std::vector<QWidget*>& widgets, int spacing) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return holder;
}

QWidget* grid(const std::vector<QWidget*>& widgets, int columns) {
    auto* holder = new QWidget;
    auto* layout = new QGridLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        layout->addWidget(widgets[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    return holder;
}

Sheet* sheet(int width, const std::vector<QWidget*>& parts) {
    auto* page = new Sheet(width);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    for (auto* part : parts) {
        layout->addWidget(part);
    }
    layout->addStretch(1);
    return page;
}

QWidget* caption(const QString& words) { return new MonoLabel(words, std::nullopt, Brand::secondaryLabel(), 1.4); }

bool write(QWidget* page, const QString& path) {
    page->adjustSize();
    page->show();
    QCoreApplication::processEvents();
    const bool written = page->grab().save(path, "PNG");
    if (!written) {
        std::fprintf(stderr, "DeruzevScreens: could not write %s\n", qPrintable(path));
    }
    delete page;
    return written;
}

void turnEventLoop(int most) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(most);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // What the event handled set going (a layout passed up from parent to
    // parent, a result shown) runs on at once, as far as it goes in that time.
    QCoreApplication::processEvents(QEventLoop::AllEvents, most);
}

bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        turnEventLoop();
    }
    return condition();
}

void waitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired()) {
        turnEventLoop();
    }
}

duruzivoza::CleanupItem scanned(duruzivoza::CleanupItem item) {
    for (const auto& path : item.effectiveRemovalPaths()) {
        if (duruzivoza::ScanIdentity::find(item.scanIdentities, path)) {
            continue;
        }
        duruzivoza::ScanIdentity identity;
        identity.path = path;
        identity.kind = duruzivoza::ScanIdentity::Kind::file;
        identity.canonicalParent = path.parent_path();
        item.scanIdentities.push_back(std::move(identity));
    }
    return item;
}

FrameModel::FrameModel() {
    std::vector<CleanerStore::Module> rows;
    for (const auto module : {ScanModule::cache, ScanModule::largeAndDuplicate, ScanModule::diskMap}) {
        CleanerStore::Module row;
        row.id = ScanModules::id(module);
        row.title = ScanModules::title(module);
        row.symbolName = std::string(ScanModules::symbolName(module));
        row.state = ModuleState::ready();
        row.measuredAt = std::chrono::system_clock::now() - std::chrono::minutes(3);
        duruzivoza::CleanupItem item;
        item.id = row.id + ".sample";
        item.title = row.title;
        row.items.push_back(item);
        rows.push_back(row);
    }
    store.scan().setModulesForTesting(rows);
    store.selection().setSelectedItemIDsForTesting({"cache.sample", "large-and-duplicate.sample"});
    windowState.setPaneModuleIDs({{AppTab::space, ScanModules::id(ScanModule::largeAndDuplicate)}});
}

} // namespace deruzev::screens
