#include "Interface/Memory/MemoryHolderCard.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QVariantAnimation>
#include <cmath>

namespace deruzev {

MemoryHolderCard::MemoryHolderCard(CleanerStore& store, std::function<void()> onEnded, Timers& timers,
                                   std::optional<std::chrono::milliseconds> settle, QWidget* parent)
    : QWidget(parent), store_(store), onEnded_(std::move(onEnded)), presses_(
                                                                        [this](const std::string&) {
                                                                            update();
                                                                            letGo();
                                                                        },
                                                                        timers, settle),
      slide_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    slide_->setDuration(Brand::glide().durationMilliseconds);
    slide_->setEasingCurve(Brand::glide().curve);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1;
        slideFrom_.clear();
        update();
    });
}

MemoryHolderCard::~MemoryHolderCard() { *alive_ = false; }

double MemoryHolderCard::targetTop(std::size_t index) const {
    return verticalPadding + static_cast<double>(index) * MemoryHolderRow::rowHeight;
}

bool MemoryHolderCard::isHeld() const { return pointerInside_ || asking_ || presses_.isAnyArmed(); }

void MemoryHolderCard::letGo() {
    if (!waiting_ || isHeld()) {
        return;
    }
    auto waiting = std::move(*waiting_);
    waiting_.reset();
    setHolders(std::move(waiting));
}

void MemoryHolderCard::setHolders(std::vector<duruzivoza::MemoryHolder> holders) {
    if (isHeld()) {
        // Nothing moves under the pointer or an armed control: the rows shown
        // take their new figures where they are; the new order waits.
        for (auto& shown : holders_) {
            const auto fresh =
                std::find_if(holders.begin(), holders.end(), [&](const auto& holder) { return holder.id == shown.id; });
            if (fresh != holders.end()) {
                shown = *fresh;
            }
        }
        waiting_ = std::move(holders);
        describeCurrent();
        update();
        return;
    }
    waiting_.reset();
    std::vector<std::string> before;
    std::map<std::string, double> shownTop;
    for (std::size_t index = 0; index < holders_.size(); ++index) {
        before.push_back(holders_[index].id);
        // A row not drawn yet (one fading in) starts afresh as a new row.
        if (rowOpacity(index) > 0) {
            shownTop[holders_[index].id] = rowRect(index).top();
        }
    }
    std::vector<std::string> after;
    for (const auto& holder : holders) {
        after.push_back(holder.id);
    }
    const std::string currentID =
        current_ >= 0 && current_ < static_cast<int>(holders_.size()) ? holders_[current_].id : std::string();
    holders_ = std::move(holders);
    current_ = -1;
    for (std::size_t index = 0; index < holders_.size(); ++index) {
        if (holders_[index].id == currentID) {
            current_ = static_cast<int>(index);
        }
    }
    if (before != after) {
        slideFrom_.clear();
        for (const auto& [id, top] : shownTop) {
            slideFrom_[id] = top;
        }
        slide_->stop();
        progress_ = 0;
        if (isVisible() && !slideFrom_.empty()) {
            slide_->start();
        } else {
            progress_ = 1;
            slideFrom_.clear();
        }
        updateGeometry();
    }
    describeCurrent();
    update();
}

bool MemoryHolderCard::isSliding() const { return slide_->state() == QAbstractAnimation::Running; }

MemoryHolderRow MemoryHolderCard::row(std::size_t index) const { return row(index, controlColumn()); }

double MemoryHolderCard::controlColumn() const {
    double widest = 0;
    for (const auto& holder : holders_) {
        widest = std::max(widest, MemoryHolderRow(holder, 0).controlsWidth());
    }
    return widest;
}

MemoryHolderRow MemoryHolderCard::row(std::size_t index, double controlColumn) const {
    const auto& holder = holders_.at(index);
    MemoryHolderRow::State state;
    for (const auto control : {Control::restart, Control::quit, Control::end}) {
        if (presses_.isArmed(key(holder.id, control))) {
            state.armed.push_back(control);
        }
    }
    state.isEnding = ending_.contains(holder.id);
    state.controlColumn = controlColumn;
    return MemoryHolderRow(holder, MemoryHolderRow::share(holder, holders_), state);
}

QRectF MemoryHolderCard::rowRect(std::size_t index) const {
    double top = targetTop(index);
    // In the first half a row that moves is still where it was; in the
    // second it is where it now is. It never passes over another row.
    if (progress_ < 0.5) {
        const auto from = slideFrom_.find(holders_.at(index).id);
        if (from != slideFrom_.end()) {
            top = from->second;
        }
    }
    return {horizontalPadding, top, std::max(40.0, width() - 2 * horizontalPadding), MemoryHolderRow::rowHeight};
}

