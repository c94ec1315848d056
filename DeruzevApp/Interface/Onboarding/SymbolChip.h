#pragma once

#include "Interface/Design/DesignTokens.h"

#include <QWidget>

namespace deruzev {

// A symbol on a tinted tile: the glyph at 0.44 of the tile's edge in `tint`,
// centred on a `size` square of `wash` whose corners keep a radius of 8 at
// every size.
class SymbolChip : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 8;

    SymbolChip(QString symbolName, double size, AppearanceColor tint, AppearanceColor wash, QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    double edge() const { return size_; }
    double glyphSize() const { return glyphSize(size_); }
    static double glyphSize(double size) { return 0.44 * size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    double size_;
    AppearanceColor tint_;
    AppearanceColor wash_;
};

} // namespace deruzev
