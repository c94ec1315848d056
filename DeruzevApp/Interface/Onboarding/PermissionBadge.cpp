#include "Interface/Onboarding/PermissionBadge.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace deruzev {

using duruzivoza::PermissionStatus;

namespace {

constexpr double badgeHorizontalPadding = 9;
constexpr double badgeVerticalPadding = 4;
constexpr double badgeIconSize = 10.5;
constexpr double badgeIconGap = 5;

QFont permissionBadgeFont() { return Typography::system(10, QFont::DemiBold); }

} // namespace

PermissionBadge::PermissionBadge(OnboardingPermission permission, PermissionStatus status, bool lacking, Timers& timers,
                                 QWidget* parent)
    : QWidget(parent), permission_(permission), look_(lookFor(permission, status, lacking)), previous_(look_),
      change_(timers, 1.0, Brand::settle(), [this] { update(); }) {
    change_.setShownTest([this] { return isVisible(); });
    setObjectName("onboarding.badge");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(look_.text);
}

PermissionBadge::Look PermissionBadge::lookFor(OnboardingPermission permission, PermissionStatus status, bool lacking) {
    const auto text = [&](const std::string& word) { return QString::fromStdString(word); };
    if (lacking) {
        return {std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(),
                text(OnboardingPermissionText::lackingTag(permission))};
    }
    const QString word = text(OnboardingPermissionText::word(permission, status));
    const bool fullDiskAccess = permission == OnboardingPermission::fullDiskAccess;
    switch (status) {
    case PermissionStatus::granted:
        return {QStringLiteral("checkmark.circle.fill"), Brand::ready(), Brand::chipEdge(), word};
    case PermissionStatus::denied:
        if (permission == OnboardingPermission::personalFolders) {
            return {std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(), word};
        }
        return {QStringLiteral("exclamationmark.circle.fill"), Brand::attention(),
                fullDiskAccess ? Brand::accentStroke() : Brand::chipEdge(), word};
    case PermissionStatus::notAsked:
    case PermissionStatus::undetermined:
    case PermissionStatus::absent:
        break;
    }
    if (fullDiskAccess) {
        return {std::nullopt, Brand::accent(), Brand::accentStroke(), word};
    }
    return {std::nullopt, Brand::secondaryLabel(), Brand::chipEdge(), word};
}

void PermissionBadge::setStatus(PermissionStatus status, bool lacking) {
    Look next = lookFor(permission_, status, lacking);
    if (next.text == look_.text && next.icon == look_.icon && next.colour == look_.colour) {
        return;
    }
    previous_ = std::exchange(look_, std::move(next));
    change_.moveTo(0.0, false);
    change_.moveTo(1.0);
    setAccessibleName(look_.text);
    updateGeometry();
    update();
}

QSize PermissionBadge::sizeHint() const {
    const QFontMetricsF metrics(permissionBadgeFont());
    double width = metrics.horizontalAdvance(look_.text) + 2 * badgeHorizontalPadding;
    if (look_.icon) {
        width += badgeIconSize + badgeIconGap;
    }
    const double height = std::max(metrics.height(), badgeIconSize) + 2 * badgeVerticalPadding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void PermissionBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double change = change_.value();
    if (change < 1) {
        paintLook(painter, previous_, 1 - change);
    }
    paintLook(painter, look_, change);
}

void PermissionBadge::paintLook(QPainter& painter, const Look& look, double opacity) const {
    painter.setOpacity(opacity);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.setPen(QPen(look.outline.current(), 1));
    painter.drawPath(capsule);

    const QColor colour = look.colour.current();
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    double x = badgeHorizontalPadding;
    const double middle = height() / 2.0;
    if (look.icon) {
        const double left = mirrored ? width() - x - badgeIconSize : x;
        Symbols::paint(painter, QRectF(left, middle - badgeIconSize / 2, badgeIconSize, badgeIconSize), *look.icon,
                       colour);
        x += badgeIconSize + badgeIconGap;
    }
    painter.setFont(permissionBadgeFont());
    painter.setPen(colour);
    const double textWidth = width() - x - badgeHorizontalPadding;
    const QRectF textRect(mirrored ? badgeHorizontalPadding : x, 0, textWidth, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, look.text);
}

} // namespace deruzev

#include "moc_PermissionBadge.cpp"
