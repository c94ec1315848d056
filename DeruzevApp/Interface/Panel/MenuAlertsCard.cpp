#include "Interface/Panel/MenuAlertsCard.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

constexpr double alertsDotSize = 6;
constexpr double alertsSymbolFrame = 14;
constexpr double alertsSymbolSize = 11;
constexpr double alertsChevronSize = 9;
constexpr double alertsTrailingGap = 4;
constexpr double alertsHeadingTracking = 1.4;

QFont alertsRowFont() { return Typography::system(12); }
QFont alertsClearFont() { return Typography::system(13, QFont::DemiBold); }

QRectF alertsPlaced(const QRectF& rect, const QRectF& frame, bool rightToLeft) {
    if (!rightToLeft) {
        return rect;
    }
    return {frame.left() + frame.right() - rect.right(), rect.y(), rect.width(), rect.height()};
}

// The text wrapped to `width`, at most two lines (the second cut at its end).
QStringList alertsWrapped(const QString& text, const QFont& font, double width) {
    QStringList lines = linesCutAtEnd(text, font, std::max(1.0, width), 2, QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (lines.isEmpty()) {
        lines << QString();
    }
    return lines;
}

} // namespace

MenuAlertsCard::MenuAlertsCard(CleanerStore& store, LiveGaugeClock& clock, PanelHolders& holders,
                               WindowState& windowState, AppUpdater& updater, std::function<void()> showMainWindow,
                               QWidget* parent)
    : QWidget(parent), store_(store), clock_(clock), holders_(holders), windowState_(windowState), updater_(updater),
      showMainWindow_(std::move(showMainWindow)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
    connect(&clock_, &LiveGaugeClock::readingsChanged, this, &MenuAlertsCard::refresh);
    connect(&clock_, &LiveGaugeClock::historyChanged, this, &MenuAlertsCard::refresh);
    connect(&store_.scan(), &ScanSession::modulesChanged, this, &MenuAlertsCard::refresh);
    connect(&store_.scan(), &ScanSession::accessReportChanged, this, &MenuAlertsCard::refresh);
    connect(&store_.memory(), &MemoryControls::helperStateChanged, this, &MenuAlertsCard::refresh);
    connect(&holders_, &PanelHolders::holdersChanged, this, &MenuAlertsCard::refresh);
    connect(&updater_, &AppUpdater::waitingVersionChanged, this, &MenuAlertsCard::refresh);
    setAccessibleName(localizedText("alert.none"));
    refresh();
}

PanelAlerts::Inputs MenuAlertsCard::inputs() const {
    PanelAlerts::Inputs in;
    in.readings = clock_.readings();
    if (auto found = clock_.history().find(MenuGauge::Kind::processor); found != clock_.history().end()) {
        in.processorHistory = found->second;
    }
    const auto& modules = store_.scan().modules();
    auto servers = std::find_if(modules.begin(), modules.end(), [](const auto& m) { return m.id == "dev-servers"; });
    if (servers != modules.end()) {
        for (const auto& item : servers->items) {
            if (item.risk == duruzivoza::RiskTier::off) {
                if (in.forgottenProcesses == 0) {
                    in.forgottenGroupID = item.groupID;
                }
                ++in.forgottenProcesses;
            }
        }
    }
    const auto& access = store_.scan().accessReport();
    in.unreadableFiles = access.isEmpty() ? 0 : static_cast<int>(access.unreadableFileCount);
    in.waitingUpdate = updater_.waitingVersion();
    if (!holders_.holders().empty()) {
        in.heaviestHolder = holders_.holders().front();
    }
    in.helperNeedsApproval = store_.memory().helperState() == duruzivoza::PrivilegedHelperState::needsApproval;
    return in;
}

const AppearanceColor& MenuAlertsCard::tint(PanelAlert::Severity severity) {
    switch (severity) {
    case PanelAlert::Severity::info:
        return Brand::neutralTint();
    case PanelAlert::Severity::warning:
        return Brand::attention();
    case PanelAlert::Severity::critical:
        return Brand::danger();
    }
    return Brand::neutralTint();
}

std::optional<AppearanceColor> MenuAlertsCard::headingTint() const {
    if (alerts_.empty()) {
        return std::nullopt;
    }
    return tint(alerts_.front().severity);
}

QString MenuAlertsCard::rowText(std::size_t row) const { return DisplayPath::visible(alerts_.at(row).text); }

bool MenuAlertsCard::showsChevron(std::size_t row) const { return alerts_.at(row).action.has_value(); }

QRectF MenuAlertsCard::rowRect(std::size_t row) const { return rows_.at(row); }

