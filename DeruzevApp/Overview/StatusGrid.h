#pragma once

#include <QWidget>

namespace deruzev {

// The grid of live machine readings at the top of a tab. For now only its
// place: the readings themselves come with the overview's gauges.
class StatusGrid : public QWidget {
    Q_OBJECT

public:
    explicit StatusGrid(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace deruzev
