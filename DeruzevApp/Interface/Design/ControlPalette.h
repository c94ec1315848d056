#pragma once

#include "Interface/Design/Appearance.h"

#include <QPalette>

namespace deruzev {

// The colours of the standard controls (push buttons, tabs, fields, combo
// boxes, scroll bars, message boxes) in each look. Our own painted pieces
// resolve their tokens at each paint; the standard controls paint with the
// application palette, so without this they stay light in the dark look.
namespace ControlPalette {

// The palette of the standard controls in `scheme`. The dark look is built
// from the design's dark colours; the light look is the desktop's own
// palette when that is light, else the style's standard light palette.
QPalette of(Scheme scheme, const QPalette& desktop);

// Gives the application's controls the current look's palette now and at
// every change of look. The desktop's palette is remembered first, so the
// look still falls back on the desktop's lightness, not on our own palette.
// Once per process; later calls do nothing.
void follow();

} // namespace ControlPalette

} // namespace deruzev
