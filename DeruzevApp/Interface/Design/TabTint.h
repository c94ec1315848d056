#pragma once

#include "Interface/Design/DesignTokens.h"

class QWidget;

namespace deruzev {

// The current tab's tint, handed down the widget tree: a widget reads the tint
// set on it or on its nearest ancestor; outside any tab it is Brand::accent.
namespace TabTint {

void set(QWidget* widget, const AppearanceColor& tint);
AppearanceColor of(const QWidget* widget);

} // namespace TabTint

} // namespace deruzev
