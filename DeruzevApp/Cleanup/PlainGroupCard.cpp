/*
 * Paints one group of a module as a single pressable line. The card keeps the two ids, and
 * refresh() uses them to fetch the group from the store and store its title and figures as text
 * for paintEvent(). A click or Return ends in the clicked signal, which runs the callback given at
 * construction. Whether the card is marked as shown is asked at each paint, so a change in that
 * answer appears only with the next repaint.
 */
#include "Cleanup/PlainGroupCard.h"

#include "Components.h"
#include "StoreTexts.h"
#include "Support/Localization.h"

#include <QKeyEvent>
#include <QPainter>

namespace deruzev {

PlainGroupCard::PlainGroupCard(CleanerStore& store, std::string moduleID, std::string groupID,
                               std::function<void()> onPress, std::function<bool()> isShown, QWidget* parent)
    : QAbstractButton(parent), store_(store), moduleID_(std::move(moduleID)), groupID_(std::move(groupID)),
      isShown_(std::move(isShown)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [press = std::move(onPress)] {
        if (press) {
            press();
        }
    });
    for (auto signal : {&CleanerStore::modulesChanged, &CleanerStore::selectedItemIDsChanged}) {
        connect(&store_, signal, this, &PlainGroupCard::refresh);
    }
    refresh();
}

// If the module or the group is not found, the card keeps its last texts and is not repainted.
void PlainGroupCard::refresh() {
    for (const auto& module : store_.modules()) {
        if (module.id != moduleID_) {
            continue;
        }
        for (const auto& group : store_.groups(module)) {
            if (group.id == groupID_) {
                title_ = QString::fromStdString(group.title);
                figures_ =
                    QString::fromStdString(duruzivoza::L("ui.item_count", static_cast<long long>(group.items.size())) +
                                           " · " + formatted(group.totalBytes));
                setAccessibleName(title_ + QStringLiteral(", ") + figures_);
                update();
                return;
            }
        }
    }
}

QSize PlainGroupCard::sizeHint() const { return {320, 48}; }

void PlainGroupCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, QRectF(rect()));
    if (isShown_ && isShown_()) {
        painter.setPen(QPen(Brand::accent().current(), 1.5));
        painter.setBrush(Brand::accentSelected().current());
        // The inset is half the pen's width, since a stroke is centred on its path; without it the
        // outer half would be cut off at the widget's edge. The focus ring below does the same
        // with 1 for a pen of 2.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Brand::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    const QRectF inner = QRectF(rect()).adjusted(16, 0, -16, 0);
    painter.setFont(Typography::system(13, QFont::DemiBold));
    painter.setPen(Brand::label().current());
    const QFontMetricsF metrics(painter.font());
    // The title gets at most 60% of the inner width, so a long one is cut before it crowds the
    // figures: a card 320 wide has 288 inside and gives the title about 172.
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeading,
                     metrics.elidedText(title_, Qt::ElideRight, inner.width() * 0.6));
    painter.setFont(Typography::monospaced(11));
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignTrailing, figures_);
}

void PlainGroupCard::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click at once; other keys, Space among them, go to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace deruzev
