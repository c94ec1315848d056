#include "Interface/Readings/MenuGaugeStrip.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Design/WatchesWhileVisible.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/MenuGauges.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

constexpr double stripCardRadius = 10;
constexpr double stripMonoTracking = 1.4;
constexpr double stripChevronSize = 9;
constexpr double stripArrowSize = 9;
constexpr double stripUnitSpacing = 2;

QFont stripFigureFont() { return Typography::system(15, QFont::DemiBold); }

QFont stripFooterFont() { return CleanupText::caption2(); }

double stripHeaderHeight() { return MonoLabel::size(QStringLiteral("X"), true, stripMonoTracking, QLocale()).height(); }

// A rectangle laid out left to right, placed for the direction inside `frame`.
QRectF stripPlaced(const QRectF& rect, const QRectF& frame, bool rightToLeft) {
    if (!rightToLeft) {
        return rect;
    }
    return {frame.left() + frame.right() - rect.right(), rect.y(), rect.width(), rect.height()};
}

void paintStripSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour, bool mirrored) {
    if (!mirrored) {
        Symbols::paint(painter, rect, name, colour);
        return;
    }
    painter.save();
    painter.translate(rect.center());
    painter.scale(-1, 1);
    painter.translate(-rect.center());
    Symbols::paint(painter, rect, name, colour);
    painter.restore();
}

} // namespace

MenuGaugeStrip::MenuGaugeStrip(LiveGaugeClock& clock, WindowState& windowState, int columnCount,
                               std::vector<MenuGauge::Kind> kinds, std::function<void()> showMainWindow, Timers& timers,
                               QWidget* parent)
    : QWidget(parent), clock_(clock), windowState_(windowState), columnCount_(std::max(1, columnCount)),
      kinds_(std::move(kinds)), showMainWindow_(std::move(showMainWindow)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
    refresh();
    connect(&clock_, &LiveGaugeClock::readingsChanged, this, &MenuGaugeStrip::refresh);
    watching_ = new WatchesWhileVisible(
        this, [clock = &clock_] { clock->startWatching(); }, [clock = &clock_] { clock->stopWatching(); }, timers);
}

MenuGaugeStrip::~MenuGaugeStrip() { watching_->finish(); }

void MenuGaugeStrip::refresh() {
    auto gauges = MenuGauges::gauges(clock_.readings(), kinds_);
    if (gauges == gauges_) {
        return;
    }
    const bool countChanged = gauges.size() != gauges_.size();
    gauges_ = std::move(gauges);
    const bool hasButtons = !buttonCells().empty();
    setFocusPolicy(hasButtons ? Qt::StrongFocus : Qt::NoFocus);
    if (focused_ && (*focused_ >= gauges_.size() || !isButton(*focused_))) {
        focused_.reset();
    }
    if (countChanged) {
        updateGeometry();
    }
    setAccessibleName(focused_ ? accessibleText(*focused_) : QString());
    QStringList all;
    for (std::size_t index = 0; index < gauges_.size(); ++index) {
        all << accessibleText(index);
    }
    setAccessibleDescription(all.join(QStringLiteral("; ")));
    update();
}

std::vector<std::vector<MenuGauge::Kind>> MenuGaugeStrip::rows() const {
    std::vector<std::vector<MenuGauge::Kind>> rows;
    for (std::size_t index = 0; index < gauges_.size(); ++index) {
        if (index % static_cast<std::size_t>(columnCount_) == 0) {
            rows.emplace_back();
        }
        rows.back().push_back(gauges_[index].id);
    }
    return rows;
}

double MenuGaugeStrip::cellHeight() const {
    return cellPadding + stripHeaderHeight() + cellSpacing + QFontMetricsF(stripFigureFont()).height() + cellSpacing +
           QFontMetricsF(stripFooterFont()).height() + cellPadding;
}

QRectF MenuGaugeStrip::cellRect(std::size_t index) const {
    const auto columns = static_cast<std::size_t>(columnCount_);
    const double cellWidth = std::max(0.0, (width() - spacing * (columnCount_ - 1)) / columnCount_);
    const double x = static_cast<double>(index % columns) * (cellWidth + spacing);
    const double y = static_cast<double>(index / columns) * (cellHeight() + spacing);
    return stripPlaced(QRectF(x, y, cellWidth, cellHeight()), QRectF(rect()), layoutDirection() == Qt::RightToLeft);
}

std::optional<std::size_t> MenuGaugeStrip::cellAt(const QPointF& point) const {
    for (std::size_t index = 0; index < gauges_.size(); ++index) {
        if (cellRect(index).contains(point)) {
            return index;
        }
    }
    return std::nullopt;
}

bool MenuGaugeStrip::isButton(std::size_t index) const {
    return index < gauges_.size() && gauges_[index].destination.has_value();
}

QString MenuGaugeStrip::helpText(std::size_t index) const {
    return index < gauges_.size() && gauges_[index].detail ? qtText(*gauges_[index].detail) : QString();
}

