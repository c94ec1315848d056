#include "Interface/Frame/SideDetailLayout.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Symbols.h"
#include "Interface/Motion/Arrival.h"
#include "Interface/Motion/MotionPreference.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace deruzev {
namespace {

// How far along a Brand::slide movement is after `elapsed`: 0 to 1.
double slideProgress(Timers::Clock::duration elapsed) {
    const auto& motion = Brand::slide();
    const double t = std::chrono::duration<double, std::milli>(elapsed).count() / motion.durationMilliseconds;
    return motion.curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

QRectF sideDetailMirrored(const QRectF& rect, double width, bool rightToLeft) {
    return rightToLeft ? QRectF(width - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()) : rect;
}

// The small bar that fills in an empty panel while it moves in: a track with
// the tab's tint growing from the leading edge over one slide movement.
class PanelArrivalBar : public QWidget {
public:
    static constexpr double barWidth = 120;
    static constexpr double barHeight = 4;

    PanelArrivalBar(Timers& timers, QWidget* parent) : QWidget(parent), timers_(timers), startedAt_(timers.now()) {
        setObjectName(QStringLiteral("PanelArrivalBar"));
        setFixedSize(static_cast<int>(barWidth), static_cast<int>(barHeight));
        tick();
    }
    ~PanelArrivalBar() override { timers_.cancel(timer_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 0, barWidth, barHeight);
        const CornerShape shape{barHeight / 2};
        painter.fillPath(shape.path(track), Brand::trackFill().current());
        const QRectF fill(0, 0, barWidth * filled_, barHeight);
        painter.fillPath(shape.path(sideDetailMirrored(fill, barWidth, layoutDirection() == Qt::RightToLeft)),
                         TabTint::of(this).current());
    }

private:
    void tick() {
        const auto elapsed = timers_.now() - startedAt_;
        filled_ = slideProgress(elapsed);
        update();
        timer_ = filled_ < 1 ? timers_.after(SideDetailLayout::frameInterval, [this] { tick(); }) : 0;
    }

    Timers& timers_;
    Timers::Clock::time_point startedAt_;
    Timers::Handle timer_ = 0;
    double filled_ = 0;
};

class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent) {
        const QString help = localizedText("ui.detail.close");
        setToolTip(help);
        setAccessibleName(help);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(static_cast<int>(SideDetailLayout::closeButtonSize),
                     static_cast<int>(SideDetailLayout::closeButtonSize));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        Symbols::paint(painter, QRectF(5.5, 5.5, 11, 11), QStringLiteral("xmark"), Brand::secondaryLabel().current());
    }
};

// The panel's content when the panel has arrived: the caller's detail inset
// from the top and trailing edges (16 points from the leading edge), the
// close button in the top-trailing corner and a divider along the leading edge.
class DetailFrame : public QWidget {
public:
    DetailFrame(QWidget* detail, double inset, const std::function<void()>& onClose, QWidget* parent)
        : QWidget(parent), detail_(detail), inset_(inset), close_(new CloseButton(this)) {
        if (detail_) {
            detail_->setParent(this);
        }
        close_->raise();
        QObject::connect(close_, &QAbstractButton::clicked, this, [onClose] {
            if (onClose) {
                onClose();
            }
        });
    }

    QAbstractButton* closeButton() const { return close_; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange) {
            place();
        }
    }

    void place() {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double w = width();
        if (detail_) {
            const QRectF area(SideDetailLayout::leadingPadding, inset_,
                              std::max(0.0, w - SideDetailLayout::leadingPadding - inset_),
                              std::max(0.0, height() - inset_));
            detail_->setGeometry(sideDetailMirrored(area, w, rtl).toRect());
        }
        const double size = SideDetailLayout::closeButtonSize;
        close_->setGeometry(sideDetailMirrored(QRectF(w - inset_ - size, inset_, size, size), w, rtl).toRect());
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        painter.fillRect(sideDetailMirrored(QRectF(0, 0, 1, height()), width(), rtl), Brand::cardStroke().current());
    }

private:
    QWidget* detail_;
    double inset_;
    QAbstractButton* close_;
};

// The title of a detail header: at most two lines, the second cut at its end.
class TwoLineTitle : public QWidget {
public:
    explicit TwoLineTitle(QString text, QWidget* parent = nullptr) : QWidget(parent), text_(std::move(text)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    QStringList lines(double width) const {
        if (width <= 0) {
            return {};
        }
        return linesCutAtEnd(text_, font(), width, SideDetailHeader::maximumTitleLines);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const auto count = std::max<qsizetype>(1, lines(width).size());
        return static_cast<int>(std::ceil(QFontMetricsF(font()).height() * count));
    }
    QSize sizeHint() const override {
        return {static_cast<int>(QFontMetricsF(font()).horizontalAdvance(text_)) + 1, heightForWidth(240)};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 240)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Brand::label().current());
        const double lineHeight = QFontMetricsF(font()).height();
        const Qt::Alignment leading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        double y = 0;
        for (const auto& line : lines(width())) {
            painter.drawText(QRectF(0, y, width(), lineHeight), leading | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }
    void resizeEvent(QResizeEvent*) override { updateGeometry(); }

private:
    QString text_;
};

class BackgroundTap : public QObject {
public:
    BackgroundTap(QWidget* view, std::function<void()> action)
        : QObject(view), view_(view), action_(std::move(action)) {
        view_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_) {
            return false;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            pressedOnEmpty_ = mouse->button() == Qt::LeftButton && isEmptySpace(mouse->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool tap =
                pressedOnEmpty_ && mouse->button() == Qt::LeftButton && isEmptySpace(mouse->position().toPoint());
            pressedOnEmpty_ = false;
            if (tap && action_) {
                action_();
            }
        }
        return false;
    }

private:
    bool isEmptySpace(QPoint position) const {
        return view_->rect().contains(position) && view_->childAt(position) == nullptr;
    }

