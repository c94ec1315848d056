#include "Interface/Overview/ReclaimCard.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/ScanFeed.h"
#include "Interface/Overview/StatLine.h"
#include "Interface/Readings/DiskRing.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"
#include "Store/Text/RelativeAge.h"
#include "Store/Text/StoreTexts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace deruzev {
namespace {

using duruzivoza::L;
using duruzivoza::ResourceDimension;

std::string reclaimByteText(std::int64_t bytes) {
    return duruzivoza::ByteCountText::file(bytes, duruzivoza::ByteCountText::Zero::digits);
}

TokenLabel* reclaimTextLabel(const QFont& font, const AppearanceColor& colour, bool wraps) {
    auto* label = new TokenLabel(QString(), colour);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    return label;
}

QPushButton* reclaimLinkButton(const QFont& font) {
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Button texts are not markup, but "&" marks a shortcut: keep it a letter.
QString reclaimButtonText(const std::string& text) {
    return qtText(text).replace(QStringLiteral("&"), QStringLiteral("&&"));
}

} // namespace

// Its parts side by side when they fit the width, else one under another
// (leading aligned); it asks no more width than its widest part, so a narrow
// column stacks the parts instead of cutting them.
class ReclaimCard::FlowRow : public QWidget {
public:
    FlowRow(std::vector<QWidget*> parts, int spacing) : parts_(std::move(parts)), spacing_(spacing) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        for (auto* part : parts_) {
            part->setParent(this);
        }
    }

    bool isStacked() const { return oneLineWidth() > width(); }

