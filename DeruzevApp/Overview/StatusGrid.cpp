#include "Overview/StatusGrid.h"

namespace deruzev {

StatusGrid::StatusGrid(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("status grid"));
}

QSize StatusGrid::sizeHint() const { return {0, 0}; }

} // namespace deruzev