double MemoryHolderCard::rowOpacity(std::size_t index) const {
    if (progress_ >= 1) {
        return 1;
    }
    const auto from = slideFrom_.find(holders_.at(index).id);
    if (from != slideFrom_.end() && std::abs(from->second - targetTop(index)) < 0.5) {
        return 1; // it stays where it was
    }
    if (progress_ < 0.5) {
        // A row that moves fades out where it was; a new row waits.
        return from == slideFrom_.end() ? 0 : 1 - 2 * progress_;
    }
    return 2 * progress_ - 1;
}

QRect MemoryHolderCard::controlRect(std::size_t index, Control control) const {
    const QRectF rect = rowRect(index);
    QRectF local = row(index).controlRect(control, rect.width());
    if (local.isNull()) {
        return {};
    }
    if (layoutDirection() == Qt::RightToLeft) {
        local.moveLeft(rect.width() - local.right());
    }
    return local.translated(rect.topLeft()).toAlignedRect();
}

std::string MemoryHolderCard::key(const std::string& holderID, Control control) const {
    return holderID + '\n' + std::to_string(static_cast<int>(control));
}

void MemoryHolderCard::press(const std::string& holderID, Control control) {
    std::size_t index = holders_.size();
    for (std::size_t at = 0; at < holders_.size(); ++at) {
        if (holders_[at].id == holderID) {
            index = at;
        }
    }
    if (index == holders_.size() || ending_.contains(holderID)) {
        return;
    }
    const auto shown = row(index).controls();
    if (std::find(shown.begin(), shown.end(), control) == shown.end()) {
        return;
    }
    const auto holder = holders_[index];
    const auto shownRow = row(index);
    // The press's own disarming lets nothing move until it is decided.
    asking_ = true;
    const bool confirmed = presses_.press(key(holderID, control));
    asking_ = false;
    if (!confirmed) {
        describeCurrent();
        letGo();
        return;
    }
    if (shownRow.consequenceText()) {
        // The desktop session stands on it: ask first, naming what goes.
        asking_ = true;
        std::weak_ptr<bool> alive = alive_;
        asker_(this, shownRow, control, [this, alive, holder, control](bool goOn) {
            if (alive.expired()) {
                return;
            }
            asking_ = false;
            if (goOn) {
                act(holder, control);
            }
            letGo();
        });
        return;
    }
    act(holder, control);
    letGo();
}

void MemoryHolderCard::askWithMessageBox(QWidget* parent, const MemoryHolderRow& row, Control,
                                         std::function<void(bool)> answer) {
    const QString name = QString::fromStdString(row.holder().name);
    auto* box =
        new QMessageBox(QMessageBox::Warning, qtText(duruzivoza::L("memory.session.confirm.title", row.holder().name)),
                        row.consequenceText().value_or(QString()), QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* goAhead = box->addButton(localizedText("memory.session.confirm.end"), QMessageBox::DestructiveRole);
    auto* keep = box->addButton(localizedText("memory.session.confirm.keep"), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setAccessibleName(name);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [answer, goAhead, answered](QAbstractButton* button) {
        if (!*answered) {
            *answered = true;
            answer(button == goAhead);
        }
    });
    QObject::connect(box, &QDialog::finished, box, [answer, answered](int) {
        if (!*answered) {
            *answered = true;
            answer(false);
        }
    });
    box->open();
}

void MemoryHolderCard::act(const duruzivoza::MemoryHolder& holder, Control control) {
    const std::string holderID = holder.id;
    if (ending_.contains(holderID)) {
        return;
    }
    ending_.insert(holderID);
    update();
    std::weak_ptr<bool> alive = alive_;
    store_.processes().end(holder, control == Control::restart, [this, alive, holderID] {
        if (alive.expired()) {
            return;
        }
        ending_.erase(holderID);
        update();
        if (onEnded_) {
            onEnded_();
        }
    });
}

std::optional<std::pair<std::size_t, MemoryHolderCard::Control>>
MemoryHolderCard::controlAt(const QPoint& point) const {
    for (std::size_t index = 0; index < holders_.size(); ++index) {
        for (const auto control : row(index).controls()) {
            if (controlRect(index, control).adjusted(-3, -4, 3, 4).contains(point)) {
                return std::make_pair(index, control);
            }
        }
    }
    return std::nullopt;
}

QString MemoryHolderCard::helpAt(const QPoint& point) const {
    if (const auto hit = controlAt(point)) {
        return row(hit->first).helpText(hit->second);
    }
    return {};
}

void MemoryHolderCard::setCurrentRow(int row) {
    if (holders_.empty()) {
        current_ = -1;
    } else {
        current_ = std::clamp(row, 0, static_cast<int>(holders_.size()) - 1);
    }
    describeCurrent();
    update();
}

void MemoryHolderCard::describeCurrent() {
    if (current_ < 0 || current_ >= static_cast<int>(holders_.size())) {
        setAccessibleDescription({});
        return;
    }
    setAccessibleDescription(row(static_cast<std::size_t>(current_)).accessibleText());
}

QSize MemoryHolderCard::sizeHint() const {
    return {480, static_cast<int>(std::ceil(2 * verticalPadding + holders_.size() * MemoryHolderRow::rowHeight))};
}

QSize MemoryHolderCard::minimumSizeHint() const { return {240, sizeHint().height()}; }

void MemoryHolderCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setLayoutDirection(layoutDirection());
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, rect());
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    const double column = controlColumn();
    for (std::size_t index = 0; index < holders_.size(); ++index) {
        const QRectF rect = rowRect(index);
        if (index > 0) {
            QColor divider = Brand::cardStroke().current();
            divider.setAlphaF(divider.alphaF() * 0.5);
            painter.setPen(QPen(divider, 1));
            painter.drawLine(QPointF(rect.left(), rect.top() + 0.5), QPointF(rect.right(), rect.top() + 0.5));
        }
        const double opacity = rowOpacity(index);
        if (opacity <= 0) {
            continue;
        }
        painter.setOpacity(opacity);
        row(index, column).paint(painter, rect);
        painter.setOpacity(1);
        if (hasFocus() && current_ == static_cast<int>(index)) {
            QColor ring = Brand::accent().current();
            ring.setAlphaF(0.6);
            painter.setPen(QPen(ring, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rect.adjusted(-6, 2, 6, -2), 8, 8);
        }
    }
}

