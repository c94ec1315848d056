#include "Interface/Frame/TabScaffold.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/FocusOrder.h"
#include "Interface/Design/Symbols.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Text/QtText.h"
#include "Store/Text/RelativeAge.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;

namespace {

// Takes a widget out of the page now and deletes it once control is back in
// the event loop: the widget may be the sender of the signal being handled
// (a pressed button whose action rebuilds the page).
void scaffoldDiscard(QWidget* widget) {
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

std::vector<std::string> idsOf(const std::vector<CleanerStore::Module>& modules) {
    std::vector<std::string> ids;
    ids.reserve(modules.size());
    for (const auto& module : modules) {
        ids.push_back(module.id);
    }
    return ids;
}

} // namespace

// RescanButton

RescanButton::RescanButton(QWidget* parent) : QAbstractButton(parent) {
    const QString tip = localizedText("ui.rescan");
    setToolTip(tip);
    setAccessibleName(tip);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(24, 24);
}

QSize RescanButton::sizeHint() const { return {24, 24}; }

void RescanButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.4);
    const QColor ink = Brand::label().current();
    Symbols::paint(painter, QRectF(6.5, 6.5, 11, 11), QStringLiteral("arrow.clockwise"), ink);
    painter.setPen(QPen(Brand::cardStroke().current(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(0.5, 0.5, 23, 23));
}

// TabScaffold

TabScaffold::TabScaffold(CleanerStore& store, AppTab tab, Modules modules, std::function<void()> onRescan,
                         QWidget* picker, QWidget* content, QWidget* footer, ActivityClock clock, QWidget* parent)
    : QWidget(parent), store_(store), tab_(tab), modules_(std::move(modules)), onRescan_(std::move(onRescan)),
      storeRescan_([&store](const std::vector<CleanerStore::Module>& rows) { store.scan().rescan(rows); }),
      clock_(std::move(clock)), picker_(picker), content_(content), footer_(footer) {
    TabTint::set(this, tint(tab_));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    if (picker_) {
        column_->addWidget(picker_);
    }
    if (content_) {
        content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column_->addWidget(content_, 1);
    }
    if (footer_) {
        column_->addWidget(footer_);
    }
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &TabScaffold::refresh);
    connect(&store_.scan(), &ScanSession::remeasuringModuleIDsChanged, this, &TabScaffold::refresh);
    connect(&store_.scan(), &ScanSession::measuringModuleIDsChanged, this, &TabScaffold::refresh);
    connect(&store_.scan(), &ScanSession::queuedModuleIDsChanged, this, &TabScaffold::refresh);
    connect(&store_.scan(), &ScanSession::isScanningChanged, this, &TabScaffold::refresh);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &TabScaffold::refresh);
    refresh();
}

TabScaffold::~TabScaffold() { clock_.timers->cancel(activityTimer_); }

void TabScaffold::setContent(QWidget* content) {
    const int index = content_ ? column_->indexOf(content_) : (picker_ ? 2 : 1);
    if (content_) {
        column_->removeWidget(content_);
        scaffoldDiscard(content_);
    }
    content_ = content;
    if (content_) {
        content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column_->insertWidget(index, content_, 1);
    }
    followDrawnOrder();
}

void TabScaffold::setFooter(QWidget* footer) {
    if (footer_) {
        column_->removeWidget(footer_);
        scaffoldDiscard(footer_);
    }
    footer_ = footer;
    if (footer_) {
        column_->addWidget(footer_);
    }
    followDrawnOrder();
}

QString TabScaffold::activityText(const TabActivity& activity, std::chrono::system_clock::time_point now) {
    if (const auto* scanning = std::get_if<TabActivity::Scanning>(&activity.value)) {
        return qtText(L("tab.activity.scanning", scanning->moduleTitle));
    }
    if (const auto* measured = std::get_if<TabActivity::Measured>(&activity.value)) {
        return qtText(L("tab.activity.measured", RelativeAge::text(measured->at, now)));
    }
    if (std::holds_alternative<TabActivity::NotScannedYet>(activity.value)) {
        return localizedText("tab.activity.never");
    }
    return localizedText("tab.activity.queued");
}

const AppearanceColor& TabScaffold::activityTint(const TabActivity& activity) {
    if (std::holds_alternative<TabActivity::Scanning>(activity.value) ||
        std::holds_alternative<TabActivity::Queued>(activity.value)) {
        return Brand::accent();
    }
    return Brand::ready();
}