    QWidget* view_;
    std::function<void()> action_;
    bool pressedOnEmpty_ = false;
};

// Hidden now, deleted once control is back in the event loop: the close
// button inside may be the sender of the signal being handled.
void sideDetailDiscard(QWidget* widget) {
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

} // namespace

// SideDetailLayout

SideDetailLayout::SideDetailLayout(bool isOpen, DetailWidth detailWidth, double inset, std::function<void()> onClose,
                                   QWidget* main, BuildDetail detail, Timers& timers, QWidget* parent)
    : QWidget(parent), isOpen_(isOpen), detailWidth_(std::move(detailWidth)), inset_(inset),
      onClose_(std::move(onClose)), main_(main), buildDetail_(std::move(detail)), timers_(timers),
      panel_(new QWidget(this)) {
    if (main_) {
        main_->setParent(this);
    }
    panel_->setObjectName(QStringLiteral("SideDetailPanel"));
    panel_->raise();
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents, !isOpen_);
}

SideDetailLayout::~SideDetailLayout() { timers_.cancel(frameTimer_); }

SideDetailLayout::Stage SideDetailLayout::stage() const {
    if (isOpen_) {
        return hasPanelArrived_ ? Stage::open : Stage::arriving;
    }
    return isPanelOpen_ || fraction_ > 0 ? Stage::closing : Stage::closed;
}

double SideDetailLayout::panelWidth() const { return detailWidth_ ? detailWidth_(width()) : 0; }

double SideDetailLayout::mainWidth() const {
    if (!isPanelOpen_) {
        return width();
    }
    return std::max(0.0, width() - panelWidth() - gap);
}

double SideDetailLayout::shownMainWidth() const { return std::max(0.0, width() - fraction_ * (panelWidth() + gap)); }

void SideDetailLayout::setOpen(bool isOpen) {
    if (isOpen == isOpen_) {
        return;
    }
    isOpen_ = isOpen;
    // While closing, clicks in the panel's area reach the main content.
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents, !isOpen_);
    if (!appeared_) {
        return; // the first appearance takes the value as it is then
    }
    if (!isOpen_) {
        updatePanel(); // emptied at once
    }
    movePanel(isOpen_);
}

void SideDetailLayout::reloadDetail() {
    if (!detailFrame_) {
        return;
    }
    sideDetailDiscard(detailFrame_);
    detailFrame_ = nullptr;
    detail_ = nullptr;
    closeButton_ = nullptr;
    updatePanel();
}

void SideDetailLayout::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    // Coming on screen: straight to the stage of the current value.
    appeared_ = true;
    timers_.cancel(frameTimer_);
    frameTimer_ = 0;
    pending_.clear();
    isPanelOpen_ = isOpen_;
    hasPanelArrived_ = isOpen_;
    fraction_ = isOpen_ ? 1 : 0;
    updatePanel();
}

void SideDetailLayout::resizeEvent(QResizeEvent*) { placeChildren(); }

void SideDetailLayout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeChildren();
    }
}

void SideDetailLayout::movePanel(bool open) {
    const auto number = ++panelMove_;
    hasPanelArrived_ = false;
    isPanelOpen_ = open;
    pending_.push_back({number, open});
    from_ = fraction_;
    to_ = open ? 1 : 0;
    startedAt_ = timers_.now();
    timers_.cancel(frameTimer_);
    frameTimer_ = 0;
    if (MotionPreference::shared().isReduced()) {
        // Moving less: the panel stands at its new place at once.
        fraction_ = to_;
        completeMovements();
        return;
    }
    updatePanel();
    if (from_ == to_) {
        completeMovements();
        return;
    }
    frameTimer_ = timers_.after(frameInterval, [this] { frame(); });
}

void SideDetailLayout::frame() {
    frameTimer_ = 0;
    const double progress = slideProgress(timers_.now() - startedAt_);
    fraction_ = from_ + (to_ - from_) * progress;
    const bool ended = progress >= 1;
    if (ended) {
        fraction_ = to_;
    }
    placeChildren();
    // Logically complete: within 1 % of the way to the target.
    if (!pending_.empty() && std::abs(to_ - fraction_) <= 0.01 * std::abs(to_ - from_)) {
        completeMovements();
    }
    if (!ended) {
        frameTimer_ = timers_.after(frameInterval, [this] { frame(); });
    }
}

