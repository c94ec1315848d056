#include "Interface/Frame/FocusScrollView.h"

#include "Interface/Design/DesignTokens.h"

#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

namespace deruzev {

FocusScrollView::FocusScrollView(WindowState& windowState, QWidget* parent)
    : QScrollArea(parent), windowState_(&windowState), animation_(new QVariantAnimation(this)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(windowState_, &WindowState::focusChanged, this, [this] {
        // Only the view on screen takes the focus; a hidden one takes it when it shows.
        if (isVisible()) {
            consume();
        }
    });
}

FocusScrollView::~FocusScrollView() { release(); }

void FocusScrollView::setContent(QWidget* content) {
    setWidget(content);
    anchors_[topAnchor] = content;
}

void FocusScrollView::registerAnchor(const std::string& anchor, QWidget* target) { anchors_[anchor] = target; }

std::string FocusScrollView::anchorFor(const ScreenFocus& focus) {
    if (!focus.moduleID) {
        return topAnchor;
    }
    if (focus.groupID) {
        return *focus.moduleID + "/" + *focus.groupID;
    }
    return *focus.moduleID;
}

void FocusScrollView::release() {
    if (windowState_) {
        disconnect(windowState_, nullptr, this, nullptr);
        windowState_ = nullptr;
    }
    ++ticket_; // a scroll already submitted does nothing
}

bool FocusScrollView::isScrolling() const { return animation_->state() == QAbstractAnimation::Running; }

void FocusScrollView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    consume();
}

void FocusScrollView::consume() {
    if (!windowState_ || !windowState_->focus()) {
        return;
    }
    const auto anchor = anchorFor(*windowState_->focus());
    const auto ticket = ++ticket_;
    // The next turn of the event loop: the change that set the focus (a tab
    // switch, a new screen) has been handled and laid out by then.
    QTimer::singleShot(0, this, [this, anchor, ticket] { scrollNow(anchor, ticket); });
}

void FocusScrollView::scrollNow(const std::string& anchor, quint64 ticket) {
    if (ticket != ticket_ || !windowState_) {
        return;
    }
    // Layouts asked for so far are done before positions are read.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* target = nullptr;
    if (auto found = anchors_.find(anchor); found != anchors_.end()) {
        target = found->second.data();
    }
    QWidget* content = widget();
    lastAnchor_ = anchor;
    lastAnchorFound_ = target != nullptr && content != nullptr && (target == content || content->isAncestorOf(target));
    if (lastAnchorFound_) {
        const int top = target == content ? 0 : target->mapTo(content, QPoint(0, 0)).y();
        auto* bar = verticalScrollBar();
        scrollTarget_ = std::clamp(top, bar->minimum(), bar->maximum());
        const auto& motion = Brand::settle();
        animation_->stop();
        animation_->setStartValue(bar->value());
        animation_->setEndValue(scrollTarget_);
        animation_->setDuration(std::max(1, motion.durationMilliseconds));
        animation_->setEasingCurve(motion.curve);
        animation_->start();
    }
    // Cleared whether or not the target was found.
    windowState_->setFocus(std::nullopt);
    emit focusConsumed(QString::fromStdString(anchor), lastAnchorFound_);
}

} // namespace deruzev

#include "moc_FocusScrollView.cpp"
