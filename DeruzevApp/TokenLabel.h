#pragma once

#include "DesignTokens.h"

#include <QLabel>

namespace deruzev {

// A label whose text colour is a design token, resolved each time it is
// painted (so it follows a change of look without being told).
class TokenLabel : public QLabel {
    Q_OBJECT

public:
    TokenLabel(QString text, AppearanceColor colour, QWidget* parent = nullptr);

    const AppearanceColor& colour() const { return colour_; }
    void setColour(AppearanceColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearanceColor colour_;
};

} // namespace deruzev
