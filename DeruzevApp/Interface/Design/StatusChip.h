#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QString>
#include <QWidget>

namespace deruzev {

// A capsule chip with a coloured dot and a monospaced label.
class StatusChip : public QWidget {
    Q_OBJECT

public:
    StatusChip(QString label, AppearanceColor tint, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    AppearanceColor tint_;
};

} // namespace deruzev