QString MenuGaugeStrip::accessibleText(std::size_t index) const {
    if (index >= gauges_.size()) {
        return {};
    }
    const auto& gauge = gauges_[index];
    QStringList parts{qtText(gauge.title)};
    switch (gauge.figure.kind) {
    case GaugeFigure::Case::stated:
        parts << qtText(gauge.figure.text);
        break;
    case GaugeFigure::Case::rates:
        parts << qtText(gauge.figure.received.text) << qtText(gauge.figure.sent.text);
        break;
    case GaugeFigure::Case::pending:
        break;
    case GaugeFigure::Case::unreadable:
        parts << QStringLiteral("?");
        break;
    }
    if (gauge.detail) {
        parts << qtText(*gauge.detail);
    }
    return parts.join(QStringLiteral(", "));
}

void MenuGaugeStrip::activate(std::size_t index) {
    if (!isButton(index)) {
        return;
    }
    windowState_.open(*gauges_[index].destination, [this] {
        if (showMainWindow_) {
            showMainWindow_();
        } else {
            MainWindowPresenter::shared().show();
        }
    });
}

const AppearanceColor& MenuGaugeStrip::tint(MenuGauge::Kind kind) {
    switch (kind) {
    case MenuGauge::Kind::processor:
        return Brand::labelTeal();
    case MenuGauge::Kind::graphics:
        return Brand::labelAmber();
    case MenuGauge::Kind::memory:
        return Brand::accent();
    case MenuGauge::Kind::disk:
        return Brand::labelBlue();
    case MenuGauge::Kind::network:
        return Brand::labelViolet();
    case MenuGauge::Kind::battery:
        return Brand::labelGreen();
    }
    return Brand::accent();
}

double MenuGaugeStrip::fillWidth(double fraction, double width) {
    if (!(fraction > 0) || width <= 0) {
        return 0;
    }
    return std::min(width, std::max(meterMinimumFill, fraction * width));
}

int MenuGaugeStrip::heightForWidth(int) const {
    const auto columns = static_cast<std::size_t>(columnCount_);
    const std::size_t rowCount = (gauges_.size() + columns - 1) / columns;
    if (rowCount == 0) {
        return 0;
    }
    return static_cast<int>(
        std::ceil(static_cast<double>(rowCount) * cellHeight() + static_cast<double>(rowCount - 1) * spacing));
}

QSize MenuGaugeStrip::sizeHint() const { return {330, heightForWidth(330)}; }

QSize MenuGaugeStrip::minimumSizeHint() const { return {0, heightForWidth(0)}; }

void MenuGaugeStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t index = 0; index < gauges_.size(); ++index) {
        paintCell(painter, index);
    }
}

