#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QFont>
#include <QString>

class QLabel;

namespace deruzev::CleanupText {

// The text styles of the cleanup flow, in points.
QFont title2();
QFont callout();
QFont caption();
QFont caption2();
QFont monospacedCaption();

// A plain-text label (outside text never reads as markup) in a style and a
// design colour; `wraps` lets it take as many lines as it needs.
QLabel* label(const QString& text, const QFont& font, const AppearanceColor& colour, bool wraps,
              QWidget* parent = nullptr);

} // namespace deruzev::CleanupText