void TabScaffold::refresh() {
    listed_ = modules_ ? modules_() : std::vector<CleanerStore::Module>{};
    const TabActivity activity = store_.figures().activity(listed_);
    const bool hasModules = !listed_.empty();
    const bool activityChanged = !(activity == activity_);
    activity_ = activity;
    if (!headerBuilt_ || activityChanged || hasModules != hasModules_) {
        hasModules_ = hasModules;
        rebuildHeader();
        if (hasModules_) {
            armActivityTimer();
        } else {
            clock_.timers->cancel(activityTimer_);
            activityTimer_ = 0;
        }
    }
    if (rescanButton_) {
        const bool scanning = std::holds_alternative<TabActivity::Scanning>(activity_.value);
        rescanButton_->setEnabled(!store_.scan().isScanning() && !scanning &&
                                  !store_.cleanup().cleanupPhase().isRunning());
    }
    const auto ids = idsOf(listed_);
    if (isVisible() && checkedIDs_ && *checkedIDs_ != ids) {
        scheduleAutomaticRescan();
    }
}

void TabScaffold::rebuildHeader() {
    headerBuilt_ = true;
    QWidget* trailing = nullptr;
    activityChip_ = nullptr;
    rescanButton_ = nullptr;
    activityText_.clear();
    if (hasModules_) {
        trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        activityText_ = activityText(activity_, clock_.now());
        activityChip_ = new StatusChip(activityText_, activityTint(activity_));
        row->addWidget(activityChip_, 0, Qt::AlignVCenter);
        rescanButton_ = new RescanButton;
        connect(rescanButton_, &QAbstractButton::clicked, this, &TabScaffold::rescan);
        row->addWidget(rescanButton_, 0, Qt::AlignVCenter);
        trailing->setFixedSize(trailing->sizeHint());
        const bool scanning = std::holds_alternative<TabActivity::Scanning>(activity_.value);
        rescanButton_->setEnabled(!store_.scan().isScanning() && !scanning &&
                                  !store_.cleanup().cleanupPhase().isRunning());
    }
    auto* header = new PageHeader(qtText(AppTabs::title(tab_)), qtText(AppTabs::purpose(tab_)), trailing);
    if (header_) {
        delete column_->replaceWidget(header_, header); // the old header's layout item
        scaffoldDiscard(header_);
    } else {
        column_->insertWidget(0, header);
    }
    header_ = header;
    followDrawnOrder();
}

void TabScaffold::followDrawnOrder() {
    // A header made again (its activity moved on) would otherwise come after
    // the page it heads.
    FocusOrder::follow(this, {header_, picker_, content_, footer_});
}

void TabScaffold::armActivityTimer() {
    clock_.timers->cancel(activityTimer_);
    activityTimer_ = clock_.timers->after(activityInterval, [this] {
        activityTimer_ = 0;
        // Only the age moves on; the activity itself is unchanged.
        rebuildHeader();
        armActivityTimer();
    });
}

void TabScaffold::rescan() {
    if (onRescan_) {
        onRescan_();
        return;
    }
    storeRescan_(listed_);
}

void TabScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    window()->setWindowTitle(QStringLiteral("Deruzev"));
    scheduleAutomaticRescan();
}

void TabScaffold::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The page went away: a pending check is dropped, and the next
    // appearance checks again.
    ++checkGeneration_;
    checkedIDs_.reset();
}

void TabScaffold::scheduleAutomaticRescan() {
    checkedIDs_ = idsOf(listed_);
    const auto generation = ++checkGeneration_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == checkGeneration_) {
            automaticRescan();
        }
    });
}

void TabScaffold::automaticRescan() {
    if (onRescan_) {
        return;
    }
    const auto listed = modules_ ? modules_() : std::vector<CleanerStore::Module>{};
    if (!std::holds_alternative<TabActivity::Queued>(store_.figures().activity(listed).value)) {
        return;
    }
    std::vector<CleanerStore::Module> waiting;
    for (const auto& module : listed) {
        if (module.state.kind() == ModuleState::Kind::scanning) {
            waiting.push_back(module);
        }
    }
    storeRescan_(waiting);
}

void TabScaffold::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(*this));
}

} // namespace deruzev

#include "moc_TabScaffold.cpp"
