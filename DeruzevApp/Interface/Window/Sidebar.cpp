#include "Interface/Window/Sidebar.h"

#include "Interface/Design/BrandMark.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Symbols.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/TabCaption.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace deruzev {
namespace {

const char* sidebarSymbolOf(const SidebarSelection& selection) {
    switch (selection.kind) {
    case SidebarSelection::Kind::tab:
        return SidebarModel::symbol(selection.tab);
    case SidebarSelection::Kind::history:
        return "clock.arrow.circlepath";
    case SidebarSelection::Kind::access:
        return "eye.slash";
    }
    return "";
}

// The divider above the settings link, in the look's edge colour.
class SidebarHairline : public QWidget {
public:
    explicit SidebarHairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Brand::chipEdge().current());
    }
};

constexpr int lockupMarkSize = 64, lockupNameSize = 30, lockupTop = 4, lockupBottom = 14;
constexpr int sidebarGapHeight = 8, sidebarSectionTop = 12, sidebarSectionBottom = 4;

} // namespace

SidebarModel::SidebarModel(CleanerStore& store, WindowState& windowState, InstalledApplicationIndex& index,
                           QObject* parent)
    : QAbstractListModel(parent), store_(&store), windowState_(&windowState), index_(&index) {
    rows_.push_back({Kind::lockup});
    rows_.push_back({Kind::section, {}, "sidebar.section.space"});
    for (auto tab : {AppTab::overview, AppTab::cleanup, AppTab::space}) {
        rows_.push_back({Kind::entry, SidebarSelection::ofTab(tab)});
    }
    rows_.push_back({Kind::section, {}, "sidebar.section.system"});
    for (auto tab : {AppTab::applications, AppTab::memory, AppTab::network, AppTab::maintenance}) {
        rows_.push_back({Kind::entry, SidebarSelection::ofTab(tab)});
    }
    rows_.push_back({Kind::gap});
    rows_.push_back({Kind::entry, SidebarSelection::history()});
    rows_.push_back({Kind::entry, SidebarSelection::access()});

    // What the titles, badges and the selected look read.
    connect(&store_->volume(), &VolumeSession::availableBytesChanged, this, &SidebarModel::changed);
    connect(&store_->scan(), &ScanSession::modulesChanged, this, &SidebarModel::changed);
    connect(&store_->scan(), &ScanSession::lastScanChanged, this, &SidebarModel::changed);
    connect(&store_->scan(), &ScanSession::accessReportChanged, this, &SidebarModel::changed);
    connect(&store_->scan(), &ScanSession::hasScannedChanged, this, &SidebarModel::changed);
    connect(&store_->scan(), &ScanSession::isScanningChanged, this, &SidebarModel::changed);
    connect(index_, &InstalledApplicationIndex::applicationsChanged, this, &SidebarModel::changed);
    connect(windowState_, &WindowState::sidebarSelectionChanged, this, &SidebarModel::changed);
}

const char* SidebarModel::symbol(AppTab tab) {
    switch (tab) {
    case AppTab::overview:
        return "gauge.with.dots.needle.33percent";
    case AppTab::cleanup:
        return "sparkles";
    case AppTab::applications:
        return "square.grid.2x2";
    case AppTab::space:
        return "internaldrive";
    case AppTab::memory:
        return "waveform.path.ecg";
    case AppTab::network:
        return "point.3.connected.trianglepath.dotted";
    case AppTab::maintenance:
        return "wrench.and.screwdriver";
    }
    return "";
}

QString SidebarModel::title(const SidebarSelection& selection) {
    switch (selection.kind) {
    case SidebarSelection::Kind::tab:
        return QString::fromStdString(AppTabs::title(selection.tab));
    case SidebarSelection::Kind::history:
        return localizedText("history.title");
    case SidebarSelection::Kind::access:
        return localizedText("ui.access");
    }
    return {};
}

void SidebarModel::changed() { emit dataChanged(index(0), index(rowCount() - 1)); }

int SidebarModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SidebarModel::rowOf(const SidebarSelection& selection) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].kind == Kind::entry && rows_[row].selection == selection) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

