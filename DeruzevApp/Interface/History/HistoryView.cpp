#include "Interface/History/HistoryView.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/TokenLabel.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/History/LifetimeCard.h"
#include "Removal/RemovalLog.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Text/QtText.h"
#include "Store/Threads/LockedHandover.h"
#include "Support/ByteCountText.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <cmath>
#include <ctime>

namespace deruzev {
namespace {

using duruzivoza::L;

constexpr double cardSpacing = 26;
constexpr double headerPadding = 14;
constexpr double historyRowSpacing = 2;
constexpr double historyChevronSide = 10;

QString historyFileBytes(std::int64_t bytes) {
    return qtText(duruzivoza::ByteCountText::file(bytes, duruzivoza::ByteCountText::Zero::digits));
}

QFont historyCallout(QFont::Weight weight) { return Typography::system(12, weight); }
QFont historyCaption() { return Typography::system(10); }
QFont historyRowFont() { return Typography::system(13); }

// Figures in columns: the monospaced face at the same size and weight.
QFont digits(const QFont& font) { return Typography::monospaced(font.pointSizeF(), font.weight()); }

// The local calendar day of a time, as year * 10000 + month * 100 + day.
int localDay(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

bool itemExists(const std::filesystem::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

QString dayDate(const duruzivoza::RemovalDay& day) {
    return LifetimeCard::dateText(day.date, LifetimeCard::DateStyle::abbreviatedDate);
}

QString revealTitle() { return localizedText("history.reveal"); }

QSizeF revealSize() {
    const QFontMetricsF metrics(historyCaption());
    return {metrics.horizontalAdvance(revealTitle()) + 16, metrics.height() + 6};
}

} // namespace

HistoryDays::HistoryDays(std::function<Clock::time_point()> now, std::filesystem::path home,
                         std::shared_ptr<FileReveal> reveal, Timers& timers, QWidget* parent)
    : QWidget(parent), now_(std::move(now)), home_(std::move(home)), reveal_(std::move(reveal)), timers_(&timers),
      keyboard_(
          *this, [this] { return controls(); }, [this](const Control& control) { press(control); },
          [this] { describeFocus(); }) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(localizedText("history.title"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString HistoryDays::shownPath(const std::string& path, const std::filesystem::path& home) {
    return DisplayPath::isolate(DisplayPath::visible(duruzivoza::HomeRelativePath::abbreviated(path, home)));
}

void HistoryDays::setDays(std::vector<duruzivoza::RemovalDay> days) {
    auto figures = duruzivoza::CountedRemovals(days).of(days);
    setDays(std::move(days), std::move(figures));
}

void HistoryDays::setDays(std::vector<duruzivoza::RemovalDay> days,
                          std::vector<duruzivoza::CountedRemovals::Figures> figures) {
    days_ = std::move(days);
    figures_ = std::move(figures);
    figures_.resize(days_.size());
    sizeColumns_.clear();
    std::map<double, bool> kept;
    for (const auto& day : days_) {
        if (auto found = expandedByHand_.find(day.id()); found != expandedByHand_.end()) {
            kept.insert(*found);
        }
    }
    expandedByHand_ = std::move(kept);
    std::erase_if(openness_, [this](const auto& moved) { return !expandedByHand_.contains(moved.first); });
    if (const auto& focused = keyboard_.reached(); focused && focused->day >= days_.size()) {
        keyboard_.reach(std::nullopt);
    }
    relayout();
}

bool HistoryDays::isExpanded(std::size_t day) const {
    if (day >= days_.size()) {
        return false;
    }
    if (auto found = expandedByHand_.find(days_[day].id()); found != expandedByHand_.end()) {
        return found->second;
    }
    return localDay(days_[day].date) == localDay(now_());
}

void HistoryDays::toggle(std::size_t day) {
    if (day >= days_.size()) {
        return;
    }
    const bool was = isExpanded(day);
    expandedByHand_[days_[day].id()] = !was;
    auto& moving = openness_[days_[day].id()];
    if (!moving) {
        moving = std::make_unique<MotionValue>(*timers_, was ? 1.0 : 0.0, Brand::snap(), [this] { relayout(); });
        moving->setShownTest([this] { return isVisible(); });
    }
    moving->moveTo(was ? 0.0 : 1.0);
    if (const auto& focused = keyboard_.reached(); focused && focused->day == day && focused->record) {
        keyboard_.reach(Control{day, std::nullopt});
    }
    relayout();
}

double HistoryDays::openness(std::size_t day) const {
    if (day >= days_.size()) {
        return 0;
    }
    if (auto found = openness_.find(days_[day].id()); found != openness_.end()) {
        return found->second->value();
    }
    return isExpanded(day) ? 1 : 0;
}

bool HistoryDays::showsReveal(std::size_t day, std::size_t record) const {
    if (day >= days_.size() || record >= days_[day].records.size()) {
        return false;
    }
    const auto& trashed = days_[day].records[record].trashedURL;
    return trashed && itemExists(*trashed);
}

void HistoryDays::pressReveal(std::size_t day, std::size_t record) {
    if (showsReveal(day, record) && reveal_) {
        reveal_->reveal(*days_[day].records[record].trashedURL);
    }
}

double HistoryDays::headerHeight() const {
    return headerPadding * 2 + QFontMetricsF(historyCallout(QFont::DemiBold)).height() + 1 +
           QFontMetricsF(historyCaption()).height();
}

double HistoryDays::rowHeight() const {
    return 6 * 2 + QFontMetricsF(historyRowFont()).height() + 2 + QFontMetricsF(historyCaption()).height();
}

void HistoryDays::relayout() {
    cardTops_.clear();
    double y = 0;
    for (std::size_t day = 0; day < days_.size(); ++day) {
        if (day > 0) {
            y += cardSpacing;
        }
        cardTops_.push_back(y);
        y += headerHeight();
        if (const double open = openness(day); open > 0) {
            const auto count = static_cast<double>(days_[day].records.size());
            y += open * (1 + Spacing::small * 2 + count * rowHeight() + std::max(0.0, count - 1) * historyRowSpacing);
        }
    }
    height_ = y;
    setFixedHeight(static_cast<int>(std::ceil(height_)));
    updateGeometry();
    update();
}

QSize HistoryDays::sizeHint() const { return {480, static_cast<int>(std::ceil(height_))}; }

QRectF HistoryDays::headerRect(std::size_t day) const {
    if (day >= cardTops_.size()) {
        return {};
    }
    return {0, cardTops_[day], static_cast<double>(width()), headerHeight()};
}

QRectF HistoryDays::rowRect(std::size_t day, std::size_t record) const {
    if (day >= cardTops_.size() || openness(day) <= 0 || record >= days_[day].records.size()) {
        return {};
    }
    const double top = cardTops_[day] + headerHeight() + 1 + Spacing::small +
                       static_cast<double>(record) * (rowHeight() + historyRowSpacing);
    return {6, top, width() - 12.0, rowHeight()};
}

double HistoryDays::sizeColumnWidth(std::size_t day) const {
    if (day >= days_.size()) {
        return 0;
    }
    // Measured once per day and list: each painted row asks, and a day may
    // hold thousands of records.
    sizeColumns_.resize(days_.size());
    auto& column = sizeColumns_[day];
    if (!column) {
        double widest = 0;
        const QFontMetricsF metrics(digits(historyRowFont()));
        for (const auto& record : days_[day].records) {
            widest = std::max(widest, metrics.horizontalAdvance(historyFileBytes(record.allocatedBytes)));
        }
        column = std::ceil(widest);
    }
    return *column;
}

QRectF HistoryDays::mirroredRect(QRectF rect) const {
    if (layoutDirection() == Qt::RightToLeft) {
        rect.moveLeft(width() - rect.right());
    }
    return rect;
}

QRectF HistoryDays::revealRect(std::size_t day, std::size_t record) const {
    const QRectF row = rowRect(day, record);
    if (row.isEmpty() || !showsReveal(day, record)) {
        return {};
    }
    const QSizeF size = revealSize();
    return mirroredRect(QRectF(row.right() - 12 - sizeColumnWidth(day) - 12 - size.width(), row.top() + 6, size.width(),
                               size.height()));
}

QRectF HistoryDays::sizeRect(std::size_t day, std::size_t record) const {
    const QRectF row = rowRect(day, record);
    if (row.isEmpty()) {
        return {};
    }
    const QRectF inner = row.adjusted(12, 6, -12, -6);
    const double column = sizeColumnWidth(day);
    return mirroredRect(QRectF(inner.right() - column, inner.top(), column, QFontMetricsF(historyRowFont()).height()));
}

QRectF HistoryDays::pathRect(std::size_t day, std::size_t record) const {
    const QRectF row = rowRect(day, record);
    if (row.isEmpty()) {
        return {};
    }
    const QRectF inner = row.adjusted(12, 6, -12, -6);
    const QRectF button = revealRect(day, record);
    const double trailing = sizeColumnWidth(day) + 12 + (button.isEmpty() ? 0 : button.width() + 12);
    const double pathWidth = std::max(0.0, inner.width() - trailing);
    return mirroredRect(QRectF(inner.left(), inner.top(), pathWidth, QFontMetricsF(historyRowFont()).height()));
}

void HistoryDays::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed = event->rect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor primary = Brand::label().current();
    const QColor secondary = Brand::secondaryLabel().current();
    // The rectangles are mirrored here already: the painter, which follows
    // the widget's direction, must not mirror the alignment a second time.
    const auto align = [&](Qt::Alignment horizontal) {
        if (!rtl) {
            return horizontal | Qt::AlignAbsolute;
        }
        return (horizontal == Qt::AlignLeft ? Qt::AlignRight
                                            : (horizontal == Qt::AlignRight ? Qt::AlignLeft : horizontal)) |
               Qt::AlignAbsolute;
    };
    const auto mirrored = [&](QRectF rect) {
        if (rtl) {
            rect.moveLeft(width() - rect.right());
        }
        return rect;
    };
    for (std::size_t day = 0; day < days_.size(); ++day) {
        const auto& entry = days_[day];
        const double open = openness(day);
        painter.setOpacity(1);
        painter.setClipping(false);
        const double bottom = day + 1 < cardTops_.size() ? cardTops_[day + 1] - cardSpacing : height_;
        const QRectF card(0, cardTops_[day], width(), bottom - cardTops_[day]);
        if (!card.intersects(exposed)) {
            continue;
        }
        paintCardSurface(painter, card.adjusted(0.5, 0.5, -0.5, -0.5));

        // Header: date and count, bytes, chevron.
        const QRectF header = headerRect(day).adjusted(headerPadding, headerPadding, -headerPadding, -headerPadding);
        const QFontMetricsF dateMetrics(historyCallout(QFont::DemiBold));
        const auto& figures = figures_[day];
        const QString bytes = historyFileBytes(figures.bytes);
        const QFont bytesFont = digits(historyCallout(QFont::Medium));
        const double bytesWidth = QFontMetricsF(bytesFont).horizontalAdvance(bytes);
        const double textWidth = header.width() - bytesWidth - historyChevronSide - 24;
        painter.setPen(primary);
        painter.setFont(historyCallout(QFont::DemiBold));
        painter.drawText(mirrored(QRectF(header.left(), header.top(), textWidth, dateMetrics.height())),
                         align(Qt::AlignLeft) | Qt::AlignVCenter, dayDate(entry));
        painter.setPen(secondary);
        painter.setFont(historyCaption());
        painter.drawText(mirrored(QRectF(header.left(), header.top() + dateMetrics.height() + 1, textWidth,
                                         QFontMetricsF(historyCaption()).height())),
                         align(Qt::AlignLeft) | Qt::AlignVCenter, qtText(L("ui.item_count", figures.itemCount)));
        painter.setFont(bytesFont);
        const QRectF bytesRect(header.right() - historyChevronSide - 12 - bytesWidth, header.top(), bytesWidth,
                               header.height());
        painter.drawText(mirrored(bytesRect), Qt::AlignCenter, bytes);
        const QRectF chevron =
            mirrored(QRectF(header.right() - historyChevronSide, header.center().y() - historyChevronSide / 2,
                            historyChevronSide, historyChevronSide));
        painter.save();
        painter.translate(chevron.center());
        // Closed it points to the trailing side; open, down.
        painter.rotate(rtl ? 180 - 90 * open : 90 * open);
        Symbols::paint(painter,
                       QRectF(-historyChevronSide / 2, -historyChevronSide / 2, historyChevronSide, historyChevronSide),
                       QStringLiteral("chevron.forward"), secondary);
        painter.restore();
        if (keyboard_.showsFocus(Control{day, std::nullopt})) {
            painter.setPen(QPen(Brand::accent().current(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(headerRect(day).adjusted(3, 3, -3, -3), 8, 8);
        }
        if (open <= 0) {
            continue;
        }
        // While the card opens or closes its rows fade, cut at its edge.
        painter.setClipRect(card);
        painter.setOpacity(open);
        painter.setPen(QPen(secondary.lighter(160), 1));
        const double dividerY = cardTops_[day] + headerHeight() + 0.5;
        painter.drawLine(QPointF(headerPadding, dividerY), QPointF(width() - headerPadding, dividerY));

        // Rows: only those in the exposed part are drawn.
        for (std::size_t record = 0; record < entry.records.size(); ++record) {
            const QRectF row = rowRect(day, record);
            if (row.bottom() < exposed.top()) {
                continue;
            }
            if (row.top() > exposed.bottom()) {
                break;
            }
            const auto& item = entry.records[record];
            const QString size = historyFileBytes(item.allocatedBytes);
            const QRectF button = revealRect(day, record);
            const QRectF pathAt = pathRect(day, record);
            const QFontMetricsF pathMetrics(historyRowFont());
            painter.setFont(historyRowFont());
            painter.setPen(primary);
            const QString path = shownPath(item.path, home_);
            // The bare path is cut in the middle; the isolates stay around it.
            const QString bare = path.mid(1, path.size() - 2);
            painter.drawText(pathAt, align(Qt::AlignLeft) | Qt::AlignVCenter,
                             DisplayPath::isolate(pathMetrics.elidedText(bare, Qt::ElideMiddle, pathAt.width())));
            painter.setFont(historyCaption());
            painter.setPen(secondary);
            painter.drawText(
                QRectF(pathAt.left(), pathAt.bottom() + 2, pathAt.width(), QFontMetricsF(historyCaption()).height()),
                align(Qt::AlignLeft) | Qt::AlignVCenter,
                LifetimeCard::dateText(item.timestamp, LifetimeCard::DateStyle::shortTime));
            // The sizes stand in one column at the trailing edge, figures
            // aligned to its far side.
            painter.setFont(digits(historyRowFont()));
            painter.drawText(sizeRect(day, record), align(Qt::AlignRight) | Qt::AlignVCenter, size);
            if (!button.isEmpty()) {
                painter.setPen(QPen(secondary, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
                painter.setPen(primary);
                painter.setFont(historyCaption());
                painter.drawText(button, Qt::AlignCenter, revealTitle());
                if (keyboard_.showsFocus(Control{day, record})) {
                    painter.setPen(QPen(Brand::accent().current(), 2));
                    painter.drawRoundedRect(button.adjusted(-2, -2, 2, 2), 6, 6);
                }
            }
        }
    }
}

std::vector<HistoryDays::Control> HistoryDays::controls() const {
    std::vector<Control> found;
    for (std::size_t day = 0; day < days_.size(); ++day) {
        found.push_back({day, std::nullopt});
        if (isExpanded(day)) {
            for (std::size_t record = 0; record < days_[day].records.size(); ++record) {
                if (showsReveal(day, record)) {
                    found.push_back({day, record});
                }
            }
        }
    }
    return found;
}

void HistoryDays::press(const Control& control) {
    if (control.record) {
        pressReveal(control.day, *control.record);
    } else {
        toggle(control.day);
    }
    describeFocus();
}

void HistoryDays::mousePressEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    for (std::size_t day = 0; day < days_.size(); ++day) {
        if (headerRect(day).contains(point)) {
            keyboard_.click(Control{day, std::nullopt});
            return;
        }
        if (!isExpanded(day)) {
            continue;
        }
        for (std::size_t record = 0; record < days_[day].records.size(); ++record) {
            if (revealRect(day, record).contains(point)) {
                keyboard_.click(Control{day, record});
                return;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void HistoryDays::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void HistoryDays::describeFocus() {
    const auto& focused = keyboard_.reached();
    if (!focused || focused->day >= days_.size()) {
        setAccessibleDescription({});
        return;
    }
    // The control under the keyboard, read by assistive technology.
    if (focused->record) {
        setAccessibleDescription(revealTitle() + QStringLiteral(" \u00B7 ") +
                                 shownPath(days_[focused->day].records[*focused->record].path, home_));
    } else {
        setAccessibleDescription(qtText(L("ui.group.disclose", dayDate(days_[focused->day]).toStdString())));
    }
}

HistoryView::HistoryView(CleanerStore& store, Parts parts, QWidget* parent)
    : QWidget(parent), store_(&store), parts_(std::move(parts)) {
    if (!parts_.background) {
        parts_.background = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageHeader(localizedText("history.title"), localizedText("history.purpose"), nullptr));

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(0);
    pages_ = new QStackedWidget;
    stack->addWidget(pages_);
    stack->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    // The empty state: symbol, title and body.
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 60, 0, 0);
    emptyColumn->setSpacing(8);
    auto* symbol = new QLabel;
    symbol->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("clock.arrow.circlepath"), 40,
                                                        Brand::secondaryLabel().current(), devicePixelRatioF())));
    symbol->setAlignment(Qt::AlignCenter);
    auto* title = new TokenLabel(localizedText("history.empty.title"), Brand::label());
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Typography::system(17, QFont::DemiBold));
    auto* body = new TokenLabel(localizedText("history.empty.body"), Brand::label());
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    emptyColumn->addWidget(symbol);
    emptyColumn->addWidget(title);
    emptyColumn->addWidget(body);
    emptyColumn->addStretch(1);
    pages_->addWidget(empty);

    // The list: summary (lifetime card and the estimate note), then the days.
    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(26);
    auto* summary = new QVBoxLayout;
    summary->setSpacing(6);
    lifetime_ = new LifetimeCard(store_->cleanup().removalTotals());
    auto* estimate = new TokenLabel(localizedText("history.estimate"), Brand::secondaryLabel());
    estimate->setWordWrap(true);
    estimate->setFont(historyCaption());
    summary->addWidget(lifetime_);
    summary->addWidget(estimate);
    listColumn->addLayout(summary);
    days_ = new HistoryDays(
        parts_.now ? parts_.now : [] { return HistoryDays::Clock::now(); }, parts_.home, parts_.reveal, parts_.timers);
    listColumn->addWidget(days_);
    pages_->addWidget(list);
    pages_->setCurrentIndex(0);

    connect(&store_->cleanup(), &CleanupSession::removalTotalsChanged, this,
            [this] { lifetime_->setTotals(store_->cleanup().removalTotals()); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            applicationBecameActive();
        }
    });
}

bool HistoryView::showsEmptyState() const { return pages_->currentIndex() == 0; }

void HistoryView::reload() {
    if (reading_) {
        // One more read after the running one sees whatever changed since.
        readAgain_ = true;
    } else {
        startRead();
    }
    store_->cleanup().reloadRemovalTotals();
}

void HistoryView::startRead() {
    if (!parts_.log) {
        land({}, {});
        return;
    }
    reading_ = true;
    // The worker holds the log and a guarded pointer it only hands back:
    // the view is touched on its own thread, and only while it exists.
    parts_.background([log = parts_.log, view = QPointer<HistoryView>(this)] {
        // Every day is read for the rule: an emptying of the Trash on a
        // listed day may free what a move on an older day counted.
        auto days = log->history(duruzivoza::RemovalLog::allDays);
        const duruzivoza::CountedRemovals counted(days);
        if (days.size() > listedDays) {
            days.resize(listedDays);
        }
        auto figures = counted.of(days);
        postToReceiver<HistoryView>(
            view, [days = std::move(days), figures = std::move(figures)](HistoryView& landing) mutable {
                landing.land(std::move(days), std::move(figures));
            });
    });
}

void HistoryView::land(std::vector<duruzivoza::RemovalDay> days,
                       std::vector<duruzivoza::CountedRemovals::Figures> figures) {
    reading_ = false;
    pages_->setCurrentIndex(days.empty() ? 0 : 1);
    days_->setDays(std::move(days), std::move(figures));
    if (readAgain_) {
        readAgain_ = false;
        startRead();
    }
}

void HistoryView::applicationBecameActive() {
    if (isVisible()) {
        reload();
    }
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        reload();
    }
}

void HistoryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(*this));
}

} // namespace deruzev

#include "moc_HistoryView.cpp"
