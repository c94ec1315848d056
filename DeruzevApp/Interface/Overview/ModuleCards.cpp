#include "Interface/Overview/ModuleCards.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace deruzev {
namespace {

constexpr double moduleCardHeaderGap = 4;
constexpr double moduleCardMeterHeight = 6;
constexpr double moduleCardTracking = 1.4;

QFont moduleCardFigureFont(double scale) { return Typography::system(28 * scale, QFont::DemiBold); }
QFont moduleCardUnitFont(double scale) { return Typography::system(13 * scale, QFont::Medium); }
QFont moduleCardFootFont() { return Typography::monospaced(10); }

AppearanceColor moduleCardTintOf(const std::string& moduleID) {
    const auto module = ScanModules::fromRawValue(moduleID);
    return module ? tint(*module) : Brand::accent();
}

double moduleCardHeaderHeight() {
    return std::max(MonoLabel::size(QStringLiteral("X"), true, moduleCardTracking, QLocale()).height(),
                    MonoChip::size(QStringLiteral("0")).height());
}

// The title cut at its end until the label fits `width`.
QString moduleCardFittedTitle(const QString& title, double width, const QLocale& locale) {
    if (MonoLabel::size(title, true, moduleCardTracking, locale).width() <= width) {
        return title;
    }
    QString cut = title;
    while (!cut.isEmpty() &&
           MonoLabel::size(cut + QStringLiteral("…"), true, moduleCardTracking, locale).width() > width) {
        cut.chop(1);
    }
    return cut + QStringLiteral("…");
}

} // namespace

ModuleCards::ModuleCards(CleanerStore& store, WindowState& windowState, Timers& timers, QWidget* parent)
    : PaintedButtons(parent), store_(store), windowState_(windowState), meters_(timers, [this] { update(); }) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &ModuleCards::refresh);
    connect(&store_.selection(), &SelectionSession::selectedItemIDsChanged, this, &ModuleCards::refresh);
    refresh();
}

double ModuleCards::cardHeight() {
    return 2 * padding + moduleCardHeaderHeight() + stackSpacing + QFontMetricsF(moduleCardFigureFont(1)).height() +
           stackSpacing + moduleCardMeterHeight + stackSpacing + QFontMetricsF(moduleCardFootFont()).height();
}

bool ModuleCards::headerFits(const Card& card, double cardWidth, const QLocale& locale) {
    const double inner = cardWidth - 2 * padding;
    return MonoLabel::size(card.title, true, moduleCardTracking, locale).width() + Spacing::small +
               moduleCardHeaderGap + MonoChip::size(card.count).width() <=
           inner;
}

int ModuleCards::columnsFor(double width) const {
    const double four = (width - 3 * spacing) / 4;
    for (const auto& card : cards_) {
        if (!headerFits(card, four, locale())) {
            return 2;
        }
    }
    return 4;
}

QRectF ModuleCards::buttonRect(std::size_t index) const {
    const int columnCount = columns();
    const double cardWidth = (width() - (columnCount - 1) * spacing) / columnCount;
    const auto column = static_cast<double>(index % static_cast<std::size_t>(columnCount));
    const auto row = static_cast<double>(index / static_cast<std::size_t>(columnCount));
    double x = column * (cardWidth + spacing);
    if (layoutDirection() == Qt::RightToLeft) {
        x = width() - x - cardWidth;
    }
    return {x, row * (cardHeight() + spacing), cardWidth, cardHeight()};
}

QString ModuleCards::buttonName(std::size_t index) const {
    const auto& card = cards_[index];
    QString figure = card.figure + (card.unit ? QStringLiteral(" ") + *card.unit : QString());
    return card.title + QStringLiteral(", ") + figure;
}

QString ModuleCards::buttonHelp(std::size_t index) const {
    const auto& card = cards_[index];
    return card.foot.isEmpty() ? card.title : card.title + QStringLiteral("\n") + card.foot;
}

void ModuleCards::press(std::size_t index) {
    if (index < cards_.size()) {
        windowState_.open(cards_[index].moduleID, std::nullopt);
    }
}

double ModuleCards::shownFraction(std::size_t index) const {
    return index < cards_.size() ? meters_.value(cards_[index].moduleID) : 0;
}

void ModuleCards::refresh() {
    const auto previous = currentRects();
    const auto ranked = ModuleRanking::ranked(store_);
    const double largest = static_cast<double>(ModuleRanking::largest(ranked));
    std::vector<Card> cards;
    for (const auto& entry : ranked) {
        Card card;
        card.moduleID = entry.module.id;
        card.title = DisplayPath::visible(entry.module.title);
        card.symbol = QString::fromStdString(entry.module.symbolName);
        card.count = qtText(duruzivoza::L("ui.item_count", static_cast<long long>(entry.module.items.size())));
        card.isScanning = entry.module.state.kind() == ModuleState::Kind::scanning;
        if (card.isScanning) {
            card.figure = QStringLiteral("…");
            card.foot = localizedText("tab.card.scanning");
        } else {
            const auto parts = byteParts(entry.bytes);
            card.figure = QString::fromStdString(parts.count);
            card.unit = QString::fromStdString(parts.unit);
            card.fraction = static_cast<double>(entry.bytes) / largest;
            card.foot = DisplayPath::visible(ModuleRanking::topGroups(store_, entry.module));
        }
        cards.push_back(std::move(card));
    }
    cards_ = std::move(cards);
    std::vector<std::string> keys;
    for (const auto& card : cards_) {
        meters_.setTarget(card.moduleID, card.fraction);
        keys.push_back(card.moduleID);
    }
    meters_.keepOnly(keys);
    updateGeometry();
    setOrder(ModuleRanking::ids(ranked), previous);
    update();
}

