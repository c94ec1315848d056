#include "Interface/Onboarding/OnboardingProgress.h"

#include "Interface/Design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace deruzev {

namespace {

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

OnboardingProgress::OnboardingProgress(const OnboardingPage& page, const std::set<OnboardingPermission>& settled,
                                       Timers& timers, QWidget* parent, std::vector<OnboardingPermission> shown)
    : QWidget(parent), shown_(std::move(shown)), from_(capsulesFor(page, settled, shown_)), target_(from_),
      progress_(timers, 1.0, Brand::settle(), [this] { update(); }) {
    setObjectName("onboarding.progress");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    progress_.setShownTest([this] { return isVisible(); });
}

std::vector<double> OnboardingProgress::shownWidths() const {
    const double progress = progress_.value();
    std::vector<double> widths;
    for (std::size_t i = 0; i < target_.size(); ++i) {
        const double from = i < from_.size() ? from_[i].width : target_[i].width;
        widths.push_back(from + (target_[i].width - from) * progress);
    }
    return widths;
}

std::vector<OnboardingProgress::Capsule>
OnboardingProgress::capsulesFor(const OnboardingPage& page, const std::set<OnboardingPermission>& settled,
                                const std::vector<OnboardingPermission>& shown) {
    std::vector<Capsule> capsules;
    for (const auto permission : shown) {
        const bool current = page == OnboardingPage::step(permission);
        capsules.push_back({current ? wideWidth : narrowWidth, current || settled.contains(permission)});
    }
    return capsules;
}

void OnboardingProgress::setState(const OnboardingPage& page, const std::set<OnboardingPermission>& settled) {
    auto next = capsulesFor(page, settled, shown_);
    if (next == target_) {
        return;
    }
    // Start from what shows now.
    std::vector<Capsule> shown = target_;
    const auto widths = shownWidths();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i].width = widths[i];
    }
    from_ = std::move(shown);
    target_ = std::move(next);
    progress_.moveTo(0.0, false);
    progress_.moveTo(1.0);
    update();
}

QSize OnboardingProgress::sizeHint() const {
    const double others = shown_.empty() ? 0 : static_cast<double>(shown_.size() - 1);
    const double total = wideWidth + others * (narrowWidth + capsuleSpacing);
    return {static_cast<int>(std::ceil(total)), static_cast<int>(capsuleHeight)};
}

void OnboardingProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Brand::accent().current();
    const QColor track = Brand::meterTrack().current();
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    double x = 0;
    const double top = (height() - capsuleHeight) / 2;
    const double progress = progress_.value();
    const auto widths = shownWidths();
    for (std::size_t i = 0; i < target_.size(); ++i) {
        const auto& from = i < from_.size() ? from_[i] : target_[i];
        const double w = widths[i];
        const QColor start = from.filled ? accent : track;
        const QColor end = target_[i].filled ? accent : track;
        const QColor fill = mix(start, end, progress);
        const double left = mirrored ? width() - x - w : x;
        QPainterPath capsule;
        const QRectF rect(left, top, w, capsuleHeight);
        capsule.addRoundedRect(rect, capsuleHeight / 2, capsuleHeight / 2);
        painter.fillPath(capsule, fill);
        x += w + capsuleSpacing;
    }
}

} // namespace deruzev

#include "moc_OnboardingProgress.cpp"