void MenuAlertsCard::refresh() {
    auto alerts = PanelAlerts::alerts(inputs());
    if (alerts == alerts_) {
        return;
    }
    alerts_ = std::move(alerts);
    double height = 0;
    rows_ = layoutRows(width(), &height);
    setFocusPolicy(alerts_.empty() ? Qt::NoFocus : Qt::StrongFocus);
    if (focused_ && *focused_ >= alerts_.size()) {
        setFocusedRow(alerts_.empty() ? std::nullopt : std::optional<std::size_t>(0));
    }
    if (alerts_.empty()) {
        setAccessibleName(localizedText("alert.none"));
    } else if (!focused_) {
        setAccessibleName(localizedText("alert.title"));
    }
    updateGeometry();
    update();
}

double MenuAlertsCard::textWidth(double width) const {
    return std::max(0.0, width - 2 * padding - alertsDotSize - Spacing::small - alertsSymbolFrame - Spacing::small -
                             alertsTrailingGap - alertsChevronSize);
}

std::vector<QRectF> MenuAlertsCard::layoutRows(double width, double* height) const {
    std::vector<QRectF> rows;
    const QFontMetricsF metrics(alertsRowFont());
    if (alerts_.empty()) {
        *height = 2 * padding + std::max(QFontMetricsF(alertsClearFont()).height(), 16.0);
        return rows;
    }
    double y = padding + MonoLabel::size(QStringLiteral("X"), true, alertsHeadingTracking, locale()).height();
    for (std::size_t row = 0; row < alerts_.size(); ++row) {
        y += rowSpacing;
        const auto lines = alertsWrapped(DisplayPath::visible(alerts_[row].text), alertsRowFont(), textWidth(width));
        const double rowHeight = std::max(alertsSymbolFrame, static_cast<double>(lines.size()) * metrics.lineSpacing());
        rows.emplace_back(padding, y, std::max(0.0, width - 2 * padding), rowHeight);
        y += rowHeight;
    }
    *height = y + padding;
    return rows;
}

int MenuAlertsCard::heightForWidth(int width) const {
    double height = 0;
    layoutRows(width, &height);
    return static_cast<int>(std::ceil(height));
}

QSize MenuAlertsCard::sizeHint() const { return {330, heightForWidth(width() > 0 ? width() : 330)}; }

QSize MenuAlertsCard::minimumSizeHint() const { return {0, heightForWidth(width() > 0 ? width() : 330)}; }

void MenuAlertsCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    double height = 0;
    rows_ = layoutRows(width(), &height);
    if (static_cast<int>(std::ceil(height)) != this->height()) {
        updateGeometry();
    }
}

void MenuAlertsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, QRectF(rect()));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF frame(rect());
    const QRectF content = frame.adjusted(padding, padding, -padding, -padding);
    if (alerts_.empty()) {
        const double seal = 16;
        Symbols::paint(
            painter,
            alertsPlaced(QRectF(content.left(), content.center().y() - seal / 2, seal, seal), frame, rightToLeft),
            QStringLiteral("checkmark.seal.fill"), Brand::ready().current());
        painter.setFont(alertsClearFont());
        painter.setPen(Brand::label().current());
        const QFontMetricsF metrics(alertsClearFont());
        const double room = std::max(0.0, content.width() - seal - Spacing::small);
        const QString text = metrics.elidedText(localizedText("alert.none"), Qt::ElideRight, room);
        painter.drawText(
            alertsPlaced(QRectF(content.left() + seal + Spacing::small, content.top(), room, content.height()), frame,
                         rightToLeft),
            Qt::AlignVCenter | Qt::TextSingleLine | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), text);
        return;
    }
    const double heading = MonoLabel::size(QStringLiteral("X"), true, alertsHeadingTracking, locale()).height();
    MonoLabel::paint(painter,
                     alertsPlaced(QRectF(content.left(), content.top(), content.width(), heading), frame, rightToLeft),
                     localizedText("alert.title"), QStringLiteral("exclamationmark.triangle.fill"),
                     headingTint()->current(), alertsHeadingTracking, locale(), layoutDirection());
    const QFont font = alertsRowFont();
    const QFontMetricsF metrics(font);
    for (std::size_t row = 0; row < alerts_.size() && row < rows_.size(); ++row) {
        const auto& alert = alerts_[row];
        const QRectF line = rows_[row];
        auto at = [&](double x, double y, double w, double h) {
            return alertsPlaced(QRectF(line.left() + x, line.top() + y, w, h), frame, rightToLeft);
        };
        const double middle = line.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint(alert.severity).current());
        painter.drawEllipse(at(0, middle - alertsDotSize / 2, alertsDotSize, alertsDotSize));
        const double symbolLeft = alertsDotSize + Spacing::small + (alertsSymbolFrame - alertsSymbolSize) / 2;
        Symbols::paint(painter, at(symbolLeft, middle - alertsSymbolSize / 2, alertsSymbolSize, alertsSymbolSize),
                       QString::fromStdString(alert.symbol), Brand::secondaryLabel().current());
        const double textLeft = alertsDotSize + Spacing::small + alertsSymbolFrame + Spacing::small;
        const auto lines = alertsWrapped(rowText(row), font, textWidth(width()));
        painter.setFont(font);
        painter.setPen(Brand::label().current());
        const double textTop = middle - static_cast<double>(lines.size()) * metrics.lineSpacing() / 2;
        for (int index = 0; index < lines.size(); ++index) {
            painter.drawText(
                at(textLeft, textTop + index * metrics.lineSpacing(), textWidth(width()), metrics.lineSpacing()),
                Qt::AlignVCenter | Qt::TextSingleLine | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), lines[index]);
        }
        if (alert.action) {
            const QRectF chevron = at(line.width() - alertsChevronSize, middle - alertsChevronSize / 2,
                                      alertsChevronSize, alertsChevronSize);
            if (rightToLeft) {
                painter.save();
                painter.translate(chevron.center());
                painter.scale(-1, 1);
                painter.translate(-chevron.center());
            }
            Symbols::paint(painter, chevron, QStringLiteral("chevron.forward"), Brand::tertiaryLabel().current());
            if (rightToLeft) {
                painter.restore();
            }
        }
        if (hasFocus() && focused_ == row) {
            painter.setPen(QPen(Brand::accentStroke().current(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(line.adjusted(-4, -2, 4, 2), 6, 6);
        }
    }
}

void MenuAlertsCard::press(std::size_t row) {
    if (row >= alerts_.size() || !alerts_[row].action) {
        return;
    }
    const auto action = *alerts_[row].action;
    const auto show = [this] {
        if (showMainWindow_) {
            showMainWindow_();
        } else {
            MainWindowPresenter::shared().show();
        }
    };
    if (std::holds_alternative<PanelAlert::Action::FreeMemory>(action.value)) {
        store_.memory().purgeMemory();
    } else if (std::holds_alternative<PanelAlert::Action::ShowUpdate>(action.value)) {
        updater_.start();
        updater_.controls().checkForUpdates();
    } else {
        const auto& destination = std::get<PanelAlert::Action::Open>(action.value).destination;
        if (const auto* module = std::get_if<WindowDestination::Module>(&destination.value)) {
            windowState_.open(module->moduleID, module->groupID);
        } else {
            windowState_.setSidebarSelection(std::get<WindowDestination::Screen>(destination.value).selection);
            windowState_.setFocus(std::nullopt);
        }
        show();
    }
}

void MenuAlertsCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            if (alertsPlaced(rows_[row], QRectF(rect()), layoutDirection() == Qt::RightToLeft)
                    .adjusted(0, -rowSpacing / 2, 0, rowSpacing / 2)
                    .contains(event->position())) {
                press(row);
                break;
            }
        }
    }
    event->accept();
}

void MenuAlertsCard::mouseMoveEvent(QMouseEvent* event) {
    bool over = false;
    for (const auto& row : rows_) {
        over = over || row.contains(event->position());
    }
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void MenuAlertsCard::setFocusedRow(std::optional<std::size_t> row) {
    focused_ = row;
    if (focused_ && *focused_ < alerts_.size()) {
        setAccessibleName(rowText(*focused_));
    }
    update();
}

void MenuAlertsCard::keyPressEvent(QKeyEvent* event) {
    if (focused_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                     event->key() == Qt::Key_Select)) {
        press(*focused_);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuAlertsCard::focusInEvent(QFocusEvent* event) {
    if (!alerts_.empty()) {
        if (event->reason() == Qt::BacktabFocusReason) {
            setFocusedRow(alerts_.size() - 1);
        } else if (event->reason() == Qt::TabFocusReason || !focused_) {
            setFocusedRow(0);
        }
    }
    QWidget::focusInEvent(event);
    update();
}

void MenuAlertsCard::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool MenuAlertsCard::focusNextPrevChild(bool next) {
    if (focused_ && hasFocus()) {
        if (next && *focused_ + 1 < alerts_.size()) {
            setFocusedRow(*focused_ + 1);
            return true;
        }
        if (!next && *focused_ > 0) {
            setFocusedRow(*focused_ - 1);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

} // namespace deruzev

#include "moc_MenuAlertsCard.cpp"
