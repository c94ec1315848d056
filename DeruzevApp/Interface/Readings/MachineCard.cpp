#include "Interface/Readings/MachineCard.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/TabCaption.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/DurationText.h"
#include "Support/Localization.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

constexpr double machineTracking = 1.4;

QString machineTitle() { return localizedText("status.machine"); }

double machineHeaderHeight() {
    return std::max(MonoLabel::size(QStringLiteral("X"), true, machineTracking, QLocale()).height(),
                    MonoChip::size(QStringLiteral("X")).height());
}

} // namespace

MachineCard::MachineCard(CleanerStore& store, Reader readFacts, QWidget* parent)
    : QWidget(parent), store_(store), readFacts_(std::move(readFacts)) {
    if (!readFacts_) {
        readFacts_ = [] { return duruzivoza::SystemFacts::current(); };
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    read();
    for (auto signal :
         {&ScanSession::isScanningChanged, &ScanSession::hasScannedChanged, &ScanSession::accessReportChanged}) {
        connect(&store_.scan(), signal, this, [this] {
            describe();
            update();
        });
    }
}

void MachineCard::read() {
    facts_ = readFacts_();
    ++reads_;
    describe();
    update();
}

void MachineCard::describe() {
    setAccessibleName(machineTitle());
    QStringList parts = chips(facts_);
    parts << uptimeText(facts_) + QStringLiteral(" ") + uptimeUnit();
    if (!footText().trimmed().isEmpty()) {
        parts << footText();
    }
    setAccessibleDescription(parts.join(QStringLiteral(", ")));
}

void MachineCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    read();
}

QStringList MachineCard::chips(const duruzivoza::SystemFacts& facts) {
    QStringList made;
    if (facts.chip) {
        made << qtText(*facts.chip);
    }
    // In the one unit system of every other memory figure (the gauges, the
    // holders' footprints, the problem report): decimal units.
    made << qtText(duruzivoza::ByteCountText::numericFile(facts.memoryBytes));
    made << qtText(facts.systemName) + QStringLiteral(" ") + qtText(facts.systemVersion);
    return made;
}

double MachineCard::chipsWidth(const QStringList& chips) {
    double sum = 0;
    for (const auto& chip : chips) {
        sum += MonoChip::size(chip).width();
    }
    return sum + chipSpacing * static_cast<double>(std::max<qsizetype>(0, chips.size() - 1));
}

QStringList MachineCard::fittedChips(const QStringList& chips, double width) {
    QStringList fitted = chips;
    // Cut one chip at its end, letter by letter, down to one letter.
    const auto cut = [&](qsizetype index) {
        const QString whole = chips[index];
        for (qsizetype keep = whole.size() - 1; keep >= 1 && chipsWidth(fitted) > width; --keep) {
            fitted[index] = whole.left(keep).trimmed() + QStringLiteral("\u2026");
        }
    };
    // The chip's name first (the longest), then the system's.
    if (!fitted.isEmpty()) {
        cut(0);
    }
    if (fitted.size() > 1) {
        cut(fitted.size() - 1);
    }
    // Still too wide: the chips go, from the first, rather than cover the label.
    while (!fitted.isEmpty() && chipsWidth(fitted) > width) {
        fitted.removeFirst();
    }
    return fitted;
}

QString MachineCard::uptimeText(const duruzivoza::SystemFacts& facts) {
    return qtText(duruzivoza::DurationText::interval(facts.uptime));
}

QString MachineCard::uptimeUnit() { return localizedText("status.uptime.unit"); }

QString MachineCard::footText() const {
    const auto caption = TabCaption::accessText(store_);
    return caption ? qtText(*caption) : QStringLiteral(" ");
}

QSize MachineCard::sizeHint() const {
    const double height =
        padding + machineHeaderHeight() + spacing + Figure::lineHeight() + spacing + MonoFoot::lineHeight() + padding;
    return {440, static_cast<int>(std::ceil(height))};
}

QSize MachineCard::minimumSizeHint() const { return {200, sizeHint().height()}; }

void MachineCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, QRectF(rect()));
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const auto placed = [&](const QRectF& box) {
        return rightToLeft ? QRectF(inner.left() + inner.right() - box.right(), box.y(), box.width(), box.height())
                           : box;
    };

    // The chips stand at the trailing end, in order, beside the whole label.
    const double labelNeeds =
        MonoLabel::size(machineTitle(), true, machineTracking, locale()).width() + 4 + chipSpacing;
    const QStringList whole = chips(facts_);
    const QStringList shown = fittedChips(whole, std::max(0.0, inner.width() - labelNeeds));
    CutText::begin(this);
    for (const auto& chip : whole) {
        if (!shown.contains(chip)) {
            CutText::note(this, chip); // shown cut or not at all: the tooltip holds it
        }
    }
    CutText::end(this);
    double right = inner.right();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        const QSizeF size = MonoChip::size(*it);
        const double width = size.width();
        const QRectF box(right - width, inner.top() + (machineHeaderHeight() - size.height()) / 2, width,
                         size.height());
        MonoChip::paint(painter, placed(box), *it, std::nullopt);
        right -= width + chipSpacing;
    }
    const double labelWidth = std::max(0.0, right - 4 - inner.left());
    MonoLabel::paint(painter, placed(QRectF(inner.left(), inner.top(), labelWidth, machineHeaderHeight())),
                     machineTitle(), QStringLiteral("desktopcomputer"), Brand::labelGreen().current(), machineTracking,
                     locale(), layoutDirection());

    const double figureTop = inner.top() + machineHeaderHeight() + spacing;
    Figure::paint(painter, QRectF(inner.left(), figureTop, inner.width(), Figure::lineHeight()), uptimeText(facts_),
                  uptimeUnit(), layoutDirection());
    // The foot sits at the bottom: the card stretches to its row's height.
    MonoFoot::paint(
        painter, QRectF(inner.left(), inner.bottom() - MonoFoot::lineHeight(), inner.width(), MonoFoot::lineHeight()),
        footText(), layoutDirection());
}

} // namespace deruzev

#include "moc_MachineCard.cpp"