std::optional<SidebarSelection> SidebarModel::selectionAt(int row) const {
    if (row < 0 || row >= rowCount() || rows_[static_cast<std::size_t>(row)].kind != Kind::entry) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(row)].selection;
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    if (kindAt(index.row()) == Kind::entry) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return Qt::ItemIsEnabled;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == KindRole) {
        return static_cast<int>(row.kind);
    }
    switch (row.kind) {
    case Kind::lockup:
        return role == Qt::AccessibleTextRole ? QVariant(QStringLiteral("Deruzev")) : QVariant();
    case Kind::gap:
        return {};
    case Kind::section:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return localizedText(row.key);
        }
        return {};
    case Kind::entry:
        break;
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Read by the title alone: the symbol and the badge are not spoken.
        return SidebarModel::title(row.selection);
    case SymbolRole:
        return QString::fromLatin1(sidebarSymbolOf(row.selection));
    case BadgeRole: {
        std::optional<std::string> badge;
        if (row.selection.kind == SidebarSelection::Kind::tab) {
            badge = TabCaption::badge(row.selection.tab, *store_, *index_);
        } else if (row.selection.kind == SidebarSelection::Kind::access) {
            badge = TabCaption::accessBadge(*store_);
        }
        return badge ? QString::fromStdString(*badge) : QString();
    }
    case Qt::ToolTipRole: {
        // The badge is a bare figure: its tooltip says what it counts.
        std::optional<std::string> badge;
        std::optional<std::string> meaning;
        if (row.selection.kind == SidebarSelection::Kind::tab) {
            badge = TabCaption::badge(row.selection.tab, *store_, *index_);
            meaning = TabCaption::badgeMeaning(row.selection.tab);
        } else if (row.selection.kind == SidebarSelection::Kind::access) {
            badge = TabCaption::accessBadge(*store_);
            meaning = TabCaption::accessBadgeMeaning();
        }
        return badge && meaning ? QString::fromStdString(*meaning) : QVariant();
    }
    case IsSelectedRole:
        return windowState_->sidebarSelection() == row.selection;
    case SelectionRole:
        return QString::fromStdString(row.selection.rawValue());
    default:
        return {};
    }
}

QFont SidebarRowDelegate::titleFont() { return Typography::system(13, QFont::Medium); }
QFont SidebarRowDelegate::badgeFont() { return Typography::monospaced(11); }
QFont SidebarRowDelegate::sectionFont(const QString& text) {
    return Typography::tracked(Typography::system(10, QFont::DemiBold), 0.7, text);
}

const AppearanceColor* SidebarRowDelegate::fill(bool isSelected, bool isHovering) {
    if (isSelected) {
        return &Brand::rowSelected();
    }
    if (isHovering) {
        return &Brand::rowHover();
    }
    return nullptr;
}

