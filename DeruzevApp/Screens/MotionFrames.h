#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace deruzev::screens {

// One frame half way through a disclosure opening and through a counting
// figure, each beside its state before and after, held still on a clock of
// their own.
QWidget* motionFrames(const std::function<QWidget*(const QString&)>& caption);

} // namespace deruzev::screens
