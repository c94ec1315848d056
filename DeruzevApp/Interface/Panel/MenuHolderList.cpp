#include "Interface/Panel/MenuHolderList.h"

#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Symbols.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Text/QtText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace deruzev {
namespace {

constexpr double holderListRowPadding = 3;

QFont holderListRowFont() { return Typography::system(10.5); }
QFont holderListSizeFont() { return Typography::monospaced(11); }
QFont holderListChipFont() { return Typography::monospaced(10, QFont::Medium); }

std::chrono::milliseconds holderListDoubleClickInterval() {
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

QRectF holderListPlaced(const QRectF& rect, const QRectF& frame, bool rightToLeft) {
    if (!rightToLeft) {
        return rect;
    }
    return {frame.left() + frame.right() - rect.right(), rect.y(), rect.width(), rect.height()};
}

} // namespace

MenuHolderList::MenuHolderList(PanelHolders& holders, std::function<void(const duruzivoza::MemoryHolder&)> onEnd,
                               Timers& timers, std::optional<std::chrono::milliseconds> settle, QWidget* parent)
    : QWidget(parent), holders_(holders), onEnd_(std::move(onEnd)), timers_(timers),
      settle_(settle.value_or(holderListDoubleClickInterval())) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
    connect(&holders_, &PanelHolders::holdersChanged, this, &MenuHolderList::follow);
    follow();
}

MenuHolderList::~MenuHolderList() {
    for (const auto& [id, handle] : disarming_) {
        timers_.cancel(handle);
    }
}

void MenuHolderList::follow() {
    // Arming belongs to a holder: one that left the list is forgotten.
    for (auto it = presses_.begin(); it != presses_.end();) {
        const bool listed = std::any_of(holders_.holders().begin(), holders_.holders().end(),
                                        [&](const auto& holder) { return holder.id == it->first; });
        if (listed) {
            ++it;
        } else {
            if (auto timer = disarming_.find(it->first); timer != disarming_.end()) {
                timers_.cancel(timer->second);
                disarming_.erase(timer);
            }
            it = presses_.erase(it);
        }
    }
    setFocusPolicy(endableRows().empty() ? Qt::NoFocus : Qt::StrongFocus);
    if (focused_ && (*focused_ >= rowCount() || !canEnd(*focused_))) {
        const auto rows = endableRows();
        setFocusedRow(rows.empty() ? std::nullopt : std::optional(rows.front()));
    }
    updateGeometry();
    update();
}

std::size_t MenuHolderList::rowCount() const { return holders_.holders().size(); }

double MenuHolderList::rowHeight() const {
    return std::max(
               {QFontMetricsF(holderListRowFont()).height(), QFontMetricsF(holderListSizeFont()).height(), endSize}) +
           2 * holderListRowPadding;
}

QRectF MenuHolderList::rowRect(std::size_t row) const {
    return {0, static_cast<double>(row) * rowHeight(), static_cast<double>(width()), rowHeight()};
}

QString MenuHolderList::nameText(std::size_t row) const {
    return DisplayPath::visible(holders_.holders().at(row).name);
}

std::optional<QString> MenuHolderList::countText(std::size_t row) const {
    const auto count = holders_.holders().at(row).processes.size();
    if (count < 2) {
        return std::nullopt;
    }
    return qtText(duruzivoza::L("memory.holder.count", static_cast<long long>(count)));
}

QString MenuHolderList::sizeText(std::size_t row) const {
    return qtText(duruzivoza::ByteCountText::numericFile(holders_.holders().at(row).footprintBytes()));
}

bool MenuHolderList::showsIcon(std::size_t row) const { return holders_.holders().at(row).bundlePath.has_value(); }

bool MenuHolderList::canEnd(std::size_t row) const { return row < rowCount() && holders_.holders()[row].canEnd(); }

bool MenuHolderList::isArmed(std::size_t row) const {
    if (row >= rowCount()) {
        return false;
    }
    auto found = presses_.find(holders_.holders()[row].id);
    return found != presses_.end() && found->second.isArmed;
}

QString MenuHolderList::armedText() const { return localizedText("process.end.confirm"); }