int ModuleCards::heightForWidth(int width) const {
    if (cards_.empty()) {
        return 0;
    }
    const auto columnCount = static_cast<std::size_t>(columnsFor(width));
    const auto rows = (cards_.size() + columnCount - 1) / columnCount;
    return static_cast<int>(
        std::ceil(static_cast<double>(rows) * cardHeight() + static_cast<double>(rows - 1) * spacing));
}

QSize ModuleCards::sizeHint() const { return {600, heightForWidth(600)}; }
QSize ModuleCards::minimumSizeHint() const { return {200, heightForWidth(std::max(width(), 200))}; }

void ModuleCards::resizeEvent(QResizeEvent* event) {
    PaintedButtons::resizeEvent(event);
    if (heightForWidth(width()) != height()) {
        updateGeometry();
    }
}

void ModuleCards::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        const auto& card = cards_[index];
        const QRectF box = shownRect(index);
        paintCardSurface(painter, box);
        const QRectF inner = box.adjusted(padding, padding, -padding, -padding);
        const auto tint = moduleCardTintOf(card.moduleID);

        // Header: the module's label, the item count chip at the far end.
        const QSizeF chip = MonoChip::size(card.count);
        const double header = moduleCardHeaderHeight();
        QRectF chipRect(rightToLeft ? inner.left() : inner.right() - chip.width(),
                        inner.top() + (header - chip.height()) / 2, chip.width(), chip.height());
        MonoChip::paint(painter, chipRect, card.count, std::nullopt);
        const double titleWidth = inner.width() - chip.width() - Spacing::small - moduleCardHeaderGap;
        QRectF titleRect(rightToLeft ? inner.right() - titleWidth : inner.left(), inner.top(), titleWidth, header);
        MonoLabel::paint(painter, titleRect, moduleCardFittedTitle(card.title, titleWidth, locale()), card.symbol,
                         tint.current(), moduleCardTracking, locale(), layoutDirection());

        // The figure: shrinks (down to 70 %) rather than being cut.
        double y = inner.top() + header + stackSpacing;
        const double figureHeight = QFontMetricsF(moduleCardFigureFont(1)).height();
        const auto naturalWidth = [&](double scale) {
            double w = QFontMetricsF(moduleCardFigureFont(scale)).horizontalAdvance(card.figure);
            if (card.unit) {
                w += 3 * scale + QFontMetricsF(moduleCardUnitFont(scale)).horizontalAdvance(*card.unit);
            }
            return w;
        };
        const double scale = std::clamp(inner.width() / std::max(1.0, naturalWidth(1)), Figure::minimumScale, 1.0);
        const QFontMetricsF value(moduleCardFigureFont(scale));
        const double baseline = y + (figureHeight - value.height()) / 2 + value.ascent();
        const double valueWidth = value.horizontalAdvance(card.figure);
        painter.setFont(moduleCardFigureFont(scale));
        painter.setPen(Brand::label().current());
        const double start = rightToLeft ? inner.right() - valueWidth : inner.left();
        painter.drawText(QPointF(start, baseline), card.figure);
        if (card.unit) {
            const QFontMetricsF unit(moduleCardUnitFont(scale));
            const double unitWidth = unit.horizontalAdvance(*card.unit);
            painter.setFont(moduleCardUnitFont(scale));
            painter.setPen(Brand::secondaryLabel().current());
            const double unitStart = rightToLeft ? start - 3 * scale - unitWidth : start + valueWidth + 3 * scale;
            painter.drawText(QPointF(unitStart, baseline), *card.unit);
        }
        y += figureHeight + stackSpacing;

        Meter::paint(painter, QRectF(inner.left(), y, inner.width(), moduleCardMeterHeight),
                     meters_.value(card.moduleID), tint, layoutDirection());
        y += moduleCardMeterHeight + stackSpacing;

        painter.setFont(moduleCardFootFont());
        painter.setPen(Brand::secondaryLabel().current());
        const QFontMetricsF foot(moduleCardFootFont());
        const QRectF footRect(inner.left(), y, inner.width(), foot.height());
        painter.drawText(footRect, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         foot.elidedText(card.foot, Qt::ElideRight, inner.width()));
        paintFocus(painter, index, 12);
    }
}

} // namespace deruzev

#include "moc_ModuleCards.cpp"
