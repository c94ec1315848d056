#include "Interface/Cleanup/GroupCard.h"

#include "Interface/Cleanup/GroupDetailRoute.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/ItemRow.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Motion/Disclosure.h"
#include "Removal/RemovalPlanner.h"
#include "Store/Cleanup/GroupSymbol.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::L;

namespace {

QFont groupTitleFont() { return Typography::system(RowText::callout, QFont::DemiBold); }
QFont groupCountFont() { return Typography::system(RowText::caption); }
QFont groupSizeFont() {
    QFont font = Typography::system(RowText::callout, QFont::Medium);
    return font;
}
constexpr double symbolWidth = 26;
constexpr double symbolPoints = 15;
constexpr double chevronPoints = 9;

// A line across the card, inset at both ends.
class CardDivider : public QWidget {
public:
    explicit CardDivider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(GroupCard::padding, 0, width() - 2 * GroupCard::padding, 1),
                         Brand::cardStroke().current());
    }
};

} // namespace

// GroupCardHeaderButton

GroupCardHeaderButton::GroupCardHeaderButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GroupCardHeaderButton::setContent(QString symbol, QString title, QString count, std::optional<QString> size,
                                       bool isTurned) {
    symbol_ = std::move(symbol);
    title_ = std::move(title);
    count_ = std::move(count);
    size_ = std::move(size);
    isTurned_ = isTurned;
    angle_ = isTurned ? 90 : 0;
    updateGeometry();
    update();
}

void GroupCardHeaderButton::setChevronAngle(double degrees) {
    if (angle_ != degrees) {
        angle_ = degrees;
        update();
    }
}

QSize GroupCardHeaderButton::sizeHint() const {
    const double height = QFontMetricsF(groupTitleFont()).height() + 1 + QFontMetricsF(groupCountFont()).height();
    return {240, static_cast<int>(std::ceil(std::max(height, symbolWidth)))};
}

void GroupCardHeaderButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void GroupCardHeaderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    auto place = [&](QRectF local) {
        if (rightToLeft) {
            local.moveLeft(width() - local.right());
        }
        return local;
    };
    const double middle = height() / 2.0;
    double left = 0;
    double right = width();
    QRectF symbolBox(0, 0, symbolPoints, symbolPoints);
    symbolBox.moveCenter(QPointF(left + symbolWidth / 2, middle));
    Symbols::paint(painter, place(symbolBox), symbol_, TabTint::of(this).current());
    left += symbolWidth + Spacing::large;

    QRectF chevronBox(0, 0, chevronPoints, chevronPoints);
    chevronBox.moveCenter(QPointF(right - chevronPoints / 2 - 2, middle));
    painter.save();
    painter.translate(place(chevronBox).center());
    // Closed it points to the trailing side; open, down.
    painter.rotate(rightToLeft ? 180 - angle_ : angle_);
    Symbols::paint(painter, QRectF(-chevronPoints / 2, -chevronPoints / 2, chevronPoints, chevronPoints),
                   QStringLiteral("chevron.forward"), Brand::secondaryLabel().current());
    painter.restore();
    right -= chevronPoints + 4 + Spacing::large;

    if (size_) {
        const double sizeWidth = QFontMetricsF(groupSizeFont()).horizontalAdvance(*size_) + 1;
        painter.setFont(groupSizeFont());
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(place(QRectF(right - sizeWidth, 0, sizeWidth, height())), Qt::AlignCenter, *size_);
        right -= sizeWidth + Spacing::large;
    }
    const double textWidth = std::max(0.0, right - left);
    const QFontMetricsF titleMetrics(groupTitleFont());
    const QFontMetricsF countMetrics(groupCountFont());
    const double top = middle - (titleMetrics.height() + 1 + countMetrics.height()) / 2;
    const Qt::Alignment leading = Qt::AlignLeft | Qt::AlignVCenter;
    painter.setFont(groupTitleFont());
    painter.setPen(Brand::label().current());
    painter.drawText(place(QRectF(left, top, textWidth, titleMetrics.height())), leading,
                     titleMetrics.elidedText(title_, Qt::ElideRight, textWidth));
    painter.setFont(groupCountFont());
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(place(QRectF(left, top + titleMetrics.height() + 1, textWidth, countMetrics.height())), leading,
                     countMetrics.elidedText(count_, Qt::ElideRight, textWidth));
}

// GroupCard

namespace {

CleanerStore::Module withoutItems(const CleanerStore::Module& module) {
    CleanerStore::Module slim;
    slim.id = module.id;
    slim.title = module.title;
    slim.symbolName = module.symbolName;
    slim.dimension = module.dimension;
    slim.state = module.state;
    return slim;
}

} // namespace

GroupCard::GroupCard(CleanerStore& store, const CleanerStore::Module& module, CleanerStore::Group group,
                     bool startsOpen, Timers& timers, QWidget* parent)
    : QWidget(parent), store_(store), timers_(timers), module_(withoutItems(module)),
      group_(std::make_shared<const CleanerStore::Group>(std::move(group))), startsOpen_(startsOpen),
      checkbox_(new GroupCheckbox), header_(new GroupCardHeaderButton), disclosure_(new Disclosure(timers)) {
    if (startsOpen_) {
        isExpandedByHand_ = true;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headerRow = new QWidget;
    auto* row = new QHBoxLayout(headerRow);
    row->setContentsMargins(static_cast<int>(padding), static_cast<int>(padding), static_cast<int>(padding),
                            static_cast<int>(padding));
    row->setSpacing(static_cast<int>(Spacing::large));
    checkbox_->setFixedSize(16, 16);
    row->addWidget(checkbox_, 0, Qt::AlignVCenter);
    row->addWidget(header_, 1);
    column->addWidget(headerRow);
    column->addWidget(disclosure_);
    connect(disclosure_, &Disclosure::moved, this, [this] { header_->setChevronAngle(disclosure_->chevronAngle()); });
    connect(disclosure_, &Disclosure::settled, this, [this](bool open) {
        if (!open) {
            dropList();
        }
    });

    connect(header_, &QAbstractButton::clicked, this, &GroupCard::pressHeader);
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, &GroupCard::refresh);
    connect(&store_.selection(), &SelectionSession::unlockedItemIDsChanged, this, &GroupCard::refresh);
    refresh();
}