void MenuGaugeStrip::paintCell(QPainter& painter, std::size_t index) const {
    const auto& gauge = gauges_[index];
    const QRectF cell = cellRect(index);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QColor tintColour = tint(gauge.id).current();

    const CornerShape card{stripCardRadius};
    painter.fillPath(card.path(cell), Brand::cardFill().current());
    QPen edge(Brand::cardStroke().current(), 1.0);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card.path(cell.adjusted(0.5, 0.5, -0.5, -0.5)));
    if (hasFocus() && focused_ == index) {
        painter.setPen(QPen(Brand::accentStroke().current(), 2));
        painter.drawPath(card.path(cell.adjusted(1, 1, -1, -1)));
    }

    const QRectF content = cell.adjusted(cellPadding, cellPadding, -cellPadding, -cellPadding);
    auto at = [&](double x, double y, double w, double h) {
        return stripPlaced(QRectF(content.left() + x, content.top() + y, w, h), content, rightToLeft);
    };

    // Header: the label, and a chevron when the cell leads somewhere.
    const double header = stripHeaderHeight();
    double labelWidth = content.width();
    if (gauge.destination) {
        const double chevronTop = (header - stripChevronSize) / 2;
        paintStripSymbol(painter,
                         at(content.width() - stripChevronSize, chevronTop, stripChevronSize, stripChevronSize),
                         QStringLiteral("chevron.forward"), Brand::secondaryLabel().current(), rightToLeft);
        labelWidth = std::max(0.0, content.width() - stripChevronSize - Spacing::extraSmall);
    }
    MonoLabel::paint(painter, at(0, 0, labelWidth, header), qtText(gauge.title), qtText(gauge.symbolName), tintColour,
                     stripMonoTracking, locale(), layoutDirection());

    // Figure: one reserved line.
    const QFont figure = stripFigureFont();
    const QFontMetricsF figureMetrics(figure);
    const double figureTop = header + cellSpacing;
    const double figureLine = figureMetrics.height();
    painter.setFont(figure);
    const auto textFlags = Qt::AlignVCenter | Qt::TextSingleLine | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    switch (gauge.figure.kind) {
    case GaugeFigure::Case::stated:
        painter.setPen(Brand::label().current());
        painter.drawText(at(0, figureTop, content.width(), figureLine), textFlags,
                         figureMetrics.elidedText(qtText(gauge.figure.text), Qt::ElideRight, content.width()));
        break;
    case GaugeFigure::Case::rates: {
        painter.setPen(Brand::label().current());
        const double half = std::max(0.0, (content.width() - 8) / 2);
        painter.drawText(at(0, figureTop, half, figureLine), textFlags,
                         figureMetrics.elidedText(qtText(gauge.figure.received.figure), Qt::ElideRight, half));
        painter.drawText(at(half + 8, figureTop, half, figureLine), textFlags,
                         figureMetrics.elidedText(qtText(gauge.figure.sent.figure), Qt::ElideRight, half));
        break;
    }
    case GaugeFigure::Case::pending:
        break;
    case GaugeFigure::Case::unreadable:
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(at(0, figureTop, content.width(), figureLine), textFlags, QStringLiteral("?"));
        break;
    }

    // Footer: one reserved line, its content at the bottom.
    const QFont footer = stripFooterFont();
    const QFontMetricsF footerMetrics(footer);
    const double footerTop = figureTop + figureLine + cellSpacing;
    const double footerLine = footerMetrics.height();
    if (gauge.meter) {
        const double barTop = footerTop + footerLine - meterHeight;
        const QRectF track = at(0, barTop, content.width(), meterHeight);
        const CornerShape capsule{meterHeight / 2};
        painter.fillPath(capsule.path(track), Brand::trackFill().current());
        const double fill = fillWidth(gauge.meter->fraction, content.width());
        if (fill > 0) {
            const QColor fillColour =
                gauge.meter->tint == GaugeMeter::Tint::attention ? Brand::attention().current() : tintColour;
            painter.fillPath(capsule.path(at(0, barTop, fill, meterHeight)), fillColour);
        }
    } else if (gauge.figure.kind == GaugeFigure::Case::rates) {
        painter.setFont(footer);
        painter.setPen(Brand::secondaryLabel().current());
        const double half = std::max(0.0, (content.width() - 8) / 2);
        const std::pair<const char*, const std::string*> units[] = {{"arrow.down", &gauge.figure.received.unit},
                                                                    {"arrow.up", &gauge.figure.sent.unit}};
        double x = 0;
        for (const auto& [symbol, unit] : units) {
            const double arrowTop = footerTop + (footerLine - stripArrowSize) / 2;
            Symbols::paint(painter, at(x, arrowTop, stripArrowSize, stripArrowSize), QString::fromLatin1(symbol),
                           Brand::secondaryLabel().current());
            const double textWidth = std::max(0.0, half - stripArrowSize - stripUnitSpacing);
            painter.drawText(at(x + stripArrowSize + stripUnitSpacing, footerTop, textWidth, footerLine), textFlags,
                             footerMetrics.elidedText(qtText(*unit), Qt::ElideRight, textWidth));
            x += half + 8;
        }
    }
}

std::vector<std::size_t> MenuGaugeStrip::buttonCells() const {
    std::vector<std::size_t> cells;
    for (std::size_t index = 0; index < gauges_.size(); ++index) {
        if (isButton(index)) {
            cells.push_back(index);
        }
    }
    return cells;
}

void MenuGaugeStrip::setFocusedCell(std::optional<std::size_t> index) {
    focused_ = index;
    setAccessibleName(focused_ ? accessibleText(*focused_) : QString());
    update();
}

bool MenuGaugeStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto cell = cellAt(help->pos());
        const QString text = cell ? helpText(*cell) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text.toHtmlEscaped(), this, cellRect(*cell).toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

void MenuGaugeStrip::mousePressEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    pressed_ = cell && isButton(*cell) ? cell : std::nullopt;
    event->accept();
}

void MenuGaugeStrip::mouseReleaseEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    const auto pressed = pressed_;
    pressed_.reset();
    if (pressed && cell == pressed && event->button() == Qt::LeftButton) {
        activate(*pressed);
    }
    event->accept();
}

void MenuGaugeStrip::mouseMoveEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    setCursor(cell && isButton(*cell) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void MenuGaugeStrip::keyPressEvent(QKeyEvent* event) {
    if (focused_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                     event->key() == Qt::Key_Select)) {
        activate(*focused_);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuGaugeStrip::focusInEvent(QFocusEvent* event) {
    const auto cells = buttonCells();
    if (!cells.empty()) {
        const bool backwards = event->reason() == Qt::BacktabFocusReason;
        if (!focused_) {
            setFocusedCell(backwards ? cells.back() : cells.front());
        } else if (event->reason() == Qt::TabFocusReason) {
            setFocusedCell(cells.front());
        } else if (backwards) {
            setFocusedCell(cells.back());
        }
    }
    QWidget::focusInEvent(event);
    update();
}

void MenuGaugeStrip::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool MenuGaugeStrip::focusNextPrevChild(bool next) {
    const auto cells = buttonCells();
    if (focused_ && hasFocus()) {
        auto at = std::find(cells.begin(), cells.end(), *focused_);
        if (at != cells.end()) {
            if (next && at + 1 != cells.end()) {
                setFocusedCell(*(at + 1));
                return true;
            }
            if (!next && at != cells.begin()) {
                setFocusedCell(*(at - 1));
                return true;
            }
        }
    }
    return QWidget::focusNextPrevChild(next);
}

} // namespace deruzev

#include "moc_MenuGaugeStrip.cpp"