void MemoryHolderCard::mousePressEvent(QMouseEvent* event) {
    pressed_.reset();
    if (event->button() == Qt::LeftButton) {
        if (const auto hit = controlAt(event->position().toPoint())) {
            pressed_ = std::make_pair(holders_[hit->first].id, hit->second);
            current_ = static_cast<int>(hit->first);
        }
    }
    QWidget::mousePressEvent(event);
}

void MemoryHolderCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        const auto pressed = *pressed_;
        pressed_.reset();
        const auto hit = controlAt(event->position().toPoint());
        if (hit && holders_[hit->first].id == pressed.first && hit->second == pressed.second) {
            press(pressed.first, pressed.second);
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void MemoryHolderCard::keyPressEvent(QKeyEvent* event) {
    if (holders_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(current_ + 1);
        return;
    case Qt::Key_Up:
        setCurrentRow(current_ < 0 ? 0 : current_ - 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0) {
            const auto shown = row(static_cast<std::size_t>(current_)).controls();
            if (!shown.empty()) {
                press(holders_[static_cast<std::size_t>(current_)].id, shown.front());
            }
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MemoryHolderCard::contextMenuEvent(QContextMenuEvent* event) {
    int index = current_;
    if (event->reason() == QContextMenuEvent::Mouse) {
        index = -1;
        for (std::size_t at = 0; at < holders_.size(); ++at) {
            if (rowRect(at).contains(event->pos())) {
                index = static_cast<int>(at);
            }
        }
        if (index >= 0) {
            setCurrentRow(index);
        }
    }
    if (index < 0 || index >= static_cast<int>(holders_.size())) {
        event->ignore();
        return;
    }
    const auto shown = row(static_cast<std::size_t>(index));
    if (shown.controls().empty()) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    const std::string id = shown.holder().id;
    for (const auto control : shown.controls()) {
        // The same two presses as the chip: the entry reads as the chip does.
        auto* action = menu.addAction(shown.controlText(control));
        action->setToolTip(shown.helpText(control));
        action->setEnabled(shown.isEnabled());
        connect(action, &QAction::triggered, this, [this, id, control] { press(id, control); });
    }
    menu.exec(event->globalPos());
}

bool MemoryHolderCard::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = helpAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Names come from outside: shown as plain text, never as markup.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

void MemoryHolderCard::hideEvent(QHideEvent* event) {
    presses_.disarmAll();
    pointerInside_ = false;
    QWidget::hideEvent(event);
    letGo();
}

void MemoryHolderCard::enterEvent(QEnterEvent* event) {
    pointerInside_ = true;
    QWidget::enterEvent(event);
}

void MemoryHolderCard::leaveEvent(QEvent* event) {
    pointerInside_ = false;
    QWidget::leaveEvent(event);
    letGo();
}

} // namespace deruzev

#include "moc_MemoryHolderCard.cpp"
