#include "Interface/Cleanup/GroupDetailRoute.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace deruzev {
namespace {

constexpr const char* routeProperty = "deruzev.groupDetailRoute";

} // namespace

GroupDetailRoute::GroupDetailRoute(Toggle toggle, QObject* parent) : QObject(parent), toggle_(std::move(toggle)) {}

void GroupDetailRoute::setShown(std::optional<GroupReference> shown) {
    if (shown_ == shown) {
        return;
    }
    shown_ = std::move(shown);
    emit shownChanged();
}

void GroupDetailRoute::toggle(const GroupReference& reference) const {
    if (toggle_) {
        toggle_(reference);
    }
}

std::optional<GroupReference> GroupDetailRoute::toggled(const std::optional<GroupReference>& shown,
                                                        const GroupReference& reference) {
    if (shown == reference) {
        return std::nullopt;
    }
    return reference;
}

void GroupDetailRoute::install(QWidget* widget, GroupDetailRoute* route) {
    widget->setProperty(routeProperty, QVariant::fromValue(QPointer<QObject>(route)));
}

GroupDetailRoute* GroupDetailRoute::of(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        const QVariant value = at->property(routeProperty);
        if (value.isValid()) {
            return qobject_cast<GroupDetailRoute*>(value.value<QPointer<QObject>>().data());
        }
    }
    return nullptr;
}

} // namespace deruzev

#include "moc_GroupDetailRoute.cpp"
