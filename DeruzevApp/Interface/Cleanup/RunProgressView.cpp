#include "Interface/Cleanup/RunProgressView.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Design/TokenLabel.h"
#include "Store/Text/QtText.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;

namespace {

QPainterPath progressCapsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QFont subjectFont() { return CleanupText::monospacedCaption(); }

} // namespace

// RunProgressBar

RunProgressBar::RunProgressBar(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(static_cast<int>(maximumBarWidth));
    setFixedHeight(static_cast<int>(barHeight));
    animation_->setDuration(Brand::settle().durationMilliseconds);
    animation_->setEasingCurve(Brand::settle().curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownFraction_ = value.toDouble();
        update();
    });
}

double RunProgressBar::fraction(std::int64_t completed, std::int64_t total) {
    if (total <= 0) {
        return 0;
    }
    return std::clamp(static_cast<double>(completed) / static_cast<double>(total), 0.0, 1.0);
}

double RunProgressBar::fillWidth(double fraction, double width) {
    const double share = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return std::max(minimumFill, width * share);
}

void RunProgressBar::setFraction(double fraction) {
    if (fraction == fraction_) {
        return;
    }
    fraction_ = fraction;
    animation_->stop();
    if (!isVisible()) {
        // Nothing on screen to move from.
        shownFraction_ = fraction_;
        update();
        return;
    }
    animation_->setStartValue(shownFraction_);
    animation_->setEndValue(fraction_);
    animation_->start();
}

bool RunProgressBar::isMoving() const { return animation_->state() == QAbstractAnimation::Running; }

QSize RunProgressBar::sizeHint() const { return {static_cast<int>(maximumBarWidth), static_cast<int>(barHeight)}; }

void RunProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    painter.fillPath(progressCapsule(track), Brand::trackFill().current());
    const double fill = std::min(shownFillWidth(), track.width());
    const double left = layoutDirection() == Qt::RightToLeft ? track.right() - fill : track.left();
    painter.fillPath(progressCapsule(QRectF(left, track.top(), fill, track.height())), Brand::accent().current());
}

// The subject: one line of monospaced caption text in the secondary colour,
// cut in the middle to the width it is given; the isolates go around what
// is left.
class RunProgressView::SubjectLine : public QWidget {
public:
    SubjectLine() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); }

    void setText(QString text) {
        text_ = std::move(text);
        setAccessibleName(DisplayPath::isolate(text_));
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QString shown() const {
        return DisplayPath::isolate(QFontMetricsF(subjectFont()).elidedText(text_, Qt::ElideMiddle, width()));
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(subjectFont());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                static_cast<int>(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(subjectFont());
        painter.setPen(Brand::secondaryLabel().current());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown());
    }

private:
    QString text_;
};

// RunProgressView

RunProgressView::RunProgressView(std::filesystem::path home, QWidget* parent)
    : QWidget(parent), home_(std::move(home)),
      title_(new TokenLabel(localizedText("run.progress.title"), Brand::label())), subject_(new SubjectLine),
      bar_(new RunProgressBar), count_(new TokenLabel(QString(), Brand::secondaryLabel())) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addStretch(1);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Typography::system(15, QFont::DemiBold));
    title_->setAlignment(Qt::AlignHCenter);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(CleanupText::caption());
    count_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(subject_);
    column->addWidget(bar_, 0, Qt::AlignHCenter);
    column->addWidget(count_);
    column->addStretch(1);
    setProgress(std::nullopt);
}

void RunProgressView::setProgress(const std::optional<duruzivoza::RemovalProgress>& progress) {
    subject_->setVisible(progress.has_value());
    bar_->setVisible(progress.has_value());
    count_->setVisible(progress.has_value());
    if (!progress) {
        return;
    }
    // Shortened and escaped here; the isolates go around what is left once
    // the line is cut to its width.
    subject_->setText(
        DisplayPath::visible(duruzivoza::HomeRelativePath::abbreviatedWithHome(progress->subject, home_)));
    const QString count = qtText(L("run.progress.count", static_cast<long long>(progress->completedPaths),
                                   static_cast<long long>(progress->totalPaths)));
    count_->setText(count);
    bar_->setAccessibleName(count);
    bar_->setFraction(RunProgressBar::fraction(progress->completedPaths, progress->totalPaths));
    if (QAccessible::isActive()) {
        QAccessibleEvent event(bar_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString RunProgressView::title() const { return title_->text(); }
QString RunProgressView::shownSubject() const { return subject_->shown(); }
QString RunProgressView::subject() const { return DisplayPath::isolate(subject_->text()); }
QString RunProgressView::count() const { return count_->text(); }
bool RunProgressView::showsProgress() const { return !bar_->isHidden(); }

} // namespace deruzev

#include "moc_RunProgressView.cpp"