QRectF MenuHolderList::endRect(std::size_t row) const {
    if (!canEnd(row)) {
        return {};
    }
    const QRectF line = rowRect(row);
    double endWidth = endSize;
    if (isArmed(row)) {
        endWidth = QFontMetricsF(holderListChipFont()).horizontalAdvance(armedText()) + 12;
    }
    const double chipHeight = isArmed(row) ? QFontMetricsF(holderListChipFont()).height() + 4 : endSize;
    return holderListPlaced(QRectF(line.right() - endWidth, line.center().y() - chipHeight / 2, endWidth, chipHeight),
                            QRectF(rect()), layoutDirection() == Qt::RightToLeft);
}

QString MenuHolderList::endHelp(std::size_t row) const {
    const auto& holder = holders_.holders().at(row);
    const std::string name = DisplayPath::visible(holder.name).toStdString();
    if (holder.bundlePath && !holder.windowsCanBeAsked) {
        return qtText(duruzivoza::L("memory.holder.end.help", name)); // ending it loses unsaved work
    }
    return qtText(holder.bundlePath ? duruzivoza::L("memory.holder.quit", name)
                                    : duruzivoza::L("menu.memory.end", name));
}

void MenuHolderList::pressEnd(std::size_t row) {
    if (!canEnd(row)) {
        return;
    }
    const auto holder = holders_.holders()[row];
    auto& press = presses_[holder.id];
    press.settle = settle_;
    if (auto timer = disarming_.find(holder.id); timer != disarming_.end()) {
        timers_.cancel(timer->second);
        disarming_.erase(timer);
    }
    const auto outcome = press.press(timers_.now());
    if (outcome == TwoStepPress::Outcome::confirmed) {
        update();
        if (holder.sessionRole) {
            std::weak_ptr<bool> alive = alive_;
            asker_(this, MemoryHolderRow(holder, 0), MemoryHolderRow::Control::end, [this, alive, holder](bool goOn) {
                if (!alive.expired() && goOn && onEnd_) {
                    onEnd_(holder);
                }
            });
            return;
        }
        if (onEnd_) {
            onEnd_(holder);
        }
        return;
    }
    disarming_[holder.id] = timers_.after(ConfirmingButton::disarmDelay, [this, id = holder.id] {
        disarming_.erase(id);
        if (auto found = presses_.find(id); found != presses_.end()) {
            found->second.disarm();
        }
        update();
    });
    update();
}

void MenuHolderList::disarmAll() {
    for (const auto& [id, handle] : disarming_) {
        timers_.cancel(handle);
    }
    disarming_.clear();
    for (auto& [id, press] : presses_) {
        press.disarm();
    }
    update();
}

