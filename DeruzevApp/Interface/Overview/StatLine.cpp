#include "Interface/Overview/StatLine.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Symbols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace deruzev {
namespace {

// Tells assistive technology that a line without a figure is not there.
class StatLineAccessible : public QAccessibleWidget {
public:
    explicit StatLineAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        if (const auto* line = qobject_cast<const StatLine*>(widget()); line && line->isHiddenFromAccessibility()) {
            state.invisible = true;
            state.focusable = false;
        }
        return state;
    }

    QAccessible::Role role() const override {
        const auto* line = qobject_cast<const StatLine*>(widget());
        return line && line->opens() ? QAccessible::Button : QAccessible::StaticText;
    }
};

QAccessibleInterface* statLineAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("deruzev::StatLine") && object && object->isWidgetType()) {
        return new StatLineAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

void paintChevron(QPainter& painter, const QRectF& rect, Qt::LayoutDirection direction, const QColor& colour) {
    painter.save();
    if (direction == Qt::RightToLeft) {
        // Points the other way: towards the reading's end.
        painter.translate(rect.center().x() * 2, 0);
        painter.scale(-1, 1);
    }
    Symbols::paint(painter, rect, QStringLiteral("chevron.right"), colour);
    painter.restore();
}

StatLine::StatLine(HeroStat stat, std::function<void()> onOpen, QWidget* parent) : QAbstractButton(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(statLineAccessible);
        return true;
    }();
    (void)installed;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (opens()) {
            onOpen_();
        }
    });
    setStat(std::move(stat), std::move(onOpen));
}

void StatLine::setStat(HeroStat stat, std::function<void()> onOpen) {
    stat_ = std::move(stat);
    onOpen_ = std::move(onOpen);
    apply();
}

void StatLine::apply() {
    setFocusPolicy(opens() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(opens() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(spokenText());
    setToolTip(stat_.isStated && stat_.help ? QString::fromStdString(*stat_.help).toHtmlEscaped() : QString());
    setText(spokenText());
    setAttribute(Qt::WA_TransparentForMouseEvents, !stat_.isStated);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    updateGeometry();
    update();
}

QString StatLine::spokenText() const {
    if (!stat_.isStated) {
        return {};
    }
    return QString::fromStdString(stat_.label) + QStringLiteral(", ") + QString::fromStdString(stat_.value);
}

QFont StatLine::labelFont() const { return Typography::monospaced(12); }
QFont StatLine::valueFont() const { return Typography::monospaced(12, QFont::DemiBold); }

const AppearanceColor& StatLine::dotColour() const {
    return stat_.id == HeroStat::Kind::selected ? Brand::accent() : Brand::secondaryLabel();
}

double StatLine::leadWidth() const { return dotSize + gap; }

double StatLine::lineHeight() const {
    return std::ceil(std::max(QFontMetricsF(labelFont()).height(), QFontMetricsF(valueFont()).height()) + 2);
}

double StatLine::labelWidth() const {
    return QFontMetricsF(labelFont()).horizontalAdvance(QString::fromStdString(stat_.label));
}

double StatLine::valueWidth() const {
    return QFontMetricsF(valueFont()).horizontalAdvance(QString::fromStdString(stat_.value));
}

double StatLine::chevronWidth() const { return onOpen_ ? gap / 2 + chevronSize : 0; }

double StatLine::oneLineWidth() const { return leadWidth() + labelWidth() + gap + valueWidth() + chevronWidth(); }

bool StatLine::isStacked() const { return width() + 0.5 < oneLineWidth(); }

QRectF StatLine::dotRect() const {
    const double top = (lineHeight() - dotSize) / 2;
    return layoutDirection() == Qt::RightToLeft ? QRectF(width() - dotSize, top, dotSize, dotSize)
                                                : QRectF(0, top, dotSize, dotSize);
}

QRectF StatLine::labelRect() const {
    const double w = labelWidth();
    const double h = lineHeight();
    const double start = leadWidth();
    return layoutDirection() == Qt::RightToLeft ? QRectF(width() - start - w, 0, w, h) : QRectF(start, 0, w, h);
}

QRectF StatLine::valueRect() const {
    // Too narrow for one line, the value goes under the label, whole.
    const bool stacked = isStacked();
    const double start = leadWidth() + (stacked ? 0 : labelWidth() + gap);
    const double top = stacked ? lineHeight() : 0;
    const double w = valueWidth();
    const double h = lineHeight();
    return layoutDirection() == Qt::RightToLeft ? QRectF(width() - start - w, top, w, h) : QRectF(start, top, w, h);
}

QRectF StatLine::chevronRect() const {
    if (!opens()) {
        return {};
    }
    const QRectF value = valueRect();
    const double top = value.top() + (value.height() - chevronSize) / 2;
    return layoutDirection() == Qt::RightToLeft
               ? QRectF(value.left() - gap / 2 - chevronSize, top, chevronSize, chevronSize)
               : QRectF(value.right() + gap / 2, top, chevronSize, chevronSize);
}

QSize StatLine::sizeHint() const {
    return {static_cast<int>(std::ceil(oneLineWidth())) + 2, static_cast<int>(lineHeight())};
}

QSize StatLine::minimumSizeHint() const {
    const double narrowest = leadWidth() + std::max(labelWidth(), valueWidth() + chevronWidth());
    return {static_cast<int>(std::ceil(narrowest)) + 2, static_cast<int>(lineHeight())};
}

int StatLine::heightForWidth(int width) const {
    return static_cast<int>(lineHeight() * (width + 0.5 < oneLineWidth() ? 2 : 1));
}

bool StatLine::hitButton(const QPoint& position) const { return opens() && rect().contains(position); }

void StatLine::paintEvent(QPaintEvent*) {
    if (!stat_.isStated) {
        return; // keeps its place, unseen
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColour().current());
    painter.drawEllipse(dotRect());
    const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
    painter.setFont(labelFont());
    painter.setPen(Brand::secondaryLabel().current());
    painter.drawText(labelRect(), flags, QString::fromStdString(stat_.label));
    painter.setFont(valueFont());
    painter.setPen(Brand::label().current());
    painter.drawText(valueRect(), flags, QString::fromStdString(stat_.value));
    if (opens()) {
        paintChevron(painter, chevronRect(), layoutDirection(), Brand::tertiaryLabel().current());
    }
}

} // namespace deruzev

#include "moc_StatLine.cpp"