void SideDetailLayout::completeMovements() {
    auto done = std::move(pending_);
    pending_.clear();
    for (const auto& movement : done) {
        if (movement.open && movement.number == panelMove_) {
            hasPanelArrived_ = true;
            detailFadesIn_ = true;
        }
    }
    updatePanel();
}

void SideDetailLayout::updatePanel() {
    const bool showing = isPanelOpen_ && isOpen_;
    if (!showing || !hasPanelArrived_) {
        if (detailFrame_) {
            slideOut(detailFrame_);
        }
        detailFrame_ = nullptr;
        detail_ = nullptr;
        closeButton_ = nullptr;
    }
    if (!showing || hasPanelArrived_) {
        if (arrivalBar_) {
            fadeOut(arrivalBar_);
        }
        arrivalBar_ = nullptr;
    }
    if (showing && !hasPanelArrived_ && !arrivalBar_) {
        arrivalBar_ = new PanelArrivalBar(timers_, panel_);
        arrivalBar_->show();
        fadeIn(arrivalBar_);
    }
    if (showing && hasPanelArrived_ && !detailFrame_) {
        detail_ = buildDetail_ ? buildDetail_() : nullptr;
        auto* frame = new DetailFrame(detail_, inset_, onClose_, panel_);
        closeButton_ = frame->closeButton();
        detailFrame_ = frame;
        detailFrame_->show();
        // Only after a movement: a panel shown open at once, or rebuilt in place, does not fade.
        if (detailFadesIn_) {
            fadeIn(detailFrame_);
        }
    }
    detailFadesIn_ = false;
    placeChildren();
}

void SideDetailLayout::fadeIn(QWidget* widget) {
    auto* arrival = new Arrival(widget, timers_, Brand::slide());
    arrival->arrive();
}

void SideDetailLayout::fadeOut(QWidget* widget) {
    auto* fade = Arrival::of(widget);
    if (!fade) {
        sideDetailDiscard(widget);
        return;
    }
    // From where it stands, should it still be fading in.
    fade->leave([widget] { sideDetailDiscard(widget); });
}

void SideDetailLayout::slideOut(QWidget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* slide = Arrival::of(widget);
    if (slide) {
        // A fade-in under way lands first; the content then leaves whole.
        slide->finish();
    } else {
        slide = new Arrival(widget, timers_, Brand::slide());
    }
    // Out by the trailing edge, the panel's width away; the panel cuts it.
    const double away = panelWidth();
    slide->setOffset(QPointF(layoutDirection() == Qt::RightToLeft ? -away : away, 0));
    slide->setFades(false);
    slide->leave([widget] { sideDetailDiscard(widget); });
}

void SideDetailLayout::placeChildren() {
    const double w = width();
    const double h = height();
    const double p = panelWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double m = shownMainWidth();
    if (main_) {
        main_->setGeometry(sideDetailMirrored(QRectF(0, 0, m, h), w, rtl).toRect());
    }
    panel_->setGeometry(sideDetailMirrored(QRectF(w - p, 0, p, h), w, rtl).toRect());
    if (arrivalBar_) {
        arrivalBar_->move(static_cast<int>((p - PanelArrivalBar::barWidth) / 2),
                          static_cast<int>((h - PanelArrivalBar::barHeight) / 2));
    }
    if (detailFrame_) {
        detailFrame_->setGeometry(0, 0, static_cast<int>(p), static_cast<int>(h));
    }
    emit widthsChanged(w, m);
}

// SideDetailHeader

SideDetailHeader::SideDetailHeader(QString title, QWidget* leading, QWidget* below, QWidget* parent)
    : QWidget(parent), title_(new TwoLineTitle(std::move(title))) {
    title_->setFont(Typography::system(15, QFont::DemiBold));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 30, 0);
    row->setSpacing(10);
    if (leading) {
        row->addWidget(leading, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(title_);
    if (below) {
        column->addWidget(below);
    }
    row->addLayout(column, 1);
}

QStringList SideDetailHeader::shownTitleLines() const {
    return static_cast<const TwoLineTitle*>(title_)->lines(title_->width());
}

// DetailScroll

DetailScroll::DetailScroll(QWidget* content, Qt::LayoutDirection direction, QWidget* parent) : QScrollArea(parent) {
    const Qt::LayoutDirection interface =
        direction == Qt::LayoutDirectionAuto ? QGuiApplication::layoutDirection() : direction;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    // The scroll view left to right, its content in the interface's direction.
    setLayoutDirection(Qt::LeftToRight);
    if (content) {
        content->setLayoutDirection(interface);
        setWidget(content);
        // setWidget() makes the content paint a background; the panel's shows through instead.
        content->setAutoFillBackground(false);
    }
}

void onBackgroundTap(QWidget* view, std::function<void()> action) { new BackgroundTap(view, std::move(action)); }

} // namespace deruzev

#include "moc_SideDetailLayout.cpp"
