#include "ScanFeed.h"

#include "Components.h"
#include "DesignTokens.h"
#include "Support/HomeRelativePath.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

namespace deruzev {
namespace {

constexpr QChar firstStrongIsolate(0x2068);
constexpr QChar popDirectionalIsolate(0x2069);

// Reports a closed feed as invisible, so screen readers pass it over.
class ScanFeedAccessible : public QAccessibleWidget {
public:
    explicit ScanFeedAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}

    QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        if (const auto* feed = qobject_cast<const ScanFeed*>(widget()); feed && feed->isHiddenFromAccessibility()) {
            state.invisible = true;
        }
        return state;
    }
};

QAccessibleInterface* feedAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("deruzev::ScanFeed") && object && object->isWidgetType()) {
        return new ScanFeedAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

ScanFeed::ScanFeed(std::vector<CleanerStore::ScanFeedLine> lines, bool isOpen, std::filesystem::path home,
                   QWidget* parent)
    : QWidget(parent), lines_(std::move(lines)), isOpen_(isOpen), home_(std::move(home)),
      shownOpacity_(isOpen ? 1.0 : 0.0), fade_(new QVariantAnimation(this)),
      arrival_(1.0, Brand::snap(), [this] { update(); }) {
    arrival_.setShownTest([this] { return isVisible(); });
    static const bool installed = [] {
        QAccessible::installFactory(feedAccessible);
        return true;
    }();
    (void)installed;
    setFixedHeight(slotHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fade_->setDuration(Brand::settle().durationMilliseconds);
    fade_->setEasingCurve(Brand::settle().curve);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownOpacity_ = value.toDouble();
        update();
    });
}

void ScanFeed::setLines(std::vector<CleanerStore::ScanFeedLine> lines) {
    if (lines == lines_) {
        return;
    }
    const bool newRow = !lines.empty() && (lines_.empty() || lines.front().id != lines_.front().id);
    lines_ = std::move(lines);
    if (newRow) {
        arrival_.moveTo(0.0, false);
        arrival_.moveTo(1.0);
    }
    update();
}

double ScanFeed::rowsTop() const {
    const double step = QFontMetricsF(rowFont()).height() + lineSpacing;
    return -(1 - arrival_.value()) * step;
}

void ScanFeed::setOpen(bool isOpen) {
    if (isOpen == isOpen_) {
        return;
    }
    isOpen_ = isOpen;
    fade_->stop();
    fade_->setStartValue(shownOpacity_);
    fade_->setEndValue(isOpen ? 1.0 : 0.0);
    fade_->start();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

double ScanFeed::rowOpacity(int offset) { return std::max(0.15, 1.0 - 0.85 * offset / 6.0); }

QString ScanFeed::rowText(const std::string& subject, const std::filesystem::path& home) {
    return firstStrongIsolate +
           QString::fromStdString(duruzivoza::HomeRelativePath::abbreviatedWithHome(subject, home)) +
           popDirectionalIsolate;
}

QFont ScanFeed::rowFont() const { return Typography::monospaced(11); }

QStringList ScanFeed::shownRows() const {
    const QFontMetricsF metrics(rowFont());
    QStringList rows;
    for (const auto& line : lines_) {
        // The bare subject is cut; the isolates go around what is left.
        const QString bare =
            QString::fromStdString(duruzivoza::HomeRelativePath::abbreviatedWithHome(line.subject, home_));
        rows.push_back(firstStrongIsolate + metrics.elidedText(bare, Qt::ElideMiddle, width()) + popDirectionalIsolate);
    }
    return rows;
}

QSize ScanFeed::sizeHint() const { return {240, slotHeight}; }

void ScanFeed::paintEvent(QPaintEvent*) {
    if (shownOpacity_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setFont(rowFont());
    const QFontMetricsF metrics(rowFont());
    const QStringList rows = shownRows();
    const Qt::Alignment leading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    const double arrived = arrival_.value();
    double y = rowsTop();
    for (int offset = 0; offset < rows.size() && y < slotHeight; ++offset) {
        painter.setOpacity(shownOpacity_ * rowOpacity(offset) * (offset == 0 ? arrived : 1.0));
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(QRectF(0, y, width(), metrics.height()), leading | Qt::AlignVCenter, rows[offset]);
        y += metrics.height() + lineSpacing;
    }
}

} // namespace deruzev