    QSize sizeHint() const override { return {oneLineWidth(), heightForWidth(oneLineWidth())}; }
    QSize minimumSizeHint() const override {
        int widest = 0;
        for (auto* part : shown()) {
            widest = std::max(widest, part->sizeHint().width());
        }
        return {widest, heightForWidth(widest)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const auto parts = shown();
        int high = 0;
        int sum = 0;
        for (auto* part : parts) {
            high = std::max(high, partHeight(part, width));
            sum += partHeight(part, width) + spacing_;
        }
        return oneLineWidth() <= width ? high : std::max(0, sum - spacing_);
    }
    void place() {
        const auto parts = shown();
        const bool stacked = isStacked();
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        int x = 0;
        int y = 0;
        const int high = height();
        for (auto* part : parts) {
            const int w = std::min(width(), part->sizeHint().width());
            const int h = partHeight(part, w);
            const int left = rightToLeft ? width() - x - w : x;
            part->setGeometry(left, stacked ? y : (high - h) / 2, w, h);
            if (stacked) {
                y += h + spacing_;
            } else {
                x += w + spacing_;
            }
        }
    }
    void changed() {
        updateGeometry();
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    std::vector<QWidget*> shown() const {
        std::vector<QWidget*> list;
        for (auto* part : parts_) {
            if (!part->isHidden()) {
                list.push_back(part);
            }
        }
        return list;
    }
    int oneLineWidth() const {
        int sum = 0;
        int count = 0;
        for (auto* part : shown()) {
            sum += part->sizeHint().width();
            ++count;
        }
        return sum + std::max(0, count - 1) * spacing_;
    }
    static int partHeight(QWidget* part, int width) {
        return part->hasHeightForWidth() ? part->heightForWidth(std::min(width, part->sizeHint().width()))
                                         : part->sizeHint().height();
    }

    std::vector<QWidget*> parts_;
    int spacing_;
};

ReclaimCard::ReclaimCard(CleanerStore& store, Preferences* preferences, WindowState& windowState, Timers& timers,
                         Now now, QWidget* parent)
    : QWidget(parent), store_(store), preferences_(preferences), windowState_(windowState),
      now_(now ? std::move(now) : Now([] { return std::chrono::system_clock::now(); })) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(ringSpacing));
    ring_ = new DiskRing(DiskRing::Figures{}, ringDiameter, std::nullopt, false, timers);
    row->addWidget(ring_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    headline_ = reclaimTextLabel(Typography::system(26, QFont::DemiBold), Brand::label(), true);
    column->addWidget(headline_);
    lastScan_ = reclaimTextLabel(Typography::monospaced(12), Brand::secondaryLabel(), true);
    column->addWidget(lastScan_);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(5);
    for (const auto kind : HeroStat::allKinds()) {
        auto* line = new StatLine(HeroStat{kind, {}, {}, {}, false}, {});
        statLines_.push_back(line);
        figures->addWidget(line, 0, Qt::AlignLeading);
    }
    column->addLayout(figures);

    disk_ = reclaimTextLabel(Typography::monospaced(12), Brand::secondaryLabel(), false);
    dot_ = reclaimTextLabel(Typography::monospaced(12), Brand::secondaryLabel(), false);
    dot_->setText(QStringLiteral("·"));
    lifetime_ = reclaimLinkButton(Typography::monospaced(12));
    connect(lifetime_, &QPushButton::clicked, this,
            [this] { windowState_.setSidebarSelection(SidebarSelection::history()); });
    diskRow_ = new FlowRow({disk_, dot_, lifetime_}, 6);
    column->addWidget(diskRow_);

    clean_ = new CapsuleButton(QString(), CapsuleStyle::primary);
    scan_ = new CapsuleButton(QString(), CapsuleStyle::secondary);
    connect(clean_, &QAbstractButton::clicked, this, [this] { store_.cleanup().planCleanup(ResourceDimension::disk); });
    connect(scan_, &QAbstractButton::clicked, this, [this] {
        if (store_.scan().isScanning()) {
            store_.scan().stopScan();
        } else {
            store_.scan().startRefresh();
        }
    });
    buttons_ = new FlowRow({clean_, scan_}, 10);
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addWidget(buttons_);
    column->addLayout(buttons);

    routineRow_ = new QWidget;
    auto* routine = new QHBoxLayout(routineRow_);
    routine->setContentsMargins(0, 0, 0, 0);
    routine->setSpacing(8);
    // The saved routine reads as a bookmark: its symbol before its text.
    routineSymbol_ = new SymbolGlyph(QStringLiteral("bookmark.fill"), 11, Brand::secondaryLabel());
    routine_ = reclaimTextLabel(Typography::system(11), Brand::secondaryLabel(), true);
    forget_ = reclaimLinkButton(Typography::system(11));
    forget_->setText(reclaimButtonText(L("routine.forget")));
    save_ = reclaimLinkButton(Typography::system(11));
    save_->setText(reclaimButtonText(L("routine.save")));
    connect(forget_, &QPushButton::clicked, this, [this] {
        if (preferences_) {
            preferences_->setRoutineGroupIDs({});
        }
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (preferences_) {
            preferences_->setRoutineGroupIDs(store_.selection().selectedGroupIDs(ResourceDimension::disk));
        }
    });
    routine->addWidget(routineSymbol_, 0, Qt::AlignTop);
    routine->addWidget(routine_, 1);
    routine->addWidget(forget_);
    routine->addWidget(save_);
    column->addWidget(routineRow_);

    feed_ = new ScanFeed({}, false, store.homeDirectory(), timers);
    column->addWidget(feed_);
    row->addLayout(column, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Card(padding, content));

    const auto follow = [this](auto* sender, auto signal) { connect(sender, signal, this, &ReclaimCard::refresh); };
    follow(&store_.scan(), &ScanSession::modulesChanged);
    follow(&store_.scan(), &ScanSession::isScanningChanged);
    follow(&store_.scan(), &ScanSession::wasStoppedChanged);
    follow(&store_.scan(), &ScanSession::hasScannedChanged);
    follow(&store_.scan(), &ScanSession::measuringModuleIDsChanged);
    follow(&store_.scan(), &ScanSession::lastScanDurationChanged);
    follow(&store_.scan(), &ScanSession::scanFeedChanged);
    follow(&store_.volume(), &VolumeSession::availableBytesChanged);
    follow(&store_.volume(), &VolumeSession::totalBytesChanged);
    follow(&store_.volume(), &VolumeSession::displayedVolumeURLChanged);
    follow(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged);
    follow(&store_.selection(), &SelectionSession::selectedItemIDsChanged);
    follow(&store_.selection(), &SelectionSession::unlockedItemIDsChanged);
    follow(&store_.scan(), &ScanSession::lastScanChanged);
    follow(&store_.cleanup(), &CleanupSession::removalTotalsChanged);
    if (preferences_) {
        connect(preferences_, &Preferences::routineGroupIDsChanged, this, &ReclaimCard::refresh);
    }
    refresh();
}

std::string ReclaimCard::headline(const CleanerStore& store) {
    switch (store.scan().scanStatus()) {
    case ScanStatus::neverScanned:
        return L("ui.no_scan_yet");
    case ScanStatus::scanning: {
        if (const auto measuring = store.scan().measuringModuleID()) {
            for (const auto& module : store.scan().modules()) {
                if (module.id == *measuring) {
                    return L("ui.scanning.module", static_cast<long long>(store.figures().answeredModuleCount()) + 1,
                             static_cast<long long>(store.scan().modules().size()), module.title);
                }
            }
        }
        return L("ui.scanning");
    }
    case ScanStatus::done:
        if (const auto took = store.scan().lastScanDuration()) {
            return L("ui.scan_done.took", ScanDuration::formatted(*took));
        }
        return L("ui.scan_done");
    case ScanStatus::stopped:
        return L("ui.scan_stopped");
    }
    return {};
}

std::optional<std::string> ReclaimCard::lastScanLine(const CleanerStore& store,
                                                     std::chrono::system_clock::time_point now) {
    const auto status = store.scan().scanStatus();
    if (status == ScanStatus::done || status == ScanStatus::stopped || !store.scan().lastScan()) {
        return std::nullopt;
    }
    const auto& last = *store.scan().lastScan();
    return L("overview.last_scan",
             RelativeAge::text(std::chrono::time_point_cast<std::chrono::system_clock::duration>(last.finishedAt), now),
             formatted(last.safe), formatted(last.waiting));
}

std::string ReclaimCard::cleanupLabel(const CleanerStore& store, const duruzivoza::EstimateTotal& selected) {
    const auto status = store.scan().scanStatus();
    if (status == ScanStatus::done || status == ScanStatus::stopped) {
        return L("ui.clean_bytes", formatted(selected));
    }
    return L("ui.clean");
}

ReclaimCard::DiskLine ReclaimCard::diskLine(const CleanerStore& store) {
    DiskLine line;
    if (store.volume().totalBytes() && store.volume().availableBytes()) {
        line.disk =
            L("overview.meta.disk", reclaimByteText(*store.volume().totalBytes() - *store.volume().availableBytes()),
              reclaimByteText(*store.volume().availableBytes()));
    }
    if (store.cleanup().removalTotals().itemCount != 0) {
        line.lifetime = L("overview.meta.lifetime", reclaimByteText(store.cleanup().removalTotals().bytes));
    }
    return line;
}

std::optional<std::string> ReclaimCard::routineText(const CleanerStore& store, const std::set<std::string>& ids) {
    if (ids.empty()) {
        return std::nullopt;
    }
    const auto titles = store.selection().routineGroupTitles(ids, ResourceDimension::disk);
    if (titles.empty()) {
        return L("routine.saved.nothing_found");
    }
    std::string joined;
    for (const auto& title : titles) {
        joined += (joined.empty() ? "" : ", ") + title;
    }
    return L("routine.saved", joined);
}

void ReclaimCard::refresh() {
    const auto selected = store_.figures().selectedBytes(ResourceDimension::disk);
    const bool scanning = store_.scan().isScanning();
    std::optional<std::int64_t> used;
    if (store_.volume().totalBytes() && store_.volume().availableBytes()) {
        used = *store_.volume().totalBytes() - *store_.volume().availableBytes();
    }
    ring_->setFigures(DiskRing::Figures{used, store_.volume().totalBytes(), selected, scanning});

    headline_->setText(qtText(headline(store_)));
    const auto last = lastScanLine(store_, now_());
    lastScan_->setVisible(last.has_value());
    lastScan_->setText(last ? qtText(*last) : QString());

    const auto figures = HeroStat::figures(store_, selected);
    for (std::size_t index = 0; index < figures.size() && index < statLines_.size(); ++index) {
        std::function<void()> open;
        if (figures[index].id == HeroStat::Kind::unselected) {
            open = [this] { windowState_.setSidebarSelection(SidebarSelection::ofTab(AppTab::cleanup)); };
        }
        statLines_[index]->setStat(figures[index], std::move(open));
    }

    const auto line = diskLine(store_);
    disk_->setVisible(line.disk.has_value());
    disk_->setText(line.disk ? qtText(*line.disk) : QString());
    // The dot stands between two figures, never alone.
    dot_->setVisible(line.disk.has_value() && line.lifetime.has_value());
    diskRow_->setVisible(line.disk.has_value() || line.lifetime.has_value());
    lifetime_->setVisible(line.lifetime.has_value());
    lifetime_->setText(line.lifetime ? reclaimButtonText(*line.lifetime) : QString());
    lifetime_->setAccessibleName(line.lifetime ? qtText(*line.lifetime) : QString());

    const auto cleanText = qtText(cleanupLabel(store_, selected));
    clean_->setText(cleanText);
    clean_->setAccessibleName(cleanText);
    // With nothing chosen there is nothing to clean: no "Clean 0 KB" button.
    const bool anythingChosen = store_.figures().selectedCount(ResourceDimension::disk) > 0;
    clean_->setVisible(anythingChosen);
    clean_->setEnabled(!scanning && !store_.cleanup().cleanupPhase().isRunning() && anythingChosen);
    const auto scanText = qtText(L(scanning ? "ui.stop" : store_.scan().hasScanned() ? "ui.rescan" : "ui.scan_now"));
    scan_->setText(scanText);
    scan_->setAccessibleName(scanText);
    scan_->setEnabled(scanning || store_.scan().canStartScan());

    const auto routine = preferences_ ? routineText(store_, preferences_->routineGroupIDs()) : std::nullopt;
    const bool offersSave = preferences_ && !routine && store_.figures().selectedCount(ResourceDimension::disk) >= 1;
    routineSymbol_->setVisible(routine.has_value());
    routine_->setVisible(routine.has_value());
    routine_->setText(routine ? qtText(*routine) : QString());
    forget_->setVisible(routine.has_value());
    save_->setVisible(offersSave);
    routineRow_->setVisible(routine.has_value() || offersSave);

    feed_->setLines(store_.scan().scanFeed());
    feed_->setOpen(scanning);
    diskRow_->changed();
    buttons_->changed();
}

bool ReclaimCard::areButtonsStacked() const { return buttons_->isStacked(); }

} // namespace deruzev

#include "moc_ReclaimCard.cpp"
