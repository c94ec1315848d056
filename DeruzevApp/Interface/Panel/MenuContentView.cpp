#include "Interface/Panel/MenuContentView.h"

#include "Interface/Cleanup/RunProgressView.h"
#include "Interface/Design/BrandMark.h"
#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Panel/PanelCleanupFlow.h"
#include "Interface/Readings/DiskRing.h"
#include "Interface/Shell/AppResources.h"
#include "Interface/Shell/CheckForUpdatesButton.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Text/QtText.h"
#include "Store/Text/RelativeAge.h"
#include "Store/Text/StoreTexts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::ResourceDimension;

namespace {

QString menuFileBytes(std::int64_t bytes) {
    return qtText(duruzivoza::ByteCountText::file(bytes, duruzivoza::ByteCountText::Zero::digits));
}

std::optional<std::filesystem::path> menuBundleFolder() {
    if (const auto& bundle = AppResources::bundle()) {
        return bundle->resourceFolder ? *bundle->resourceFolder : bundle->folder;
    }
    return std::nullopt;
}

QLabel* menuLine(const QFont& font, const AppearanceColor& colour, const char* name, QWidget* parent) {
    auto* label = CleanupText::label({}, font, colour, true, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The clean action: a primary capsule with a symbol before its label,
// stretched to the full width.
class SymbolCapsule : public CapsuleButton {
public:
    explicit SymbolCapsule(QWidget* parent) : CapsuleButton({}, CapsuleStyle::primary, parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
    }
    void setSymbol(const QString& symbol) {
        symbol_ = symbol;
        update();
    }
    QSize sizeHint() const override {
        QSize size = CapsuleButton::sizeHint();
        return {size.width() + static_cast<int>(symbolSize + Spacing::extraSmall), size.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(bodyOpacity(isEnabled(), isDown()));
        const QRectF body(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent().current());
        painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
        const QFont font = Typography::system(13, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const double available = std::max(0.0, body.width() - 40 - symbolSize - Spacing::extraSmall);
        const QString label = metrics.elidedText(text(), Qt::ElideRight, available);
        const double total = symbolSize + Spacing::extraSmall + metrics.horizontalAdvance(label);
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        double x = body.center().x() - total / 2;
        QRectF symbolBox(rightToLeft ? x + total - symbolSize : x, body.center().y() - symbolSize / 2, symbolSize,
                         symbolSize);
        Symbols::paint(painter, symbolBox, symbol_, Brand::onTint().current());
        painter.setFont(font);
        painter.setPen(Brand::onTint().current());
        const QRectF textBox(rightToLeft ? x : x + symbolSize + Spacing::extraSmall, body.top(),
                             total - symbolSize - Spacing::extraSmall + 1, body.height());
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, label);
    }

private:
    static constexpr double symbolSize = 14;
    QString symbol_;
};

} // namespace

MenuContentView::MenuContentView(Parts parts, Timers& timers, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), holders_(new PanelHolders(this)) {
    setObjectName("panel.content");
    setAccessibleName(localizedText("panel.title"));
    setFixedWidth(panelWidth);
    if (!parts_.now) {
        parts_.now = [] { return std::chrono::system_clock::now(); };
    }
    if (!parts_.openMainWindow) {
        parts_.openMainWindow = [] { MainWindowPresenter::shared().show(); };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);

    // Header: the ring, then the lockup and the figures.
    auto* header = new QHBoxLayout;
    header->setSpacing(13);
    ring_ = new DiskRing({}, ringDiameter, std::nullopt, true, timers, this);
    ring_->setObjectName("panel.ring");
    header->addWidget(ring_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    const BrandImages images(menuBundleFolder());
    auto* lockup = new BrandLockup(44, 22, images, this);
    lockup->setObjectName("panel.lockup");
    column->addWidget(lockup, 0, Qt::AlignLeading);
    free_ = menuLine(Typography::monospaced(12), Brand::secondaryLabel(), "panel.free", this);
    reclaimable_ = menuLine(Typography::monospaced(12, QFont::DemiBold), Brand::accent(), "panel.reclaimable", this);
    lifetime_ = menuLine(Typography::monospaced(11), Brand::tertiaryLabel(), "panel.lifetime", this);
    column->addWidget(free_);
    column->addWidget(reclaimable_);
    column->addWidget(lifetime_);
    header->addLayout(column, 1);
    layout->addLayout(header);

    // Idle: alerts, gauges, the clean action, memory.
    idle_ = new QWidget(this);
    idle_->setObjectName("panel.idle");
    auto* idle = new QVBoxLayout(idle_);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(12);
    alerts_ = makeSlot(parts_.sections.alerts, "panel.alerts");
    strip_ = makeSlot(parts_.sections.strip, "panel.gauges");
    idle->addWidget(alerts_);
    idle->addWidget(strip_);
    auto* cleanup = new QVBoxLayout;
    cleanup->setSpacing(6);
    auto* clean = new SymbolCapsule(idle_);
    clean->setObjectName("panel.clean");
    clean_ = clean;
    cleanup->addWidget(clean_);
    status_ = menuLine(Typography::monospaced(11), Brand::secondaryLabel(), "panel.status", idle_);
    cleanup->addWidget(status_);
    idle->addLayout(cleanup);
    memory_ = makeSlot(parts_.sections.memory, "panel.memory");
    idle->addWidget(memory_);
    layout->addWidget(idle_);

    flow_ = new PanelCleanupFlow(*parts_.store, parts_.reveal, this);
    layout->addWidget(flow_);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(14);
    footer->setContentsMargins(0, 2, 0, 0);
    auto* open = new CapsuleButton(localizedText("ui.open_app"), CapsuleStyle::secondary, this);
    open->setObjectName("panel.open");
    open->setAccessibleName(open->text());
    open->setFocusPolicy(Qt::StrongFocus);
    open_ = open;
    footer->addWidget(open_);
    footer->addStretch(1);
    rescan_ = footerButton("arrow.clockwise", localizedText("ui.rescan"), "panel.rescan");
    footer->addWidget(rescan_);
    if (parts_.updater) {
        auto* updates = new CheckForUpdatesButton(*parts_.updater, QString(), this);
        updates_ = updates;
    } else {
        updates_ = new QToolButton(this);
        updates_->setEnabled(false);
    }
    {
        const QString help = localizedText("menu.check_for_updates");
        updates_->setObjectName("panel.updates");
        updates_->setIcon(QIcon(QPixmap::fromImage(
            Symbols::image("arrow.down.circle", 16, Brand::secondaryLabel().current(), devicePixelRatioF()))));
        updates_->setAccessibleName(help);
        updates_->setFocusPolicy(Qt::StrongFocus);
        updates_->setCursor(Qt::PointingHandCursor);
        updates_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
        if (updates_->toolTip().isEmpty()) {
            updates_->setToolTip(help.toHtmlEscaped());
        }
        if (parts_.updater) {
            connect(parts_.updater, &AppUpdater::flagsChanged, updates_, [button = updates_, help] {
                if (button->toolTip().isEmpty()) {
                    button->setToolTip(help.toHtmlEscaped());
                }
            });
        }
    }
    footer->addWidget(updates_);
    settings_ = footerButton("gearshape", localizedText("settings.title"), "panel.settings");
    footer->addWidget(settings_);
    quit_ = footerButton("power", localizedText("ui.quit"), "panel.quit");
    footer->addWidget(quit_);
    layout->addLayout(footer);

    connect(clean_, &QAbstractButton::clicked, this, &MenuContentView::clean);
    connect(open_, &QAbstractButton::clicked, this, [this] { parts_.openMainWindow(); });
    connect(rescan_, &QAbstractButton::clicked, this, [this] {
        if (parts_.store->scan().canStartScan()) {
            parts_.store->scan().startRefresh();
        }
    });
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (parts_.openSettings) {
            parts_.openSettings();
        }
    });
    connect(quit_, &QAbstractButton::clicked, this, [this] {
        if (parts_.quit) {
            parts_.quit();
        }
    });

    CleanerStore* store = parts_.store;
    connect(&store->volume(), &VolumeSession::availableBytesChanged, this, &MenuContentView::refresh);
    connect(&store->volume(), &VolumeSession::totalBytesChanged, this, &MenuContentView::refresh);
    connect(&store->selection(), &SelectionSession::selectedItemIDsChanged, this, &MenuContentView::refresh);
    connect(&store->scan(), &ScanSession::modulesChanged, this, &MenuContentView::refresh);
    connect(&store->scan(), &ScanSession::isScanningChanged, this, &MenuContentView::refresh);
    connect(&store->scan(), &ScanSession::wasStoppedChanged, this, &MenuContentView::refresh);
    connect(&store->scan(), &ScanSession::hasScannedChanged, this, &MenuContentView::refresh);
    connect(&store->scan(), &ScanSession::lastScanChanged, this, &MenuContentView::refresh);
    connect(&store->cleanup(), &CleanupSession::removalTotalsChanged, this, &MenuContentView::refresh);
    connect(&store->cleanup(), &CleanupSession::cleanupPhaseChanged, this, &MenuContentView::refresh);
    connect(&store->selection(), &SelectionSession::unlockedItemIDsChanged, this, &MenuContentView::refresh);
    if (parts_.preferences) {
        connect(parts_.preferences, &Preferences::routineGroupIDsChanged, this, &MenuContentView::refresh);
    }
    connect(flow_, &PanelCleanupFlow::screenChanged, this, [this] {
        keepFooterLast();
        emit contentChanged();
    });
    // Made in reading order, the controls are in it already.
    refresh();
}

QWidget* MenuContentView::makeSlot(const PanelSections::Maker& maker, const char* name) {
    QWidget* made = maker ? maker(idle_, *holders_) : nullptr;
    if (made == nullptr) {
        made = new QWidget(idle_);
        made->setFixedHeight(0);
        made->hide();
    }
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

QAbstractButton* MenuContentView::footerButton(const char* symbol, const QString& help, const char* name) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIcon(QIcon(QPixmap::fromImage(
        Symbols::image(QString::fromLatin1(symbol), 16, Brand::secondaryLabel().current(), devicePixelRatioF()))));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(help.toHtmlEscaped());
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

std::optional<QString> MenuContentView::statusText(const CleanerStore& store,
                                                   std::chrono::system_clock::time_point now) {
    switch (store.scan().scanStatus()) {
    case ScanStatus::neverScanned:
        return localizedText("ui.no_scan_yet");
    case ScanStatus::scanning:
        if (const auto& last = store.scan().lastScan()) {
            const auto finished = std::chrono::time_point_cast<std::chrono::system_clock::duration>(last->finishedAt);
            return qtText(L("menu.last_scan", RelativeAge::text(finished, now), formatted(last->safe)));
        }
        return localizedText("ui.first_scan");
    case ScanStatus::done:
        if (store.figures().selectedBytes(ResourceDimension::disk).bytes > 0) {
            return std::nullopt;
        }
        // A selection of unmeasured items is still a selection.
        if (store.figures().selectedCount(ResourceDimension::disk) > 0) {
            return std::nullopt;
        }
        return localizedText("ui.no_selection");
    case ScanStatus::stopped:
        return localizedText("ui.scan_stopped");
    }
    return std::nullopt;
}

MenuContentView::CleanLabel MenuContentView::cleanLabel(const CleanerStore& store, const Preferences& preferences) {
    if (!preferences.routineGroupIDs().empty()) {
        return {localizedText("routine.run"), QStringLiteral("bookmark.fill")};
    }
    const auto selected = store.figures().selectedBytes(ResourceDimension::disk);
    if (selected.bytes < 1) {
        return {localizedText("ui.clean"), QStringLiteral("sparkles")};
    }
    return {qtText(L("ui.clean_bytes", formatted(selected))), QStringLiteral("sparkles")};
}

bool MenuContentView::cleanEnabled(const CleanerStore& store, const Preferences& preferences) {
    if (store.scan().isScanning() || store.cleanup().cleanupPhase().isRunning()) {
        return false;
    }
    if (!preferences.routineGroupIDs().empty()) {
        return true;
    }
    // Judged by the count, like the reclaim card: unmeasured items can be cleaned.
    return store.figures().selectedCount(ResourceDimension::disk) > 0;
}

void MenuContentView::clean() {
    auto& store = *parts_.store;
    if (!cleanEnabled(store, *parts_.preferences)) {
        return;
    }
    const auto routine = parts_.preferences->routineGroupIDs();
    if (!routine.empty()) {
        store.selection().applyRoutine(routine, ResourceDimension::disk);
    }
    store.cleanup().planCleanup(ResourceDimension::disk);
}

void MenuContentView::refresh() {
    const auto& store = *parts_.store;
    const auto available = store.volume().availableBytes();
    const auto total = store.volume().totalBytes();
    const auto selected = store.figures().selectedBytes(ResourceDimension::disk);
    std::optional<std::int64_t> used;
    if (available && total) {
        used = *total - *available;
    }
    ring_->setFigures({used, total, selected, store.scan().isScanning()});

    free_->setVisible(available.has_value());
    if (available) {
        free_->setText(qtText(L("ui.free_bytes", menuFileBytes(*available).toStdString())));
    }
    reclaimable_->setVisible(selected.bytes >= 1);
    if (selected.bytes >= 1) {
        reclaimable_->setText(qtText(L("ui.reclaimable_bytes", formatted(selected))));
    }
    const auto& totals = store.cleanup().removalTotals();
    lifetime_->setVisible(totals.itemCount != 0);
    if (totals.itemCount != 0) {
        lifetime_->setText(qtText(L("menu.lifetime", menuFileBytes(totals.bytes).toStdString())));
    }

    const bool idle = store.cleanup().cleanupPhase().isIdle();
    idle_->setVisible(idle);
    flow_->setVisible(!idle);
    const bool switched = showsFlow_ != !idle;
    showsFlow_ = !idle;
    if (idle) {
        const auto label = cleanLabel(store, *parts_.preferences);
        clean_->setText(label.text);
        clean_->setAccessibleName(label.text);
        static_cast<SymbolCapsule*>(clean_)->setSymbol(label.symbol);
        clean_->setEnabled(cleanEnabled(store, *parts_.preferences));
        const auto status = statusText(store, parts_.now());
        status_->setVisible(status.has_value());
        if (status) {
            status_->setText(*status);
        }
    }
    // The keyboard follows the middle of the panel into and out of the flow.
    if (switched && isVisible()) {
        if (auto* focus = firstFocus()) {
            focus->setFocus(Qt::OtherFocusReason);
        }
    }
    emit contentChanged();
}

void MenuContentView::keepFooterLast() {
    // A new screen of the flow joins the end of the focus chain, after the
    // footer: the footer moves behind it again, so Tab keeps reading order.
    QWidget* last = nullptr;
    for (QWidget* next = quit_->nextInFocusChain(); next != quit_ && flow_->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        last = next;
    }
    if (last == nullptr) {
        return;
    }
    QWidget* previous = last;
    for (QWidget* control : std::initializer_list<QWidget*>{open_, rescan_, updates_, settings_, quit_}) {
        setTabOrder(previous, control);
        previous = control;
    }
}

int MenuContentView::contentHeight() const {
    auto* column = layout();
    column->activate();
    const int height = column->hasHeightForWidth() ? column->heightForWidth(panelWidth) : column->sizeHint().height();
    return std::max(height, column->minimumSize().height());
}

QWidget* MenuContentView::firstFocus() const {
    if (!parts_.store->cleanup().cleanupPhase().isIdle()) {
        if (auto* focus = flow_->firstFocus()) {
            return focus;
        }
    }
    return clean_->isEnabled() && clean_->isVisibleTo(this) ? static_cast<QWidget*>(clean_)
                                                            : static_cast<QWidget*>(open_);
}

bool MenuContentView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && contentHeight() != height()) {
        emit contentChanged();
    }
    return handled;
}

void MenuContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void MenuContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(*this));
}

} // namespace deruzev

#include "moc_MenuContentView.cpp"