void GroupCard::setGroup(const CleanerStore::Module& module, CleanerStore::Group group) {
    module_ = withoutItems(module);
    group_ = std::make_shared<const CleanerStore::Group>(std::move(group));
    if (list_) {
        list_->setGroup(module_, group_);
    }
    refresh();
}

void GroupCard::setStartsOpen(bool startsOpen) {
    if (startsOpen && !startsOpen_) {
        isExpandedByHand_ = true;
    }
    startsOpen_ = startsOpen;
    refresh();
}

std::vector<CleanupItem> GroupCard::selectableItems(const CleanerStore& store, const CleanerStore::Group& group) {
    std::vector<CleanupItem> selectable;
    for (const auto& item : group.items) {
        if (store.selection().canSelect(item)) {
            selectable.push_back(item);
        }
    }
    return selectable;
}

GroupSelection GroupCard::selection(const CleanerStore& store, const CleanerStore::Group& group) {
    std::size_t selectable = 0;
    std::size_t selected = 0;
    for (const auto& item : group.items) {
        if (store.selection().canSelect(item)) {
            ++selectable;
            selected += store.selection().selectedItemIDs().contains(item.id) ? 1 : 0;
        }
    }
    if (selected == 0) {
        return GroupSelection::none;
    }
    return selected < selectable ? GroupSelection::partial : GroupSelection::all;
}

bool GroupCard::hasSelectedBytes() const {
    duruzivoza::EstimateTotal total;
    for (const auto& item : group_->items) {
        if (store_.selection().selectedItemIDs().contains(item.id) && duruzivoza::RemovalPlanner::isRemovable(item)) {
            total.add(item.reclaimableBytes, item.isPartialMeasurement);
        }
    }
    return total.bytes > 0;
}

bool GroupCard::isOpen() const { return isExpandedByHand_.value_or(startsOpen_ || hasSelectedBytes()); }

GroupDetailRoute* GroupCard::route() const { return GroupDetailRoute::of(this); }

bool GroupCard::isShownInDetail() const {
    const auto* shownBy = route();
    return shownBy && shownBy->shown() == reference();
}

AppearanceColor GroupCard::borderColour() const { return isShownInDetail() ? TabTint::of(this) : Brand::cardStroke(); }

void GroupCard::watchRoute() {
    GroupDetailRoute* current = route();
    if (current == watchedRoute_) {
        return;
    }
    if (watchedRoute_) {
        disconnect(watchedRoute_, nullptr, this, nullptr);
    }
    watchedRoute_ = current;
    if (current) {
        connect(current, &GroupDetailRoute::shownChanged, this, qOverload<>(&QWidget::update));
    }
    refresh();
}

void GroupCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchRoute();
}

void GroupCard::pressHeader() {
    watchRoute();
    if (auto* shownBy = route()) {
        shownBy->toggle(reference());
        return;
    }
    isExpandedByHand_ = !isOpen();
    refresh();
}

void GroupCard::refresh() {
    const QString title = QString::fromStdString(group_->title);
    const bool hasSelectable = std::any_of(group_->items.begin(), group_->items.end(), [this](const CleanupItem& item) {
        return store_.selection().canSelect(item);
    });
    checkbox_->setVisible(hasSelectable);
    checkbox_->setSelection(selection(store_, *group_), qtText(L("ui.select_group.named", group_->title)),
                            [this](bool select) {
                                store_.selection().setSelection(select, *group_);
                                // A request that changed nothing shows the state as it is again.
                                refresh();
                            });
    const bool hasRoute = route() != nullptr;
    const bool openInPlace = !hasRoute && isOpen();
    std::optional<QString> size;
    if (group_->totalBytes.bytes >= 1) {
        size = QString::fromStdString(formatted(group_->totalBytes));
    }
    header_->setContent(QString::fromStdString(GroupSymbol::name(group_->id)), title,
                        qtText(L("ui.item_count", static_cast<std::int64_t>(group_->items.size()))), size, openInPlace);
    header_->setAccessibleName(qtText(L("ui.group.disclose", group_->title)));

    if (openInPlace && !list_) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        divider_ = new CardDivider;
        column->addWidget(divider_);
        list_ = new GroupItemsList(store_, module_, group_, GroupItemsList::Placement::card, timers_);
        column->addWidget(list_);
        disclosure_->setBody(body);
    }
    // The first showing opens or closes at once.
    disclosure_->setOpen(openInPlace, isVisible());
    header_->setChevronAngle(disclosure_->chevronAngle());
    if (!openInPlace && !disclosure_->isMoving()) {
        dropList();
    }
    update();
}

void GroupCard::dropList() {
    if (!list_ || disclosure_->isOpen()) {
        return;
    }
    // Later: the list may be handling the click that closed the card.
    disclosure_->setBody(nullptr);
    divider_ = nullptr;
    list_ = nullptr;
}

void GroupCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, Brand::cardFill().current());
    painter.setPen(QPen(borderColour().current(), 1));
    painter.drawPath(shape);
}

} // namespace deruzev

#include "moc_GroupCard.cpp"
