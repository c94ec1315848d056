/*
 * Keeps a tint as a dynamic property on a widget and finds it by walking up the parents.
 */
#include "Interface/Design/TabTint.h"

#include <QVariant>
#include <QWidget>

namespace deruzev {

namespace TabTint {

namespace {
constexpr const char* property = "deruzev.tabTint";
}

void set(QWidget* widget, const AppearanceColor& tint) {
    widget->setProperty(property, QVariant::fromValue(tint));
    widget->update();
}

AppearanceColor of(const QWidget* widget) {
    // Starts at the widget itself, so its own tint wins; a null widget gets the accent.
    for (auto* at = widget; at != nullptr; at = at->parentWidget()) {
        const auto value = at->property(property);
        if (value.isValid()) {
            return value.value<AppearanceColor>();
        }
    }
    return Brand::accent();
}

} // namespace TabTint

} // namespace deruzev
