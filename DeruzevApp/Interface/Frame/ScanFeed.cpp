#include "Interface/Frame/ScanFeed.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Support/HomeRelativePath.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace deruzev {
namespace {

constexpr QChar feedFirstStrongIsolate(0x2068);
constexpr QChar feedPopDirectionalIsolate(0x2069);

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

// The opacity of a row drawn at `position` rows from the top (between two
// places while the rows move).
double rowOpacityAt(double position) { return std::max(0.15, 1.0 - 0.85 * position / 6.0); }

QAccessibleInterface* feedAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("deruzev::ScanFeed") && object && object->isWidgetType()) {
        return new ScanFeedAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

ScanFeed::ScanFeed(std::vector<CleanerStore::ScanFeedLine> lines, bool isOpen, std::filesystem::path home,
                   Timers& timers, QWidget* parent)
    : QWidget(parent), lines_(std::move(lines)), isOpen_(isOpen), home_(std::move(home)),
      opacity_(timers, isOpen ? 1.0 : 0.0, Brand::settle(), [this] { update(); }),
      shift_(timers, 0.0, Brand::snap(), [this] { update(); }),
      leave_(timers, 1.0, Brand::snap(), [this] { leaveMoved(); }) {
    for (auto* value : {&opacity_, &shift_, &leave_}) {
        value->setShownTest([this] { return isVisible(); });
    }
    static const bool installed = [] {
        QAccessible::installFactory(feedAccessible);
        return true;
    }();
    (void)installed;
    setFixedHeight(slotHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScanFeed::setLines(std::vector<CleanerStore::ScanFeedLine> lines) {
    if (lines == lines_) {
        return;
    }
    const auto listed = [](const std::vector<CleanerStore::ScanFeedLine>& list, const QUuid& id) {
        return std::any_of(list.begin(), list.end(), [&](const auto& line) { return line.id == id; });
    };
    // New rows at the top push the others down.
    int arriving = 0;
    while (arriving < static_cast<int>(lines.size()) && !listed(lines_, lines[static_cast<std::size_t>(arriving)].id)) {
        ++arriving;
    }
    // Rows dropped from the list leave from where they stand now; rows
    // already leaving go on from where they are.
    const double shift = shift_.value();
    std::vector<LeavingRow> leaving;
    for (const auto& row : leaving_) {
        leaving.push_back({row.subject, leavingTop(row), leavingOpacity(row)});
    }
    for (std::size_t offset = 0; offset < lines_.size(); ++offset) {
        if (!listed(lines, lines_[offset].id)) {
            const double position = static_cast<double>(offset) - shift;
            leaving.push_back({lines_[offset].subject, position * step(), rowOpacityAt(position)});
        }
    }
    lines_ = std::move(lines);
    if (arriving > 0) {
        shift_.moveTo(shift + arriving, false);
        shift_.moveTo(0.0);
    }
    if (!leaving.empty()) {
        leave_.moveTo(0.0, false);
        leaving_ = std::move(leaving);
        leave_.moveTo(1.0);
    }
    update();
}

void ScanFeed::leaveMoved() {
    if (!leave_.isMoving()) {
        leaving_.clear();
    }
    update();
}

double ScanFeed::step() const { return QFontMetricsF(rowFont()).height() + lineSpacing; }

double ScanFeed::rowsTop() const { return -shift_.value() * step(); }

double ScanFeed::leavingTop(const LeavingRow& row) const { return row.top + (slotHeight - row.top) * leave_.value(); }

double ScanFeed::leavingOpacity(const LeavingRow& row) const { return row.opacity * (1 - leave_.value()); }

QStringList ScanFeed::leavingRows() const {
    QStringList rows;
    for (const auto& row : leaving_) {
        rows.push_back(QString::fromStdString(row.subject));
    }
    return rows;
}

void ScanFeed::setOpen(bool isOpen) {
    if (isOpen == isOpen_) {
        return;
    }
    isOpen_ = isOpen;
    opacity_.moveTo(isOpen ? 1.0 : 0.0);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

double ScanFeed::rowOpacity(int offset) { return rowOpacityAt(offset); }

QString ScanFeed::rowText(const std::string& subject, const std::filesystem::path& home) {
    return feedFirstStrongIsolate +
           QString::fromStdString(duruzivoza::HomeRelativePath::abbreviatedWithHome(subject, home)) +
           feedPopDirectionalIsolate;
}

QFont ScanFeed::rowFont() const { return Typography::monospaced(11); }

QString ScanFeed::shownRow(const std::string& subject) const {
    // The bare subject is cut; the isolates go around what is left.
    const QString bare = QString::fromStdString(duruzivoza::HomeRelativePath::abbreviatedWithHome(subject, home_));
    return feedFirstStrongIsolate + QFontMetricsF(rowFont()).elidedText(bare, Qt::ElideMiddle, width()) +
           feedPopDirectionalIsolate;
}

QStringList ScanFeed::shownRows() const {
    QStringList rows;
    for (const auto& line : lines_) {
        rows.push_back(shownRow(line.subject));
    }
    return rows;
}

QSize ScanFeed::sizeHint() const { return {240, slotHeight}; }

void ScanFeed::paintEvent(QPaintEvent*) {
    const double feedOpacity = opacity_.value();
    if (feedOpacity <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setFont(rowFont());
    painter.setPen(Brand::secondaryLabel().current());
    const double lineHeight = QFontMetricsF(rowFont()).height();
    const Qt::Alignment leading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    const auto draw = [&](double top, double opacity, const QString& text) {
        if (top < slotHeight && opacity > 0) {
            painter.setOpacity(feedOpacity * opacity);
            painter.drawText(QRectF(0, top, width(), lineHeight), leading | Qt::AlignVCenter, text);
        }
    };
    for (const auto& row : leaving_) {
        draw(leavingTop(row), leavingOpacity(row), shownRow(row.subject));
    }
    // A row takes the opacity of where it is drawn now; one still above its
    // place fades in as it comes down.
    const double shift = shift_.value();
    for (std::size_t offset = 0; offset < lines_.size(); ++offset) {
        const double position = static_cast<double>(offset) - shift;
        if (position * step() >= slotHeight) {
            break;
        }
        const double arriving = position < 0 ? std::max(0.0, 1 + position) : 1.0;
        draw(position * step(), rowOpacityAt(std::max(0.0, position)) * arriving, shownRow(lines_[offset].subject));
    }
}

} // namespace deruzev

#include "moc_ScanFeed.cpp"