std::vector<std::size_t> MenuHolderList::endableRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < rowCount(); ++row) {
        if (canEnd(row)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void MenuHolderList::setFocusedRow(std::optional<std::size_t> row) {
    focused_ = row;
    setAccessibleName(focused_ ? endHelp(*focused_) : QString());
    update();
}

QSize MenuHolderList::sizeHint() const {
    return {330, static_cast<int>(std::ceil(static_cast<double>(rowCount()) * rowHeight()))};
}

QSize MenuHolderList::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MenuHolderList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QFont font = holderListRowFont();
    const QFontMetricsF metrics(font);
    const QFont size = holderListSizeFont();
    const QFontMetricsF sizeMetrics(size);
    for (std::size_t row = 0; row < rowCount(); ++row) {
        const QRectF line = rowRect(row);
        const QRectF frame(rect());
        auto at = [&](double x, double w, double h) {
            return holderListPlaced(QRectF(line.left() + x, line.center().y() - h / 2, w, h), frame, rightToLeft);
        };
        // The trailing side first: the end control, then the footprint.
        double trailing = line.width();
        if (canEnd(row)) {
            const QRectF end = endRect(row);
            if (isArmed(row)) {
                const CornerShape chip{end.height() / 2};
                painter.setPen(QPen(Brand::danger().current(), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(chip.path(end.adjusted(0.5, 0.5, -0.5, -0.5)));
                painter.setFont(holderListChipFont());
                painter.drawText(end, Qt::AlignCenter | Qt::TextSingleLine, armedText());
            } else {
                Symbols::paint(painter, end, QStringLiteral("xmark.circle.fill"), Brand::tertiaryLabel().current());
            }
            if (hasFocus() && focused_ == row) {
                painter.setPen(QPen(Brand::accentStroke().current(), 1.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(end.adjusted(-2, -2, 2, 2), 4, 4);
            }
            trailing -= end.width() + spacing;
        }
        const QString bytes = sizeText(row);
        const double bytesWidth = sizeMetrics.horizontalAdvance(bytes);
        painter.setFont(size);
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(at(trailing - bytesWidth, bytesWidth + 1, sizeMetrics.height()),
                         Qt::AlignVCenter | Qt::TextSingleLine | Qt::AlignLeft, bytes);
        trailing -= bytesWidth + Spacing::extraSmall;

        // The leading side: icon, name, count.
        double x = 0;
        if (showsIcon(row)) {
            AppIcon::paint(painter, at(0, iconSize, iconSize), *holders_.holders()[row].bundlePath);
            x += iconSize + spacing;
        }
        const auto count = countText(row);
        const double countWidth = count ? metrics.horizontalAdvance(*count) : 0;
        const double nameRoom = std::max(0.0, trailing - x - (count ? countWidth + spacing : 0));
        // Cut bare, then isolated: a name such as "clang++" keeps its order in
        // a right-to-left panel.
        const QString name = DisplayPath::isolate(metrics.elidedText(nameText(row), Qt::ElideMiddle, nameRoom));
        const double nameWidth = std::min(nameRoom, metrics.horizontalAdvance(name));
        painter.setFont(font);
        painter.setPen(Brand::label().current());
        const auto flags = Qt::AlignVCenter | Qt::TextSingleLine | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        painter.drawText(at(x, nameWidth + 1, metrics.height()), flags, name);
        if (count) {
            painter.setPen(Brand::tertiaryLabel().current());
            const double countRoom = std::max(0.0, trailing - (x + nameWidth + spacing));
            painter.drawText(at(x + nameWidth + spacing, countRoom, metrics.height()), flags,
                             metrics.elidedText(*count, Qt::ElideRight, countRoom));
        }
    }
}

bool MenuHolderList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (std::size_t row = 0; row < rowCount(); ++row) {
            if (endRect(row).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), endHelp(row).toHtmlEscaped(), this, endRect(row).toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void MenuHolderList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        for (std::size_t row = 0; row < rowCount(); ++row) {
            if (endRect(row).contains(event->position())) {
                pressEnd(row);
                break;
            }
        }
    }
    event->accept();
}

void MenuHolderList::mouseMoveEvent(QMouseEvent* event) {
    bool overEnd = false;
    for (std::size_t row = 0; row < rowCount() && !overEnd; ++row) {
        overEnd = endRect(row).contains(event->position());
    }
    setCursor(overEnd ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void MenuHolderList::keyPressEvent(QKeyEvent* event) {
    if (focused_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                     event->key() == Qt::Key_Select)) {
        pressEnd(*focused_);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuHolderList::focusInEvent(QFocusEvent* event) {
    const auto rows = endableRows();
    if (!rows.empty()) {
        if (event->reason() == Qt::BacktabFocusReason) {
            setFocusedRow(rows.back());
        } else if (event->reason() == Qt::TabFocusReason || !focused_) {
            setFocusedRow(rows.front());
        }
    }
    QWidget::focusInEvent(event);
    update();
}

void MenuHolderList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool MenuHolderList::focusNextPrevChild(bool next) {
    const auto rows = endableRows();
    if (focused_ && hasFocus()) {
        auto at = std::find(rows.begin(), rows.end(), *focused_);
        if (at != rows.end()) {
            if (next && at + 1 != rows.end()) {
                setFocusedRow(*(at + 1));
                return true;
            }
            if (!next && at != rows.begin()) {
                setFocusedRow(*(at - 1));
                return true;
            }
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void MenuHolderList::hideEvent(QHideEvent* event) {
    disarmAll();
    QWidget::hideEvent(event);
}

} // namespace deruzev

#include "moc_MenuHolderList.cpp"