SidebarRowDelegate::Layout SidebarRowDelegate::layout(const QRect& item, const QString& title, const QString& badge,
                                                      Qt::LayoutDirection direction) {
    Layout out;
    out.fill = item.adjusted(insetHorizontal, insetVertical, -insetHorizontal, -insetVertical);
    const QRect inner = out.fill.adjusted(padding, 0, -padding, 0);
    // Laid out left to right, then mirrored inside the fill.
    int x = inner.left();
    QRect symbol(x, inner.top(), symbolWidth, inner.height());
    x += symbolWidth + spacing;
    QRect badgeRect;
    int titleRight = inner.right();
    if (!badge.isEmpty()) {
        const int width = QFontMetrics(badgeFont()).horizontalAdvance(badge);
        badgeRect = QRect(inner.right() - width + 1, inner.top(), width, inner.height());
        titleRight = badgeRect.left() - minimumGap - 1;
    }
    const QFontMetrics titleMetrics(titleFont());
    const int available = std::max(0, titleRight - x + 1);
    out.shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, available);
    QRect titleRect(x, inner.top(), std::min(available, titleMetrics.horizontalAdvance(out.shownTitle)),
                    inner.height());
    out.symbol = QStyle::visualRect(direction, out.fill, symbol);
    out.title = QStyle::visualRect(direction, out.fill, titleRect);
    out.badge = badgeRect.isNull() ? QRect() : QStyle::visualRect(direction, out.fill, badgeRect);
    return out;
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = option.rect.width() > 0 ? option.rect.width() : SidebarColumn::idealWidth;
    switch (static_cast<SidebarModel::Kind>(index.data(SidebarModel::KindRole).toInt())) {
    case SidebarModel::Kind::lockup:
        return {width, lockupMarkSize + lockupTop + lockupBottom};
    case SidebarModel::Kind::section:
        return {width, sidebarSectionTop + QFontMetrics(sectionFont()).height() + sidebarSectionBottom};
    case SidebarModel::Kind::gap:
        return {width, sidebarGapHeight};
    case SidebarModel::Kind::entry:
        break;
    }
    const int content = std::max(QFontMetrics(titleFont()).height(), QFontMetrics(badgeFont()).height());
    return {width, std::max(rowHeight, content) + 2 * insetVertical};
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = static_cast<SidebarModel::Kind>(index.data(SidebarModel::KindRole).toInt());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kind == SidebarModel::Kind::section) {
        painter->setFont(sectionFont(index.data(Qt::DisplayRole).toString()));
        painter->setPen(Brand::tertiaryLabel().current());
        const QRect area = option.rect.adjusted(insetHorizontal + padding, sidebarSectionTop,
                                                -insetHorizontal - padding, -sidebarSectionBottom);
        const Qt::Alignment align = (option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        painter->drawText(area, align | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    }
    if (kind != SidebarModel::Kind::entry) {
        painter->restore();
        return;
    }
    const bool selected = index.data(SidebarModel::IsSelectedRole).toBool();
    const bool hovering = option.state.testFlag(QStyle::State_MouseOver);
    const auto parts = layout(option.rect, index.data(Qt::DisplayRole).toString(),
                              index.data(SidebarModel::BadgeRole).toString(), option.direction);
    if (const auto* colour = fill(selected, hovering)) {
        painter->fillPath(Brand::row().path(parts.fill), colour->current());
    }
    const QColor symbolColour = selected ? Brand::accent().current() : Brand::secondaryLabel().current();
    const QRectF symbolBox(parts.symbol.center().x() - 7.5 + 0.5, parts.symbol.center().y() - 7.5 + 0.5, 15, 15);
    Symbols::paint(*painter, symbolBox, index.data(SidebarModel::SymbolRole).toString(), symbolColour);
    painter->setFont(titleFont());
    painter->setPen(selected ? Brand::label().current() : Brand::secondaryLabel().current());
    painter->drawText(parts.title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, parts.shownTitle);
    if (!parts.badge.isNull()) {
        painter->setFont(badgeFont());
        painter->setPen(Brand::tertiaryLabel().current());
        painter->drawText(parts.badge, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          index.data(SidebarModel::BadgeRole).toString());
    }
    painter->restore();
}

SidebarList::SidebarList(SidebarModel& model, WindowState& windowState, const BrandImages& images, QWidget* parent)
    : QListView(parent), model_(&model), windowState_(&windowState) {
    setModel(&model);
    setItemDelegate(new SidebarRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setUniformItemSizes(false);
    setAccessibleName(QStringLiteral("sidebar"));

    // The lockup is the one widget in the list: its head row.
    auto* lockupHolder = new QWidget;
    auto* lockupLayout = new QVBoxLayout(lockupHolder);
    lockupLayout->setContentsMargins(SidebarRowDelegate::insetHorizontal + SidebarRowDelegate::padding, lockupTop,
                                     SidebarRowDelegate::insetHorizontal, lockupBottom);
    auto* lockup = new BrandLockup(lockupMarkSize, lockupNameSize, images, lockupHolder);
    lockup->setObjectName("sidebar.lockup");
    lockupLayout->addWidget(lockup, 0, Qt::AlignLeading | Qt::AlignVCenter);
    lockupHolder->setAttribute(Qt::WA_TranslucentBackground);
    setIndexWidget(model.index(0), lockupHolder);

    connect(this, &QListView::clicked, this, &SidebarList::choose);
    connect(this, &QListView::activated, this, &SidebarList::choose);
    connect(&windowState, &WindowState::sidebarSelectionChanged, this, &SidebarList::followSelection);
    followSelection();
}

void SidebarList::choose(const QModelIndex& index) {
    if (auto selection = model_->selectionAt(index.row())) {
        windowState_->setSidebarSelection(*selection);
    } else {
        followSelection(); // headers never take the selection
    }
}

void SidebarList::followSelection() {
    const int row = model_->rowOf(windowState_->sidebarSelection());
    if (row < 0) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

void SidebarList::mouseMoveEvent(QMouseEvent* event) {
    const int row = indexAt(event->position().toPoint()).row();
    if (row != hoveredRow_) {
        hoveredRow_ = row;
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

void SidebarList::leaveEvent(QEvent* event) {
    hoveredRow_ = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

SettingsLink::SettingsLink(QWidget* parent) : QAbstractButton(parent) {
    setText(localizedText("settings.title"));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

QSize SettingsLink::sizeHint() const {
    const QFontMetrics metrics(Typography::system(13));
    return {8 + 16 + 6 + metrics.horizontalAdvance(text()) + 8, std::max(16, metrics.height()) + 12};
}

void SettingsLink::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsLink::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SettingsLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (hovering_) {
        QPainterPath shape;
        shape.addRoundedRect(area, 8, 8);
        painter.fillPath(shape, Brand::accentHover().current());
    }
    const QRect inner = rect().adjusted(8, 6, -8, -6);
    const QRect symbol =
        QStyle::visualRect(layoutDirection(), inner, QRect(inner.left(), inner.top(), 16, inner.height()));
    Symbols::paint(painter, QRectF(symbol.left(), symbol.center().y() - 7.5, 16, 16), QStringLiteral("gearshape"),
                   Brand::label().current());
    const QRect label = QStyle::visualRect(layoutDirection(), inner, inner.adjusted(16 + 6, 0, 0, 0));
    painter.setFont(Typography::system(13));
    painter.setPen(Brand::label().current());
    painter.drawText(label, Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                     text());
}

SidebarColumn::SidebarColumn(CleanerStore& store, WindowState& windowState, InstalledApplicationIndex& index,
                             const BrandImages& images, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent) {
    setObjectName("sidebar");
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    model_ = new SidebarModel(store, windowState, index, this);
    list_ = new SidebarList(*model_, windowState, images, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    auto* divider = new SidebarHairline(this);
    divider->setObjectName("sidebar.divider");
    layout->addWidget(divider);
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(10, 8, 10, 8);
    settings_ = new SettingsLink(holder);
    settings_->setObjectName("sidebar.settings");
    holderLayout->addWidget(settings_);
    layout->addWidget(holder);
    connect(settings_, &QAbstractButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings) {
            openSettings();
        }
    });
}

} // namespace deruzev

#include "moc_Sidebar.cpp"
